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
#include <sys/resource.h>
#include <sys/stat.h>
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

#if !defined(_WIN32)

// The file size limit makes the writes fail part way, as a full disk does,
// and holds for root too.
TEST_F(atomic_file, failed_write_keeps_the_old_content)
{
    const fs::path path = folder_ / "out.gba";
    make_file(path, "old content");
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 1000;
    auto saved_handler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::vector<std::uint8_t> content(4000, 0xAB);
    std::optional<std::string> error = write_file_atomically(utf8(path), content);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, saved_handler);
    EXPECT_EQ(error, "cannot write " + utf8(path) + ": " + std::strerror(EFBIG));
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

#endif

} // namespace
