#include "atomic_file.hpp"
#include "file_io.hpp"
#include "path.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// A file its owner may not write was made read-only to be kept: it is not
// replaced, whoever runs the tool, root included.
constexpr char read_only[] = "it is read-only";

std::string failure(const std::string& path, const std::string& reason)
{
    return "cannot write " + path + ": " + reason;
}

// The temporary is made in the folder of the file it replaces: a rename is
// atomic only within one file system.
std::string stem_of(const std::string& path)
{
    std::size_t folder = folder_length(path);
    return path.substr(0, folder) + "." + path.substr(folder) + ".zividuvu-";
}

#if defined(_WIN32)

bool widen(const std::string& utf8, std::wstring& wide)
{
    if (utf8.empty()) {
        wide.clear();
        return true;
    }
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0)
        return false;
    wide.assign(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                        wide.data(), n);
    return true;
}

std::string narrow(const std::wstring& wide)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n,
                        nullptr, nullptr);
    return utf8;
}

// The system's text for `code`, in UTF-8, without its closing period and
// line end, so that it ends the tool's own line.
std::string system_message(DWORD code)
{
    wchar_t* text = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string utf8 = n > 0 ? narrow(std::wstring(text, n)) : std::string();
    LocalFree(text);
    while (!utf8.empty() && (utf8.back() == '\r' || utf8.back() == '\n' || utf8.back() == ' ' ||
                             utf8.back() == '.'))
        utf8.pop_back();
    if (utf8.empty())
        utf8 = "system error " + std::to_string(code);
    return utf8;
}

// The temporaries being written, for the console's handler; their handles
// were opened with FILE_SHARE_DELETE, so they can be deleted while open.
std::atomic<const wchar_t*> pending[file_replacement::most_at_once];
std::wstring pending_names[file_replacement::most_at_once];

BOOL WINAPI remove_pending(DWORD)
{
    for (const auto& slot : pending)
        if (const wchar_t* name = slot.load())
            DeleteFileW(name);
    return FALSE; // and the run ends as it would have
}

// Takes a slot for the temporary `name`; -1 when all are taken.
int hold_pending(const std::wstring& name)
{
    for (int i = 0; i < file_replacement::most_at_once; ++i)
        if (!pending[i].load()) {
            pending_names[i] = name;
            pending[i] = pending_names[i].c_str();
            SetConsoleCtrlHandler(remove_pending, TRUE);
            return i;
        }
    return -1;
}

void release_pending(int slot)
{
    if (slot < 0)
        return;
    pending[slot] = nullptr;
    SetConsoleCtrlHandler(remove_pending, FALSE);
}

// The file `path` names: the path itself, or where its links lead. Empty
// `reason` and false: nothing is there yet.
bool find_target(const std::wstring& path, std::wstring& target, std::string& reason)
{
    target = path;
    HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
            reason = system_message(error);
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    GetFileInformationByHandle(h, &info);
    if (auto bad = irregular_file(h, info.dwFileAttributes))
        reason = *bad;
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
        reason = read_only;
    else if (GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) {
        wchar_t buffer[32768];
        DWORD n = GetFinalPathNameByHandleW(h, buffer, 32768, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n > 0 && n < 32768)
            target.assign(buffer, n);
    }
    CloseHandle(h);
    return true;
}

#else

// The temporaries being written, for the signal handlers, and what those
// signals did before.
std::atomic<const char*> pending[file_replacement::most_at_once];
int pending_count = 0;
constexpr int cleanup_signals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction saved_actions[std::size(cleanup_signals)];
struct sigaction saved_size_limit;

extern "C" void remove_pending(int signal_number)
{
    for (const auto& slot : pending)
        if (const char* name = slot.load())
            ::unlink(name);
    // Then end as the signal would have: it is blocked until this returns.
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
}

// While a temporary is there, the cleanup signals remove it first, and a
// write past the limit on the size of files (`ulimit -f`) fails with EFBIG
// instead of SIGXFSZ ending the run with the temporary left.
void catch_signals()
{
    for (std::size_t i = 0; i < std::size(cleanup_signals); ++i) {
        ::sigaction(cleanup_signals[i], nullptr, &saved_actions[i]);
        // A signal that was ignored (nohup) stays ignored.
        if (saved_actions[i].sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = remove_pending;
        sigemptyset(&action.sa_mask);
        ::sigaction(cleanup_signals[i], &action, nullptr);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, &saved_size_limit);
}

void restore_signals()
{
    for (std::size_t i = 0; i < std::size(cleanup_signals); ++i)
        ::sigaction(cleanup_signals[i], &saved_actions[i], nullptr);
    ::sigaction(SIGXFSZ, &saved_size_limit, nullptr);
}

// Takes a slot for the temporary `name`, with the cleanup signals held;
// -1 when all are taken.
int hold_pending(const char* name)
{
    for (int i = 0; i < file_replacement::most_at_once; ++i)
        if (!pending[i].load()) {
            pending[i] = name;
            if (pending_count++ == 0)
                catch_signals();
            return i;
        }
    return -1;
}

void release_pending(int slot)
{
    if (slot < 0)
        return;
    pending[slot] = nullptr;
    if (--pending_count == 0)
        restore_signals();
}

// Blocks the cleanup signals while the temporary's name and its file come
// and go together.
class signals_held {
public:
    signals_held()
    {
        sigset_t set;
        sigemptyset(&set);
        for (int s : cleanup_signals)
            sigaddset(&set, s);
        ::sigprocmask(SIG_BLOCK, &set, &old_);
    }
    ~signals_held() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }

private:
    sigset_t old_;
};

// The umask can only be read by setting it; the tool runs on one thread.
mode_t new_file_mode()
{
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Returns 0 or the errno of the write that failed. A write may take fewer
// bytes than asked, on a full disk among others; the next one then says why.
int write_all(int fd, std::span<const std::uint8_t> bytes)
{
    const std::uint8_t* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return ENOSPC;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return 0;
}

// Makes the rename itself durable. Some file systems cannot sync a folder,
// and the file is in place by then: a failure here is not reported.
void sync_folder(const std::string& path)
{
    std::size_t n = folder_length(path);
    std::string folder = n == 0 ? std::string(".") : path.substr(0, n);
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// The file `path` names, its symbolic links followed, and the permission
// bits it is to have; a name where nothing is yet is the target itself.
// Returns the reason it cannot be replaced, or nothing.
std::optional<std::string> find_target(const std::string& path, std::string& target, mode_t& mode)
{
    if (auto bad = follow_links(path, target))
        return bad;
    struct stat st;
    if (::lstat(target.c_str(), &st) != 0) {
        if (errno != ENOENT)
            return std::strerror(errno);
        mode = new_file_mode();
        return std::nullopt;
    }
    if (auto bad = irregular_file(st.st_mode))
        return bad;
    if (!(st.st_mode & S_IWUSR))
        return read_only;
    mode = st.st_mode & 07777;
    return std::nullopt;
}

#endif

} // namespace

std::optional<std::string> file_replacement::fail(const std::string& reason)
{
    discard();
    return failure(path_, reason);
}

#if defined(_WIN32)

std::optional<std::string> file_replacement::start(const std::string& path_utf8)
{
    path_ = path_utf8;
    std::wstring path, target;
    if (!widen(path_utf8, path))
        return fail("the name is not valid UTF-8");
    std::string reason;
    find_target(path, target, reason);
    if (!reason.empty())
        return fail(reason);
    target_ = narrow(target);
    std::wstring stem;
    widen(stem_of(target_), stem);
    // CREATE_NEW fails on a name that exists, so a name already taken, by a
    // leftover or by another run, only moves on to the next one.
    static unsigned serial = 0;
    for (int tries = 0; tries < 100; ++tries) {
        wchar_t tail[16];
        swprintf(tail, 16, L"%06X", (GetCurrentProcessId() * 4099u + serial++) & 0xFFFFFFu);
        std::wstring name = stem + tail;
        HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            handle_ = reinterpret_cast<std::intptr_t>(h);
            temporary_ = narrow(name);
            slot_ = hold_pending(name);
            if (slot_ < 0)
                return fail("too many files are being written at once");
            return std::nullopt;
        }
        DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            return fail(system_message(error));
    }
    return fail(system_message(ERROR_FILE_EXISTS));
}

std::optional<std::string> file_replacement::write(std::span<const std::uint8_t> bytes)
{
    if (handle_ == -1)
        return failure(path_, "no file is being written");
    HANDLE h = reinterpret_cast<HANDLE>(handle_);
    const std::uint8_t* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        DWORD chunk = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!WriteFile(h, p, chunk, &written, nullptr))
            return fail(system_message(GetLastError()));
        if (written == 0)
            return fail(system_message(ERROR_DISK_FULL));
        p += written;
        left -= written;
    }
    return std::nullopt;
}

std::optional<std::string> file_replacement::flush()
{
    if (handle_ == -1)
        return failure(path_, "no file is being written");
    HANDLE h = reinterpret_cast<HANDLE>(handle_);
    DWORD error = ERROR_SUCCESS;
    if (!FlushFileBuffers(h))
        error = GetLastError();
    if (!CloseHandle(h) && error == ERROR_SUCCESS)
        error = GetLastError();
    handle_ = -1;
    if (error != ERROR_SUCCESS)
        return fail(system_message(error));
    flushed_ = true;
    return std::nullopt;
}

std::optional<std::string> file_replacement::commit()
{
    if (!flushed_)
        if (auto bad = flush())
            return bad;
    std::wstring temporary, target;
    widen(temporary_, temporary);
    widen(target_, target);
    if (!MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return fail(system_message(GetLastError()));
    release_pending(slot_);
    slot_ = -1;
    temporary_.clear();
    flushed_ = false;
    return std::nullopt;
}

void file_replacement::discard()
{
    if (handle_ != -1)
        CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = -1;
    flushed_ = false;
    if (temporary_.empty())
        return;
    std::wstring temporary;
    widen(temporary_, temporary);
    DeleteFileW(temporary.c_str());
    release_pending(slot_);
    slot_ = -1;
    temporary_.clear();
}

#else

std::optional<std::string> file_replacement::start(const std::string& path_utf8)
{
    path_ = path_utf8;
    mode_t mode = 0;
    if (auto bad = find_target(path_utf8, target_, mode))
        return fail(*bad);
    mode_ = mode;
    std::string name = stem_of(target_) + "XXXXXX";
    int fd;
    {
        signals_held held;
        fd = ::mkstemp(name.data());
        if (fd >= 0) {
            temporary_ = name;
            slot_ = hold_pending(temporary_.c_str());
        }
    }
    if (fd < 0)
        return fail(std::strerror(errno));
    handle_ = fd;
    if (slot_ < 0)
        return fail("too many files are being written at once");
    return std::nullopt;
}

std::optional<std::string> file_replacement::write(std::span<const std::uint8_t> bytes)
{
    if (handle_ == -1)
        return failure(path_, "no file is being written");
    if (int error = write_all(static_cast<int>(handle_), bytes))
        return fail(std::strerror(error));
    return std::nullopt;
}

std::optional<std::string> file_replacement::flush()
{
    if (handle_ == -1)
        return failure(path_, "no file is being written");
    int fd = static_cast<int>(handle_);
    int error = 0;
    if (::fchmod(fd, mode_) != 0)
        error = errno;
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    handle_ = -1;
    if (error != 0)
        return fail(std::strerror(error));
    flushed_ = true;
    return std::nullopt;
}

std::optional<std::string> file_replacement::commit()
{
    if (!flushed_)
        if (auto bad = flush())
            return bad;
    {
        signals_held held;
        if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
            int error = errno;
            return fail(std::strerror(error));
        }
        release_pending(slot_);
        slot_ = -1;
        temporary_.clear();
        flushed_ = false;
    }
    sync_folder(target_);
    return std::nullopt;
}

void file_replacement::discard()
{
    if (handle_ != -1)
        ::close(static_cast<int>(handle_));
    handle_ = -1;
    flushed_ = false;
    if (temporary_.empty())
        return;
    signals_held held;
    ::unlink(temporary_.c_str());
    release_pending(slot_);
    slot_ = -1;
    temporary_.clear();
}

#endif

file_replacement::~file_replacement() { discard(); }

std::optional<std::string> write_file_atomically(const std::string& path_utf8,
                                                 std::span<const std::uint8_t> bytes)
{
    file_replacement file;
    if (auto bad = file.start(path_utf8))
        return bad;
    if (auto bad = file.write(bytes))
        return bad;
    return file.commit();
}

std::vector<std::string> leftover_temporaries(const std::string& path_utf8)
{
    std::vector<std::string> found;
    std::string target;
#if defined(_WIN32)
    std::wstring path, wide_target;
    std::string reason;
    if (!widen(path_utf8, path))
        return found;
    find_target(path, wide_target, reason);
    target = narrow(wide_target);
#else
    if (follow_links(path_utf8, target))
        return found;
#endif
    const std::size_t folder = folder_length(target);
    const std::string stem = stem_of(target).substr(folder);
    std::string folder_name = folder ? target.substr(0, folder) : std::string(".");
    // The six characters mkstemp, or the Windows code, put after the stem.
    auto is_temporary = [&](std::string_view name) {
        return name.size() == stem.size() + 6 && name.substr(0, stem.size()) == stem &&
               std::all_of(name.begin() + static_cast<std::ptrdiff_t>(stem.size()), name.end(),
                           [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
    };
#if defined(_WIN32)
    std::filesystem::path folder_path(std::u8string(folder_name.begin(), folder_name.end()));
    std::error_code error;
    std::filesystem::directory_iterator entries(folder_path, error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        std::u8string wide_name = entries->path().filename().u8string();
        std::string name(wide_name.begin(), wide_name.end());
        if (is_temporary(name) && entries->is_regular_file(error))
            found.push_back(target.substr(0, folder) + name);
    }
#else
    // By the folder's own entries: a folder of many files costs a name
    // comparison each.
    if (DIR* d = opendir(folder_name.c_str())) {
        while (const dirent* e = readdir(d)) {
            struct stat st;
            if (is_temporary(e->d_name) && fstatat(dirfd(d), e->d_name, &st, 0) == 0 && S_ISREG(st.st_mode))
                found.push_back(target.substr(0, folder) + e->d_name);
        }
        closedir(d);
    }
#endif
    std::sort(found.begin(), found.end());
    return found;
}
