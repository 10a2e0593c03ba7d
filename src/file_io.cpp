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

namespace {

// What a failed write of standard output left: errno, and on Windows the
// system's own code, which tells a closed pipe from other EINVALs.
struct write_error {
    int number = 0;
    unsigned long system = 0;
};

// Right after a call that failed.
write_error error_now()
{
#if defined(_WIN32)
    return {errno, GetLastError()};
#else
    return {errno, 0};
#endif
}

// When only the stream's error flag tells of a failed write: what the C
// runtime kept of that write's error, for telling a closed pipe only.
write_error error_kept()
{
#if defined(_WIN32)
    return {errno, _doserrno};
#else
    return {errno, 0};
#endif
}

// The reader went away, as a pager quit early leaves a pipe. On Windows a
// write there fails with EINVAL and the system's ERROR_NO_DATA.
bool is_closed_pipe(const write_error& e)
{
#if defined(_WIN32)
    if (e.number == EINVAL && (e.system == ERROR_NO_DATA || e.system == ERROR_BROKEN_PIPE))
        return true;
#endif
    return e.number == EPIPE;
}

} // namespace

int finish_output(int status)
{
    bool flushed = std::fflush(stdout) == 0;
    write_error error = flushed ? error_kept() : error_now();
    bool failed = !flushed || std::ferror(stdout);
    // Some errors show only when the file is closed.
    if (std::fclose(stdout) != 0 && !failed) {
        failed = true;
        flushed = false;
        error = error_now();
    }
    if (!failed)
        return status;
    // As SIGPIPE ends the run on Linux: no word, and not a success.
    if (is_closed_pipe(error))
        return exit_failure;
    if (flushed)
        std::fputs("zividuvu: cannot write standard output\n", stderr);
    else
        std::fprintf(stderr, "zividuvu: cannot write standard output: %s\n", std::strerror(error.number));
    return exit_failure;
}
