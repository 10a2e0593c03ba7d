// --script and --text-table as a user runs them.

#include "cli_fixture.hpp"
#include "fault_words_test_support.hpp"
#include "script_reader.hpp"
#include "table_matcher.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <thread>
#include <vector>

namespace {

using namespace std::string_literals;

// The image an inserter makes of `image` with its script's ranges zeroed
// first: each #JMP block's text lines encoded through `table_text` from
// its first offset, the rest of the block left 0x00.
std::string inserted_into_zeroed(const std::string& image, const std::string& script,
                                 const std::string& table_text)
{
    // Both parsers append to this one list, so the single check against an empty list below covers
    // the table and the script, and a mismatch prints the fault words.
    std::vector<fault> errors;
    text_table table;
    EXPECT_TRUE(parse_text_table(table_text, "tovakia.tbl", table, errors));
    std::vector<script_item> items;
    EXPECT_TRUE(parse_script(script, "script.txt", items, errors));
    EXPECT_EQ(words(errors), std::vector<std::string>{});
    table_matcher matcher(table);
    std::string out = image;
    // The write position and the exclusive end of the current block. Both are 0 until the first
    // #JMP, so text ahead of it that encodes to any bytes fails the room check.
    std::size_t at = 0, end = 0;
    for (const script_item& item : items) {
        if (item.kind == item_kind::command) {
            if (item.text == "JMP") {
                at = static_cast<std::size_t>(item.arguments.at(0).number);
                // The second argument of #JMP is the block's last offset, itself included, so one
                // is added: #JMP($0, $5) gives at = 0 and end = 6, and six bytes are cleared. The
                // block must lie inside the image.
                end = static_cast<std::size_t>(item.arguments.at(1).number) + 1;
                // Clearing first means that leftover bytes of the image cannot stand in for text
                // the script failed to give. It also supplies the 0x00 codes that the script
                // mentions only as free room.
                std::fill(out.begin() + static_cast<std::ptrdiff_t>(at),
                          out.begin() + static_cast<std::ptrdiff_t>(end), '\0');
            }
            // The other commands, such as #ADDTBL, have no effect here, because the table to
            // encode with was passed in as text.
            continue;
        }
        std::string bytes;
        encode_failure failure;
        EXPECT_TRUE(encode_text(matcher, item.text, bytes, failure))
            << encode_failure_message(failure, "script.txt", item.line);
        // Text may fill its block to the last byte, hence "less or equal". This is a non-fatal
        // check, so the loop goes on and later lines are still reported.
        EXPECT_LE(at + bytes.size(), end) << "line " << item.line;
        // As many bytes are replaced as are put in, so the image keeps its length and the offsets
        // of later blocks stay true.
        out.replace(at, bytes.size(), bytes);
        // Text lines of a block follow each other with no gap; only the next #JMP moves the
        // position elsewhere.
        at += bytes.size();
    }
    return out;
}

// A round trip: the table and script that the program writes must together rebuild the ROM they
// came from, byte for byte.
TEST_F(cli, sample_script_inserts_back_to_the_sample)
{
    copy_sample();
    run_result table = run("--export-table");
    // Fatal, unlike the checks below, since the final comparison encodes with this exported table.
    ASSERT_EQ(table.status, 0);
    run_result r = run("--script tovak.gba");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // The line before the first range names the CRC-32 of the table and
    // of each range.
    const std::string head = "#VAR(Table, TABLE)\n#ADDTBL(\"tovakia.tbl\", Table)\n#ACTIVETBL(Table)\n"
                             "// CRC-32: tovakia.tbl ";
    // A backward search that starts at position 0 can match only there, so this asks whether the
    // output begins with the head.
    EXPECT_EQ(r.out.rfind(head, 0), 0u);
    std::size_t crc_end = r.out.find('\n', head.size());
    const std::string crc_line = r.out.substr(head.size(), crc_end - head.size());
    // Eight hex digits for the table, then 28 characters for each of the four ranges: 8 + 4 * 28 =
    // 120. The range and the X digits in the literal serve only for their length.
    EXPECT_EQ(crc_line.size(), 8 + 4 * std::string(", 0x1F7E68-0x1F7F70 XXXXXXXX").size()) << crc_line;
    EXPECT_NE(crc_line.find(", 0x3BE340-0x3DF0B7 "), std::string::npos) << crc_line;
    // The text compared starts at the line break that closes the CRC line, which is why the
    // expected string opens with one.
    EXPECT_EQ(r.out.substr(crc_end).rfind("\n// \xE3\x81\x84\xE3\x82\x8D\xE3\x81\x84\xE3\x82\x8D\n" // いろいろ
                                          "#JMP($1F7E68, $1F7F70)\n// 1F7E68\n",
                                          0),
              0u);
    for (const char* jump : {"\n#JMP($1F9700, $1FC870)\n", "\n#JMP($2049A4, $204E44)\n",
                             "\n#JMP($3BE340, $3DF0B7)\n"})
        EXPECT_NE(r.out.find(jump), std::string::npos) << jump;
    std::string image = read_file(dir_ / "tovak.gba");
    // Compared inside EXPECT_TRUE so that a mismatch does not print two whole ROM images.
    EXPECT_TRUE(inserted_into_zeroed(image, r.out, table.out) == image);
}

// The ranges given, in their order; with the original lines as comments
// or without them.
TEST_F(cli, script_of_ranges)
{
    // The binary table holds two bytes for each code, in code order: code 00 is 00 00 and code 01
    // is 82 A0, the Shift-JIS form of the letter.
    write_file(dir_ / "tovak.tbl", std::string("\0\0\x82\xA0", 4)); // code 01: あ
    // Range 0:5 splits into 01 00 (a letter and its line end), 02 05 (no table text, so written as
    // <0205>) and two spare 00 bytes at offset 4. Range 6:6 is a lone FA, which comes out as
    // <$FA>.
    write_file(dir_ / "rom.gba", std::string("\x01\x00\x02\x05\x00\x00\xFA", 7));
    // The script names tovakia.tbl whichever table was read: tovak.tbl here, my.tbl in
    // text_table_for_every_job.
    const std::string header = "#VAR(Table, TABLE)\n#ADDTBL(\"tovakia.tbl\", Table)\n#ACTIVETBL(Table)\n";
    // One sum for the table, then one for each range in the order given. They depend on the bytes
    // of the two files written above, so a change there needs new digits here.
    const std::string crc = "// CRC-32: tovakia.tbl 0574A314, 0x000000-0x000005 D65C7866, 0x000006-0x000006 8F6AF48F";
    struct ranges_case {
        const char* name;
        const char* args;
        std::string out;
    } cases[] = {
        {"originals", "--script --range=0:5 --range=6:6 rom.gba",
         header + crc + "\n// 000000-000005\n#JMP($0, $5)\n// 000000\n//\xE3\x81\x82\\n\n\xE3\x81\x82\\n\n"
                  "// 000002\n//<0205>\n<0205>\n"
                  "// 000004: free room, 2 bytes of line end codes 0x00 left out\n"
                  "\n// 000006-000006\n#JMP($6, $6)\n// 000006\n//<$FA>\n<$FA>\n"},
        {"no_original", "--script --no-original --range=0:5 --range=6:6 rom.gba",
         header + crc + "\n// 000000-000005\n#JMP($0, $5)\n// 000000\n\xE3\x81\x82\\n\n// 000002\n<0205>\n"
                  "// 000004: free room, 2 bytes of line end codes 0x00 left out\n"
                  "\n// 000006-000006\n#JMP($6, $6)\n// 000006\n<$FA>\n"},
    };
    for (const ranges_case& c : cases) {
        SCOPED_TRACE(c.name);
        run_result r = run(c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, c.out);
    }
}

// --columns: each original visible line wider than N, by the script line
// it starts on, held for the pointer search or not; the script is the
// same as without it.
TEST_F(cli, script_columns_warn_of_wide_original_lines)
{
    // 0x41 * 2 zero bytes cover codes 00 to 40, which puts the next pair at code 41. The s suffix
    // keeps the zero bytes inside the literal, where a plain C string would end at the first one.
    write_file(dir_ / "tovak.tbl", std::string(0x41 * 2, '\0') + "A\0\x82\xA0"s); // 41: A, 42: あ
    // Three lines in 14 bytes, offsets 0 to 13. Their widths are 5, 3 * 2 = 6 and 3 columns, as
    // the Japanese letter counts double, so a limit of 4 warns of the first two and passes the
    // third.
    write_file(dir_ / "rom.gba", "AAAAA\0BBB\0AAA\0"s);
    for (const char* pointers : {"", "--pointers "}) {
        SCOPED_TRACE(pointers);
        std::string args = "--script "s + pointers + "--range=0:13 rom.gba";
        run_result plain = run(args);
        run_result r = run("--columns=4 " + args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, plain.out);
        unsigned first = *pointers ? 12 : 9;
        EXPECT_EQ(r.err, "zividuvu: script line " + std::to_string(first) + ": the text is 5 columns wide, more than 4\n"
                         "zividuvu: script line " + std::to_string(first + 3) + ": the text is 6 columns wide, more than 4\n");
    }
}

// Failures: one line on standard error and status 1, with no #JMP past the
// image's end; standard output holds only script lines.
TEST_F(cli, script_failures)
{
    const std::string header = "#VAR(Table, TABLE)\n#ADDTBL(\"tovakia.tbl\", Table)\n#ACTIVETBL(Table)\n";
    // Where the ROM is too short, the output stops before the #JMP of the range that does not fit,
    // while ranges already written stay. The message names the first offset of that range which
    // the image lacks: with four bytes, range 2:4 fails at 0x000004 and range 9:9 at 0x000009.
    struct failure_case {
        const char* name;
        const char* args;
        std::string out;
        std::string err; // after "zividuvu: "
    } cases[] = {
        {"no_rom_path", "--script", "", "option --script needs a ROM path\n"},
        {"listing_option", "--script --offsets rom.gba", "", "option --offsets cannot be used with --script\n"},
        {"missing_rom", "--script no.gba", "", "file no.gba not found.\nzividuvu: no.gba: No such file or directory\n"},
        {"missing_table", "--script --table=no.tbl rom.gba", "",
         "table data not found.\nzividuvu: looked for the table at no.tbl in DIR: No such file or directory\n"},
        {"sections_past_the_end", "--script rom.gba", header, "file rom.gba ends before offset 0x1F7E68.\n"},
        {"range_past_the_end", "--script --range=0:1 --range=2:4 rom.gba",
         header + "\n// 000000-000001\n#JMP($0, $1)\n// 000000\n//AB\nAB\n",
         "file rom.gba ends before offset 0x000004.\n"},
        {"range_starts_past_the_end", "--script --range=9:9 rom.gba", header,
         "file rom.gba ends before offset 0x000009.\n"},
    };
    write_file(dir_ / "tovak.tbl", std::string(0x41 * 2, '\0') + "A\0B\0"s);
    write_file(dir_ / "rom.gba", "ABAB");
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.name);
        run_result r = run(c.args);
        std::string err = c.err;
        // DIR stands for the test's folder, whose path is known only at run time; the message
        // shows it in canonical form.
        if (std::size_t at = err.find("DIR"); at != std::string::npos)
            err.replace(at, 3, fs::canonical(dir_).string());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "zividuvu: " + err);
    }
}

// A text table instead of the binary one: its texts, the byte code's own
// meaning for the rest; a fault in it named by its line.
TEST_F(cli, text_table_for_every_job)
{
    // The entries for 00 and FF00 are there to be overruled: 00 must still end a line rather than
    // print "never", and FF00 must show as <FF00> in the script, not as <end>. The \\n puts a
    // backslash and an n in the file, which the table reads as a line break within the text.
    write_file(dir_ / "my.tbl", "41=\xE3\x81\x82\n42=x\\ny\n00=never\n/FF00=<end>\n");
    write_file(dir_ / "rom.gba", "AB\0A\xFF\x00"s);
    // The same ROM bytes come out as Shift-JIS in the plain listing, as UTF-8 with --utf8, and in
    // the script with line breaks spelled \n.
    struct job_case {
        const char* name;
        const char* args;
        std::string out;
    } cases[] = {
        {"listing", "--text-table=my.tbl --range=0:5 rom.gba",
         title + "\n\n======== 000000-000005 ========\n\x82\xA0x\ny\n\x82\xA0\n"},
        {"listing_utf8", "--text-table=my.tbl --utf8 --range=0:2 rom.gba",
         title + "\n\n======== 000000-000002 ========\n\xE3\x81\x82x\ny\n"},
        {"script", "--text-table=my.tbl --script --range=0:5 rom.gba",
         "#VAR(Table, TABLE)\n#ADDTBL(\"tovakia.tbl\", Table)\n#ACTIVETBL(Table)\n"
         "// CRC-32: tovakia.tbl AB38A79F, 0x000000-0x000005 B58969C6"
         "\n// 000000-000005\n#JMP($0, $5)\n// 000000\n//\xE3\x81\x82x\\ny\\n\n\xE3\x81\x82x\\ny\\n\n"
         "// 000003\n//\xE3\x81\x82<FF00>\\n\n\xE3\x81\x82<FF00>\\n\n"},
    };
    for (const job_case& c : cases) {
        SCOPED_TRACE(c.name);
        run_result r = run(c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, c.out);
    }
    // The export keeps the texts for 41 and 42 but writes FF00 with its built-in meaning, in place
    // of the <end> given.
    run_result r = run("--text-table=my.tbl --export-table");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\n41=\xE3\x81\x82\n42=x\\ny\n"), std::string::npos);
    EXPECT_NE(r.out.find("\n/FF00=<FF00>\\n\n"), std::string::npos);
}

// The listing reads its text table from a FIFO too (`<(cat my.tbl)`), as
// it always has; the jobs whose tables must be regular files do not.
TEST_F(cli, listing_reads_a_text_table_from_a_fifo)
{
    write_file(dir_ / "my.tbl", "41=\xE3\x81\x82\n42=x\\ny\n");
    write_file(dir_ / "rom.gba", "AB\0"s);
    // Fatal, because without the FIFO the writer's stream would create a regular file of that name
    // and the test would no longer cover a FIFO.
    ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0644), 0);
    std::signal(SIGPIPE, SIG_IGN); // a run that gave up on the FIFO early
    for (const char* args : {"--range=0:2 rom.gba", "--utf8 --range=0:2 rom.gba"}) {
        SCOPED_TRACE(args);
        run_result from_file = run(std::string("--text-table=my.tbl ") + args);
        // Opening a FIFO for writing blocks until a reader opens it, so the writer needs its own
        // thread, started before the run. The temporary stream closes at the end of the statement,
        // which gives the reader its end of file.
        std::thread writer([&] { std::ofstream(dir_ / "fifo", std::ios::binary) << read_file(dir_ / "my.tbl"); });
        run_result from_fifo = run(std::string("--text-table=fifo ") + args);
        // A run that never read the FIFO would leave the writer waiting.
        int release = open((dir_ / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
        // The non-blocking open above must come before this join, as it supplies a reader that
        // lets a stuck writer go on. It is closed only after the join, so that the reader is still
        // there when the writer's open returns.
        writer.join();
        close(release);
        EXPECT_EQ(from_fifo.status, 0);
        EXPECT_EQ(from_fifo.err, "");
        EXPECT_EQ(from_fifo.out, from_file.out);
    }
    // No writer is started for this run, so the refusal has to come without waiting for data from
    // the FIFO.
    run_result r = run("--text-table=fifo --script rom.gba");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "zividuvu: fifo: it is a FIFO, not a regular file\n");
}

// The script and the export write data to standard output: their faults
// go to standard error only. The listing keeps them on standard output.
TEST_F(cli, text_table_faults)
{
    // Listing cases expect the fault on both streams, with the program's name only on standard
    // error; script and export cases expect an empty standard output. In with_table the title is
    // absent as well, unlike in the listing's table faults.
    struct fault_case {
        const char* name;
        std::string table;
        const char* args;
        std::string out;
        std::string err;
    } cases[] = {
        {"no_equals", "41=A\n4142\n", "--text-table=t.tbl --export-table", "",
         "zividuvu: t.tbl:2: '=' must follow the hex key\n"},
        {"two_faults", "41 = A\n#x\n", "--text-table=t.tbl --script rom.gba", "",
         "zividuvu: t.tbl:1: '=' must follow the hex key\n"
         "zividuvu: t.tbl:2: not a table entry: a line starts with a hex key, '/', '*' or '$'\n"},
        {"too_long", "41=ABCDEFGH\n", "--text-table=t.tbl rom.gba",
         title + "t.tbl:1: text too long for one code (8 bytes, 7 at most)\n",
         "zividuvu: t.tbl:1: text too long for one code (8 bytes, 7 at most)\n"},
        {"no_shift_jis_form", "41=\xC3\xA9\n", "--text-table=t.tbl rom.gba",
         title + "t.tbl:1: the text has no Shift-JIS form\n",
         "zividuvu: t.tbl:1: the text has no Shift-JIS form\n"},
        {"missing", "", "--text-table=no.tbl --export-table", "",
         "zividuvu: no.tbl: No such file or directory\n"},
        {"folder", "", "--text-table=. --script rom.gba", "", "zividuvu: .: it is a folder\n"},
        {"device", "", "--text-table=/dev/zero --export-table", "",
         "zividuvu: /dev/zero: it is a device, not a regular file\n"},
        {"binary_table", std::string(3072, '\x82'), "--text-table=t.tbl --script rom.gba", "",
         "zividuvu: t.tbl: a binary character table (it is 3,072 bytes, the binary table's size, with no line "
         "break), not a text table: give it with --table=t.tbl\n"},
        {"with_table", "41=A\n", "--text-table=t.tbl --table=tovak.tbl rom.gba",
         "option --text-table cannot be used with --table\n",
         "zividuvu: option --text-table cannot be used with --table\n"},
    };
    write_file(dir_ / "rom.gba", "A");
    for (const fault_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rewritten for each case, even those that name another table, so no case sees the table
        // of the one before.
        write_file(dir_ / "t.tbl", c.table);
        run_result r = run(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

} // namespace
