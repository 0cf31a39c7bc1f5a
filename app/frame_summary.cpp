#include "frame_summary.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

const char *const program_name = "rasterizer";

struct frame_log {
    bool started = false;
    bool finished = false;
    int real_stdout = -1;
    int pipe_read = -1;
    std::thread reader;
    std::mutex lock;
    std::vector<double> rates;
};
frame_log log_state;

// A line of the library's: "<rate> fps" is a frame's.
void note_line(const std::string &line)
{
    const std::string suffix = " fps";
    if (line.size() <= suffix.size() ||
        line.compare(line.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return;
    }
    char *end = nullptr;
    double rate = strtod(line.c_str(), &end);
    if (end == line.c_str() + (line.size() - suffix.size())) {
        std::lock_guard<std::mutex> guard(log_state.lock);
        log_state.rates.push_back(rate);
    }
}

// Whole: a write may take less than asked.
bool write_all(int fd, const char *data, size_t size)
{
    while (size > 0) {
        ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

void pass_on()
{
    char chunk[4096];
    std::string line;
    for (;;) {
        ssize_t got = read(log_state.pipe_read, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        write_all(log_state.real_stdout, chunk, static_cast<size_t>(got));
        for (ssize_t i = 0; i < got; i++) {
            if (chunk[i] == '\n') {
                note_line(line);
                line.clear();
            } else {
                line += chunk[i];
            }
        }
    }
    close(log_state.pipe_read);
}

double median_of(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

struct frame_times {
    double mean_ms;
    double percentile_99_ms; // the 1 % slowest frames take this long or longer
};

// As benchmark windows report them: each frame's time is 1 / its rate.
frame_times frame_times_of(const std::vector<double> &rates)
{
    std::vector<double> times;
    double sum = 0.0;
    for (double rate : rates) {
        times.push_back(1000.0 / rate);
        sum += times.back();
    }
    std::sort(times.begin(), times.end());
    // Nearest rank: the smallest time that at least 99 % of the frames
    // take no longer than.
    size_t rank = (times.size() * 99 + 99) / 100;
    return {sum / static_cast<double>(times.size()), times[rank - 1]};
}

void print_summary()
{
    std::vector<double> rates;
    {
        std::lock_guard<std::mutex> guard(log_state.lock);
        rates = log_state.rates;
    }
    if (rates.empty()) {
        return;
    }
    size_t count = rates.size();
    fprintf(stderr, "%s: %zu frame%s drawn; frame 1: %.2f fps", program_name, count,
            count == 1 ? "" : "s", rates[0]);
    if (count == 2) {
        fprintf(stderr, "; frame 2: %.2f fps", rates[1]);
    } else if (count > 2) {
        std::vector<double> rest(rates.begin() + 1, rates.end());
        auto range = std::minmax_element(rest.begin(), rest.end());
        fprintf(stderr, "; frames 2 to %zu: median %.2f fps, min %.2f, max %.2f", count,
                median_of(rest), *range.first, *range.second);
        frame_times times = frame_times_of(rest);
        fprintf(stderr, "; frame time mean %.2f ms, 99th percentile %.2f ms", times.mean_ms,
                times.percentile_99_ms);
    }
    fprintf(stderr, "\n");
}

} // namespace

bool start_frame_log()
{
    int ends[2];
    if (pipe(ends) != 0) {
        return false;
    }
    fflush(stdout);
    log_state.real_stdout = dup(STDOUT_FILENO);
    if (log_state.real_stdout < 0 || dup2(ends[1], STDOUT_FILENO) < 0) {
        int error = errno;
        close(ends[0]);
        close(ends[1]);
        errno = error;
        return false;
    }
    close(ends[1]);
    log_state.pipe_read = ends[0];
    // Line by line, as a terminal would take them, so a reader sees each
    // line as it is printed.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    log_state.reader = std::thread(pass_on);
    log_state.started = true;
    atexit(finish_frame_log);
    return true;
}

void finish_frame_log()
{
    if (!log_state.started || log_state.finished) {
        return;
    }
    log_state.finished = true;
    fflush(stdout);
    // The pipe's last writer goes with this, so the reader sees its end.
    dup2(log_state.real_stdout, STDOUT_FILENO);
    if (log_state.reader.joinable()) {
        log_state.reader.join();
    }
    close(log_state.real_stdout);
    print_summary();
}
