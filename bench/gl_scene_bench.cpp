// OpenGL on llvmpipe drawing raster_bench's seeded scenes (whole numbers
// 1..800 at 800 x 800, the same seeds), timed per frame: the figure a CPU
// user would compare the OpenCL kernel against.
//
// Usage: gl_scene_bench [--frames N] [--polygons N]
//   --frames N    timed frames (default 5), after one untimed warm-up frame
//   --polygons N  polygons per scene (default 20000)
//
// llvmpipe starts one rasterizer thread per core it may use; LP_NUM_THREADS
// sets the count, `taskset -c 0,1` limits the cores. Each frame also prints
// the CPU time all threads spent on it, which tells what the wall time would
// be on idle cores of a shared machine.
//
// Exit status: 0 when every frame was drawn, 1 when GL failed, 2 on a usage
// error.

#include "bench_numbers.h"
#include "gl_scene.h"
#include "scenes.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <sched.h>

namespace {

const int frame_width = 800;
const int frame_height = 800;
const int coordinate_range = 800;
const uint32_t first_seed = 0x5EED0001u;

// The cores this process may run on, which taskset narrows.
int allowed_cores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) {
        return 0;
    }
    return CPU_COUNT(&set);
}

// llvmpipe names its rasterizer threads "llvmpipe-N"; counting them after
// the first draw shows how many it really started, whatever set the count.
int llvmpipe_threads()
{
    DIR *tasks = opendir("/proc/self/task");
    if (tasks == nullptr) {
        return 0;
    }
    int count = 0;
    for (dirent *entry = readdir(tasks); entry != nullptr; entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        std::string path = std::string("/proc/self/task/") + entry->d_name + "/comm";
        FILE *file = fopen(path.c_str(), "r");
        char name[32] = "";
        if (file != nullptr) {
            if (fgets(name, sizeof name, file) != nullptr && strncmp(name, "llvmpipe-", 9) == 0) {
                count++;
            }
            fclose(file);
        }
    }
    closedir(tasks);
    return count;
}

// CPU time of all the process's threads: on a shared machine it moves less
// with the other load than the wall time does.
double process_cpu_seconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

void print_usage()
{
    fprintf(stderr, "usage: gl_scene_bench [--frames N] [--polygons N]\n");
}

} // namespace

int main(int argc, char **argv)
{
    int frames = 5;
    int polygon_count = 20000;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--frames") == 0 && i + 1 < argc && parse_count(argv[i + 1], frames)) {
            i++;
        } else if (strcmp(argv[i], "--polygons") == 0 && i + 1 < argc &&
                   parse_count(argv[i + 1], polygon_count)) {
            i++;
        } else {
            print_usage();
            return 2;
        }
    }

    std::string error;
    if (!gl_scene_open(frame_width, frame_height, error)) {
        fprintf(stderr, "gl_scene_bench: %s\n", error.c_str());
        return 1;
    }
    const char *thread_setting = getenv("LP_NUM_THREADS");
    printf("renderer: %s\n", gl_scene_renderer().c_str());
    printf("cores:    %d allowed of %u, LP_NUM_THREADS %s\n", allowed_cores(),
           std::thread::hardware_concurrency(), thread_setting != nullptr ? thread_setting : "unset");
    printf("scene:    %d polygons, whole numbers 1..%d, %d x %d, seeds from 0x%08X\n",
           polygon_count, coordinate_range, frame_width, frame_height, first_seed);
    fflush(stdout);

    std::vector<uint32_t> pixels(static_cast<size_t>(frame_width) * frame_height);
    std::vector<double> draw_times;
    std::vector<double> read_back_times;
    std::vector<double> cpu_times;
    bool ok = true;
    // Frame -1 is the warm-up: llvmpipe compiles its shader variants at the
    // first draw that needs them.
    for (int f = -1; f < frames && ok; f++) {
        uint32_t seed = first_seed + static_cast<uint32_t>(f < 0 ? 0 : f);
        std::vector<float> polygons = whole_number_polygons(seed, polygon_count, coordinate_range);
        double draw_seconds = 0.0;
        double read_back_seconds = 0.0;
        double cpu_start = process_cpu_seconds();
        ok = gl_scene_draw(polygons.data(), polygon_count, pixels.data(), &draw_seconds,
                           &read_back_seconds);
        double cpu_seconds = process_cpu_seconds() - cpu_start;
        if (!ok) {
            fprintf(stderr, "gl_scene_bench: GL reported an error drawing seed 0x%08X\n", seed);
        } else if (f < 0) {
            printf("threads:  %d llvmpipe rasterizer threads\n", llvmpipe_threads());
            printf("  warm-up   seed 0x%08X: draw %8.4f s, read-back %8.4f s, cpu %8.3f s\n",
                   seed, draw_seconds, read_back_seconds, cpu_seconds);
        } else {
            printf("  frame %2d  seed 0x%08X: draw %8.4f s, read-back %8.4f s, cpu %8.3f s\n",
                   f, seed, draw_seconds, read_back_seconds, cpu_seconds);
            draw_times.push_back(draw_seconds);
            read_back_times.push_back(read_back_seconds);
            cpu_times.push_back(cpu_seconds);
        }
        fflush(stdout);
    }
    gl_scene_close();
    if (!ok) {
        return 1;
    }
    printf("llvmpipe median of %d frames: upload+draw+finish %.4f s (%.1f fps), "
           "read-back %.4f s, cpu time of draw and read-back %.3f s\n",
           frames, median_of(draw_times), 1.0 / median_of(draw_times),
           median_of(read_back_times), median_of(cpu_times));
    return 0;
}
