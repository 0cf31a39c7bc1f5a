#include "host_support.h"

#include "rasterizer.h"

#include <SDL.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// render() reads kernel_source when it builds the program, so the text
// lives as long as the process.
std::string kernel_text;

// Files included within files deeper than this are taken for a loop.
const int include_depth_limit = 16;

// The whole file, or false with errno set. Plain stdio: it reports a
// directory (EISDIR) or a read error, where a stream would quietly yield no
// text.
bool read_whole_file(const std::string &path, std::string &text)
{
    FILE *file = fopen(path.c_str(), "rb");
    bool ok = file != nullptr;
    char chunk[4096];
    while (ok) {
        size_t got = fread(chunk, 1, sizeof chunk, file);
        text.append(chunk, got);
        if (got < sizeof chunk) {
            ok = ferror(file) == 0;
            break;
        }
    }
    int read_error = errno;
    if (file != nullptr) {
        fclose(file);
    }
    errno = read_error;
    return ok;
}

// A preprocessor line marker that makes the compiler name `path` and count
// lines from `line`; none where the path cannot be written in one (a line
// end in it).
std::string line_marker(int line, const std::string &path)
{
    if (path.find('\n') != std::string::npos) {
        return "";
    }
    std::string quoted;
    for (char c : path) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    return "#line " + std::to_string(line) + " \"" + quoted + "\"\n";
}

// The file named by `#include "NAME"` on this line, or empty: the form the
// build of a kernel with no options cannot find, as the runtime compiles a
// copy of the text elsewhere.
std::string included_name(const std::string &line)
{
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#') {
        return "";
    }
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line.compare(at, 7, "include") != 0) {
        return "";
    }
    at = line.find_first_not_of(" \t", at + 7);
    if (at == std::string::npos || line[at] != '"') {
        return "";
    }
    size_t end = line.find('"', at + 1);
    return end == std::string::npos ? "" : line.substr(at + 1, end - at - 1);
}

std::string directory_of(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// The text of the file at path with each `#include "NAME"` written in
// place, NAME taken relative to the file that includes it, and line markers
// so that the compiler names each file and line as they are on disk; false,
// with why, where a file cannot be read or includes nest too deeply.
bool expand_file(const std::string &path, int depth, std::string &text, std::string &problem)
{
    std::string contents;
    if (!read_whole_file(path, contents)) {
        problem = "cannot read kernel file '" + path + "': " + strerror(errno);
        return false;
    }
    text += line_marker(1, path);
    size_t start = 0;
    int line_number = 1;
    while (start < contents.size()) {
        size_t end = contents.find('\n', start);
        std::string line = contents.substr(start, end == std::string::npos ? std::string::npos
                                                                            : end - start);
        std::string name = included_name(line);
        if (name.empty()) {
            text += line + (end == std::string::npos ? "" : "\n");
        } else if (depth + 1 > include_depth_limit) {
            problem = "kernel file '" + path + "' line " + std::to_string(line_number) +
                      ": includes nest deeper than " + std::to_string(include_depth_limit) +
                      " files";
            return false;
        } else {
            std::string included = name[0] == '/' ? name : directory_of(path) + name;
            if (!expand_file(included, depth + 1, text, problem)) {
                problem += " (included from '" + path + "' line " +
                           std::to_string(line_number) + ")";
                return false;
            }
            text += "\n" + line_marker(line_number + 1, path);
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
        line_number++;
    }
    return true;
}

} // namespace

void load_kernel_file(const char *program, const char *path)
{
    std::string problem;
    if (!expand_file(path, 0, kernel_text, problem)) {
        fprintf(stderr, "%s: %s\n", program, problem.c_str());
        exit(2);
    }
    kernel_source = kernel_text.c_str();
}

bool post_quit_when_video_is_up(double seconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline || SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    return SDL_PushEvent(&quit) == 1;
}

long resident_kb()
{
    FILE *status = fopen("/proc/self/status", "r");
    if (status == nullptr) {
        return -1;
    }
    char line[256];
    long kb = -1;
    while (fgets(line, sizeof line, status) != nullptr) {
        if (sscanf(line, "VmRSS: %ld kB", &kb) == 1) {
            break;
        }
    }
    fclose(status);
    return kb;
}
