#include "file_io.hpp"
#include "exit_status.hpp"

#include <cerrno>
#include <cstring>

std::FILE* open_file(const char* path, const char* mode) { return std::fopen(path, mode); }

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
