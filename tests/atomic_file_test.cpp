#include "atomic_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <process.h>
#define getpid _getpid
#else
#include <csignal>
#include <cstring>
#include "private_mount.hpp"

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

std::string utf8(const fs::path& path)
{
    std::u8string s = path.u8string();
    return std::string(s.begin(), s.end());
}

std::vector<std::uint8_t> bytes_of(const std::string& text)
{
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void make_file(const fs::path& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

// Each test in a fresh, empty folder of its own; what is in it afterwards
// shows whether a temporary was left behind.
class atomic_file : public ::testing::Test {
protected:
    void SetUp() override
    {
        static int count = 0;
        folder_ = fs::temp_directory_path() /
            ("zividuvu-atomic-" + std::to_string(getpid()) + "-" + std::to_string(++count));
        fs::remove_all(folder_);
        fs::create_directory(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const fs::directory_entry& e : fs::directory_iterator(folder_))
            out.push_back(utf8(e.path().filename()));
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path folder_;
};

struct write_case {
    const char* name;
    std::u8string file;
    std::optional<std::string> old_content;
    std::string new_content;
};

TEST_F(atomic_file, writes_new_files_and_replaces_old_ones)
{
    const write_case cases[] = {
        {"new_file", u8"out.gba", std::nullopt, "new content"},
        {"new_empty_file", u8"out.gba", std::nullopt, ""},
        {"replaces_longer", u8"out.gba", std::string(5000, 'o'), "short"},
        {"replaces_shorter", u8"out.gba", "old", std::string(70000, 'n')},
        {"replaces_with_nothing", u8"out.gba", "old", ""},
        {"name_not_ascii", u8"\u30c6\u30b9\u30c8.gba", "old", "new"},
    };
    for (const write_case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path path = folder_ / c.file;
        if (c.old_content)
            make_file(path, *c.old_content);
        EXPECT_EQ(write_file_atomically(utf8(path), bytes_of(c.new_content)), std::nullopt);
        EXPECT_EQ(read_file(path), c.new_content);
        EXPECT_EQ(names(), std::vector<std::string>{utf8(c.file)});
        fs::remove(path);
    }
}

TEST_F(atomic_file, relative_path_writes_in_the_working_folder)
{
    fs::path before = fs::current_path();
    fs::current_path(folder_);
    std::optional<std::string> error = write_file_atomically("here.ips", bytes_of("PATCHEOF"));
    fs::current_path(before);
    EXPECT_EQ(error, std::nullopt);
    EXPECT_EQ(read_file(folder_ / "here.ips"), "PATCHEOF");
    EXPECT_EQ(names(), std::vector<std::string>{"here.ips"});
}

TEST_F(atomic_file, failure_leaves_the_path_as_it_was)
{
    // A folder that does not exist: nothing is made. A folder at the path:
    // the temporary is written, the rename fails, and the temporary goes.
    fs::create_directory(folder_ / "taken");
    make_file(folder_ / "taken" / "inside", "kept");
    const fs::path missing = folder_ / "no such folder" / "out.gba";
    const fs::path taken = folder_ / "taken";
    for (const fs::path& path : {missing, taken}) {
        SCOPED_TRACE(utf8(path));
        std::optional<std::string> error = write_file_atomically(utf8(path), bytes_of("new"));
        ASSERT_TRUE(error.has_value());
        const std::string prefix = "cannot write " + utf8(path) + ": ";
        EXPECT_EQ(error->substr(0, prefix.size()), prefix);
        EXPECT_GT(error->size(), prefix.size());
        EXPECT_EQ(error->find('\n'), std::string::npos);
        EXPECT_EQ(names(), std::vector<std::string>{"taken"});
        EXPECT_EQ(read_file(taken / "inside"), "kept");
    }
}

// A file its owner may not write is refused and kept, also through a
// link; whoever runs the tool may be root, whom the system would let
// replace it.
TEST_F(atomic_file, read_only_file_is_kept)
{
    fs::create_directory(folder_ / "real");
    make_file(folder_ / "real" / "kept.gba", "old");
    fs::permissions(folder_ / "real" / "kept.gba", fs::perms::owner_write | fs::perms::group_write |
                    fs::perms::others_write, fs::perm_options::remove);
#if !defined(_WIN32)
    fs::create_symlink("real/kept.gba", folder_ / "link.gba");
    const char* paths[] = {"real/kept.gba", "link.gba"};
#else
    const char* paths[] = {"real/kept.gba"};
#endif
    for (const char* name : paths) {
        SCOPED_TRACE(name);
        const std::string path = utf8(folder_ / name);
        EXPECT_EQ(write_file_atomically(path, bytes_of("new")), "cannot write " + path + ": it is read-only");
        EXPECT_EQ(read_file(folder_ / "real" / "kept.gba"), "old");
        std::vector<std::string> in_real;
        for (const fs::directory_entry& e : fs::directory_iterator(folder_ / "real"))
            in_real.push_back(utf8(e.path().filename()));
        EXPECT_EQ(in_real, std::vector<std::string>{"kept.gba"});
    }
    fs::permissions(folder_ / "real" / "kept.gba", fs::perms::owner_write, fs::perm_options::add);
}

// Several files as one: each started and written before the first is
// renamed, so one that cannot be written leaves every file as it was and
// no temporary; the others then commit.
TEST_F(atomic_file, several_files_fail_before_any_is_replaced)
{
    make_file(folder_ / "a.gba", "old a");
    make_file(folder_ / "b.bps", "old b");
    {
        file_replacement a, b, c;
        EXPECT_EQ(a.start(utf8(folder_ / "a.gba")), std::nullopt);
        EXPECT_EQ(b.start(utf8(folder_ / "b.bps")), std::nullopt);
        EXPECT_EQ(a.write(bytes_of("new a")), std::nullopt);
        EXPECT_EQ(b.write(bytes_of("new b")), std::nullopt);
        EXPECT_EQ(names().size(), 4u);
        std::optional<std::string> missing = c.start(utf8(folder_ / "none" / "c.txt"));
        ASSERT_TRUE(missing.has_value());
        EXPECT_EQ(missing->rfind("cannot write " + utf8(folder_ / "none" / "c.txt") + ": ", 0), 0u);
        EXPECT_EQ(a.flush(), std::nullopt);
        EXPECT_EQ(read_file(folder_ / "a.gba"), "old a");
    }
    EXPECT_EQ(names(), (std::vector<std::string>{"a.gba", "b.bps"}));
    EXPECT_EQ(read_file(folder_ / "a.gba"), "old a");
    EXPECT_EQ(read_file(folder_ / "b.bps"), "old b");

    file_replacement a, b;
    EXPECT_EQ(a.start(utf8(folder_ / "a.gba")), std::nullopt);
    EXPECT_EQ(b.start(utf8(folder_ / "b.bps")), std::nullopt);
    EXPECT_EQ(a.write(bytes_of("new a")), std::nullopt);
    EXPECT_EQ(b.write(bytes_of("new b")), std::nullopt);
    EXPECT_EQ(a.flush(), std::nullopt);
    EXPECT_EQ(b.flush(), std::nullopt);
    EXPECT_EQ(a.commit(), std::nullopt);
    EXPECT_EQ(b.commit(), std::nullopt);
    EXPECT_EQ(names(), (std::vector<std::string>{"a.gba", "b.bps"}));
    EXPECT_EQ(read_file(folder_ / "a.gba"), "new a");
    EXPECT_EQ(read_file(folder_ / "b.bps"), "new b");
}

// More files at once than the signal handlers can note: the one past them
// is refused and leaves no temporary, and the others still commit.
TEST_F(atomic_file, one_file_more_than_can_be_written_at_once)
{
    file_replacement files[file_replacement::most_at_once];
    for (int i = 0; i < file_replacement::most_at_once; ++i) {
        std::string name(1, 'f');
        name += std::to_string(i);
        ASSERT_EQ(files[i].start(utf8(folder_ / name)), std::nullopt);
    }
    {
        file_replacement extra;
        EXPECT_EQ(extra.start(utf8(folder_ / "extra")),
                  "cannot write " + utf8(folder_ / "extra") + ": too many files are being written at once");
    }
    EXPECT_EQ(names().size(), static_cast<std::size_t>(file_replacement::most_at_once));
    for (file_replacement& f : files) {
        EXPECT_EQ(f.write(bytes_of("new")), std::nullopt);
        EXPECT_EQ(f.commit(), std::nullopt);
    }
    EXPECT_EQ(names().size(), static_cast<std::size_t>(file_replacement::most_at_once));
    EXPECT_FALSE(fs::exists(folder_ / "extra"));
}

// The temporaries a killed run left beside a file are found by their
// whole name, `.NAME.zividuvu-` and six letters or digits, in the folder
// of the file the path leads to; nothing else is taken for one.
TEST_F(atomic_file, leftover_temporaries_beside_a_file)
{
    fs::create_directory(folder_ / "real");
    for (const char* name : {".out.gba.zividuvu-a1B2c3", ".out.gba.zividuvu-00FF00", ".out.gba.zividuvu-a1B2",
                             ".out.gba.zividuvu-a1B2c3d", ".out.gba.zividuvu-a1B.c3", ".oth.gba.zividuvu-a1B2c3",
                             "out.gba.zividuvu-a1B2c3", "out.gba"})
        make_file(folder_ / "real" / name, "x");
    fs::create_directory(folder_ / "real" / ".out.gba.zividuvu-folder");
    make_file(folder_ / ".out.gba.zividuvu-abcdef", "beside the name, not the file");
    const std::string real = utf8(folder_ / "real") + "/";
    const std::vector<std::string> found = {real + ".out.gba.zividuvu-00FF00", real + ".out.gba.zividuvu-a1B2c3"};
    EXPECT_EQ(leftover_temporaries(real + "out.gba"), found);
#if !defined(_WIN32)
    fs::create_symlink("real/out.gba", folder_ / "out.gba");
    EXPECT_EQ(leftover_temporaries(utf8(folder_ / "out.gba")), found);
#endif
    EXPECT_EQ(leftover_temporaries(real + "none.gba"), std::vector<std::string>{});
    EXPECT_EQ(leftover_temporaries(utf8(folder_ / "none" / "out.gba")), std::vector<std::string>{});
}

#if !defined(_WIN32)

// The file size limit makes the writes fail part way, as a full disk does,
// and holds for root too. SIGXFSZ is left as a run gets it, in a child of
// its own: the writer itself keeps it from ending the run.
TEST_F(atomic_file, failed_write_keeps_the_old_content)
{
    const fs::path path = folder_ / "out.gba";
    make_file(path, "old content");
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit small{1000, 1000};
        std::signal(SIGXFSZ, SIG_DFL);
        std::string line = setrlimit(RLIMIT_FSIZE, &small) != 0 ? "setrlimit failed"
                           : write_file_atomically(utf8(path), std::vector<std::uint8_t>(4000, 0xAB))
                               .value_or("written");
        (void)!::write(report[1], line.data(), line.size());
        _exit(0);
    }
    close(report[1]);
    std::string line;
    char buffer[256];
    for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;)
        line.append(buffer, static_cast<std::size_t>(n));
    close(report[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(line, "cannot write " + utf8(path) + ": " + std::strerror(EFBIG));
    EXPECT_EQ(read_file(path), "old content");
    EXPECT_EQ(names(), std::vector<std::string>{"out.gba"});
}

TEST_F(atomic_file, permission_bits_of_the_old_file_or_from_the_umask)
{
    const fs::path path = folder_ / "out.gba";
    mode_t saved_mask = umask(027);
    EXPECT_EQ(write_file_atomically(utf8(path), bytes_of("new")), std::nullopt);
    struct stat made;
    ASSERT_EQ(stat(path.c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 07777, 0640u);

    // Bits that the umask could not give.
    ASSERT_EQ(chmod(path.c_str(), 0604), 0);
    EXPECT_EQ(write_file_atomically(utf8(path), bytes_of("newer")), std::nullopt);
    umask(saved_mask);
    struct stat kept;
    ASSERT_EQ(stat(path.c_str(), &kept), 0);
    EXPECT_EQ(kept.st_mode & 07777, 0604u);
    EXPECT_EQ(read_file(path), "newer");
}

// A symbolic link is followed, through links of links and relative
// targets: the file it names is replaced in that file's folder, the links
// stay. A loop of links is refused.
TEST_F(atomic_file, symbolic_links_are_followed)
{
    fs::create_directories(folder_ / "a" / "b");
    make_file(folder_ / "a" / "b" / "real.gba", "old");
    fs::create_symlink("b/real.gba", folder_ / "a" / "inner.gba");
    fs::create_symlink("a/inner.gba", folder_ / "outer.gba");
    fs::create_symlink("missing.gba", folder_ / "dangling.gba");
    fs::create_symlink("loop2.gba", folder_ / "loop1.gba");
    fs::create_symlink("loop1.gba", folder_ / "loop2.gba");

    EXPECT_EQ(write_file_atomically(utf8(folder_ / "outer.gba"), bytes_of("new")), std::nullopt);
    EXPECT_EQ(read_file(folder_ / "a" / "b" / "real.gba"), "new");
    EXPECT_TRUE(fs::is_symlink(folder_ / "outer.gba"));
    EXPECT_TRUE(fs::is_symlink(folder_ / "a" / "inner.gba"));
    std::vector<std::string> in_b;
    for (const fs::directory_entry& e : fs::directory_iterator(folder_ / "a" / "b"))
        in_b.push_back(utf8(e.path().filename()));
    EXPECT_EQ(in_b, std::vector<std::string>{"real.gba"});

    // A link to nothing makes the file it names.
    EXPECT_EQ(write_file_atomically(utf8(folder_ / "dangling.gba"), bytes_of("made")), std::nullopt);
    EXPECT_TRUE(fs::is_symlink(folder_ / "dangling.gba"));
    EXPECT_EQ(read_file(folder_ / "missing.gba"), "made");

    std::optional<std::string> error = write_file_atomically(utf8(folder_ / "loop1.gba"), bytes_of("x"));
    EXPECT_EQ(error, "cannot write " + utf8(folder_ / "loop1.gba") + ": " + std::strerror(ELOOP));
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "dangling.gba", "loop1.gba", "loop2.gba", "missing.gba",
                                                 "outer.gba"}));
}

// Output paths that exist and are no regular files are refused and left
// as they were: a folder, a FIFO, a device. The device is made in a
// private tmpfs, where replacing it would harm nothing.
TEST_F(atomic_file, only_regular_files_are_replaced)
{
    fs::create_directory(folder_ / "folder");
    ASSERT_EQ(mkfifo((folder_ / "fifo").c_str(), 0644), 0);
    struct irregular_case {
        const char* name;
        const char* reason;
    } cases[] = {
        {"folder", "it is a folder"},
        {"fifo", "it is a FIFO, not a regular file"},
    };
    for (const irregular_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<std::string> error = write_file_atomically(utf8(folder_ / c.name), bytes_of("x"));
        EXPECT_EQ(error, "cannot write " + utf8(folder_ / c.name) + ": " + c.reason);
    }
    EXPECT_TRUE(fs::is_directory(folder_ / "folder"));
    EXPECT_TRUE(fs::is_fifo(folder_ / "fifo"));
    EXPECT_EQ(names(), (std::vector<std::string>{"fifo", "folder"}));
}

TEST_F(atomic_file, a_device_is_not_replaced)
{
    const fs::path devices = folder_ / "dev";
    fs::create_directory(devices);
    if (auto why = mount_private_tmpfs(devices, "size=64k"))
        GTEST_SKIP() << "no private tmpfs: " << *why;
    int made = mknod((devices / "null").c_str(), S_IFCHR | 0666, makedev(1, 3));
    if (made != 0) {
        umount(devices.c_str());
        GTEST_SKIP() << "cannot make a device: " << std::strerror(errno);
    }
    std::optional<std::string> error = write_file_atomically(utf8(devices / "null"), bytes_of("x"));
    struct stat st;
    bool device = stat((devices / "null").c_str(), &st) == 0 && S_ISCHR(st.st_mode);
    std::vector<std::string> left;
    for (const fs::directory_entry& e : fs::directory_iterator(devices))
        left.push_back(utf8(e.path().filename()));
    umount(devices.c_str());
    EXPECT_EQ(error, "cannot write " + utf8(devices / "null") + ": it is a device, not a regular file");
    EXPECT_TRUE(device);
    EXPECT_EQ(left, std::vector<std::string>{"null"});
}

// A folder that cannot be written to, and a file system too small for
// the content: the old file stays as it was and no temporary is left.
TEST_F(atomic_file, read_only_folder_and_full_file_system)
{
    const fs::path disk = folder_ / "disk";
    fs::create_directory(disk);
    if (auto why = mount_private_tmpfs(disk, "size=64k"))
        GTEST_SKIP() << "no private tmpfs: " << *why;
    make_file(disk / "out.gba", "old content");
    std::optional<std::string> full = write_file_atomically(utf8(disk / "out.gba"), std::vector<std::uint8_t>(1 << 20, 0xAB));
    std::string after_full = read_file(disk / "out.gba");
    std::vector<std::string> left;
    for (const fs::directory_entry& e : fs::directory_iterator(disk))
        left.push_back(utf8(e.path().filename()));
    // The same file system, now read-only.
    int remounted = mount("zividuvu-test", disk.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr);
    std::optional<std::string> read_only = write_file_atomically(utf8(disk / "out.gba"), bytes_of("new"));
    std::string after_read_only = read_file(disk / "out.gba");
    umount(disk.c_str());

    EXPECT_EQ(full, "cannot write " + utf8(disk / "out.gba") + ": " + std::strerror(ENOSPC));
    EXPECT_EQ(after_full, "old content");
    EXPECT_EQ(left, std::vector<std::string>{"out.gba"});
    ASSERT_EQ(remounted, 0) << std::strerror(errno);
    EXPECT_EQ(read_only, "cannot write " + utf8(disk / "out.gba") + ": " + std::strerror(EROFS));
    EXPECT_EQ(after_read_only, "old content");
}

// A run ended by SIGINT, SIGTERM or SIGHUP while the new content is being
// written removes its temporaries, each `.NAME.zividuvu-XXXXXX` in the file's
// folder, and still ends by that signal; the old file stays.
TEST_F(atomic_file, signals_remove_the_temporary)
{
    const fs::path path = folder_ / "out.gba";
    make_file(path, "old content");
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal_number));
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            file_replacement file, other;
            bool started = !file.start(utf8(path)) && !file.write(bytes_of("part of the new")) &&
                           !other.start(utf8(folder_ / "new.bps"));
            char c = started ? 'y' : 'n';
            (void)!::write(ready[1], &c, 1);
            for (;;)
                pause();
        }
        close(ready[1]);
        char c = 0;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);
        std::vector<std::string> during = names();
        kill(child, signal_number);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_EQ(c, 'y');
        ASSERT_EQ(during.size(), 3u);
        EXPECT_EQ(during[0].rfind(".new.bps.zividuvu-", 0), 0u) << during[0];
        EXPECT_EQ(during[1].rfind(".out.gba.zividuvu-", 0), 0u) << during[1];
        EXPECT_EQ(during[1].size(), std::string(".out.gba.zividuvu-XXXXXX").size());
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
        EXPECT_EQ(names(), std::vector<std::string>{"out.gba"});
        EXPECT_EQ(read_file(path), "old content");
    }
}

#endif

} // namespace
