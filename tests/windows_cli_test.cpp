// zividuvu.exe as a Windows user runs it: a process of its own, started in a
// fresh folder with its standard output going to a file, as `cmd` redirects
// it, and compared byte for byte. Standard output is in text mode there, so
// every line feed the tool writes arrives as CR LF; the ROM image and the
// table are read untranslated.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "difference.hpp"
#include "patch_appliers.hpp"
#include "sections.hpp"
#include "pointer_image.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

// The build hands these over relative to the test's working folder: Wine
// shows that folder under a drive letter, where a Unix path names nothing.
// Made absolute before any run starts in a folder of its own.
const fs::path tool = fs::absolute(ZIVIDUVU_TOOL);
const fs::path sample_dir = fs::absolute(SAMPLE_DIR);
const fs::path data_dir = fs::absolute(TEST_DATA_DIR);

const std::string title = "-- GBA Tovakia Message Converter Ver 0.01 --\n"
                          "   zividuvu: the message text of a Tovakia ROM image, as a listing\n"
                          "   written by the zividuvu developers\n";
const std::string usage = " usage:ZIVIDUVU.EXE tovak.gba\n";

// The headings of the four sections, in Shift-JIS.
const std::string headings[] = {
    "\n\n======== \x82\xA2\x82\xEB\x82\xA2\x82\xEB ========\n",
    "\n\n======== \x83\x41\x83\x43\x83\x65\x83\x80\x8A\xD6\x98\x41\x82\xC6\x82\xA9 ========\n",
    "\n\n======== \x89\xEF\x98\x62\x82\xC6\x82\xA9 ========\n",
    "\n\n======== \x89\xEF\x98\x62\x82\xC8\x82\xC7 ========\n",
};

// What text-mode output makes of what the tool writes.
std::string crlf(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// The bytes of a literal, zero bytes included.
template <std::size_t n>
std::string bytes(const char (&literal)[n])
{
    return {literal, n - 1};
}

// UTF-8 text (as this file's literals are) as UTF-16, as Windows has names.
std::wstring widen(const std::string& utf8)
{
    std::wstring wide(utf8.size(), L'\0');
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                                wide.data(), static_cast<int>(wide.size()));
    wide.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return wide;
}

// UTF-8 text in the ANSI code page, as the tool shows a path in a message.
std::string ansi(const std::string& utf8)
{
    std::wstring wide = widen(utf8);
    std::string out(4 * wide.size(), '\0');
    int n = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), out.data(),
                                static_cast<int>(out.size()), nullptr, nullptr);
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

std::string golden() { return read_file(data_dir / "sample_listing.txt"); }

class handle {
public:
    explicit handle(HANDLE h) : h_(h) {}
    ~handle()
    {
        if (h_ != INVALID_HANDLE_VALUE && h_)
            CloseHandle(h_);
    }
    handle(const handle&) = delete;
    handle& operator=(const handle&) = delete;

    HANDLE get() const { return h_; }

private:
    HANDLE h_;
};

struct run_result {
    int status;
    std::string out;
    std::string err;
};

class windows_cli : public testing::Test {
protected:
    void SetUp() override
    {
        static int runs = 0;
        dir_ = fs::temp_directory_path() /
               ("zividuvu-cli-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++runs));
        fs::remove_all(dir_);
        ASSERT_TRUE(fs::create_directory(dir_)) << dir_;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs the tool in the test's folder, standard input the NUL device and
    // standard output the file `out`, made empty first.
    run_result run(const std::string& args, const fs::path& out = "out.txt")
    {
        SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
        int status;
        {
            handle file(CreateFileW((dir_ / out).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
            status = start_and_wait(args, file.get());
        }
        return {status, read_file(dir_ / out), read_file(dir_ / "err.txt")};
    }

    // The names `folder` holds, sorted.
    static std::vector<fs::path> names_in(const fs::path& folder)
    {
        std::vector<fs::path> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Every pointer of `image_path` holds the address of its message, and
    // the listing there starts with the message's text.
    void expect_pointers(const std::string& image_path, const std::vector<pointer_image::moved_pointer>& pointers)
    {
        const std::string image = read_file(dir_ / image_path);
        for (const pointer_image::moved_pointer& p : pointers) {
            SCOPED_TRACE(p.location);
            EXPECT_EQ(pointer_image::word_at(image, p.location), pointer_image::rom_address + p.target);
            std::uint32_t at = pointer_image::word_at(image, p.location) - pointer_image::rom_address;
            run_result listing =
                run("--range=" + std::to_string(at) + ":" + std::to_string(at + p.text.size()) + " " + image_path);
            EXPECT_EQ(listing.status, 0);
            std::size_t heading = listing.out.find("========\r\n");
            ASSERT_NE(heading, std::string::npos) << listing.out;
            std::size_t from = heading + 10;
            EXPECT_EQ(listing.out.substr(from, listing.out.find("\r\n", from) - from), p.text);
        }
    }

    // Runs the tool with standard output a pipe whose reading end is closed
    // before the tool starts, as a pager leaves it when quit early.
    run_result run_into_closed_pipe(const std::string& args)
    {
        SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
        HANDLE read_end = nullptr, write_end = nullptr;
        if (!CreatePipe(&read_end, &write_end, &inherited, 0)) {
            ADD_FAILURE() << "cannot make a pipe: error " << GetLastError();
            return {-1, "", ""};
        }
        CloseHandle(read_end);
        handle pipe(write_end);
        int status = start_and_wait(args, pipe.get());
        return {status, "", read_file(dir_ / "err.txt")};
    }

    // Runs the tool with standard output, or standard error with
    // `on_error`, writing at the end of the file `onto`, as `>>` and `2>>`
    // leave it; the other stream goes to out.txt or err.txt.
    run_result run_appending(const std::string& args, const fs::path& onto, bool on_error)
    {
        SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
        int status;
        {
            handle file(CreateFileW((dir_ / onto).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &inherited, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
            const fs::path other = on_error ? "out.txt" : "err.txt";
            handle other_file(CreateFileW((dir_ / other).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited,
                                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
            status = on_error ? start_and_wait(args, other_file.get(), file.get())
                              : start_and_wait(args, file.get(), other_file.get());
        }
        return {status, on_error ? read_file(dir_ / "out.txt") : "", on_error ? "" : read_file(dir_ / "err.txt")};
    }

    void copy_sample()
    {
        fs::copy_file(sample_dir / "tovak.gba", dir_ / "tovak.gba", fs::copy_options::overwrite_existing);
        fs::copy_file(sample_dir / "tovak.tbl", dir_ / "tovak.tbl", fs::copy_options::overwrite_existing);
    }

    fs::path dir_;

private:
    // Returns the tool's exit status, or -1 when it could not be started.
    // `out` must be inheritable, and `error` too when given; without it
    // standard error goes to err.txt.
    int start_and_wait(const std::string& args, HANDLE out, HANDLE error = nullptr)
    {
        SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
        handle err(error ? INVALID_HANDLE_VALUE
                         : CreateFileW((dir_ / "err.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited,
                                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        HANDLE err_handle = error ? error : err.get();
        handle in(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                              OPEN_EXISTING, 0, nullptr));
        if (out == INVALID_HANDLE_VALUE || err_handle == INVALID_HANDLE_VALUE ||
            in.get() == INVALID_HANDLE_VALUE) {
            ADD_FAILURE() << "cannot open the run's standard streams in " << dir_;
            return -1;
        }
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in.get();
        startup.hStdOutput = out;
        startup.hStdError = err_handle;
        // The arguments need no quoting: no test gives one with a space.
        std::wstring command = L"\"" + tool.wstring() + L"\" " + widen(args);
        PROCESS_INFORMATION process{};
        if (!CreateProcessW(tool.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                            dir_.c_str(), &startup, &process)) {
            ADD_FAILURE() << "cannot start " << tool << ": error " << GetLastError();
            return -1;
        }
        handle thread(process.hThread);
        handle child(process.hProcess);
        WaitForSingleObject(child.get(), INFINITE);
        DWORD status = 0;
        GetExitCodeProcess(child.get(), &status);
        return static_cast<int>(status);
    }
};

TEST_F(windows_cli, sample_listing_is_the_golden_file_with_crlf)
{
    copy_sample();
    std::string lf = golden();
    ASSERT_EQ(lf.find('\r'), std::string::npos) << "the golden file must have LF line ends";
    run_result r = run("tovak.gba");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    std::string expected = crlf(lf);
    EXPECT_TRUE(r.out == expected) << describe_difference(r.out, expected);
}

TEST_F(windows_cli, usage_and_failures)
{
    struct failure_case {
        const char* name;
        bool rom;
        bool table;
        const char* args;
        int status;
        std::string message; // after the title
        std::string reason;  // on standard error after the line; the folder left out
    } cases[] = {
        {"no_argument", false, false, "", 0, usage, ""},
        {"missing_rom", false, true, "no_such.gba", 1, "file no_such.gba not found.\n",
         "zividuvu: no_such.gba: No such file or directory\n"},
        {"missing_table", true, false, "tovak.gba", 1, "table data not found.\n",
         "zividuvu: looked for the table at tovak.tbl in : No such file or directory\n"},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dir_ / "tovak.gba");
        fs::remove(dir_ / "tovak.tbl");
        if (c.rom)
            fs::copy_file(sample_dir / "tovak.gba", dir_ / "tovak.gba");
        if (c.table)
            fs::copy_file(sample_dir / "tovak.tbl", dir_ / "tovak.tbl");
        run_result r = run(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, crlf(title + c.message));
        // Standard output is a file: a failure line is on standard error
        // too, then what is wrong, with the folder the table was looked for in.
        std::string err = r.err;
        if (std::size_t in = err.find(" in "); in != std::string::npos && err.find("looked for") != std::string::npos)
            err.erase(in + 4, err.find(": No such") - (in + 4));
        EXPECT_EQ(err, c.status ? crlf("zividuvu: " + c.message + c.reason) : "");
    }
}

// `cmd` empties the file standard output goes to before the tool starts;
// an input that is that very file is refused, not read, and nothing is
// written there.
const std::string emptied_by_the_shell = "; the shell emptied it for the redirection before zividuvu started, so "
                                         "it must come back from a copy (redirect to another name)";

TEST_F(windows_cli, input_file_is_output_file)
{
    struct same_case {
        const char* args;
        const char* file;
        std::string before; // written to standard output before the message
        bool message_in_file;
    } cases[] = {
        {"--export-table", "tovak.tbl", "", false},
        {"tovak.gba", "tovak.tbl", "", false},
        {"tovak.gba", "tovak.gba", "", false},
    };
    for (const same_case& c : cases) {
        SCOPED_TRACE(std::string(c.args) + " > " + c.file);
        copy_sample();
        run_result r = run(c.args, c.file);
        std::string message = std::string("zividuvu: ") + c.file + ": input file is output file" +
                              emptied_by_the_shell + "\n";
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, crlf(message));
        EXPECT_EQ(r.out, crlf(c.before + (c.message_in_file ? message : "")));
    }
}

// A standard stream that writes at the end of an input, as `>>` or `2>>`
// leave it: the run fails and writes nothing there, the line on the other
// stream.
TEST_F(windows_cli, standard_streams_onto_inputs_write_nothing)
{
    copy_sample();
    write_file(dir_ / "s.txt", "#VAR(Tb, TABLE)\r\n#ADDTBL(\"t.tbl\", Tb)\r\n#ACTIVETBL(Tb)\r\n#JMP($0, $1)\r\nA\r\n");
    write_file(dir_ / "t.tbl", "41=A\r\n");
    struct stream_case {
        const char* args;
        const char* input;
        bool on_error;
        std::string message;
    } cases[] = {
        {"--insert=s.txt --output=new.gba tovak.gba", "tovak.gba", false,
         "zividuvu: cannot read tovak.gba: it is the file standard output writes to\n"},
        {"--insert=s.txt --output=new.gba tovak.gba", "tovak.gba", true,
         "cannot read tovak.gba: it is the file standard error writes to\n"},
        {"--insert=s.txt --output=new.gba tovak.gba", "t.tbl", false,
         "zividuvu: s.txt:2: cannot read the table t.tbl: it is the file standard output writes to\n"},
        {"--insert=s.txt tovak.gba", "s.txt", true, "cannot read s.txt: it is the file standard error writes to\n"},
        {"tovak.gba", "tovak.gba", true, "zividuvu: tovak.gba: input file is output file\n"},
        {"--po tovak.gba", "tovak.tbl", true, "zividuvu: tovak.tbl: input file is output file\n"},
    };
    for (const stream_case& c : cases) {
        SCOPED_TRACE(std::string(c.args) + (c.on_error ? " 2>> " : " >> ") + c.input);
        const std::string before = read_file(dir_ / c.input);
        run_result r = run_appending(c.args, c.input, c.on_error);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(read_file(dir_ / c.input), before);
        EXPECT_EQ(c.on_error ? r.out : r.err, crlf(c.message));
        EXPECT_FALSE(fs::exists(dir_ / "new.gba"));
    }
}

// A mistyped option, an option after the ROM path or a value given twice:
// one line and status 1, with no title, for the listing and the insertion,
// on standard error only for the script; no file written.
TEST_F(windows_cli, command_line_faults)
{
    struct fault_case {
        const char* args;
        std::string message;
        bool on_standard_output;
    } cases[] = {
        {"--insrt=s.txt --output=new.gba tovak.gba", "unknown option \"--insrt=s.txt\" (did you mean --insert?)",
         true},
        {"-h", "unknown option \"-h\" (did you mean --help?)", true},
        {"--insert=s.txt --output=new.gba tovak.gba --patch=p.bps",
         "argument after the ROM path: \"--patch=p.bps\" (options go before it)", true},
        {"--insert=s.txt --output=new.gba --output=p.bps tovak.gba",
         "option --output given twice: \"new.gba\" and \"p.bps\" (it takes one value)", true},
        {"--script --range=0:9 --range=9:9 tovak.gba",
         "option --range: 0x000009:0x000009 overlaps 0x000000:0x000009 (the script's blocks would overlap "
         "and it would not insert back)",
         false},
        {"--script tovak.gba --range=0:9", "argument after the ROM path: \"--range=0:9\" (options go before it)",
         false},
    };
    copy_sample();
    write_file(dir_ / "s.txt", "#JMP($0, $0)\n");
    for (const fault_case& c : cases) {
        SCOPED_TRACE(c.args);
        run_result r = run(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.on_standard_output ? crlf(c.message + "\n") : "");
        EXPECT_EQ(r.err, crlf("zividuvu: " + c.message + "\n"));
        EXPECT_FALSE(fs::exists(dir_ / "new.gba"));
        EXPECT_FALSE(fs::exists(dir_ / "p.bps"));
    }
}

// A reader that went away (a pager quit early) is no failure to report:
// the run ends quietly with status 1, as one killed by SIGPIPE on Linux.
TEST_F(windows_cli, closed_pipe_ends_the_run_quietly)
{
    copy_sample();
    for (const char* args : {"tovak.gba", "--export-table", "--help"}) {
        SCOPED_TRACE(args);
        run_result r = run_into_closed_pipe(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "");
    }
}

// Arguments reach the tool in UTF-16, so a path of any characters opens; a
// message shows a path in the ANSI code page, as the title and the listing
// are bytes of their own code page too.
TEST_F(windows_cli, paths_of_any_characters)
{
    const std::string rom = "ãã´ã¡ã­ã¢.gba"; // トヴァキア
    const std::string table = "è¡¨.tbl"; // 表
    const std::string missing = "ãªã.gba"; // ない
    const std::string extra = "cafÃ©"; // café, which code page 1252 has
    ASSERT_NE(ansi(missing), "") << "no ANSI code page to show names in";
    fs::copy_file(sample_dir / "tovak.gba", dir_ / widen(rom));
    fs::copy_file(sample_dir / "tovak.tbl", dir_ / widen(table));
    fs::copy_file(sample_dir / "tovak.tbl", dir_ / "tovak.tbl");

    struct path_case {
        const char* name;
        std::string args;
        fs::path out;
        int status;
        std::string output; // as the tool writes it, before text mode; empty: the golden listing; "-": nothing
        std::string error;
    } cases[] = {
        {"rom", rom, "out.txt", 0, "", ""},
        {"table", "--table=" + table + " " + rom, "out.txt", 0, "", ""},
        {"missing_rom", missing, "out.txt", 1, title + "file " + ansi(missing) + " not found.\n",
         "zividuvu: file " + ansi(missing) + " not found.\nzividuvu: " + ansi(missing) +
             ": No such file or directory\n"},
        {"ignored", rom + " " + extra + " " + missing, "out.txt", 0, "",
         "zividuvu: ignoring arguments after the ROM path: " + ansi(extra) + " " + ansi(missing) + "\n"},
        {"table_is_output", "--export-table --table=" + table, widen(table), 1, "-",
         "zividuvu: " + ansi(table) + ": input file is output file" + emptied_by_the_shell + "\n"},
    };
    for (const path_case& c : cases) {
        SCOPED_TRACE(c.name);
        run_result r = run(c.args, c.out);
        EXPECT_EQ(r.status, c.status);
        std::string expected = c.output.empty() ? crlf(golden()) : c.output == "-" ? "" : crlf(c.output);
        EXPECT_TRUE(r.out == expected) << describe_difference(r.out, expected);
        EXPECT_EQ(r.err, crlf(c.error));
    }
}

// A short image keeps the listing up to the missing byte and says where it
// broke off.
TEST_F(windows_cli, truncated_rom)
{
    struct cut {
        std::uintmax_t size;
        const char* message;
    } cuts[] = {
        {0x100000, "\nfile tovak.gba ends before offset 0x1F7E68.\n"},
        {0x3BE3A0, "\nfile tovak.gba ends before offset 0x3BE3A0.\n"},
        {0x3DF0B8, "\nfile tovak.gba ends before offset 0x3DF0B8.\n"},
    };
    const std::string full = crlf(golden());
    for (const cut& c : cuts) {
        SCOPED_TRACE(c.size);
        copy_sample();
        fs::resize_file(dir_ / "tovak.gba", c.size);
        run_result r = run("tovak.gba");
        EXPECT_EQ(r.status, 1);
        std::string message = crlf(c.message);
        ASSERT_GE(r.out.size(), message.size());
        EXPECT_EQ(r.out.substr(r.out.size() - message.size()), message);
        std::string listing = r.out.substr(0, r.out.size() - message.size());
        EXPECT_TRUE(full.compare(0, listing.size(), listing) == 0)
            << "the listing before the message is not a prefix of the full one";
    }
}

// Bytes that a text-mode read would take for the end of the file (0x1A) or
// fold into a line end (0x0D 0x0A), at the ends of the sections of a
// full-sized image and in the table file. The filler code 0x01 writes
// nothing, so the listing shows only the codes placed here.
TEST_F(windows_cli, rom_and_table_are_read_untranslated)
{
    std::string table(3072, '\0');
    auto entry = [&](int page, int index, const char* text) {
        table[static_cast<std::size_t>((page * 256 + index) * 2)] = text[0];
        table[static_cast<std::size_t>((page * 256 + index) * 2 + 1)] = text[1];
    };
    entry(0, 0x30, "\x0D\x0A"); // never decoded: only the file's bytes count
    entry(0, 0x31, "\x1A\x1A");
    entry(0, 0x0A, "n");
    entry(0, 0x0D, "r");
    entry(0, 0x1A, "z");
    entry(1, 0x0A, "Pn");
    entry(1, 0x0D, "Pr");
    entry(1, 0x1A, "Pz");
    entry(5, 0x1A, "Fz");
    write_file(dir_ / "tovak.tbl", table);

    std::string rom(4059321, '\x01');
    auto place = [&](std::size_t offset, const std::string& codes) { rom.replace(offset, codes.size(), codes); };
    place(0x1F7E68, bytes("\x1A"                     // z
                          "\x0D\x0A"                 // a silent pair
                          "\x0A\x1A"                 // n, and the 0x1A taken back: z
                          "\x0D\x00"                 // r, and the line end taken back
                          "\xFA\x0D\xFA\x0A\xFA\x1A" // Pr Pn Pz
                          "\xFF\x0A"));              // a blank line
    place(0x1F7F70, "\xFE\x1A"); // the last code reads past the section: Fz
    place(0x1F9700, "\x1A\x1A");
    place(0x2049A4, "\x1A");
    place(0x3BE340, "\x1A");
    place(0x3DF0B7, "\x0D\x1A"); // r, then the image's last byte, taken back
    write_file(dir_ / "tovak.gba", rom);

    run_result r = run("tovak.gba");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, crlf(title + headings[0] + "znzr\nPrPnPz\n\nFz" + headings[1] + "zz" + headings[2] +
                          "z" + headings[3] + "zr"));
}

// Table entries are written as they are, through the same text-mode
// stream: an entry's 0x0A arrives as CR LF, its 0x0D alone.
TEST_F(windows_cli, entry_bytes_0d_and_0a)
{
    struct entry_case {
        const char* name;
        const char* entry;
        std::string written;
    } cases[] = {
        {"line_feed", "\x0A", "\r\n"},
        {"carriage_return", "\x0D", "\r"},
        {"cr_lf", "\x0D\x0A", "\r\r\n"},
    };
    write_file(dir_ / "rom.gba", "\x41");
    for (const entry_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string table(3072, '\0');
        table.replace(0x41 * 2, std::char_traits<char>::length(c.entry), c.entry);
        write_file(dir_ / "tovak.tbl", table);
        run_result r = run("--range=0:0 rom.gba");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, crlf(title + "\n\n======== 000000-000000 ========\n") + c.written);
    }
}

TEST_F(windows_cli, options)
{
    struct option_case {
        const char* name;
        const char* args;
        int status;
        std::string output; // as the tool writes it, before text mode
        std::string error = "";
    } cases[] = {
        {"utf8_with_offsets", "--utf8 --offsets --range=0x1F7E7A:0x1F7EA3 tovak.gba", 0,
         title + "\n\n======== 1F7E7A-1F7EA3 ========\n"
                 // レベルが　あがった！♪
                 "1F7E7A\t\xE3\x83\xAC\xE3\x83\x99\xE3\x83\xAB\xE3\x81\x8C\xE3\x80\x80\xE3\x81\x82"
                 "\xE3\x81\x8C\xE3\x81\xA3\xE3\x81\x9F\xEF\xBC\x81\xE2\x99\xAA\n"
                 "1F7E89\tHP25/25\xE3\x80\x80MP8/8\n"
                 // ｱｲｳｴｵ, the mark, ｶｷｸｹｺ
                 "1F7E97\t\xEF\xBD\xB1\xEF\xBD\xB2\xEF\xBD\xB3\xEF\xBD\xB4\xEF\xBD\xB5" "Debug == 02"
                 "\xEF\xBD\xB6\xEF\xBD\xB7\xEF\xBD\xB8\xEF\xBD\xB9\xEF\xBD\xBA\n"},
        {"utf8_extension_rows", "--utf8 --range=0x3BE3A9:0x3BE3AD tovak.gba", 0,
         title + "\n\n======== 3BE3A9-3BE3AD ========\n\xE2\x91\xA0\xE2\x85\xB0\n"}, // ①ⅰ
        {"offsets_and_two_ranges", "--offsets --range=0x1F7E68:0x1F7E79 --range=0x1FC870:0x1FC870 tovak.gba", 0,
         title + "\n\n======== 1F7E68-1F7E79 ========\n"
                 // セーブしますか？, はい, いいえ
                 "1F7E68\t\x83\x5A\x81\x5B\x83\x75\x82\xB5\x82\xDC\x82\xB7\x82\xA9\x81\x48\n"
                 "1F7E73\t\x82\xCD\x82\xA2\n"
                 "1F7E76\t\x82\xA2\x82\xA2\x82\xA6\n"
                 "\n\n======== 1FC870-1FC870 ========\n"
                 "1FC870\t\xB1"}, // ｱ, its taken-back byte past the range
        // Offsets past what a 32-bit long can seek to.
        {"range_past_2_gib", "--range=0x80000000:0x80000001 tovak.gba", 1,
         title + "\n\n======== 80000000-80000001 ========\n"
                 "\nfile tovak.gba ends before offset 0x80000000.\n",
         "zividuvu: file tovak.gba ends before offset 0x80000000.\n"},
        {"largest_range", "--range=0xFFFFFFFF:0xFFFFFFFF tovak.gba", 1,
         title + "\n\n======== FFFFFFFF-FFFFFFFF ========\n"
                 "\nfile tovak.gba ends before offset 0xFFFFFFFF.\n",
         "zividuvu: file tovak.gba ends before offset 0xFFFFFFFF.\n"},
        {"version", "--version", 0, "zividuvu " ZIVIDUVU_VERSION "\n"},
    };
    copy_sample();
    for (const option_case& c : cases) {
        SCOPED_TRACE(c.name);
        run_result r = run(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, crlf(c.output));
        EXPECT_EQ(r.err, crlf(c.error));
    }
}

// The help and the exported table end their lines the same way.
TEST_F(windows_cli, help_and_exported_table_end_lines_with_crlf)
{
    copy_sample();
    struct text_case {
        const char* args;
        const char* start;
        const char* inside;
    } cases[] = {
        {"--help", "usage: zividuvu [OPTION]... ROM\r\n", "\r\n  --utf8 "},
        {"--export-table", "/00=\\n\r\n", "\r\n41=A\r\n"},
    };
    for (const text_case& c : cases) {
        SCOPED_TRACE(c.args);
        run_result r = run(c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.rfind(c.start, 0), 0u);
        EXPECT_NE(r.out.find(c.inside), std::string::npos);
        std::string lf;
        for (std::size_t i = 0; i < r.out.size(); ++i)
            if (!(r.out[i] == '\r' && i + 1 < r.out.size() && r.out[i + 1] == '\n'))
                lf += r.out[i];
        EXPECT_EQ(lf.find('\r'), std::string::npos) << "a lone CR";
        EXPECT_TRUE(crlf(lf) == r.out) << "a lone LF: " << describe_difference(crlf(lf), r.out);
    }
}

// The insertion as a Windows user runs it: a CR LF script and its table in
// a folder of any characters, the table found beside the script, the image
// and its patch written by UTF-8 names; a failure leaves them as they were
// and no temporary file behind.
TEST_F(windows_cli, insert_writes_the_image_and_its_patch)
{
    const std::string folder = "\xE4\xBD\x9C\xE6\xA5\xAD"; // 作業
    const std::string image = "\xE8\xA8\xB3.gba";           // 訳
    ASSERT_TRUE(fs::create_directory(dir_ / widen(folder)));
    write_file(dir_ / widen(folder) / "t.tbl", "41=A\r\n42=B\r\n/00=<END>\r\n");
    std::string rom(64, '\xEE');
    write_file(dir_ / "rom.gba", rom);
    const std::string header =
        "\xEF\xBB\xBF#VAR(Tb, TABLE)\r\n#ADDTBL(\"t.tbl\", Tb)\r\n#ACTIVETBL(Tb)\r\n";
    write_file(dir_ / widen(folder) / "s.txt", header + "#JMP($10, $13)\r\nAB<END>\r\n");
    const std::string args = "--insert=" + folder + "\\s.txt --output=" + image +
                             " --patch=" + folder + "/p.bps rom.gba";
    run_result r = run(args);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, crlf("0x000010-0x000013 (line 4): 3 bytes used, 1 free; 1 of 1 message translated\n"
                          "1 of 1 message translated\n"
                          "wrote " + image + ": 64 bytes\n"
                          "wrote " + folder + "/p.bps: " +
                          std::to_string(fs::file_size(dir_ / widen(folder) / "p.bps")) +
                          " bytes\n"
                          "clean image (rom.gba): CRC-32 F8E50EB7, SHA-1 a6807efe5a96ffd3969872c68ff7457f62506e87\n"
                          "patched image (" + image + "): CRC-32 9E1A209D, SHA-1 57fb6afb80dde9acc4b00d9aea963a8abe787046\n"));
    std::string expected = rom;
    expected.replace(0x10, 4, std::string("AB\0\0", 4));
    EXPECT_EQ(read_file(dir_ / widen(image)), expected);
    EXPECT_EQ(read_file(dir_ / "rom.gba"), rom);
    auto applied = patch_appliers::apply_bps({rom.begin(), rom.end()},
                                             patch_appliers::image_of(read_file(dir_ / widen(folder) / "p.bps")));
    ASSERT_TRUE(applied.has_value());
    EXPECT_TRUE(*applied == patch_appliers::image_of(expected));

    write_file(dir_ / widen(folder) / "s.txt", header + "#JMP($10, $11)\r\nABA\r\n");
    r = run(args);
    EXPECT_EQ(r.status, 1);
    const std::string failure = folder + "\\s.txt:4: the text of the block 0x000010-0x000011 "
                                "takes 3 bytes, 1 more than its 2; line 5 is the first past it; "
                                "free space named with --free=FIRST:LAST can take the rest\n";
    EXPECT_EQ(r.out, crlf(failure));
    EXPECT_EQ(r.err, crlf("zividuvu: " + failure));
    EXPECT_EQ(read_file(dir_ / widen(image)), expected);
    EXPECT_EQ(names_in(dir_ / widen(folder)), (std::vector<fs::path>{"p.bps", "s.txt", "t.tbl"}));
}

// Refusals, each one line and status 1 with every file as it was and no
// other made: an output that is an input or the other output, by any name
// (another case, a hard link), or that is no regular file; inputs that are
// no regular files; and every output checked before the first is replaced
// (the image in a missing folder or read-only leaves the patch before it as
// it was).
TEST_F(windows_cli, refusals_leave_every_file_as_it_was)
{
    const std::string rom(64, '\xEE');
    const std::string table = "41=A\r\n";
    const std::string script = "#VAR(Tb, TABLE)\r\n#ADDTBL(\"t.tbl\", Tb)\r\n#ACTIVETBL(Tb)\r\n#JMP($0, $1)\r\nA\r\n";
    write_file(dir_ / "rom.gba", rom);
    write_file(dir_ / "t.tbl", table);
    write_file(dir_ / "s.txt", script);
    write_file(dir_ / "p.bps", "old patch");
    write_file(dir_ / "kept.gba", "kept");
    fs::permissions(dir_ / "kept.gba", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    fs::create_directory(dir_ / "folder");
    ASSERT_TRUE(CreateHardLinkW((dir_ / "link.bps").c_str(), (dir_ / "rom.gba").c_str(), nullptr));
    struct refusal_case {
        const char* args; // after --insert=s.txt
        std::string out;  // the line on standard output, or with `start_only` how it starts
        bool start_only = false;
    } cases[] = {
        {"--output=rom.gba rom.gba", "zividuvu: rom.gba: the output is the ROM image"},
        {"--output=.\\ROM.GBA rom.gba", "zividuvu: .\\ROM.GBA: the output is the ROM image"},
        {"--patch=link.bps rom.gba", "zividuvu: link.bps: the patch is the ROM image"},
        {"--output=s.txt rom.gba", "zividuvu: s.txt: the output is the script"},
        {"--output=t.tbl rom.gba", "zividuvu: t.tbl: the output is a table the script loads"},
        {"--output=x.bps --patch=X.bps rom.gba", "zividuvu: X.bps: the patch is the output"},
        // Names of files still to be made, the same but for the case of a
        // letter beyond ASCII: one file to the file system.
        {"--output=\xC3\x89.bps --patch=\xC3\xA9.bps rom.gba", "zividuvu: " + ansi("\xC3\xA9.bps") + ": the patch is the output"},
        {"--output=folder rom.gba", "cannot write folder: it is a folder"},
        {"--output=NUL rom.gba", "cannot write NUL: it is a device, not a regular file"},
        {"--output=new.gba folder", "cannot read folder: it is a folder"},
        {"--output=new.gba NUL", "cannot read NUL: it is a device, not a regular file"},
        // The system's words for a missing folder follow.
        {"--patch=p.bps --output=none\\new.gba rom.gba", "cannot write none\\new.gba: ", true},
        {"--patch=p.bps --output=kept.gba rom.gba", "cannot write kept.gba: it is read-only"},
    };
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.args);
        run_result r = run("--insert=s.txt " + std::string(c.args));
        EXPECT_EQ(r.status, 1);
        if (c.start_only)
            EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << r.out;
        else
            EXPECT_EQ(r.out, crlf(c.out + "\n"));
        EXPECT_EQ(read_file(dir_ / "rom.gba"), rom);
        EXPECT_EQ(read_file(dir_ / "s.txt"), script);
        EXPECT_EQ(read_file(dir_ / "t.tbl"), table);
        EXPECT_EQ(read_file(dir_ / "p.bps"), "old patch");
        EXPECT_EQ(read_file(dir_ / "kept.gba"), "kept");
        EXPECT_EQ(names_in(dir_), (std::vector<fs::path>{"err.txt", "folder", "kept.gba", "link.bps", "out.txt",
                                                         "p.bps", "rom.gba", "s.txt", "t.tbl"}));
    }
    fs::permissions(dir_ / "kept.gba", fs::perms::owner_write, fs::perm_options::add);
}

// A temporary a killed run left beside an output is named in a warning, and
// left as it is.
TEST_F(windows_cli, warns_of_a_temporary_left_beside_an_output)
{
    write_file(dir_ / "rom.gba", std::string(64, '\xEE'));
    write_file(dir_ / "t.tbl", "41=A\r\n");
    write_file(dir_ / "s.txt", "#VAR(Tb, TABLE)\r\n#ADDTBL(\"t.tbl\", Tb)\r\n#ACTIVETBL(Tb)\r\n#JMP($0, $1)\r\nA\r\n");
    write_file(dir_ / ".new.gba.zividuvu-00A1B2", "torn");
    run_result r = run("--insert=s.txt --output=new.gba rom.gba");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.err.rfind(crlf("zividuvu: .new.gba.zividuvu-00A1B2: left by a zividuvu run killed while it wrote "
                               "new.gba (or written by one now); remove it once no run writes there\n"), 0), 0u)
        << r.err;
    EXPECT_EQ(read_file(dir_ / ".new.gba.zividuvu-00A1B2"), "torn");
}

// The script and the table export write data to standard output: their
// faults go to standard error only, never into the file made.
TEST_F(windows_cli, script_and_export_faults_stay_off_standard_output)
{
    copy_sample();
    fs::resize_file(dir_ / "tovak.gba", 0x3BE3A0);
    run_result r = run("--script tovak.gba", "script.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.find("ends before"), std::string::npos);
    EXPECT_NE(r.out.find("#JMP($2049A4, $204E44)\r\n"), std::string::npos);
    EXPECT_EQ(r.err, crlf("zividuvu: file tovak.gba ends before offset 0x3BE3A0.\n"));
    fs::remove(dir_ / "tovak.tbl");
    r = run("--export-table", "tovakia.tbl");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.substr(0, r.err.find(" in ")),
              crlf("zividuvu: table data not found.\n") + "zividuvu: looked for the table at tovak.tbl");
}

// Fault lines as a Windows user sees them: a zero byte shown, the line
// whole on both streams; a script saved as UTF-16, as Notepad may save it,
// said once.
TEST_F(windows_cli, fault_lines_are_whole)
{
    write_file(dir_ / "rom.gba", std::string(64, '\xEE'));
    write_file(dir_ / "t.tbl", "41=A\r\n");
    const std::string header = "#VAR(Tb, TABLE)\r\n#ADDTBL(\"t.tbl\", Tb)\r\n#ACTIVETBL(Tb)\r\n#JMP($0, $3)\r\n";
    struct fault_case {
        const char* name;
        std::string script;
        std::string message;
    } cases[] = {
        {"zero_byte", header + "A" + std::string(1, '\0') + "x\r\n",
         "s.txt:5:2: no table entry for \"\\x00\"\ns.txt:5:3: no table entry for \"x\"\n"},
        {"utf16", std::string("\xFF\xFE#\0V\0A\0R\0(\0\r\0\n\0", 16),
         "s.txt:1: the script is UTF-16 (little-endian, with its byte order mark): save it as UTF-8\n"},
    };
    for (const fault_case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(dir_ / "s.txt", c.script);
        run_result r = run("--insert=s.txt --output=new.gba rom.gba");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, crlf(c.message));
        std::string err;
        for (std::size_t at = 0; at < c.message.size();) {
            std::size_t end = c.message.find('\n', at) + 1;
            err += "zividuvu: " + c.message.substr(at, end - at);
            at = end;
        }
        EXPECT_EQ(r.err, crlf(err));
        EXPECT_FALSE(fs::exists(dir_ / "new.gba"));
    }
}

// The translator's round trip as a Windows user runs it from cmd: the table
// exported and the script dumped by redirection, so with CR LF line ends,
// and the script inserted into a copy of the sample whose sections were
// zeroed: the sample comes back byte for byte.
TEST_F(windows_cli, round_trip_gives_back_the_sample)
{
    copy_sample();
    run_result table = run("--export-table", "tovakia.tbl");
    ASSERT_EQ(table.status, 0) << table.err;
    run_result script = run("--script tovak.gba", "script.txt");
    ASSERT_EQ(script.status, 0) << script.err;
    ASSERT_NE(script.out.find("#JMP($3BE340, $3DF0B7)\r\n"), std::string::npos);

    const std::string sample = read_file(dir_ / "tovak.gba");
    std::string zeroed = sample;
    for (const section& s : section_plan)
        std::fill(zeroed.begin() + s.first, zeroed.begin() + s.last + 1, '\0');
    ASSERT_NE(zeroed, sample);
    write_file(dir_ / "zeroed.gba", zeroed);
    run_result r = run("--insert=script.txt --output=inserted.gba zeroed.gba");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("wrote inserted.gba: 4,194,304 bytes\r\n"), std::string::npos) << r.out;
    EXPECT_TRUE(read_file(dir_ / "inserted.gba") == sample)
        << describe_difference(read_file(dir_ / "inserted.gba"), sample);
}

// The pointers' round trip through the Windows build: the script comes out
// with CR LF line ends, goes back in as it is, and every pointer follows
// its message.
TEST_F(windows_cli, pointers_follow_their_messages)
{
    using pointer_image::rom_address;
    using pointer_image::word_at;
    write_file(dir_ / "tovak.gba", pointer_image::image());
    write_file(dir_ / "tovak.tbl", pointer_image::letter_table());
    ASSERT_EQ(run("--export-table", "tovakia.tbl").status, 0);
    run_result r = run("--script --pointers --range=0x100:0x13F tovak.gba", "script.txt");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, crlf(pointer_image::script));
    write_file(dir_ / "script.txt", crlf(pointer_image::translated(pointer_image::script)));
    r = run("--verbose --insert=script.txt --output=new.gba tovak.gba");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("pointer at 0x00000C (line 20): 0800010C -> 08000115\r\n"), std::string::npos)
        << r.out;
    const std::string image = read_file(dir_ / "new.gba");
    ASSERT_EQ(image.size(), 0x200u);
    expect_pointers("new.gba", pointer_image::moved_pointers);
    EXPECT_EQ(word_at(image, 0x010), rom_address + 0x107);
}

// Text that does not fit moves to free space under Windows too: the
// translation with CR LF line ends, two free ranges filled in order, every
// pointer after its message, the script as laid down giving the same image,
// and a free range the image lacks refused.
TEST_F(windows_cli, overflowing_text_moves_to_free_space)
{
    write_file(dir_ / "tovak.gba", pointer_image::image());
    write_file(dir_ / "tovak.tbl", pointer_image::letter_table());
    ASSERT_EQ(run("--export-table", "tovakia.tbl").status, 0);
    write_file(dir_ / "script.txt", crlf(pointer_image::grown(pointer_image::script, 60)));
    run_result r = run("--verbose --insert=script.txt --output=new.gba --free=0x140:0x185 --free=0x190:0x1BF "
                       "--laid-script=laid.txt tovak.gba");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("  messages 0x000110 to 0x000117 (3) moved to free space at 0x000196\r\n"
                         "0x000140-0x000185: 70 bytes used, 0 free\r\n"),
              std::string::npos)
        << r.out;
    const std::string image = read_file(dir_ / "new.gba");
    ASSERT_EQ(image.size(), 0x200u);
    expect_pointers("new.gba", pointer_image::relocated_pointers);
    r = run("--insert=laid.txt --output=again.gba tovak.gba");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(read_file(dir_ / "again.gba") == image);
    write_file(dir_ / "script.txt", crlf(pointer_image::script));
    r = run("--insert=script.txt --output=past.gba --free=0x200:0x20F tovak.gba");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "the free range 0x000200-0x00020F reaches past the end of the image (512 bytes); "
                     "--grow=SIZE makes the image larger\r\n");
    EXPECT_FALSE(fs::exists(dir_ / "past.gba"));
}

// The PO round trip as a Windows user runs it: the template redirected by
// cmd, so with CR LF line ends, translated there and put back from a folder
// with a Japanese name; a fault names the PO file's line.
TEST_F(windows_cli, po_template_and_its_translation)
{
    write_file(dir_ / "t.txt", "41=A\n42=B\n43=C\n");
    std::string rom(64, '\0');
    rom.replace(0x10, 5, std::string("AB\0C\0", 5));
    write_file(dir_ / "r.gba", rom);
    run_result pot = run("--po --text-table=t.txt --range=0x10:0x1F r.gba", "r.pot");
    ASSERT_EQ(pot.status, 0) << pot.err;
    const std::string entry = crlf("msgctxt \"000013\"\nmsgid \"C\\n\"\nmsgstr \"\"\n");
    std::size_t at = pot.out.find(entry);
    ASSERT_NE(at, std::string::npos) << pot.out;

    const std::string folder = "\xE4\xBD\x9C\xE6\xA5\xAD"; // 作業
    const std::string image = "\xE8\xA8\xB3.gba";           // 訳
    ASSERT_TRUE(fs::create_directory(dir_ / widen(folder)));
    std::string po = pot.out;
    po.replace(at, entry.size(), crlf("msgctxt \"000013\"\nmsgid \"C\\n\"\nmsgstr \"BA\\n\"\n"));
    write_file(dir_ / widen(folder) / "fr.po", po);
    run_result r = run("--insert=" + folder + "\\fr.po --text-table=t.txt --output=" + image + " r.gba");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(crlf(folder + "\\fr.po: 1 entry translated, 0 fuzzy (kept as they were), 1 untranslated\n")),
              std::string::npos)
        << r.out;
    std::string expected = rom;
    expected.replace(0x10, 6, std::string("AB\0BA\0", 6));
    EXPECT_EQ(read_file(dir_ / widen(image)), expected);

    po.replace(po.find("msgstr \"BA"), 10, "msgstr \"BA\\q");
    write_file(dir_ / widen(folder) / "fr.po", po);
    fs::remove(dir_ / widen(image));
    r = run("--insert=" + folder + "\\fr.po --text-table=t.txt --output=" + image + " r.gba");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(crlf(folder + "\\fr.po:29: bad escape \"\\q\"\n")), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(dir_ / widen(image)));
}

} // namespace
