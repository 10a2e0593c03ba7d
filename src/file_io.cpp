#include "file_io.hpp"
#include "exit_status.hpp"

#include <cerrno>
#include <cstring>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <io.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

std::FILE* open_file(const char* path, const char* mode) { return std::fopen(path, mode); }

std::string display_path(const char* path) { return path; }

#if defined(_WIN32)
bool is_terminal(std::FILE* f) { return _isatty(_fileno(f)) != 0; }

namespace {

bool disk_file_identity(std::FILE* f, BY_HANDLE_FILE_INFORMATION& info)
{
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
    return h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_DISK &&
           GetFileInformationByHandle(h, &info);
}

} // namespace

bool is_standard_output(std::FILE* in)
{
    BY_HANDLE_FILE_INFORMATION a, b;
    return _fileno(in) != _fileno(stdout) && disk_file_identity(in, a) && disk_file_identity(stdout, b) &&
           a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}
#else
bool is_terminal(std::FILE* f) { return isatty(fileno(f)) == 1; }

bool is_standard_output(std::FILE* in)
{
    struct stat a, b;
    return fileno(in) != fileno(stdout) && fstat(fileno(in), &a) == 0 && fstat(fileno(stdout), &b) == 0 && S_ISREG(b.st_mode) &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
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
