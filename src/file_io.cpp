#include "file_io.hpp"
#include "exit_status.hpp"

#include <cerrno>
#include <cstring>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

std::FILE* open_file(const char* path, const char* mode) { return std::fopen(path, mode); }

std::string display_path(const char* path) { return path; }

#if defined(_WIN32)
bool is_terminal(std::FILE* f) { return _isatty(_fileno(f)) != 0; }
#else
bool is_terminal(std::FILE* f) { return isatty(fileno(f)) == 1; }
#endif

int finish_output(int status)
{
    if (std::fflush(stdout) != 0) {
        std::fprintf(stderr, "zividuvu: cannot write standard output: %s\n", std::strerror(errno));
        return exit_failure;
    }
    if (std::ferror(stdout)) {
        std::fputs("zividuvu: cannot write standard output\n", stderr);
        return exit_failure;
    }
    return status;
}
