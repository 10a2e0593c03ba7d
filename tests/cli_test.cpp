// The driver as a user runs it, without options.

#include "cli_fixture.hpp"
#include "difference.hpp"

#include <algorithm>
#include <cstring>

#include <fcntl.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace {

TEST_F(cli, no_argument_writes_usage)
{
    for (bool with_table : {false, true}) {
        SCOPED_TRACE(with_table);
        if (with_table)
            write_file(dir_ / "tovak.tbl", std::string(3072, 'x'));
        run_result r = run("");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, title + usage);
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(cli, sample_listing_matches_golden_file)
{
    copy_sample();
    run_result r = run("tovak.gba");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out == golden()) << "the listing differs from tests/data/sample_listing.txt: "
                                   << describe_difference(r.out, golden())
                                   << "; after a change that is meant: cmake --build build --target golden";
}

TEST_F(cli, arguments_after_the_rom_are_ignored_with_a_warning)
{
    copy_sample();
    run_result r = run("tovak.gba missing.gba --whatever");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out == golden());
    EXPECT_EQ(r.err, "zividuvu: ignoring arguments after the ROM path: missing.gba --whatever\n");
}

// The listing's line for a ROM image or a table it cannot open is fixed;
// what is wrong, and where the table was looked for, follow on standard
// error. A missing ROM image is named before any table is looked for.
TEST_F(cli, rom_or_table_that_cannot_be_opened)
{
    struct open_case {
        const char* name;
        const char* args;
        bool rom, table;
        std::string line;   // on standard output after the title, and on standard error
        std::string reason; // then on standard error; "DIR" stands for the working folder
    } cases[] = {
        {"missing_rom", "no_such.gba", false, false, "file no_such.gba not found.",
         "no_such.gba: No such file or directory"},
        {"socket_as_rom", "sock", false, true, "file sock not found.", "sock: it is a socket, not a regular file"},
        {"rom_path_that_starts_with_a_dash", "-- --utf8", false, true, "file --utf8 not found.",
         "--utf8: No such file or directory"},
        {"missing_table", "tovak.gba", true, false, "table data not found.",
         "looked for the table at tovak.tbl in DIR: No such file or directory"},
        {"missing_table_given", "--table=t/none.tbl tovak.gba", true, false, "table data not found.",
         "looked for the table at t/none.tbl in DIR: No such file or directory"},
        {"socket_as_table", "--table=sock tovak.gba", true, false, "table data not found.",
         "looked for the table at sock in DIR: it is a socket, not a regular file"},
    };
    for (const open_case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        copy_sample();
        if (!c.rom)
            fs::remove(dir_ / "tovak.gba");
        if (!c.table)
            fs::remove(dir_ / "tovak.tbl");
        int sock = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(sock, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::string sock_path = (dir_ / "sock").string();
        ASSERT_LT(sock_path.size(), sizeof address.sun_path);
        std::memcpy(address.sun_path, sock_path.c_str(), sock_path.size() + 1);
        ASSERT_EQ(bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        run_result r = run(c.args);
        close(sock);
        std::string reason = c.reason;
        if (std::size_t at = reason.find("DIR"); at != std::string::npos)
            reason.replace(at, 3, fs::canonical(dir_).string());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, title + c.line + "\n");
        EXPECT_EQ(r.err, "zividuvu: " + c.line + "\nzividuvu: " + reason + "\n");
    }
}

TEST_F(cli, missing_table)
{
    copy_sample();
    fs::remove(dir_ / "tovak.tbl");
    run_result r = run("tovak.gba");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, title + "table data not found.\n");
}

TEST_F(cli, table_beside_the_program_is_not_used)
{
    copy_sample();
    fs::create_directory(dir_ / "bin");
    fs::copy_file(ZIVIDUVU_TOOL, dir_ / "bin" / "zividuvu");
    fs::rename(dir_ / "tovak.tbl", dir_ / "bin" / "tovak.tbl");
    run_result r = run("tovak.gba", "", (dir_ / "bin" / "zividuvu").string());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, title + "table data not found.\n");
}

TEST_F(cli, folder_as_table)
{
    copy_sample();
    fs::remove(dir_ / "tovak.tbl");
    fs::create_directory(dir_ / "tovak.tbl");
    run_result r = run("tovak.gba");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, title + "table data not found.\n");
}

TEST_F(cli, folder_as_rom)
{
    copy_sample();
    fs::create_directory(dir_ / "rom");
    run_result r = run("rom");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, title + "\n\n======== \x82\xA2\x82\xEB\x82\xA2\x82\xEB ========\n"
                             "\nfile rom cannot be read at offset 0x1F7E68.\n");
}

// A short image keeps the listing up to the missing byte, says where it
// broke off and writes no later section.
TEST_F(cli, truncated_rom)
{
    struct cut {
        std::uintmax_t size;
        const char* message;
    } cuts[] = {
        {0x100000, "\nfile tovak.gba ends before offset 0x1F7E68.\n"},
        {0x3BE3A0, "\nfile tovak.gba ends before offset 0x3BE3A0.\n"},
        {0x3DF0B8, "\nfile tovak.gba ends before offset 0x3DF0B8.\n"},
    };
    copy_sample();
    for (const cut& c : cuts) {
        SCOPED_TRACE(c.size);
        fs::copy_file(fs::path(SAMPLE_DIR) / "tovak.gba", dir_ / "tovak.gba",
                      fs::copy_options::overwrite_existing);
        fs::resize_file(dir_ / "tovak.gba", c.size);
        run_result r = run("tovak.gba");
        EXPECT_EQ(r.status, 1);
        std::string message = c.message;
        ASSERT_GE(r.out.size(), message.size());
        EXPECT_EQ(r.out.substr(r.out.size() - message.size()), message);
        std::string listing = r.out.substr(0, r.out.size() - message.size());
        EXPECT_TRUE(golden().compare(0, listing.size(), listing) == 0)
            << "the listing before the message is not a prefix of the full one";
    }
}

// The smallest image that holds the whole listing. The fourth section's
// last offset is 0x3DF0B7; the code there may read one byte past it (the
// sample's FA 00), or two for an escape with an argument byte (FF 0B-11).
TEST_F(cli, smallest_complete_image)
{
    const std::string sample_end = golden();
    const std::string escape_end = sample_end.substr(0, sample_end.size() - 2); // without FA 00's ァ
    struct size_case {
        const char* name;
        const char* last_code; // at 0x3DF0B7; nullptr: the sample's
        std::uintmax_t size;
        const std::string& listing; // when whole
        const char* message;        // nullptr: whole
    } cases[] = {
        {"prefixed_code", nullptr, 4059321, sample_end, nullptr},
        {"prefixed_code_cut", nullptr, 4059320, sample_end, "\nfile tovak.gba ends before offset 0x3DF0B8."},
        {"escape_with_argument", "\xFF\x0B\x41", 4059322, escape_end, nullptr},
        {"escape_with_argument_cut", "\xFF\x11\x41", 4059321, escape_end,
         "\nfile tovak.gba ends before offset 0x3DF0B9."},
    };
    for (const size_case& c : cases) {
        SCOPED_TRACE(c.name);
        copy_sample();
        if (c.last_code) {
            std::string rom = read_file(dir_ / "tovak.gba");
            rom.replace(0x3DF0B7, 3, c.last_code);
            write_file(dir_ / "tovak.gba", rom);
        }
        fs::resize_file(dir_ / "tovak.gba", c.size);
        run_result r = run("tovak.gba");
        if (!c.message) {
            EXPECT_EQ(r.status, 0);
            EXPECT_TRUE(r.out == c.listing) << describe_difference(r.out, c.listing);
            continue;
        }
        EXPECT_EQ(r.status, 1);
        std::string tail = std::string(c.message) + "\n";
        ASSERT_GE(r.out.size(), tail.size());
        EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
    }
}

// A failure line stays on standard output, where the listing has it; when
// that is no terminal (a file, a pipe) the line goes to standard error too,
// so that a redirected run does not fail unseen.
TEST_F(cli, failure_lines_also_go_to_standard_error)
{
    struct failure_case {
        const char* name;
        const char* args;
        bool table;
        std::uintmax_t rom_size; // 0: no ROM image
        std::string line;
    } cases[] = {
        {"bad_option", "--range=1 tovak.gba", true, 4059321,
         "option --range: bad value \"1\" (FIRST:LAST, each hexadecimal with 0x or decimal)"},
        {"image_ends", "tovak.gba", true, 0x100000, "file tovak.gba ends before offset 0x1F7E68."},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dir_ / "tovak.gba");
        fs::remove(dir_ / "tovak.tbl");
        if (c.rom_size) {
            fs::copy_file(fs::path(SAMPLE_DIR) / "tovak.gba", dir_ / "tovak.gba");
            fs::resize_file(dir_ / "tovak.gba", c.rom_size);
        }
        if (c.table)
            fs::copy_file(fs::path(SAMPLE_DIR) / "tovak.tbl", dir_ / "tovak.tbl");
        run_result r = run(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find(c.line + "\n"), std::string::npos);
        EXPECT_EQ(r.err, "zividuvu: " + c.line + "\n");
    }
}

// On a terminal the failure line is seen once, on standard output.
TEST_F(cli, failure_line_on_a_terminal_is_not_repeated)
{
    int terminal, tool_side;
    ASSERT_EQ(openpty(&terminal, &tool_side, nullptr, nullptr, nullptr), 0);
    std::string command = "cd '" + dir_.string() + "' && '" ZIVIDUVU_TOOL "' no_such.gba 2> err.txt < /dev/null";
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(tool_side, 1);
        close(terminal);
        close(tool_side);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(tool_side);
    std::string out;
    char buffer[4096];
    // The read fails (EIO) once the tool's side is closed.
    for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(n));
    close(terminal);
    int raw = 0;
    ASSERT_EQ(waitpid(pid, &raw, 0), pid);
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << raw;
    EXPECT_NE(out.find("file no_such.gba not found."), std::string::npos) << out;
    // What is wrong is no copy of the line.
    EXPECT_EQ(read_file(dir_ / "err.txt"), "zividuvu: no_such.gba: No such file or directory\n");
}

// A text table given where the binary one belongs is read as binary, as
// ever, with a hint on standard error.
TEST_F(cli, text_table_gets_a_hint)
{
    struct table_case {
        const char* name;
        std::string table;
        bool hint;
    } cases[] = {
        {"hex_equals_text", "41=A\n42=B\n", true},
        {"crlf_and_lower_case", "8a=\x82\xA0\r\n", true},
        {"exported_end_token", "/00=\\n\n41=A\n", true},
        {"first_line_only", std::string("\x41\x42\x00\x00", 4) + "41=A\n", false},
        {"no_equals_sign", "4142\n", false},
        {"odd_digits", "411=A\n", false},
        {"binary", std::string("\x41\x00\x42\x00", 4), false},
    };
    write_file(dir_ / "rom.gba", std::string("\x00\x01", 2));
    for (const table_case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(dir_ / "tovak.tbl", c.table);
        std::string hint = c.hint ? "zividuvu: tovak.tbl: this looks like a text table (hex=text lines); "
                                    "zividuvu reads the 3,072-byte binary table "
                                    "(give a text table with --text-table=PATH)\n"
                                  : "";
        run_result r = run("--range=1:1 rom.gba");
        EXPECT_EQ(r.status, 0);
        std::string entry = c.table.substr(2, 2).c_str(); // code 0x01: the table's bytes 2 and 3
        EXPECT_EQ(r.out, title + "\n\n======== 000001-000001 ========\n" + entry);
        EXPECT_EQ(r.err, hint);
        r = run("--export-table");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, hint);
    }
}

// The shell empties the file standard output goes to before the tool
// starts, unless it appends (`>>`); an input that is that very file is
// refused, not read, and nothing is written there: not the export's data,
// not the listing's title, which would change a ROM image or a table that
// the shell left whole.
const std::string emptied_by_the_shell = "; the shell emptied it for the redirection before zividuvu started, so "
                                         "it must come back from a copy (redirect to another name)";

TEST_F(cli, input_file_is_output_file)
{
    struct same_case {
        const char* name;
        const char* args;
        const char* redirect;
        const char* file;
        std::string before; // written to standard output before the message
        bool message_in_file;
    } cases[] = {
        {"export_into_its_table", "--export-table", "> tovak.tbl", "tovak.tbl", "", false},
        {"export_into_other_table", "--table=t/my.tbl --export-table", ">> t/my.tbl", "t/my.tbl", "", false},
        {"listing_into_its_table", "tovak.gba", "> tovak.tbl", "tovak.tbl", "", false},
        {"listing_into_its_rom", "tovak.gba", ">> tovak.gba", "tovak.gba", "", false},
        {"listing_into_its_table_appended", "tovak.gba", ">> tovak.tbl", "tovak.tbl", "", false},
        {"listing_into_its_text_table", "--text-table=t/my.tbl tovak.gba", ">> t/my.tbl", "t/my.tbl", "", false},
    };
    for (const same_case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "t");
        copy_sample();
        fs::copy_file(dir_ / "tovak.tbl", dir_ / "t" / "my.tbl");
        std::uintmax_t size = fs::file_size(dir_ / c.file);
        run_result r = run(c.args, c.redirect);
        // `>` emptied the file before the run: it must come back from a copy.
        std::string message = std::string("zividuvu: ") + c.file + ": input file is output file" +
                              (c.redirect[1] == '>' ? "" : emptied_by_the_shell) + "\n";
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, message);
        std::string written = read_file(dir_ / c.file);
        if (c.redirect[1] == '>')
            written.erase(0, size);
        EXPECT_EQ(written, c.before + (c.message_in_file ? message : ""));
    }
}

// Standard error sent where standard output goes (`>log 2>&1`, a pipe to
// `tee`) shows each failure once, not once from each stream.
TEST_F(cli, failure_shown_once_where_both_streams_meet)
{
    copy_sample();
    struct both_case {
        const char* name;
        const char* args;
        const char* redirect;
        std::string shown;
    } cases[] = {
        {"listing_file", "missing.gba", "> both.txt 2>&1",
         title + "file missing.gba not found.\nzividuvu: missing.gba: No such file or directory\n"},
        {"listing_pipe", "missing.gba", "2>&1 | cat > both.txt",
         title + "file missing.gba not found.\nzividuvu: missing.gba: No such file or directory\n"},
        {"insert_file", "--insert=s.txt --output=tovak.gba tovak.gba", "> both.txt 2>&1",
         "zividuvu: tovak.gba: the output is the ROM image\n"},
        {"script_file", "--script missing.gba", "> both.txt 2>&1",
         "zividuvu: file missing.gba not found.\nzividuvu: missing.gba: No such file or directory\n"},
    };
    write_file(dir_ / "s.txt", "");
    for (const both_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string command = "cd '" + dir_.string() + "' && '" ZIVIDUVU_TOOL "' " + c.args + " < /dev/null " +
                              c.redirect;
        std::system(command.c_str());
        EXPECT_EQ(read_file(dir_ / "both.txt"), c.shown);
    }
}

// A warning given while a long report is on its way stands on a line of its
// own where both streams reach one file: the report's lines so far go
// first, none of them cut by it.
TEST_F(cli, a_warning_stands_between_whole_report_lines)
{
    copy_sample();
    ASSERT_EQ(run("--export-table", "> tovakia.tbl").status, 0);
    ASSERT_EQ(run("--script --pointers tovak.gba", "> script.txt").status, 0);
    // One line two characters shorter: the messages after it move, and
    // the last of them, which no pointer leads to, are warned of.
    std::string script = read_file(dir_ / "script.txt");
    const std::string line = "ロボ「雪の山で　青い鎧を　見つけたよ。」<FF03>\\n\n";
    std::size_t at = script.find("\n" + line);
    ASSERT_NE(at, std::string::npos);
    script.replace(at + 1, line.size(), "ロボ「雪の山で　鎧を　見つけたよ。」<FF03>\\n\n");
    write_file(dir_ / "script.txt", script);
    std::string command = "cd '" + dir_.string() + "' && '" ZIVIDUVU_TOOL
                          "' --verbose --insert=script.txt --output=new.gba tovak.gba < /dev/null > both.txt 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string both = read_file(dir_ / "both.txt");
    ASSERT_GT(both.size(), 65536u) << "the report is too short to be written in pieces";
    std::size_t warnings = 0;
    for (std::size_t start = 0; start < both.size();) {
        std::size_t end = both.find('\n', start);
        std::string_view l(both.data() + start, (end == std::string::npos ? both.size() : end) - start);
        std::size_t mark = l.find("zividuvu: ");
        EXPECT_TRUE(mark == std::string_view::npos || mark == 0) << l;
        warnings += mark == 0;
        start = end == std::string::npos ? both.size() : end + 1;
    }
    EXPECT_EQ(warnings, 1u);
}

// A reader that goes away (a pager quit early) is no failure to report.
// With SIGPIPE at its default the signal ends the tool, as it ends any
// filter; with SIGPIPE ignored the write fails with EPIPE, and the tool
// ends quietly with status 1.
TEST_F(cli, closed_pipe_ends_the_run_quietly)
{
    copy_sample();
    for (auto [ignore_sigpipe, arg] : {std::pair{false, "tovak.gba"}, std::pair{true, "tovak.gba"},
                                       std::pair{true, "--export-table"}, std::pair{true, "--help"}}) {
        SCOPED_TRACE(std::string(arg) + (ignore_sigpipe ? ", SIGPIPE ignored" : ", SIGPIPE default"));
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        close(ends[0]);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int err = open((dir_ / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (chdir(dir_.c_str()) != 0 || err < 0 || dup2(ends[1], 1) < 0 || dup2(err, 2) < 0)
                _exit(127);
            signal(SIGPIPE, ignore_sigpipe ? SIG_IGN : SIG_DFL);
            execl(ZIVIDUVU_TOOL, ZIVIDUVU_TOOL, arg, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ends[1]);
        int raw = 0;
        ASSERT_EQ(waitpid(pid, &raw, 0), pid);
        if (ignore_sigpipe) {
            EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << raw;
        } else {
            EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == SIGPIPE) << raw;
        }
        EXPECT_EQ(read_file(dir_ / "err.txt"), "");
    }
}

// Standard output that cannot be written fails every job with one line
// that gives the system's reason: a full device, a closed descriptor, a
// limit on the size of files (which would end the run by SIGXFSZ).
TEST_F(cli, unwritable_output_fails_with_its_reason)
{
    copy_sample();
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full on this system";
    write_file(dir_ / "limited.sh", "ulimit -f 8 && exec '" + std::string(ZIVIDUVU_TOOL) + "' \"$@\"\n");
    const std::string full = "zividuvu: cannot write standard output: " + std::string(std::strerror(ENOSPC)) + "\n";
    struct unwritable_case {
        const char* args;
        const char* redirect;
        std::string err;
    } cases[] = {
        {"tovak.gba", "> /dev/full", full},
        {"--po tovak.gba", "> /dev/full", full},
        {"--export-table", "> /dev/full", full},
        {"--script tovak.gba", "> /dev/full", full},
        {"--help", "> /dev/full", full},
        {"tovak.gba", ">&-", "zividuvu: cannot write standard output: " + std::string(std::strerror(EBADF)) + "\n"},
        {"tovak.gba", "> out.txt", "zividuvu: cannot write standard output: " + std::string(std::strerror(EFBIG)) + "\n"},
    };
    for (const unwritable_case& c : cases) {
        SCOPED_TRACE(std::string(c.args) + " " + c.redirect);
        bool limited = std::string(c.redirect) == "> out.txt";
        run_result r = limited ? run(c.args, c.redirect, "sh' '" + (dir_ / "limited.sh").string()) : run(c.args, c.redirect);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
    }
}

// A job that runs out of memory ends with one line and status 1, not with
// the runtime's abort: the insertion reads a 512 MiB image under a limit of
// 256 MiB of address space. The sanitizers need more address space than
// any such limit leaves.
TEST_F(cli, out_of_memory_is_one_line_and_status_1)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "address space limits and the sanitizer do not mix";
#else
    write_file(dir_ / "s.txt", "");
    write_file(dir_ / "big.gba", "");
    fs::resize_file(dir_ / "big.gba", std::uintmax_t{512} << 20);
    write_file(dir_ / "limited.sh", "ulimit -v 262144 && exec '" + std::string(ZIVIDUVU_TOOL) + "' \"$@\"\n");
    run_result r = run("--insert=s.txt --output=out.gba big.gba", "", "sh' '" + (dir_ / "limited.sh").string());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "out of memory\n");
    EXPECT_EQ(r.err, "zividuvu: out of memory\n");
    EXPECT_FALSE(fs::exists(dir_ / "out.gba"));
#endif
}

// The insertion's heap grows 64 MiB at a time where it can; under a limit
// of 48 MiB of address space, which the sample's insertion needs less than
// half of, it grows by what each buffer needs and the insertion is done.
TEST_F(cli, a_limit_below_the_heaps_step_still_inserts)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "address space limits and the sanitizer do not mix";
#else
    copy_sample();
    ASSERT_EQ(run("--export-table", "> tovakia.tbl").status, 0);
    ASSERT_EQ(run("--script tovak.gba", "> s.txt").status, 0);
    write_file(dir_ / "limited.sh", "ulimit -v 49152 && exec '" + std::string(ZIVIDUVU_TOOL) + "' \"$@\"\n");
    run_result r = run("--insert=s.txt --output=out.gba tovak.gba", "", "sh' '" + (dir_ / "limited.sh").string());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(dir_ / "out.gba"), read_file(dir_ / "tovak.gba"));
#endif
}

} // namespace

// A header whose check byte does not match: one warning from each job that
// makes a script, a template or a patch, none from the listing, whose
// output stays the golden file's. An image too short for a header has
// nothing to check.
TEST_F(cli, a_header_that_does_not_check_is_warned_of_once)
{
    copy_sample();
    const std::string good = read_file(dir_ / "tovak.gba");
    std::string bad = good;
    bad[0xBD] = static_cast<char>(bad[0xBD] ^ 0x01);
    char warning[200];
    std::snprintf(warning, sizeof warning,
                  "zividuvu: tovak.gba: the header check byte at 0xBD is 0x%02X where the header asks for 0x%02X: "
                  "a bad or edited dump, whose patches apply to no other copy\n",
                  static_cast<unsigned char>(bad[0xBD]), static_cast<unsigned char>(good[0xBD]));
    ASSERT_EQ(run("--export-table > tovakia.tbl", " ").status, 0);
    ASSERT_EQ(run("--script tovak.gba", "> script.txt").status, 0);
    ASSERT_EQ(run("--po tovak.gba", "> t.pot").status, 0);
    write_file(dir_ / "tovak.gba", bad);
    struct job {
        const char* args;
        bool warns;
    };
    const job jobs[] = {
        {"tovak.gba", false},
        {"--script tovak.gba", true},
        {"--po tovak.gba", true},
        {"--insert=script.txt --output=new.gba --patch=new.bps tovak.gba", true},
        {"--insert=t.pot --output=new.gba tovak.gba", true},
    };
    for (const job& j : jobs) {
        SCOPED_TRACE(j.args);
        run_result r = run(j.args);
        EXPECT_EQ(r.status, 0) << r.err;
        std::size_t count = 0;
        for (std::size_t at = r.err.find(warning); at != std::string::npos; at = r.err.find(warning, at + 1))
            ++count;
        EXPECT_EQ(count, j.warns ? 1u : 0u) << r.err;
        if (!j.warns) {
            EXPECT_EQ(r.out, golden());
        }
        // With the header mended, no job warns of it.
        write_file(dir_ / "tovak.gba", good);
        EXPECT_EQ(run(j.args).err.find("header check byte"), std::string::npos);
        write_file(dir_ / "tovak.gba", bad);
    }
    write_file(dir_ / "short.gba", good.substr(0, 0xBD));
    EXPECT_EQ(run("--script short.gba").err.find("header check byte"), std::string::npos);
}
