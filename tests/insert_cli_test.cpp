// --insert as a user runs it: the new image, the patches, the report, and
// every failure leaving the files as they were.

#include "cli_fixture.hpp"
#include "crc32.hpp"
#include "hex.hpp"
#include "patch_appliers.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <vector>

#include "private_mount.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

namespace {

const std::string table = "41=A\n42=B\n43=C\n99=AB\n/00=<END>\n";
const std::string header = "#VAR(Tb, TABLE)\n#ADDTBL(\"t.tbl\", Tb)\n#ACTIVETBL(Tb)\n";

// Two messages "AB" and "C" at 0x10, then free room to 0x1F.
std::string clean_rom()
{
    std::string rom(64, '\xEE');
    rom.replace(0x10, 16, std::string("AB\0C\0\0\0\0\0\0\0\0\0\0\0\0", 16));
    return rom;
}

patch_appliers::image bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

// What a folder holds, links and their targets told apart, for a check
// that a run changed nothing.
std::map<std::string, std::string> snapshot(const fs::path& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        std::string name = entry.path().lexically_relative(dir).string();
        if (name == "out.txt" || name == "err.txt")
            continue;
        if (entry.is_symlink())
            files[name] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file())
            files[name] = read_file(entry.path());
        else
            files[name] = entry.is_directory() ? "(folder)" : "(other)";
    }
    return files;
}

class insert_cli : public cli {
protected:
    void SetUp() override
    {
        cli::SetUp();
        write_file(dir_ / "tovak.gba", clean_rom());
        write_file(dir_ / "t.tbl", table);
    }

    // Runs the tool with files limited to 4 KiB. SIGXFSZ is left as a
    // user's shell leaves it: the tool itself makes the write fail instead.
    run_result run_with_small_files(const std::string& args)
    {
        std::string command = "cd '" + dir_.string() + "' && ulimit -f 8 && '" +
                              ZIVIDUVU_TOOL + "' " + args + " > out.txt 2> err.txt < /dev/null";
        int raw = std::system(command.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(dir_ / "out.txt"),
                read_file(dir_ / "err.txt")};
    }

    // Each case fails with its line on standard output, and every file is
    // as it was: the outputs checked first before any is replaced.
    struct destination_case {
        std::string args, out;
        bool small_files = false; // run_with_small_files
    };
    void expect_nothing_replaced(const std::vector<destination_case>& cases)
    {
        write_file(dir_ / "s.txt", header + "#JMP($10, $1F)\nC<END>\n");
        write_file(dir_ / "new.gba", "old image");
        write_file(dir_ / "p.bps", "old patch");
        for (const destination_case& c : cases) {
            SCOPED_TRACE(c.args);
            std::map<std::string, std::string> before = snapshot(dir_);
            run_result r = c.small_files ? run_with_small_files(c.args) : run(c.args);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, c.out);
            EXPECT_TRUE(snapshot(dir_) == before);
        }
    }

    // The names in the test's folder, but for the captured outputs.
    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            std::string name = entry.path().filename().string();
            if (name != "out.txt" && name != "err.txt")
                found.push_back(name);
        }
        std::sort(found.begin(), found.end());
        return found;
    }
};

TEST_F(insert_cli, writes_the_image_and_reports_each_block)
{
    write_file(dir_ / "s.txt", header + "#JMP($10, $1F)\nAAA<END>\nC<END>\n#JMP($30, $31)\nB\n");
    run_result r = run("--insert=s.txt --output=new.gba tovak.gba");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "zividuvu: s.txt: no offset comments in a block, so its messages are paired by counting, "
                     "which a joined or deleted message throws off\n");
    EXPECT_EQ(r.out, "0x000010-0x00001F (line 4): 6 bytes used, 10 free; 1 of 2 messages translated; 1 moved\n"
                     "0x000030-0x000031 (line 7): 1 byte used, 1 free; 1 of 1 message translated\n"
                     "2 of 3 messages translated\n"
                     "wrote new.gba: 64 bytes\n"
                     "clean image (tovak.gba): CRC-32 578BF677, SHA-1 ea3680351d4715ee787f937615a38ebacd35c46f\n"
                     "patched image (new.gba): CRC-32 9A279631, SHA-1 9d52aae6154aa87c817b8e1d88f7c22c05148d4e\n");
    std::string expected = clean_rom();
    expected.replace(0x10, 16, std::string("AAA\0C\0\0\0\0\0\0\0\0\0\0\0", 16));
    expected.replace(0x30, 2, std::string("B\0", 2));
    EXPECT_EQ(read_file(dir_ / "new.gba"), expected);
    EXPECT_EQ(read_file(dir_ / "tovak.gba"), clean_rom());
}

// A whole translation, every message changed and each moved by another
// amount: by default one line for the block and one for the pointers,
// whatever the count; with --verbose one for each message and pointer.
TEST_F(insert_cli, a_whole_translation_reports_in_a_few_lines)
{
    constexpr std::size_t messages = 300;
    std::string rom(0x1000, '\xEE');
    rom.replace(0x100, 0x700, std::string(0x700, '\0'));
    rom[0xBD] = '\xF1'; // the header of 0xEE checks
    std::string script = header + "#VAR(Ptr, CUSTOMPOINTER)\n#CREATEPTR(Ptr, \"LINEAR\", $0, 32)\n#JMP($100, $7FF)\n";
    for (std::size_t i = 0; i < messages; ++i) {
        rom[0x100 + 2 * i] = 'A';
        char comment[64];
        std::snprintf(comment, sizeof comment, "// %06zX\n#WRITE(Ptr, $%zX)\n", 0x100 + 2 * i, 0x800 + 4 * i);
        script += comment + std::string("AC<END>\n");
    }
    write_file(dir_ / "tovak.gba", rom);
    write_file(dir_ / "s.txt", script);
    run_result r = run("--insert=s.txt tovak.gba");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "0x000100-0x0007FF (line 6): 900 bytes used, 892 free; 300 of 300 messages translated; 299 moved, "
                     "the pointers to them rewritten\n"
                     "pointers: 300 rewritten, 0 unchanged\n"
                     "300 of 300 messages translated\n"
                     "nothing written: give --output or --patch\n");
    EXPECT_EQ(r.err, "");
    run_result verbose = run("--insert=s.txt --verbose tovak.gba");
    ASSERT_EQ(verbose.status, 0) << verbose.out;
    EXPECT_EQ(std::count(verbose.out.begin(), verbose.out.end(), '\n'), 1 + 300 + 300 + 2);
    EXPECT_NE(verbose.out.find("\n  message 0x000102: translated, moved to 0x000103\n"), std::string::npos);
    EXPECT_NE(verbose.out.find("\npointer at 0x000804 (line 11): EEEEEEEE -> 00000103\n"), std::string::npos);
}

// Moved messages that no pointer follows: one run is one warning; more
// runs in a block are one warning with the first few.
TEST_F(insert_cli, unfollowed_moves_are_one_warning_for_a_block)
{
    const std::string pointers = "#VAR(Ptr, CUSTOMPOINTER)\n#CREATEPTR(Ptr, \"LINEAR\", $0, 32)\n";
    std::string script = header + pointers + "#JMP($10, $1F)\n// 000010\n#WRITE(Ptr, $30)\nAAAA<END>\n// 000013\nCC<END>\n";
    write_file(dir_ / "s.txt", script);
    run_result one = run("--insert=s.txt tovak.gba");
    EXPECT_EQ(one.status, 0) << one.out;
    EXPECT_EQ(one.err, "zividuvu: message 0x000013 moved to 0x000015 and no pointer was rewritten to it\n");
    std::string rom = clean_rom();
    rom.replace(0x10, 9, std::string("A\0B\0C\0A\0B", 9));
    write_file(dir_ / "tovak.gba", rom);
    script = header + pointers + "#JMP($10, $1F)\n// 000010\n#WRITE(Ptr, $30)\nAA<END>\n// 000012\nB<END>\n"
                                 "// 000014\nCC<END>\n// 000016\nA<END>\n// 000018\nB<END>\n";
    write_file(dir_ / "s.txt", script);
    run_result two = run("--insert=s.txt tovak.gba");
    EXPECT_EQ(two.status, 0) << two.out;
    EXPECT_EQ(two.err, "zividuvu: 4 messages of the block 0x000010-0x00001F moved and no pointer was rewritten to "
                       "them: 0x000012 to 0x000014 (2, by +1), 0x000016 to 0x000018 (2, by +2)\n");
}

// A script of a MiB or more is taken in another way than a small one
// (mapped, where the system can), and must give the same run: here the
// same script with comment lines between its messages, alone and as one
// of two scripts.
TEST_F(insert_cli, a_large_script_runs_as_a_small_one)
{
    const std::string first = header + "#JMP($10, $1F)\n// 000010\nAAA<END>\n";
    const std::string second_message = "// 000013\nC<END>\n";
    std::string padding;
    while (padding.size() < (std::size_t{3} << 20) / 2)
        padding += "// " + std::string(77, 'x') + "\n";
    write_file(dir_ / "b.txt", header + "#JMP($30, $31)\nB\n");
    for (const char* second : {"", " --insert=b.txt"}) {
        SCOPED_TRACE(second);
        write_file(dir_ / "s.txt", first + second_message);
        run_result small = run("--insert=s.txt" + std::string(second) + " --output=new.gba tovak.gba");
        ASSERT_EQ(small.status, 0) << small.err;
        const std::string small_image = read_file(dir_ / "new.gba");
        write_file(dir_ / "s.txt", first + padding + padding + second_message);
        run_result large = run("--insert=s.txt" + std::string(second) + " --output=new.gba tovak.gba");
        EXPECT_EQ(large.status, 0);
        EXPECT_EQ(large.out, small.out);
        EXPECT_EQ(large.err, small.err);
        EXPECT_EQ(read_file(dir_ / "new.gba"), small_image);
    }
}

// Comments that name no message start of the image are said once for
// the script, however many.
TEST_F(insert_cli, comments_that_name_nothing_are_said_once)
{
    const std::string one = "zividuvu: s.txt:7: this offset comment names no message start of the original, so it "
                            "pairs nothing\n";
    const std::string three = "zividuvu: s.txt:5: this offset comment and 2 more name no message start of the "
                              "original, so they pair nothing: the image may not be the one the script was made from\n";
    // With the comment --script writes before the first range: what is
    // another than the script was made from, if anything.
    auto crc_of = [](std::string_view bytes) {
        return hex_text(crc32({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}), 8);
    };
    const std::string range_crc = crc_of(clean_rom().substr(0x10, 16));
    const std::string said = "// CRC-32: t.tbl " + crc_of(table) + ", 0x000010-0x00001F ";
    const struct {
        std::string marks[3];
        std::string err;
        std::string origin = "";
    } cases[] = {
        {{"// 000010", "// 000011", "// 000013"}, one},
        {{"// 000011", "// 000012", "// 000014"}, three},
        {{"// 000011", "// 000012", "// 000014"},
         "zividuvu: s.txt:6: this offset comment and 2 more name no message start of the original, so they pair "
         "nothing: the range 0x000010-0x00001F of the image is not the one the script was made from (its CRC-32 is " +
             range_crc + ", the script's header says 0BADF00D)\n",
         said + "0BADF00D"},
        {{"// 000011", "// 000012", "// 000014"},
         "zividuvu: s.txt:6: this offset comment and 2 more name no message start of the original, so they pair "
         "nothing\n",
         said + range_crc},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        // The origin comment takes the place of the header's last line.
        std::string head = header;
        if (!c.origin.empty())
            head.replace(head.find("#ACTIVETBL"), std::string::npos, c.origin + "\n#ACTIVETBL(Tb)\n");
        write_file(dir_ / "s.txt", head + "#JMP($10, $1F)\n" + c.marks[0] + "\nAB<END>\n" + c.marks[1] +
                                       "\nC<END>\n" + c.marks[2] + "\nC<END>\n");
        run_result r = run("--insert=s.txt tovak.gba");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST_F(insert_cli, takes_the_table_from_the_script_folder)
{
    fs::create_directory(dir_ / "work");
    write_file(dir_ / "work" / "t.tbl", "42=A\n"); // not the t.tbl of the working folder
    write_file(dir_ / "work" / "s.txt", header + "#JMP($10, $11)\nA\n");
    run_result r = run("--insert=work/s.txt --output=new.gba tovak.gba");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(read_file(dir_ / "new.gba").substr(0x10, 2), std::string("B\0", 2));
}


// An output that is an input, or the other output, under any name: one
// line naming both roles, status 1, and no file changed or made.
TEST_F(insert_cli, outputs_that_name_an_input_or_each_other)
{
    write_file(dir_ / "s.txt", header + "#JMP($0, $1)\nC\n");
    fs::create_directory(dir_ / "work");
    fs::create_hard_link(dir_ / "tovak.gba", dir_ / "tovak.bps");
    fs::create_hard_link(dir_ / "tovak.gba", dir_ / "work" / "rom_link.gba");
    fs::create_symlink("../tovak.gba", dir_ / "work" / "rom_symlink.gba");
    fs::create_symlink("t.tbl", dir_ / "table_link.ips");
    // Links to files still to be made: an output is compared by the name
    // its links lead to.
    fs::create_symlink("new.bps", dir_ / "dangling.gba");
    fs::create_symlink("missing.bin", dir_ / "to_missing.gba");
    fs::create_symlink("missing.bin", dir_ / "to_missing.bps");
    fs::create_symlink("../x.bps", dir_ / "work" / "up.gba");
    fs::create_symlink("laid.txt", dir_ / "to_laid.gba");
    struct same_case {
        const char* args;
        const char* message;
    } cases[] = {
        {"--output=tovak.gba tovak.gba", "tovak.gba: the output is the ROM image"},
        {"--output=./tovak.gba tovak.gba", "./tovak.gba: the output is the ROM image"},
        {"--output=work/../tovak.gba tovak.gba", "work/../tovak.gba: the output is the ROM image"},
        {"--output=work/rom_link.gba tovak.gba", "work/rom_link.gba: the output is the ROM image"},
        {"--output=work/rom_symlink.gba tovak.gba", "work/rom_symlink.gba: the output is the ROM image"},
        {"--output=tovak.gba work/rom_symlink.gba", "tovak.gba: the output is the ROM image"},
        {"--output=s.txt tovak.gba", "s.txt: the output is the script"},
        {"--output=t.tbl tovak.gba", "t.tbl: the output is a table the script loads"},
        {"--output=new.gba --patch=table_link.ips tovak.gba", "table_link.ips: the patch is a table the script loads"},
        {"--patch=tovak.bps tovak.gba", "tovak.bps: the patch is the ROM image"},
        {"--patch=s.txt tovak.gba", "s.txt: the patch is the script"},
        {"--output=x.bps --patch=x.bps tovak.gba", "x.bps: the patch is the output"},
        {"--output=x.bps --patch=./x.bps tovak.gba", "./x.bps: the patch is the output"},
        {"--output=new.gba --laid-script=s.txt tovak.gba", "s.txt: the laid-down script is the script"},
        {"--output=new.gba --laid-script=new.gba tovak.gba", "new.gba: the laid-down script is the output"},
        {"--insert=./s.txt --output=new.gba tovak.gba", "./s.txt: the script is given twice"},
        {"--output=dangling.gba --patch=new.bps tovak.gba", "new.bps: the patch is the output"},
        {"--output=to_missing.gba --patch=to_missing.bps tovak.gba", "to_missing.bps: the patch is the output"},
        {"--output=work/up.gba --patch=x.bps tovak.gba", "x.bps: the patch is the output"},
        {"--output=to_laid.gba --laid-script=laid.txt tovak.gba", "laid.txt: the laid-down script is the output"},
        {"--output=work/x.bps --patch=x.bps tovak.gba", nullptr},
    };
    for (const same_case& c : cases) {
        SCOPED_TRACE(c.args);
        fs::remove(dir_ / "work" / "x.bps");
        std::map<std::string, std::string> before = snapshot(dir_);
        run_result r = run("--insert=s.txt " + std::string(c.args));
        if (!c.message) {
            EXPECT_EQ(r.status, 0) << r.out;
            continue;
        }
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "zividuvu: " + std::string(c.message) + "\n");
        EXPECT_EQ(r.err, r.out);
        EXPECT_TRUE(snapshot(dir_) == before);
    }
}

// A standard stream that writes to an input (`1<> tovak.gba`, `>> s.txt`,
// `2>> t.tbl`) fails the run, whichever job it is, before a byte goes
// there: the line goes to the other stream alone, and with both on the
// input nowhere. A check, too, writes nothing on such a stream.
TEST_F(insert_cli, standard_streams_onto_inputs_write_nothing)
{
    write_file(dir_ / "s.txt", header + "#JMP($10, $1F)\nC<END>\n");
    write_file(dir_ / "f.po", "msgid \"\"\nmsgstr \"\"\n");
    write_file(dir_ / "tovak.tbl", std::string(3072, '\0'));
    // A header whose check byte is wrong warns before the script is read.
    std::string sample = read_file(fs::path(SAMPLE_DIR) / "tovak.gba");
    sample[0xBD] = static_cast<char>(sample[0xBD] ^ 0xFF);
    write_file(dir_ / "sample.gba", sample);
    const std::string insert = "--insert=s.txt --output=new.gba tovak.gba ";
    const std::string on_output = "it is the file standard output writes to";
    const std::string on_error = "it is the file standard error writes to";
    struct stream_case {
        std::string args;    // the redirections included
        const char* input;   // the file left as it was
        std::string out, err; // the other stream
    } cases[] = {
        {insert + "1<> tovak.gba 2> err.txt", "tovak.gba", "", "zividuvu: cannot read tovak.gba: " + on_output + "\n"},
        {insert + ">> tovak.gba 2> err.txt", "tovak.gba", "", "zividuvu: cannot read tovak.gba: " + on_output + "\n"},
        {insert + "> out.txt 2>> tovak.gba", "tovak.gba", "cannot read tovak.gba: " + on_error + "\n", ""},
        {insert + ">> tovak.gba 2>&1", "tovak.gba", "", ""},
        {insert + "1<> s.txt 2> err.txt", "s.txt", "", "zividuvu: cannot read s.txt: " + on_output + "\n"},
        {insert + "> out.txt 2>> s.txt", "s.txt", "cannot read s.txt: " + on_error + "\n", ""},
        {insert + "1<> t.tbl 2> err.txt", "t.tbl", "",
         "zividuvu: s.txt:2: cannot read the table t.tbl: " + on_output + "\n"},
        {insert + "> out.txt 2>> t.tbl", "t.tbl", "s.txt:2: cannot read the table t.tbl: " + on_error + "\n", ""},
        {"--insert=s.txt --output=new.gba sample.gba > out.txt 2>> t.tbl", "t.tbl",
         "s.txt:2: cannot read the table t.tbl: " + on_error + "\n", ""},
        {"--insert=s.txt tovak.gba >> t.tbl 2> err.txt", "t.tbl", "",
         "zividuvu: s.txt:2: cannot read the table t.tbl: " + on_output + "\n"},
        {"--insert=f.po --output=new.gba tovak.gba 1<> f.po 2> err.txt", "f.po", "",
         "zividuvu: cannot read f.po: " + on_output + "\n"},
        {"--insert=f.po --output=new.gba tovak.gba > out.txt 2>> tovak.tbl", "tovak.tbl",
         "cannot read tovak.tbl: " + on_error + "\n", ""},
        {"tovak.gba > out.txt 2>> tovak.gba", "tovak.gba", "zividuvu: tovak.gba: input file is output file\n", ""},
        {"--text-table=t.tbl tovak.gba > out.txt 2>> t.tbl", "t.tbl", "zividuvu: t.tbl: input file is output file\n", ""},
        {"--script tovak.gba > out.txt 2>> tovak.gba", "tovak.gba", "zividuvu: tovak.gba: input file is output file\n", ""},
        {"--po tovak.gba > out.txt 2>> tovak.tbl", "tovak.tbl", "zividuvu: tovak.tbl: input file is output file\n", ""},
        {"--export-table > out.txt 2>> tovak.tbl", "tovak.tbl", "zividuvu: tovak.tbl: input file is output file\n", ""},
    };
    for (const stream_case& c : cases) {
        SCOPED_TRACE(c.args);
        fs::remove(dir_ / "out.txt");
        fs::remove(dir_ / "err.txt");
        const std::string before = read_file(dir_ / c.input);
        std::string command = "cd '" + dir_.string() + "' && '" + ZIVIDUVU_TOOL + "' " + c.args + " < /dev/null";
        int raw = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << raw;
        EXPECT_EQ(read_file(dir_ / c.input), before);
        EXPECT_EQ(read_file(dir_ / "out.txt"), c.out);
        EXPECT_EQ(read_file(dir_ / "err.txt"), c.err);
        EXPECT_FALSE(fs::exists(dir_ / "new.gba"));
    }
}

// An output that is there and no regular file is refused and left alone;
// a symbolic link is followed, and the file it names replaced in its own
// folder, its permission bits kept.
TEST_F(insert_cli, outputs_that_are_not_regular_files)
{
    write_file(dir_ / "s.txt", header + "#JMP($0, $1)\nC\n");
    fs::create_directory(dir_ / "folder");
    ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0644), 0);
    struct irregular_case {
        const char* output;
        const char* reason;
    } cases[] = {
        {"folder", "it is a folder"},
        {"fifo", "it is a FIFO, not a regular file"},
    };
    for (const irregular_case& c : cases) {
        SCOPED_TRACE(c.output);
        std::map<std::string, std::string> before = snapshot(dir_);
        run_result r = run("--insert=s.txt --output=" + std::string(c.output) + " tovak.gba");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "cannot write " + std::string(c.output) + ": " + c.reason + "\n");
        EXPECT_TRUE(snapshot(dir_) == before);
    }

    fs::create_directory(dir_ / "real");
    write_file(dir_ / "real" / "new.gba", "old");
    fs::permissions(dir_ / "real" / "new.gba", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("real/new.gba", dir_ / "link.gba");
    run_result r = run("--insert=s.txt --output=link.gba tovak.gba");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.gba"));
    EXPECT_EQ(fs::read_symlink(dir_ / "link.gba"), "real/new.gba");
    std::string expected = clean_rom();
    expected.replace(0, 2, std::string("C\0", 2));
    EXPECT_EQ(read_file(dir_ / "real" / "new.gba"), expected);
    EXPECT_EQ(fs::status(dir_ / "real" / "new.gba").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    std::vector<std::string> in_real;
    for (const auto& entry : fs::directory_iterator(dir_ / "real"))
        in_real.push_back(entry.path().filename().string());
    EXPECT_EQ(in_real, std::vector<std::string>{"new.gba"});
}

// A device as the output is left a device. It is made in a private tmpfs:
// a tool that replaced it, run as root, would replace no device of the
// system's.
TEST_F(insert_cli, an_output_device_is_left_alone)
{
    write_file(dir_ / "s.txt", header + "#JMP($0, $1)\nC\n");
    const fs::path devices = dir_ / "dev";
    fs::create_directory(devices);
    if (auto why = mount_private_tmpfs(devices, "size=64k"))
        GTEST_SKIP() << "no private tmpfs: " << *why;
    if (mknod((devices / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        umount(devices.c_str());
        GTEST_SKIP() << "cannot make a device: " << std::strerror(errno);
    }
    run_result r = run("--insert=s.txt --output=dev/null tovak.gba");
    bool device = fs::is_character_file(devices / "null");
    std::size_t names_left = std::distance(fs::directory_iterator(devices), fs::directory_iterator());
    umount(devices.c_str());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "cannot write dev/null: it is a device, not a regular file\n");
    EXPECT_TRUE(device);
    EXPECT_EQ(names_left, 1u);
}

// Inputs are read whole only when they are regular files of a size they
// can have: no folder, device or FIFO, no ROM image past 4 GiB (its
// offsets are 32-bit), no script or table past 1 GiB. One line, status 1.
TEST_F(insert_cli, inputs_that_are_not_regular_files_or_too_large)
{
    fs::create_directory(dir_ / "folder");
    ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0644), 0);
    write_file(dir_ / "huge.gba", "");
    fs::resize_file(dir_ / "huge.gba", (std::uintmax_t{1} << 32) + 1); // sparse: no room taken
    write_file(dir_ / "huge.txt", "");
    fs::resize_file(dir_ / "huge.txt", (std::uintmax_t{1} << 30) + 1);
    write_file(dir_ / "s.txt", header + "#JMP($0, $1)\nC\n");
    auto loading = [](const char* table) {
        return "#VAR(Tb, TABLE)\n#ADDTBL(\"" + std::string(table) + "\", Tb)\n";
    };
    write_file(dir_ / "folder_table.txt", loading("folder"));
    write_file(dir_ / "device_table.txt", loading("/dev/zero"));
    write_file(dir_ / "fifo_table.txt", loading("fifo"));
    write_file(dir_ / "huge_table.txt", loading("huge.txt"));
    struct input_case {
        const char* args;
        const char* message;
    } cases[] = {
        {"--insert=folder --output=new.gba tovak.gba", "cannot read folder: it is a folder"},
        {"--insert=s.txt --output=new.gba folder", "cannot read folder: it is a folder"},
        {"--insert=/dev/zero --output=new.gba tovak.gba", "cannot read /dev/zero: it is a device, not a regular file"},
        {"--insert=s.txt --output=new.gba /dev/zero", "cannot read /dev/zero: it is a device, not a regular file"},
        {"--insert=fifo --output=new.gba tovak.gba", "cannot read fifo: it is a FIFO, not a regular file"},
        {"--insert=s.txt --output=new.gba fifo", "cannot read fifo: it is a FIFO, not a regular file"},
        {"--insert=s.txt --output=new.gba huge.gba", "cannot read huge.gba: it is larger than 4 GiB"},
        {"--insert=huge.txt --output=new.gba tovak.gba", "cannot read huge.txt: it is larger than 1 GiB"},
        {"--insert=folder_table.txt --output=new.gba tovak.gba",
         "folder_table.txt:2: cannot read the table folder: it is a folder"},
        {"--insert=device_table.txt --output=new.gba tovak.gba",
         "device_table.txt:2: cannot read the table /dev/zero: it is a device, not a regular file"},
        {"--insert=fifo_table.txt --output=new.gba tovak.gba",
         "fifo_table.txt:2: cannot read the table fifo: it is a FIFO, not a regular file"},
        {"--insert=huge_table.txt --output=new.gba tovak.gba",
         "huge_table.txt:2: cannot read the table huge.txt: it is larger than 1 GiB"},
    };
    for (const input_case& c : cases) {
        SCOPED_TRACE(c.args);
        run_result r = run(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, std::string(c.message) + "\n");
        EXPECT_FALSE(fs::exists(dir_ / "new.gba"));
    }
}

// The last destination cannot be written: none is replaced, the patch and
// the image before it included. A file that its owner may not write is
// refused whoever runs the tool, root too, whom the system would let
// replace it.
TEST_F(insert_cli, destinations_are_checked_before_any_is_replaced)
{
    fs::create_directory(dir_ / "folder");
    ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0644), 0);
    // A socket's path must fit sun_path: under a long TMPDIR its case is
    // left out.
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = (dir_ / "socket").string();
    bool bound = socket_path.size() < sizeof address.sun_path;
    if (bound) {
        std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
        bound = bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    write_file(dir_ / "kept.gba", "kept");
    fs::permissions(dir_ / "kept.gba", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    write_file(dir_ / "big.gba", std::string(65536, '\xEE'));
    const std::string outputs = "--insert=s.txt --patch=p.bps --output=new.gba ";
    std::vector<destination_case> cases = {
        {outputs + "--laid-script=folder tovak.gba", "cannot write folder: it is a folder\n"},
        {outputs + "--laid-script=fifo tovak.gba", "cannot write fifo: it is a FIFO, not a regular file\n"},
        {outputs + "--laid-script=kept.gba tovak.gba", "cannot write kept.gba: it is read-only\n"},
        {outputs + "--laid-script=none/laid.txt tovak.gba",
         "cannot write none/laid.txt: " + std::string(std::strerror(ENOENT)) + "\n"},
        {"--insert=s.txt --patch=p.bps --output=none/new.gba tovak.gba",
         "cannot write none/new.gba: " + std::string(std::strerror(ENOENT)) + "\n"},
        {"--insert=s.txt --patch=p.bps --output=kept.gba tovak.gba", "cannot write kept.gba: it is read-only\n"},
        // The patch is small, the image past the limit on the size of files.
        {"--insert=s.txt --patch=p.bps --output=new.gba big.gba",
         "cannot write new.gba: " + std::string(std::strerror(EFBIG)) + "\n", true},
    };
    if (bound)
        cases.push_back({outputs + "--laid-script=socket tovak.gba",
                         "cannot write socket: it is a socket, not a regular file\n"});
    else
        std::printf("the socket's case is left out: %s cannot be bound\n", socket_path.c_str());
    expect_nothing_replaced(cases);
    close(sock);
    fs::permissions(dir_ / "kept.gba", fs::perms::owner_write, fs::perm_options::add);
}

// A device and a folder on a read-only file system, in tmpfs mounts of
// the test's own: the system refuses root a write there too, and a tool
// that replaced the device would replace none of the system's.
TEST_F(insert_cli, device_and_read_only_folder_are_checked_before_any_is_replaced)
{
    fs::create_directory(dir_ / "dev");
    fs::create_directory(dir_ / "ro");
    if (auto why = mount_private_tmpfs(dir_ / "dev", "size=64k"))
        GTEST_SKIP() << "no private tmpfs: " << *why;
    if (mount("zividuvu-test", (dir_ / "ro").c_str(), "tmpfs", MS_RDONLY, "size=64k") != 0) {
        umount((dir_ / "dev").c_str());
        GTEST_SKIP() << "cannot mount a read-only tmpfs: " << std::strerror(errno);
    }
    bool device = mknod((dir_ / "dev" / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    if (!device)
        std::printf("the device's case is left out: mknod: %s\n", std::strerror(errno));
    const std::string outputs = "--insert=s.txt --patch=p.bps --output=new.gba ";
    std::vector<destination_case> cases = {
        {"--insert=s.txt --patch=p.bps --output=ro/new.gba tovak.gba",
         "cannot write ro/new.gba: " + std::string(std::strerror(EROFS)) + "\n"},
        {outputs + "--laid-script=ro/laid.txt tovak.gba",
         "cannot write ro/laid.txt: " + std::string(std::strerror(EROFS)) + "\n"},
    };
    if (device)
        cases.push_back({outputs + "--laid-script=dev/null tovak.gba",
                         "cannot write dev/null: it is a device, not a regular file\n"});
    expect_nothing_replaced(cases);
    bool still_device = fs::is_character_file(dir_ / "dev" / "null");
    umount((dir_ / "ro").c_str());
    umount((dir_ / "dev").c_str());
    EXPECT_EQ(still_device, device);
}

// A temporary that a run killed outright left beside an output is named in
// a warning, and left alone: another run may be writing it.
TEST_F(insert_cli, warns_of_a_temporary_left_beside_an_output)
{
    write_file(dir_ / "s.txt", header + "#JMP($10, $1F)\n// 000010\nC<END>\n// 000013\nC<END>\n");
    fs::create_directory(dir_ / "real");
    fs::create_symlink("real/new.gba", dir_ / "new.gba");
    write_file(dir_ / "real" / ".new.gba.zividuvu-Ab12Cd", "torn");
    write_file(dir_ / ".p.bps.zividuvu-000123", "torn");
    write_file(dir_ / ".p.bps.zividuvu-note", "not one: its tail is not six characters");
    run_result r = run("--insert=s.txt --output=new.gba --patch=p.bps tovak.gba");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.err, "zividuvu: .p.bps.zividuvu-000123: left by a zividuvu run killed while it wrote p.bps (or "
                     "written by one now); remove it once no run writes there\n"
                     "zividuvu: real/.new.gba.zividuvu-Ab12Cd: left by a zividuvu run killed while it wrote new.gba "
                     "(or written by one now); remove it once no run writes there\n");
    EXPECT_EQ(read_file(dir_ / "real" / ".new.gba.zividuvu-Ab12Cd"), "torn");
    EXPECT_EQ(read_file(dir_ / ".p.bps.zividuvu-000123"), "torn");
}

// An input that gives fewer bytes than the size it had when it was opened
// (another program cut it meanwhile) is refused, never inserted short. A
// file of sysfs is such a file every time: it tells a size of a page and
// holds a line.
TEST_F(insert_cli, an_input_read_short_is_cut_short)
{
    const std::string short_file = "/sys/devices/system/cpu/online";
    std::error_code error;
    if (!fs::is_regular_file(short_file, error) || fs::file_size(short_file, error) <= read_file(short_file).size())
        GTEST_SKIP() << short_file << " is not there or not read short";
    write_file(dir_ / "s.txt", header + "#JMP($0, $1)\nC\n");
    write_file(dir_ / "loads.txt", "#VAR(Tb, TABLE)\n#ADDTBL(\"" + short_file + "\", Tb)\n");
    const std::string cut = ": it was cut short while it was read\n";
    struct short_case {
        std::string args, out;
    } cases[] = {
        {"--insert=s.txt --output=new.gba " + short_file, "cannot read " + short_file + cut},
        {"--insert=" + short_file + " --output=new.gba tovak.gba", "cannot read " + short_file + cut},
        {"--insert=loads.txt --output=new.gba tovak.gba", "loads.txt:2: cannot read the table " + short_file + cut},
    };
    for (const short_case& c : cases) {
        SCOPED_TRACE(c.args);
        run_result r = run(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.out);
        EXPECT_FALSE(fs::exists(dir_ / "new.gba"));
    }
}

// Each failure: status 1, its lines on standard output and again, named,
// on standard error, the output and the ROM as they were, no file left
// behind.
TEST_F(insert_cli, failures_leave_every_file_as_it_was)
{
    struct failure_case {
        const char* name;
        std::string script;
        std::string args;
        std::string out;
    };
    const std::string insert = "--insert=s.txt --output=new.gba --patch=p.bps ";
    const std::string ptr = "#VAR(Ptr, CUSTOMPOINTER)\n#CREATEPTR(Ptr, \"LINEAR\", $-8000000, 32)\n";
    const failure_case cases[] = {
        {"unknown_command", header + "#JMP($10)\n#SMA($0)\n", insert + "tovak.gba",
         "s.txt:5: command #SMA is not supported (zividuvu inserts with #VAR, #ADDTBL, "
         "#ACTIVETBL, #JMP, #CREATEPTR and #WRITE only)\n"},
        {"unknown_variable", "#VAR(Tb, TABLE)\n#ACTIVETBL(Tv)\n", insert + "tovak.gba",
         "s.txt:2: unknown table variable Tv: declare it first with #VAR(Tv, TABLE)\n"},
        {"no_table_entry", header + "#JMP($10)\nAxB\n", insert + "tovak.gba",
         "s.txt:5:2: no table entry for \"x\"\n"},
        {"malformed_offset", header + "#JMP($1g)\n", insert + "tovak.gba",
         "s.txt:4:6: not a number\n"},
        {"overflow", header + "#JMP($10, $11)\nABCA\n", insert + "tovak.gba",
         "s.txt:4: the text of the block 0x000010-0x000011 takes 3 bytes, 1 more than its 2; "
         "line 5 is the first past it; free space named with --free=FIRST:LAST can take the rest\n"},
        {"past_the_end", header + "#JMP($3E, $40)\n", insert + "tovak.gba",
         "s.txt:4: offset $40 lies past the end of the image (64 bytes): --grow=SIZE makes it "
         "larger\n"},
        {"missing_table", "#VAR(Tb, TABLE)\n#ADDTBL(\"none.tbl\", Tb)\n", insert + "tovak.gba",
         "s.txt:2: cannot read the table none.tbl: No such file or directory\n"},
        {"malformed_table", "#VAR(Tb, TABLE)\n#ADDTBL(\"s.txt\", Tb)\n", insert + "tovak.gba",
         "s.txt:2: the table s.txt is malformed:\n"
         "s.txt:1: not a table entry: a line starts with a hex key, '/', '*' or '$'\n"
         "s.txt:2: not a table entry: a line starts with a hex key, '/', '*' or '$'\n"},
        {"invalid_utf8", header + "#JMP($10)\nA\xC3(\n", insert + "tovak.gba",
         "s.txt:5:2: not valid UTF-8\n"},
        // A zero byte neither cuts its line nor joins it to the next.
        {"zero_byte", header + "#JMP($10)\nA" + std::string(1, '\0') + "x\n", insert + "tovak.gba",
         "s.txt:5:2: no table entry for \"\\x00\"\ns.txt:5:3: no table entry for \"x\"\n"},
        {"utf16", std::string("\xFF\xFE#\0V\0A\0R\0(\0\n\0", 14), insert + "tovak.gba",
         "s.txt:1: the script is UTF-16 (little-endian, with its byte order mark): save it as UTF-8\n"},
        {"several", header + "#JMP($10)\nx\n#JMP(T)\ny\n", insert + "tovak.gba",
         "s.txt:6:6: Atlas reads this as a number: a name needs a letter or '_' after its first "
         "character\n"
         "s.txt:5:1: no table entry for \"x\"\n"
         "s.txt:7:1: no table entry for \"y\"\n"},
        {"pointer_never_created", header + "#VAR(Ptr, CUSTOMPOINTER)\n#JMP($10, $1F)\n#WRITE(Ptr, $0)\nAB<END>\n",
         insert + "tovak.gba",
         "s.txt:6: pointer variable Ptr was never created: #CREATEPTR must come first\n"},
        {"pointer_size_not_32", header + "#VAR(Ptr, CUSTOMPOINTER)\n#CREATEPTR(Ptr, \"LINEAR\", $-8000000, 16)\n",
         insert + "tovak.gba",
         "s.txt:5: pointer size 16 is not supported: zividuvu writes 32-bit pointers only\n"},
        {"pointer_outside_the_image",
         header + ptr + "#JMP($10, $1F)\n#WRITE(Ptr, $3D)\nAB<END>\n", insert + "tovak.gba",
         "s.txt:7: the pointer at $3D lies outside the image (64 bytes)\n"},
        // The word's last byte is the block's first.
        {"pointer_inside_a_block",
         header + ptr + "#JMP($10, $1F)\n#WRITE(Ptr, $D)\nAB<END>\n", insert + "tovak.gba",
         "s.txt:7: the pointer at 0x00000D lies inside the block 0x000010-0x00001F of line 6, whose "
         "text the script writes\n"},
        {"rom_missing", header, insert + "none.gba",
         "cannot read none.gba: No such file or directory\n"},
        {"script_missing", header, "--insert=none.txt --output=new.gba tovak.gba",
         "cannot read none.txt: No such file or directory\n"},
        {"output_folder_missing", header + "#JMP($10)\n",
         "--insert=s.txt --output=none/new.gba tovak.gba",
         "cannot write none/new.gba: No such file or directory\n"},
        {"output_folder_is_a_file", header + "#JMP($10)\n",
         "--insert=s.txt --output=tovak.gba/new.gba tovak.gba",
         "cannot write tovak.gba/new.gba: Not a directory\n"},
        {"patch_of_no_known_format", header + "#JMP($10)\n",
         "--insert=s.txt --patch=p.xdelta tovak.gba",
         "cannot tell the patch format of p.xdelta: its name must end in .ips or .bps\n"},
        // A limit on the size of files fails the write part way, as a full
        // disk does, and holds for root too.
        {"full_disk", header + "#JMP($10)\n",
         "--insert=s.txt --output=new.gba big.gba",
         "cannot write new.gba: File too large\n"},
    };
    const std::string old_output = "old output";
    std::string big(65536, '\xEE');
    big[0xBD] = '\xF1'; // the check byte of a header of 0xEE

    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(dir_ / "s.txt", c.script);
        write_file(dir_ / "new.gba", old_output);
        fs::remove(dir_ / "p.bps");
        fs::remove(dir_ / "big.gba");
        bool full = c.args.find("big.gba") != std::string::npos;
        if (full)
            write_file(dir_ / "big.gba", big);
        run_result r = full ? run_with_small_files(c.args) : run(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, named(c.out));
        EXPECT_EQ(read_file(dir_ / "new.gba"), old_output);
        EXPECT_EQ(read_file(dir_ / "tovak.gba"), clean_rom());
        std::vector<std::string> expected_names = {"new.gba", "s.txt", "t.tbl", "tovak.gba"};
        if (full)
            expected_names.insert(expected_names.begin(), "big.gba");
        EXPECT_EQ(names(), expected_names);
    }
}

// The patches the tool writes, applied to the clean image, give the image
// that --output writes.
// --insert with neither --output nor --patch checks: the whole report, or
// every fault, then a last line that says nothing was written; status 0 or
// 1, and every file as it was.
TEST_F(insert_cli, a_check_writes_nothing)
{
    struct check_case {
        const char* name;
        std::string script;
        int status;
        std::string out;
    } cases[] = {
        {"good", header + "#JMP($10, $1F)\n// 000010\nA<$42><END>\n// 000013\nCC<END>\n", 0,
         "0x000010-0x00001F (line 4): 6 bytes used, 10 free; 1 of 2 messages translated\n"
         "1 of 2 messages translated\n"
         "nothing written: give --output or --patch\n"},
        {"overflow", header + "#JMP($10, $11)\nAAA\n", 1,
         "s.txt:4: the text of the block 0x000010-0x000011 takes 3 bytes, 1 more than its 2; line 5 is the first "
         "past it; free space named with --free=FIRST:LAST can take the rest\n"
         "1 fault; nothing written\n"},
        {"three_faults", header + "#JMP($10, $11)\n#BOGUS\n#WRITE(Nope, $40)\nAAA\n", 1, ""},
    };
    for (const check_case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(dir_ / "s.txt", c.script);
        std::map<std::string, std::string> before = snapshot(dir_);
        run_result r = run("--insert=s.txt tovak.gba");
        EXPECT_EQ(r.status, c.status);
        if (c.out.empty())
            EXPECT_TRUE(r.out.ends_with("\n3 faults; nothing written\n")) << r.out;
        else
            EXPECT_EQ(r.out, c.out);
        EXPECT_TRUE(snapshot(dir_) == before);
    }
}

// Two scripts, one image: each block named by its script, each script's
// count and the total; --columns warns of each script's wide lines of
// translated text.
TEST_F(insert_cli, two_scripts_make_one_image)
{
    write_file(dir_ / "a.txt", header + "#JMP($10, $1F)\n// 000010\nA<$42><END>\n// 000013\nCC<END>\n");
    write_file(dir_ / "b.txt", header + "#JMP($30, $31)\nB\n");
    run_result r = run("--insert=a.txt --insert=b.txt --columns=1 --output=new.gba tovak.gba");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "0x000010-0x00001F (a.txt line 4): 6 bytes used, 10 free; 1 of 2 messages translated\n"
                     "0x000030-0x000031 (b.txt line 4): 1 byte used, 1 free; 1 of 1 message translated\n"
                     "a.txt: 1 of 2 messages translated\n"
                     "b.txt: 1 of 1 message translated\n"
                     "in all: 2 of 3 messages translated\n"
                     "wrote new.gba: 64 bytes\n"
                     "clean image (tovak.gba): CRC-32 578BF677, SHA-1 ea3680351d4715ee787f937615a38ebacd35c46f\n"
                     "patched image (new.gba): CRC-32 AE7969B3, SHA-1 b403f86743e0e39fe17ac413f6a813241ee36732\n");
    EXPECT_EQ(r.err, "zividuvu: a.txt:8: the text is 2 columns wide, more than 1\n"
                     "zividuvu: b.txt: no offset comments in a block, so its messages are paired by counting, "
                     "which a joined or deleted message throws off\n");
    std::string expected = clean_rom();
    expected.replace(0x10, 16, std::string("AB\0CC\0\0\0\0\0\0\0\0\0\0\0", 16));
    expected.replace(0x30, 2, std::string("B\0", 2));
    EXPECT_EQ(read_file(dir_ / "new.gba"), expected);
}

TEST_F(insert_cli, patches_give_the_inserted_image)
{
    write_file(dir_ / "s.txt", header + "#JMP($10, $1F)\nC<END>AB<END>\n#JMP($38)\nA\n");
    for (const char* name : {"p.ips", "p.bps", "P.BPS"}) {
        SCOPED_TRACE(name);
        run_result r = run("--insert=s.txt --output=new.gba --patch=" + std::string(name) +
                           " tovak.gba");
        EXPECT_EQ(r.status, 0) << r.out;
        const std::string patch = read_file(dir_ / name);
        EXPECT_NE(r.out.find("wrote " + std::string(name) + ": " + std::to_string(patch.size()) +
                             " bytes\n"),
                  std::string::npos)
            << r.out;
        bool ips = name[2] == 'i';
        auto applied = ips ? patch_appliers::apply_ips(bytes_of(clean_rom()), bytes_of(patch))
                           : patch_appliers::apply_bps(bytes_of(clean_rom()), bytes_of(patch));
        ASSERT_TRUE(applied.has_value()) << "patch refused";
        EXPECT_TRUE(*applied == bytes_of(read_file(dir_ / "new.gba")));
        EXPECT_NE(*applied, bytes_of(clean_rom()));
    }
    // A patch alone: no image is written.
    fs::remove(dir_ / "new.gba");
    run_result r = run("--insert=s.txt --patch=q.bps tovak.gba");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_FALSE(fs::exists(dir_ / "new.gba"));
    EXPECT_TRUE(patch_appliers::apply_bps(bytes_of(clean_rom()), bytes_of(read_file(dir_ / "q.bps"))));
}

TEST_F(insert_cli, an_unchanged_image_makes_an_empty_patch)
{
    write_file(dir_ / "s.txt", header + "#JMP($10, $1F)\nA<$42><END>C<END>\n");
    for (const char* name : {"p.ips", "p.bps"}) {
        SCOPED_TRACE(name);
        run_result r = run("--insert=s.txt --patch=" + std::string(name) + " tovak.gba");
        EXPECT_EQ(r.status, 0);
        const std::string patch = read_file(dir_ / name);
        EXPECT_EQ(r.out, "0x000010-0x00001F (line 4): 5 bytes used, 11 free; 0 of 2 messages translated\n"
                         "0 of 2 messages translated\nwrote " +
                             std::string(name) + ": " + std::to_string(patch.size()) +
                             " bytes; the image did not change, so the patch is empty\n"
                             "clean image (tovak.gba): CRC-32 578BF677, SHA-1 ea3680351d4715ee787f937615a38ebacd35c46f\n"
                             "patched image: CRC-32 578BF677, SHA-1 ea3680351d4715ee787f937615a38ebacd35c46f\n");
        bool ips = name[2] == 'i';
        if (ips) {
            EXPECT_EQ(patch, "PATCHEOF");
        }
        auto applied = ips ? patch_appliers::apply_ips(bytes_of(clean_rom()), bytes_of(patch))
                           : patch_appliers::apply_bps(bytes_of(clean_rom()), bytes_of(patch));
        ASSERT_TRUE(applied.has_value());
        EXPECT_EQ(*applied, bytes_of(clean_rom()));
    }
}

// IPS offsets are 24 bits: a change at 16 MiB is refused before anything
// is written, and BPS carries it.
TEST_F(insert_cli, ips_cannot_reach_past_16_mib)
{
    const std::size_t size = 16 * 1024 * 1024 + 16;
    write_file(dir_ / "big.gba", std::string(size, '\xEE'));
    write_file(dir_ / "s.txt", header + "#JMP($1000000, $1000001)\nA\n");
    run_result r = run("--insert=s.txt --output=new.gba --patch=p.ips big.gba");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "p.ips: IPS cannot hold a change at or past 16 MiB (its offsets are 24 "
                     "bits); write a .bps patch instead\n");
    EXPECT_FALSE(fs::exists(dir_ / "new.gba"));
    EXPECT_FALSE(fs::exists(dir_ / "p.ips"));
    r = run("--insert=s.txt --patch=p.bps big.gba");
    EXPECT_EQ(r.status, 0) << r.out;
    auto applied = patch_appliers::apply_bps(bytes_of(read_file(dir_ / "big.gba")),
                                             bytes_of(read_file(dir_ / "p.bps")));
    ASSERT_TRUE(applied.has_value());
    EXPECT_EQ((*applied)[0x1000000], 'A');
    EXPECT_EQ((*applied)[0x1000001], 0);
}

} // namespace
