/*
 * Opens input files for reading, decides whether two names or streams lead to the same file, and
 * reports what went wrong with standard output. Each system's block supplies the same helpers, and
 * the shared code after the blocks builds on them. Two pieces of state outlive a call:
 * stream_onto_input sets flags that stream_barred reads later, so the input is checked before
 * anyone asks about a stream. The other is the first failed write to standard output, kept by
 * write_block for finish_output, which closes the stream and so must come after the last write.
 */
#include "file_io.hpp"
#include "path.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// What a failed write of standard output left: errno, and on Windows the
// system's own code, which tells a closed pipe from other EINVALs.
struct write_error {
    // Zero means that no failure is recorded; write_block and finish_output both test for it.
    int number = 0;
    unsigned long system = 0;
};

} // namespace

// Only whole multiples of 2^30 are shortened, so no rounding hides a limit: 3221225472 gives "3
// GiB", 3221225473 gives "3221225473 bytes".
std::string size_text(std::uint64_t bytes)
{
    return bytes % (1u << 30) == 0 ? std::to_string(bytes >> 30) + " GiB" : std::to_string(bytes) + " bytes";
}

// The parts that differ by system, each system's in one block.
#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <io.h>

namespace {

// Returns nothing for text that is not valid in `code_page`.
std::wstring to_wide(UINT code_page, const char* text)
{
    // A length of -1 makes the count include the terminating zero, so "ab" gives 3. Bad bytes give
    // 0 because of the error flag. Empty text gives 1 and then an empty string, so callers that
    // test for empty refuse an empty name along with an invalid one.
    int n = MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
    if (n <= 0)
        return {};
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, text, -1, wide.data(), n);
    wide.pop_back(); // the terminating zero
    return wide;
}

// Unlike to_wide it asks for no error flag: a character that the code page lacks is replaced, and
// the rest of the text survives.
std::string from_wide(UINT code_page, const wchar_t* wide)
{
    int n = WideCharToMultiByte(code_page, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return {};
    std::string text(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(code_page, 0, wide, -1, text.data(), n, nullptr, nullptr);
    text.pop_back();
    return text;
}

// The type test keeps consoles and pipes out, so they never compare equal to a file. `info` is
// filled in only when the result is true.
bool disk_file_identity(std::FILE* f, BY_HANDLE_FILE_INFORMATION& info)
{
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
    return h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_DISK &&
           GetFileInformationByHandle(h, &info);
}

// Call it directly after the failure: any call in between may overwrite either code.
write_error error_now() { return {errno, GetLastError()}; }

// The C runtime keeps the system's code of its last failed call.
write_error error_kept() { return {errno, _doserrno}; }

// On Windows a write to a pipe whose reader is gone fails with EINVAL.
bool is_closed_pipe(const write_error& e)
{
    // EINVAL alone is not enough, since it also stands for plain bad arguments; one of the two
    // pipe codes has to come with it.
    return e.number == EPIPE ||
           (e.number == EINVAL && (e.system == ERROR_NO_DATA || e.system == ERROR_BROKEN_PIPE));
}

} // namespace

std::vector<std::string> utf8_arguments(int argc, wchar_t** argv)
{
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i)
        args.push_back(from_wide(CP_UTF8, argv[i]));
    return args;
}

std::FILE* open_file(const char* path, const char* mode)
{
    // An invalid or empty path ends here, before the runtime is asked to open anything.
    std::wstring wide_path = to_wide(CP_UTF8, path);
    if (wide_path.empty())
        return nullptr;
    return _wfopen(wide_path.c_str(), to_wide(CP_UTF8, mode).c_str());
}

// Goes through UTF-16 to the system's ANSI code page. The result is for showing only: replaced
// characters mean that it may no longer name the file.
std::string display_text(const char* text) { return from_wide(CP_ACP, to_wide(CP_UTF8, text).c_str()); }

bool is_terminal(std::FILE* f) { return _isatty(_fileno(f)) != 0; }

// Asks for no access rights and shares everything, so the lookup can succeed on a file that is
// already open elsewhere, such as the one standard output writes to. Links are followed, so a link
// and its target have one identity.
std::optional<file_identity> identity_of(const std::string& utf8_path)
{
    std::wstring wide = to_wide(CP_UTF8, utf8_path.c_str());
    if (wide.empty())
        return std::nullopt;
    // Backup semantics: a folder opens too.
    HANDLE h = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info;
    bool known = GetFileInformationByHandle(h, &info);
    // Closed before the result is looked at, so that both ways out release the handle.
    CloseHandle(h);
    if (!known)
        return std::nullopt;
    // The two halves make one 64-bit number: high 1 and low 2 give 4294967298. writes_to builds
    // its number in the same way, and the two must stay alike.
    return file_identity{info.dwVolumeSerialNumber,
                         std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow};
}

std::optional<std::string> irregular_file(void* handle, unsigned long attributes)
{
    // Folders are told by attribute first, because GetFileType reports an open folder as a disk
    // file.
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return "it is a folder";
    DWORD type = GetFileType(static_cast<HANDLE>(handle));
    if (type == FILE_TYPE_CHAR)
        return "it is a device, not a regular file";
    if (type == FILE_TYPE_PIPE)
        return "it is a pipe, not a regular file";
    if (type != FILE_TYPE_DISK)
        return "it is not a regular file";
    return std::nullopt;
}

// On success the caller owns the stream and `size` is set; on failure the result is null, `reason`
// is set and `size` is untouched. The last parameter has no effect on this system.
std::FILE* open_whole_input(const char* utf8_path, std::uint64_t max_size, std::uint64_t& size,
                            std::string& reason, bool)
{
    std::wstring wide = to_wide(CP_UTF8, utf8_path);
    if (wide.empty()) {
        reason = "the name is not valid UTF-8";
        return nullptr;
    }
    // Looked at before the open, which would refuse a folder with no better reason than
    // "Permission denied".
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        reason = "it is a folder";
        return nullptr;
    }
    // Cleared so that a code left by an earlier call is not reported as the reason for this one.
    errno = 0;
    std::FILE* f = _wfopen(wide.c_str(), L"rb");
    if (!f) {
        reason = errno ? std::strerror(errno) : "cannot be opened";
        return nullptr;
    }
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
    LARGE_INTEGER bytes;
    // INVALID_FILE_ATTRIBUTES has every bit set and would read as a folder, so it is passed on as
    // 0. The type and size come from the open handle, not the name, and thus describe the very
    // file that will be read.
    if (auto bad = irregular_file(h, attributes == INVALID_FILE_ATTRIBUTES ? 0 : attributes))
        reason = *bad;
    else if (!GetFileSizeEx(h, &bytes))
        reason = "its size cannot be read";
    else if (static_cast<std::uint64_t>(bytes.QuadPart) > max_size)
        reason = "it is larger than " + size_text(max_size);
    else {
        size = static_cast<std::uint64_t>(bytes.QuadPart);
        return f;
    }
    std::fclose(f);
    return nullptr;
}

namespace {

bool writes_to(std::FILE* stream, std::FILE* in)
{
    BY_HANDLE_FILE_INFORMATION a, b;
    // An input on the stream's own descriptor is not counted. Otherwise volume and file index must
    // both match, since an index is unique only within its volume.
    return _fileno(in) != _fileno(stream) && disk_file_identity(in, a) && disk_file_identity(stream, b) &&
           a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

bool writes_to(std::FILE* stream, const std::string& utf8_path)
{
    BY_HANDLE_FILE_INFORMATION out;
    std::optional<file_identity> named = identity_of(utf8_path);
    return named && disk_file_identity(stream, out) && named->device == out.dwVolumeSerialNumber &&
           named->file == (std::uint64_t{out.nFileIndexHigh} << 32 | out.nFileIndexLow);
}

// Whether names in `folder` are told apart by case: on Windows only in a
// folder made case-sensitive (`fsutil file setCaseSensitiveInfo`).
bool folder_folds_case(const std::string& folder)
{
    struct case_info {
        ULONG flags;
    } info{};
    constexpr int file_case_sensitive_info = 23;  // FileCaseSensitiveInfo
    constexpr ULONG case_sensitive_folder = 0x1;  // FILE_CS_FLAG_CASE_SENSITIVE_DIR
    std::wstring wide = to_wide(CP_UTF8, folder.c_str());
    HANDLE h = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // A folder that cannot be opened is taken to fold case, the usual state on Windows; a failed
    // query below ends the same way.
    if (h == INVALID_HANDLE_VALUE)
        return true;
    bool known = GetFileInformationByHandleEx(h, static_cast<FILE_INFO_BY_HANDLE_CLASS>(file_case_sensitive_info),
                                              &info, sizeof info);
    CloseHandle(h);
    return !(known && (info.flags & case_sensitive_folder));
}

// Names compared as the file system does without case: by their UTF-16
// units, each upper-cased.
bool same_without_case(const std::string& a, const std::string& b)
{
    std::wstring wa = to_wide(CP_UTF8, a.c_str()), wb = to_wide(CP_UTF8, b.c_str());
    return CompareStringOrdinal(wa.data(), static_cast<int>(wa.size()), wb.data(), static_cast<int>(wb.size()),
                                TRUE) == CSTR_EQUAL;
}

} // namespace

std::optional<std::string> follow_links(const std::string& path, std::string& target)
{
    // Here the target is the path unchanged and there is no failure, so same_file can run the same
    // steps on both systems.
    target = path;
    return std::nullopt;
}

// True only when both streams go to one disk file; a shared console or pipe gives false.
bool standard_error_is_output()
{
    BY_HANDLE_FILE_INFORMATION a, b;
    return disk_file_identity(stderr, a) && disk_file_identity(stdout, b) &&
           a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

// Meant for after a failed open: it tries again to learn the reason. The name and the folder are
// checked first because their messages are clearer than the runtime's.
std::string open_failure(const char* utf8_path)
{
    std::wstring wide = to_wide(CP_UTF8, utf8_path);
    if (wide.empty())
        return "the name is not valid UTF-8";
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return "it is a folder";
    errno = 0;
    if (std::FILE* f = _wfopen(wide.c_str(), L"rb")) {
        std::fclose(f);
        return "it opened only on a second try";
    }
    return errno ? std::strerror(errno) : "it cannot be opened";
}

std::string working_folder()
{
    // With no buffer the call returns the size including the terminating zero. Converting from
    // c_str() later stops at that zero, so it does not end up in the result.
    DWORD n = GetCurrentDirectoryW(0, nullptr);
    if (n == 0)
        return {};
    std::wstring wide(n, L'\0');
    if (GetCurrentDirectoryW(n, wide.data()) == 0)
        return {};
    return from_wide(CP_UTF8, wide.c_str());
}

#else
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>
#endif

namespace {

// There is no second code on these systems; errno alone tells a closed pipe, so `system` stays 0.
write_error error_now() { return {errno, 0}; }
write_error error_kept() { return {errno, 0}; }
bool is_closed_pipe(const write_error& e) { return e.number == EPIPE; }

} // namespace

std::FILE* open_file(const char* path, const char* mode) { return std::fopen(path, mode); }

std::string display_text(const char* text) { return text; }

bool is_terminal(std::FILE* f) { return isatty(fileno(f)) == 1; }

// stat follows links, so a link that leads nowhere has no identity, just like a missing file.
std::optional<file_identity> identity_of(const std::string& utf8_path)
{
    struct stat st;
    if (::stat(utf8_path.c_str(), &st) != 0)
        return std::nullopt;
    return file_identity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// Takes st_mode and refuses a FIFO like the rest; callers that accept one make the exception
// themselves.
std::optional<std::string> irregular_file(unsigned mode)
{
    if (S_ISREG(mode))
        return std::nullopt;
    if (S_ISDIR(mode))
        return "it is a folder";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "it is a device, not a regular file";
    if (S_ISFIFO(mode))
        return "it is a FIFO, not a regular file";
    if (S_ISSOCK(mode))
        return "it is a socket, not a regular file";
    return "it is not a regular file";
}

// On success the caller owns the stream. `size` is then st_size, which for a FIFO does not tell
// how much will be read.
std::FILE* open_whole_input(const char* utf8_path, std::uint64_t max_size, std::uint64_t& size,
                            std::string& reason, bool fifo_too)
{
    // Without O_NONBLOCK the open of a FIFO waits for a writer: wanted only
    // where a FIFO is read.
    int fd = ::open(utf8_path, O_RDONLY | O_CLOEXEC | (fifo_too ? 0 : O_NONBLOCK));
    if (fd < 0) {
        reason = std::strerror(errno);
        return nullptr;
    }
    // The checks use the open descriptor, so replacing the path meanwhile cannot change what they
    // describe. Each failed step sets its reason before the close below, which could change errno.
    // O_NONBLOCK served only the open and is taken off again so that later reads wait for data as
    // usual.
    struct stat st;
    if (::fstat(fd, &st) != 0)
        reason = std::strerror(errno);
    else if (auto bad = irregular_file(st.st_mode); bad && !(fifo_too && S_ISFIFO(st.st_mode)))
        reason = *bad;
    else if (static_cast<std::uint64_t>(st.st_size) > max_size)
        reason = "it is larger than " + size_text(max_size);
    else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        reason = std::strerror(errno);
    else if (std::FILE* f = ::fdopen(fd, "rb")) {
        // The stream now owns the descriptor, so this way out must skip the close; closing the
        // stream closes both.
        size = static_cast<std::uint64_t>(st.st_size);
        return f;
    } else
        reason = std::strerror(errno);
    ::close(fd);
    return nullptr;
}

namespace {

bool writes_to(std::FILE* stream, std::FILE* in)
{
    struct stat a, b;
    // The stream must be a regular file: reading and writing one terminal or /dev/null is
    // harmless, while `< f >> f` would feed the output back into the input.
    return fileno(in) != fileno(stream) && fstat(fileno(in), &a) == 0 && fstat(fileno(stream), &b) == 0 &&
           S_ISREG(b.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool writes_to(std::FILE* stream, const std::string& utf8_path)
{
    struct stat out;
    std::optional<file_identity> named = identity_of(utf8_path);
    return named && fstat(fileno(stream), &out) == 0 && S_ISREG(out.st_mode) &&
           *named == file_identity{static_cast<std::uint64_t>(out.st_dev), static_cast<std::uint64_t>(out.st_ino)};
}

// Whether names in `folder` are told apart by case: not in a folder with
// the case-folding attribute (chattr +F) nor on FAT or exFAT.
bool folder_folds_case(const std::string& folder)
{
#if defined(__linux__)
    constexpr long fat_magic = 0x4d44, exfat_magic = 0x2011BAB0;
    constexpr unsigned casefold_flag = 0x40000000; // FS_CASEFOLD_FL
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened is taken to tell case apart, the usual state here and the
    // opposite of the Windows answer.
    if (fd < 0)
        return false;
    struct statfs fs;
    int flags = 0; // the kernel writes an int, whatever the macro says
    // The file system's type is tried first. Where the attribute query is not supported it fails,
    // which counts as no folding.
    bool folds = (::fstatfs(fd, &fs) == 0 && (fs.f_type == fat_magic || fs.f_type == exfat_magic)) ||
                 (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (static_cast<unsigned>(flags) & casefold_flag));
    ::close(fd);
    return folds;
#else
    (void)folder;
    return false;
#endif
}

// The folding such a folder does, for the letters of ASCII.
bool same_without_case(const std::string& a, const std::string& b)
{
    // Bytes of a multi-byte UTF-8 character lie outside A to Z and stay as they are: "A.txt"
    // equals "a.txt", but "É" and "é" differ.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

} // namespace

// `target` is to be used only when nothing is returned; after a failure it holds the link where
// the walk stopped.
std::optional<std::string> follow_links(const std::string& path, std::string& target)
{
    target = path;
    // The last round still looks at what the 40th link led to, so a chain of 40 links passes and
    // one of 41, or a loop, ends in ELOOP.
    for (int links = 0; links <= 40; ++links) {
        struct stat st;
        // A name that does not exist ends the walk without a failure, so a link to a file still to
        // be made yields that file's name.
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return std::nullopt;
        // Some file systems, /proc among them, report a link's size as 0, hence the fallback.
        // readlink adds no terminating zero, so its count sets the length below.
        std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
        ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
        if (n < 0)
            return std::strerror(errno);
        link.resize(static_cast<std::size_t>(n));
        // A relative link counts from the folder that holds it, not from the working folder:
        // "/a/l" pointing to "b" becomes "/a/b".
        target = is_absolute_path(link) ? link : target.substr(0, folder_length(target)) + link;
    }
    return std::strerror(ELOOP);
}

// Any shared destination counts here, a terminal or a pipe as well as a file, since only device
// and inode are compared.
bool standard_error_is_output()
{
    struct stat a, b;
    return fstat(fileno(stderr), &a) == 0 && fstat(fileno(stdout), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

std::string open_failure(const char* utf8_path)
{
    struct stat st;
    // A FIFO is let through because it can be a valid input; the open below then gives the reason,
    // and O_NONBLOCK keeps it from waiting for a writer.
    if (::stat(utf8_path, &st) == 0 && !S_ISFIFO(st.st_mode))
        if (auto bad = irregular_file(st.st_mode))
            return *bad;
    int fd = ::open(utf8_path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::strerror(errno);
    ::close(fd);
    return "it opened only on a second try";
}

std::string working_folder()
{
    std::string path(256, '\0');
    // ERANGE means that the buffer is too small, so it doubles from 256 to 512 and on; any other
    // error gives an empty result. The text is cut at its terminating zero afterwards.
    while (!::getcwd(path.data(), path.size())) {
        if (errno != ERANGE)
            return {};
        path.resize(path.size() * 2);
    }
    path.resize(std::strlen(path.c_str()));
    return path;
}
#endif

// The argument's type picks the writes_to: a stream is compared by its open descriptor, a string
// by looking up the name.
bool is_standard_output(std::FILE* in) { return writes_to(stdout, in); }
bool is_standard_error(std::FILE* in) { return writes_to(stderr, in); }
bool standard_output_is(const std::string& utf8_path) { return writes_to(stdout, utf8_path); }
bool standard_error_is(const std::string& utf8_path) { return writes_to(stderr, utf8_path); }

namespace {

bool output_barred = false, error_barred = false;

// Bars each stream that writes to the input; names the first.
const char* bar_streams(bool output, bool error)
{
    // A bar is never lifted: a later input that does not clash leaves the earlier one in force.
    output_barred = output_barred || output;
    error_barred = error_barred || error;
    // When both streams clash, both are barred though only standard output is named. Null means
    // that neither clashes with this input.
    return output ? "standard output" : error ? "standard error" : nullptr;
}

} // namespace

const char* stream_onto_input(std::FILE* in) { return bar_streams(is_standard_output(in), is_standard_error(in)); }

const char* stream_onto_input(const std::string& utf8_path)
{
    return bar_streams(standard_output_is(utf8_path), standard_error_is(utf8_path));
}

bool stream_barred(std::FILE* stream)
{
    // Streams are compared as pointers, so a separate FILE* opened on the same file is not barred.
    return (stream == stdout && output_barred) || (stream == stderr && error_barred);
}

// Compares by identity while either file exists, so two hard links to one file are the same. One
// existing and one missing name differ, as an empty optional never equals a filled one.
bool same_file(const std::string& a, const std::string& b)
{
    std::optional<file_identity> ia = identity_of(a), ib = identity_of(b);
    if (ia || ib)
        return ia == ib;
    // Two names of files still to be made: where their links lead.
    std::string ta, tb;
    // Links that cannot be followed leave the question open, and the answer is then no.
    if (follow_links(a, ta) || follow_links(b, tb))
        return false;
    ia = identity_of(ta);
    ib = identity_of(tb);
    if (ia || ib)
        return ia == ib;
    // A name without a folder belongs to the working folder, hence ".". Folders are compared by
    // identity, not spelling, so "out/x" and "./out/x" match. "out/A" and "out/a" match only where
    // the folder folds case.
    std::size_t fa = folder_length(ta), fb = folder_length(tb);
    std::string folder = fa ? ta.substr(0, fa) : ".";
    std::optional<file_identity> folder_a = identity_of(folder), folder_b = identity_of(fb ? tb.substr(0, fb) : ".");
    if (!folder_a || folder_a != folder_b)
        return false;
    std::string name_a = ta.substr(fa), name_b = tb.substr(fb);
    return name_a == name_b || (folder_folds_case(folder) && same_without_case(name_a, name_b));
}

namespace {

// The first failed write of standard output, as the system said it.
write_error output_error;

} // namespace

std::size_t write_block(const void* data, std::size_t size, std::FILE* f)
{
    std::size_t n = std::fwrite(data, 1, size, f);
    // Only the first failure is kept, as later ones may merely follow from it. It is read straight
    // after fwrite, before another call can replace it. For other streams the short count is the
    // caller's only sign.
    if (n < size && f == stdout && output_error.number == 0)
        output_error = error_kept();
    return n;
}

// Nothing means success, an empty string a failure to pass over in silence, and other text the
// line to show. Callers must therefore tell an empty string from no value.
std::optional<std::string> finish_output()
{
    bool flushed = std::fflush(stdout) == 0;
    // With nothing left to flush, only the error flag tells of a failed
    // write, and only write_block kept its reason; what the runtime kept of
    // its last error still serves to tell a closed pipe.
    bool known = !flushed || output_error.number != 0;
    // In order of trust: the flush that failed just now, then the write noted by write_block, then
    // whatever the runtime last kept, which may belong to some other call.
    write_error error = !flushed ? error_now() : output_error.number != 0 ? output_error : error_kept();
    // The error flag stays set after a failed write, so it also catches writes that did not go
    // through write_block.
    bool failed = !flushed || std::ferror(stdout);
    // Some errors show only when the file is closed.
    if (std::fclose(stdout) != 0 && !failed) {
        // Reached only if nothing failed earlier, so the first reason is not replaced by that of
        // the close.
        failed = true;
        known = true;
        error = error_now();
    }
    if (!failed)
        return std::nullopt;
    // As SIGPIPE ends the run on Linux: no word, and not a success.
    if (is_closed_pipe(error))
        return std::string();
    // The code at hand may stem from an unrelated call, so no reason is given rather than a wrong
    // one.
    if (!known)
        return std::string("cannot write standard output");
    return std::string("cannot write standard output: ") + std::strerror(error.number);
}
