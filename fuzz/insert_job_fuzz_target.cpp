// The insert job fuzz target: the whole --insert run, from the command
// line to the files, on a fuzzed script, text table and small image in a
// folder of its own. The rules it checks:
//   - a run that fails (the command line or the job) changes no file,
//     makes none and leaves no temporary behind;
//   - a run that succeeds changes no input, leaves only the files it was
//     asked for, and its patch turns the image into its output.
//
// Input (numbers little-endian):
//   offset  bytes  field
//        0      1  flags, see job_flag
//        1      2  script size (clipped to what follows the header)
//        3      2  table size (clipped likewise)
//        5         script bytes, table bytes, then the image (at most 4 KiB)

#include "insert_job.hpp"
#include "options.hpp"
#include "patch_appliers.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

namespace job_flag {
inline constexpr unsigned output = 1u << 0;          // --output=new.gba
inline constexpr unsigned patch = 1u << 1;           // --patch=p.bps (neither: --output)
inline constexpr unsigned ips = 1u << 2;             // the patch is p.ips
inline constexpr unsigned output_is_rom = 1u << 3;   // --output names the image, by another name
inline constexpr unsigned patch_is_table = 1u << 4;  // the patch's name is a link to the table
inline constexpr unsigned output_linked = 1u << 5;   // new.gba is a link to real/new.gba, which exists
inline constexpr unsigned after_the_rom = 1u << 6;   // an argument after the ROM path
inline constexpr unsigned old_outputs = 1u << 7;     // the outputs exist before the run
} // namespace job_flag

constexpr std::size_t header_size = 5;
constexpr std::size_t max_image = 4096;

void check(bool ok, const char* rule)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz check failed: %s\n", rule);
        std::abort();
    }
}

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, std::string_view bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Each file under `dir` by name: its bytes, or where its link leads.
std::map<std::string, std::string> snapshot(const fs::path& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        std::string name = entry.path().lexically_relative(dir).string();
        if (entry.is_symlink())
            files[name] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file())
            files[name] = read_file(entry.path());
        else
            files[name] = "(folder)";
    }
    return files;
}

// Standard output and error kept on descriptors of their own, so that a
// file the job opens never gets one (libFuzzer's -close_fd_mask closes
// them) and a report never lands in it.
void keep_standard_streams()
{
    static const bool kept = [] {
        for (int fd : {1, 2})
            if (::fcntl(fd, F_GETFD) < 0 || fd == 1) {
                int null = ::open("/dev/null", O_WRONLY);
                if (null >= 0 && null != fd) {
                    ::dup2(null, fd);
                    ::close(null);
                }
            }
        return true;
    }();
    (void)kept;
}

// Each process runs its inputs in a folder of its own, emptied for each
// one, and named by the process id. A worker of libFuzzer's -fork mode
// ends by _Exit, past any atexit handler, so its folder is removed by
// another process of the run once it is gone: by the next to start, and
// by the parent, which loads this target too and ends by exit, after its
// workers. A new folder for each input would do without this, but the
// first fsync into a new folder costs more than the run.
constexpr char folder_prefix[] = "zividuvu-insert-fuzz-";

// Removes the folders of processes that are gone, and with `own` this
// process's too.
void sweep_folders(bool own)
{
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path(), error)) {
        std::string name = entry.path().filename().string();
        if (name.rfind(folder_prefix, 0) != 0)
            continue;
        // Only PID-XXXXXX: a name of another form is left alone.
        char* end = nullptr;
        long pid = std::strtol(name.c_str() + std::strlen(folder_prefix), &end, 10);
        if (*end != '-')
            continue;
        bool gone = pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
        if (gone || (own && pid == ::getpid()))
            fs::remove_all(entry.path(), error);
    }
}

// Set up when the target is loaded, in every process of the run.
const bool swept_at_exit = [] {
    std::atexit([] { sweep_folders(true); });
    return true;
}();

const fs::path& folder()
{
    static const fs::path dir = [] {
        sweep_folders(false);
        std::string pattern =
            (fs::temp_directory_path() / (folder_prefix + std::to_string(::getpid()) + "-XXXXXX")).string();
        check(::mkdtemp(pattern.data()) != nullptr, "a temporary folder can be made");
        return fs::path(pattern);
    }();
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < header_size)
        return 0;
    unsigned flags = data[0];
    std::size_t left = size - header_size;
    std::size_t script_size = std::min<std::size_t>(data[1] | data[2] << 8, left);
    std::size_t table_size = std::min<std::size_t>(data[3] | data[4] << 8, left - script_size);
    const char* bytes = reinterpret_cast<const char*>(data) + header_size;
    std::string_view script(bytes, script_size);
    std::string_view table(bytes + script_size, table_size);
    std::string_view image(bytes + script_size + table_size,
                           std::min(max_image, left - script_size - table_size));

    keep_standard_streams();
    const fs::path& dir = folder();
    for (const auto& entry : fs::directory_iterator(dir))
        fs::remove_all(entry.path());
    write_file(dir / "s.txt", script);
    write_file(dir / "t.tbl", table);
    write_file(dir / "rom.gba", image);
    const std::string patch_name = flags & job_flag::ips ? "p.ips" : "p.bps";
    if (flags & job_flag::output_linked) {
        fs::create_directory(dir / "real");
        write_file(dir / "real" / "new.gba", "linked");
        fs::create_symlink("real/new.gba", dir / "new.gba");
    }
    if (flags & job_flag::patch_is_table)
        fs::create_symlink("t.tbl", dir / patch_name);
    if (flags & job_flag::old_outputs) {
        if (!(flags & job_flag::output_linked))
            write_file(dir / "new.gba", "old image");
        if (!(flags & job_flag::patch_is_table))
            write_file(dir / patch_name, "old patch");
    }

    bool with_patch = flags & job_flag::patch;
    bool with_output = (flags & job_flag::output) || !with_patch;
    const std::string d = dir.string() + "/";
    std::string output = flags & job_flag::output_is_rom ? d + "./rom.gba" : d + "new.gba";
    std::vector<std::string> args = {"zividuvu", "--insert=" + d + "s.txt"};
    if (with_output)
        args.push_back("--output=" + output);
    if (with_patch)
        args.push_back("--patch=" + d + patch_name);
    args.push_back(d + "rom.gba");
    if (flags & job_flag::after_the_rom)
        args.push_back("--patch=" + d + "late.bps");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    const std::map<std::string, std::string> before = snapshot(dir);
    command_line line;
    bool parsed = !parse_command_line(static_cast<int>(args.size()), argv.data(), line);
    check(parsed == !(flags & job_flag::after_the_rom), "only an argument after the ROM path is refused");
    int status = parsed ? write_insertion(line) : 1;
    std::fflush(stdout);
    const std::map<std::string, std::string> after = snapshot(dir);

    if (status != 0) {
        check(after == before, "a failed run changes no file and leaves none behind");
        return 0;
    }
    check(!(flags & job_flag::output_is_rom) || !with_output, "an output that is the image is refused");
    // A patch through the link to t.tbl replaces t.tbl: the run did not
    // load it, or it would have been refused.
    std::string patch_file = flags & job_flag::patch_is_table ? "t.tbl" : patch_name;
    std::string written = flags & job_flag::output_linked ? "real/new.gba" : "new.gba";
    for (const char* input : {"s.txt", "t.tbl", "rom.gba"})
        check(input == patch_file && with_patch ? true : after.at(input) == before.at(input),
              "a run changes none of its inputs");
    std::map<std::string, std::string> expected = before;
    if (with_output)
        expected[written] = after.count(written) ? after.at(written) : "(missing)";
    if (with_patch)
        expected[patch_file] = after.count(patch_file) ? after.at(patch_file) : "(missing)";
    check(after == expected, "a run writes only its outputs and leaves no temporary behind");
    if (with_output && with_patch) {
        auto apply = flags & job_flag::ips ? patch_appliers::apply_ips : patch_appliers::apply_bps;
        auto patched = apply(patch_appliers::image_of(image), patch_appliers::image_of(after.at(patch_file)));
        check(patched && *patched == patch_appliers::image_of(after.at(written)),
              "the patch turns the image into the output");
    }
    return 0;
}
