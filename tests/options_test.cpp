/*
 * Checks how the text of an offset range and a whole command line become field values or an exact
 * error message. The range test calls parse_range directly, while the command line tests go
 * through parse(), which builds an argument array and returns the filled command_line beside an
 * optional error, empty on success. Most tests are tables of rows run in a loop, with a trace that
 * names the failing row. The argument strings live in one static vector that each parse() call
 * replaces, so path fields of a result have to be read before the next call.
 */
#include "options.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// In rows with valid set to false, first and last are fillers that the loop doesn't compare.
struct range_case {
    const char* text;
    bool valid;
    std::uint32_t first;
    std::uint32_t last;
};

// Both offsets must fit 32 bits: 4294967295 passes and 4294967296 is refused. Hexadecimal needs 0x
// or 0X with at least one digit after it, and signs, leading spaces and trailing letters fail,
// which a plain strtoul call would partly let through. The order of the two offsets isn't judged
// here: 5:4 parses, and it is up to the option that uses the range to refuse it, as --free does.
TEST(parse_range, offsets_and_their_bounds)
{
    const range_case cases[] = {
        {"0x1F7E68:0x1F7F70", true, 0x1F7E68, 0x1F7F70},
        {"0X1f7e68:0x1F7F70", true, 0x1F7E68, 0x1F7F70},
        {"2063976:2064240", true, 0x1F7E68, 0x1F7F70},
        {"010:0x10", true, 10, 16}, // a leading zero is not octal
        {"5:4", true, 5, 4},
        {"0:0xFFFFFFFF", true, 0, 0xFFFFFFFF},
        {"4294967295:4294967295", true, 0xFFFFFFFF, 0xFFFFFFFF},
        {"0x100000000:1", false, 0, 0},
        {"4294967296:1", false, 0, 0},
        {"0x10", false, 0, 0},
        {"0x10:", false, 0, 0},
        {":0x10", false, 0, 0},
        {"0x:0x10", false, 0, 0},
        {"1:2:3", false, 0, 0},
        {"-1:5", false, 0, 0},
        {"+1:5", false, 0, 0},
        {" 1:5", false, 0, 0},
        {"1G:5", false, 0, 0},
        {"0x1G:5", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const range_case& c : cases) {
        SCOPED_TRACE(c.text);
        auto range = parse_range(c.text);
        // This has to be an ASSERT, since reading through an empty optional below would be
        // undefined behaviour. It also ends the test at the first row that disagrees, so later
        // rows are not run.
        ASSERT_EQ(range.has_value(), c.valid);
        if (c.valid) {
            EXPECT_EQ(range->first, c.first);
            EXPECT_EQ(range->last, c.last);
        }
    }
}

// The error owns its text and stays valid after later parse() calls, unlike the pointers held in
// line.
struct parsed {
    command_line line;
    std::optional<std::string> error;
};

// Tests pass just what a user would type after the program name. The list is taken by value
// because it is changed and then moved from.
parsed parse(std::vector<std::string> args)
{
    // The parser skips the first element as the program name. Without this one, a test's first
    // argument would be lost and {"tovak.gba"} would give no ROM path.
    args.insert(args.begin(), "zividuvu");
    // rom_path and table_path point into the arguments: keep them.
    static std::vector<std::string> keep;
    // Replacing the vector frees the strings of the previous call. A test that holds two results
    // at once may therefore compare numbers and flags of the older one, but not its paths.
    keep = std::move(args);
    // The array gets no closing null pointer, unlike the one main receives, so the parser has to
    // go by the count it is given.
    std::vector<char*> argv;
    for (std::string& a : keep)
        argv.push_back(a.data());
    parsed p;
    p.error = parse_command_line(static_cast<int>(argv.size()), argv.data(), p.line);
    return p;
}

// A bare -- ends the options, so the argument after it is the ROM path even when it looks like an
// option: {"--", "--utf8"} gives the path "--utf8". With nothing after it there is no path.
TEST(parse_command_line, rom_path_is_the_first_argument_that_is_no_option)
{
    struct path_case {
        std::vector<std::string> args;
        const char* rom_path; // nullptr: none
    } cases[] = {
        {{}, nullptr},
        {{"tovak.gba"}, "tovak.gba"},
        {{"--utf8", "tovak.gba", "--offsets"}, "tovak.gba"},
        {{"--", "--utf8"}, "--utf8"},
        {{"--"}, nullptr},
        {{"--", "-u"}, "-u"},
        {{"--utf8"}, nullptr},
    };
    for (const path_case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        parsed p = parse(c.args);
        // A missing ROM path isn't an error in itself. These rows select no job that needs one, so
        // the path is just left null.
        ASSERT_FALSE(p.error) << *p.error;
        // Paths are C strings, so they are compared by content. The null case is split off to
        // state plainly that no path was found.
        if (c.rom_path) {
            EXPECT_STREQ(p.line.rom_path, c.rom_path);
        } else {
            EXPECT_EQ(p.line.rom_path, nullptr);
        }
    }
}

// Parsing of options stops at the ROM path. That is why "--range=bad" behind it raises no error
// and "--utf8" leaves its flag off. In the row with two --, the first one is consumed as the end
// of options, while the second comes after the path and is kept like other leftovers.
TEST(parse_command_line, arguments_after_the_rom_are_ignored_and_kept_for_a_warning)
{
    struct ignored_case {
        std::vector<std::string> args;
        std::vector<std::string> ignored;
    } cases[] = {
        {{"tovak.gba"}, {}},
        {{"tovak.gba", "--utf8", "--range=bad"}, {"--utf8", "--range=bad"}},
        {{"--", "tovak.gba", "--", "x"}, {"--", "x"}},
    };
    for (const ignored_case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        parsed p = parse(c.args);
        ASSERT_FALSE(p.error) << *p.error;
        EXPECT_EQ(p.line.selected, job::listing);
        EXPECT_FALSE(p.line.utf8);
        EXPECT_TRUE(p.line.ranges.empty());
        // Copying into strings makes the comparison below go by content, and it happens while the
        // argument strings of this call are still alive.
        std::vector<std::string> ignored(p.line.ignored.begin(), p.line.ignored.end());
        EXPECT_EQ(ignored, c.ignored);
    }
}

TEST(parse_command_line, options_set_their_fields)
{
    // A repeated --range adds to the list in the order given, and decimal and hexadecimal offsets
    // may be mixed on one line.
    parsed p = parse({"--utf8", "--offsets", "--table=my.tbl", "--range=1:2", "--range=0x5:0x10", "rom"});
    ASSERT_FALSE(p.error);
    EXPECT_TRUE(p.line.utf8 && p.line.offsets);
    EXPECT_STREQ(p.line.table_path, "my.tbl");
    ASSERT_EQ(p.line.ranges.size(), 2u);
    EXPECT_EQ(p.line.ranges[1].first, 0x5u);
    EXPECT_EQ(p.line.ranges[1].last, 0x10u);
    // This call gives the default table path and also replaces the stored arguments, so
    // p.line.table_path had to be checked before it. What is read from p further down does not
    // point into them.
    EXPECT_STREQ(parse({}).line.table_path, "tovak.tbl");
    EXPECT_FALSE(p.line.pointers);
    EXPECT_TRUE(parse({"--script", "--pointers", "rom"}).line.pointers);
    EXPECT_TRUE(p.line.originals);
    // Zero columns means the option was not given. It can't be confused with a real value, because
    // --columns=0 is refused.
    EXPECT_EQ(p.line.columns, 0u);
    parsed script = parse({"--script", "--no-original", "--columns=40", "rom"});
    ASSERT_FALSE(script.error);
    EXPECT_FALSE(script.line.originals);
    EXPECT_EQ(script.line.columns, 40u);
    // Codes may be written bare or in angle brackets, and are stored as raw bytes. FF0B carries an
    // operand byte, so <FF0B01> becomes three bytes where FF05 becomes two.
    parsed wrapped = parse({"--insert=s.txt", "--wrap=28:3", "--wrap-codes=FF05,<FF0B01>", "rom"});
    EXPECT_TRUE(wrapped.line.wrap);
    EXPECT_EQ(wrapped.line.wrap_columns, 28u);
    EXPECT_EQ(wrapped.line.wrap_lines, 3u);
    EXPECT_EQ(wrapped.line.wrap_line_code, "\xFF\x05");
    EXPECT_EQ(wrapped.line.wrap_page_code, "\xFF\x0B\x01");
    // With auto, the column count stays 0 to say that it is still to be learned, and the line
    // count is 0 as well because no :M follows. For --columns=auto a separate flag tells this
    // apart from an option that was not given.
    parsed learned = parse({"--insert=s.txt", "--wrap=auto", "--columns=auto", "rom"});
    EXPECT_EQ(learned.line.wrap_columns, 0u);
    EXPECT_EQ(learned.line.wrap_lines, 0u);
    EXPECT_TRUE(learned.line.columns_learned);

    // The two --free options are kept in order although --output stands between them. Ends are
    // inclusive, so 512:512 is a valid range of one byte, and 8M becomes 8 << 20, or 8388608
    // bytes.
    p = parse({"--insert=s", "--free=0x100:0x1FF", "--output=o", "--free=512:512", "--grow=8M",
               "--laid-script=laid.txt", "rom"});
    ASSERT_FALSE(p.error) << *p.error;
    ASSERT_EQ(p.line.free_ranges.size(), 2u);
    EXPECT_EQ(p.line.free_ranges[0].first, 0x100u);
    EXPECT_EQ(p.line.free_ranges[0].last, 0x1FFu);
    EXPECT_EQ(p.line.free_ranges[1].first, 512u);
    EXPECT_EQ(p.line.grow_size, 8u << 20);
    EXPECT_STREQ(p.line.laid_script_path, "laid.txt");
    // Without --grow the field tests as false, which is how its absence is told.
    EXPECT_FALSE(parse({"--insert=s", "--output=o", "rom"}).line.grow_size);
}

// The limit itself is allowed: 32M, 0x2000000 and 33554432 are the same size, and one byte more is
// refused. The M must be upper case and follow a decimal number. 4096M is 2 to the power 32, which
// would wrap to 0 in 32-bit arithmetic, so the limit has to be checked without such a wrap.
TEST(parse_command_line, grow_sizes_up_to_32_mib)
{
    struct size_case {
        const char* value;
        std::uint32_t size; // 0: refused
    } cases[] = {
        {"8M", 8u << 20},
        {"32M", 32u << 20},
        {"0x2000000", 32u << 20},
        {"33554432", 32u << 20},
        {"0x1000", 0x1000},
        {"33M", 0},
        {"33554433", 0},
        {"4096M", 0}, // past 32 bits as bytes
        {"8m", 0},
        {"M", 0},
        {"0x8M", 0},
        {"-1", 0},
        {"", 0},
    };
    for (const size_case& c : cases) {
        SCOPED_TRACE(c.value);
        parsed p = parse({"--insert=s", "--output=o", std::string("--grow=") + c.value, "rom"});
        if (c.size) {
            ASSERT_FALSE(p.error) << *p.error;
            EXPECT_EQ(p.line.grow_size, c.size);
        } else {
            // Just the presence of an error matters here; the wording for an unreadable size and
            // for one that is too large is checked in bad_values_name_the_option_and_value.
            EXPECT_TRUE(p.error);
        }
    }
}

// --help, and after it --version, win over everything before the ROM path;
// any other option must belong to the job the line selects.
TEST(parse_command_line, selects_one_job)
{
    // Which options fit an insertion depends on the ending of its file names: fr.po and fr.pot
    // accept --table, while s.txt and even s.po.txt refuse a table option. One translation file
    // among several inputs is enough, as a.txt with fr.po shows. Overlapping ranges are refused
    // for --po, where 1:5 and 3:9 share offsets 3 to 5, yet a plain listing may name the same
    // range twice.
    struct job_case {
        std::vector<std::string> args;
        // Between two options that each select a job, the earlier wins and the later is reported
        // as the misfit, so swapping --script and --export-table swaps the message. With no such
        // option, a ROM path means a listing and its absence means usage, whatever other options
        // are set.
        job selected;
        // One message is returned even when several would apply. In "--range=bad --export-table
        // --utf8" it is the bad value, not the options that don't fit the job. An error must also
        // wait until the line has been searched for --help and --version, since "--range=bad
        // --help" still selects help.
        const char* error; // nullptr: none
    } cases[] = {
        {{}, job::usage, nullptr},
        {{"--utf8", "--offsets", "--range=1:2", "--table=t"}, job::usage, nullptr},
        {{"tovak.gba"}, job::listing, nullptr},
        {{"--table=t", "--utf8", "tovak.gba"}, job::listing, nullptr},
        {{"--export-table"}, job::export_table, nullptr},
        {{"--table=t", "--export-table", "--export-table"}, job::export_table, nullptr},
        {{"--help"}, job::help, nullptr},
        {{"--export-table", "--utf8", "--version", "--help", "tovak.gba"}, job::help, nullptr},
        {{"--range=bad", "--help"}, job::help, nullptr},
        {{"--insrt=s.txt", "-h", "--help"}, job::help, nullptr},
        {{"--range=1:2", "--range=3:4", "--range=1:2", "tovak.gba"}, job::listing, nullptr},
        {{"--script", "--range=1:2", "--range=3:4", "tovak.gba"}, job::script, nullptr},
        {{"--version"}, job::version, nullptr},
        {{"--version", "--utf8", "--export-table", "tovak.gba"}, job::version, nullptr},
        {{"--table", "--version"}, job::version, nullptr},
        {{"--help=x", "--version"}, job::version, nullptr}, // a malformed --help selects nothing
        {{"tovak.gba", "--help"}, job::listing, nullptr},
        {{"--export-table", "--range=0:9"}, job::export_table,
         "option --range cannot be used with --export-table"},
        {{"--utf8", "--offsets", "--export-table"}, job::export_table,
         "option --utf8 cannot be used with --export-table"},
        {{"--export-table", "--offsets"}, job::export_table,
         "option --offsets cannot be used with --export-table"},
        {{"--export-table", "tovak.gba"}, job::export_table,
         "option --export-table takes no ROM path: \"tovak.gba\""},
        {{"--export-table", "--", "--utf8"}, job::export_table,
         "option --export-table takes no ROM path: \"--utf8\""},
        {{"--script", "--range=1:2", "--text-table=t", "tovak.gba"}, job::script, nullptr},
        {{"--text-table=t", "--export-table"}, job::export_table, nullptr},
        {{"--text-table=t", "--utf8", "tovak.gba"}, job::listing, nullptr},
        {{"--script", "--utf8", "tovak.gba"}, job::script, "option --utf8 cannot be used with --script"},
        {{"--script", "--export-table"}, job::script,
         "option --export-table cannot be used with --script"},
        {{"--export-table", "--script"}, job::export_table,
         "option --script cannot be used with --export-table"},
        {{"--script"}, job::script, "option --script needs a ROM path"},
        {{"--script", "--pointers", "--range=1:2", "tovak.gba"}, job::script, nullptr},
        {{"--pointers", "tovak.gba"}, job::listing, "option --pointers needs --script or --insert=FILE.po"},
        {{"--export-table", "--pointers"}, job::export_table,
         "option --pointers cannot be used with --export-table"},
        {{"--insert=s.txt", "--pointers", "--output=o", "tovak.gba"}, job::insert,
         "option --pointers cannot be used with --insert of a script, which holds its own #WRITE lines; "
         "only with --insert=FILE.po"},
        {{"--script", "--no-original", "--columns=40", "tovak.gba"}, job::script, nullptr},
        {{"--insert=s.txt", "--columns=40", "--output=o", "tovak.gba"}, job::insert, nullptr},
        {{"--insert=s.txt", "--no-original", "--output=o", "tovak.gba"}, job::insert,
         "option --no-original cannot be used with --insert"},
        {{"--columns=40", "tovak.gba"}, job::listing, "option --columns needs --script or --insert=SCRIPT"},
        {{"--insert=s.txt", "--wrap=auto:3", "--wrap-codes=<FF05>,FF0B01", "--columns=auto", "tovak.gba"}, job::insert, nullptr},
        {{"--insert=s.txt", "--wrap-codes=FF05,FF06", "tovak.gba"}, job::insert, "option --wrap-codes needs --wrap"},
        {{"--script", "--wrap=20", "tovak.gba"}, job::script, "option --wrap cannot be used with --script"},
        {{"--script", "--columns=auto", "tovak.gba"}, job::script,
         "option --columns=auto needs --insert: a script's dump is all original text, which is as wide as the box it "
         "is learned from"},
        {{"--table=a", "--text-table=b", "tovak.gba"}, job::listing,
         "option --text-table cannot be used with --table"},
        {{"--range=bad", "--export-table", "--utf8"}, job::export_table,
         "option --range: bad value \"bad\" (FIRST:LAST, each hexadecimal with 0x or decimal)"},
        {{"--insert=s.txt", "--output=o.gba", "tovak.gba"}, job::insert, nullptr},
        {{"--patch=p.bps", "--insert=s.txt", "tovak.gba"}, job::insert, nullptr},
        {{"--insert=s.txt", "--output=o", "--patch=p.ips", "tovak.gba"}, job::insert, nullptr},
        {{"--insert=s.txt", "--export-table", "--output=o", "tovak.gba"}, job::insert,
         "option --export-table cannot be used with --insert"},
        {{"--insert=s.txt", "--utf8", "--output=o", "tovak.gba"}, job::insert,
         "option --utf8 cannot be used with --insert"},
        {{"--table=t", "--insert=s.txt", "--output=o", "tovak.gba"}, job::insert,
         "option --table cannot be used with --insert of a script, which names its own table; "
         "only with --insert=FILE.po"},
        {{"--insert=s.po.txt", "--text-table=t", "--output=o", "tovak.gba"}, job::insert,
         "option --text-table cannot be used with --insert of a script, which names its own table; "
         "only with --insert=FILE.po"},
        {{"--po", "--range=1:2", "--table=t", "tovak.gba"}, job::po, nullptr},
        {{"--po", "--text-table=t", "tovak.gba"}, job::po, nullptr},
        {{"--po"}, job::po, "option --po needs a ROM path"},
        {{"--po", "--range=1:5", "--range=3:9", "tovak.gba"}, job::po,
         "option --range: 0x000003:0x000009 overlaps 0x000001:0x000005 (the script's blocks would overlap and "
         "it would not insert back)"},
        {{"--po", "--pointers", "tovak.gba"}, job::po, "option --pointers cannot be used with --po"},
        {{"--po", "--script", "tovak.gba"}, job::po, "option --script cannot be used with --po"},
        {{"--po", "--output=o", "tovak.gba"}, job::po, "option --output cannot be used with --po"},
        {{"--insert=fr.po", "--text-table=t", "--pointers", "--patch=p.bps", "tovak.gba"}, job::insert, nullptr},
        {{"--insert=fr.pot", "--table=t", "--output=o", "tovak.gba"}, job::insert, nullptr},
        {{"--insert=s.txt", "tovak.gba"}, job::insert, nullptr},
        {{"--insert=a.txt", "--insert=b.txt", "--patch=p.bps", "tovak.gba"}, job::insert, nullptr},
        {{"--insert=a.txt", "--insert=b.txt", "--output=o", "--laid-script=l", "tovak.gba"}, job::insert,
         "option --laid-script takes a single --insert=SCRIPT"},
        {{"--insert=a.txt", "--laid-script=l", "tovak.gba"}, job::insert,
         "option --laid-script needs --output=PATH or --patch=PATH: a check writes nothing"},
        {{"--insert=a.txt", "--insert=fr.po", "--table=t", "--output=o", "tovak.gba"}, job::insert, nullptr},
        {{"--insert=s.txt", "--output=o"}, job::insert, "option --insert needs a ROM path"},
        {{"--output=o", "tovak.gba"}, job::listing, "option --output needs --insert=SCRIPT"},
        {{"--free=1:2", "tovak.gba"}, job::listing, "option --free needs --insert=SCRIPT"},
        {{"--script", "--grow=8M", "tovak.gba"}, job::script, "option --grow cannot be used with --script"},
        {{"--patch=p.bps", "--export-table"}, job::export_table,
         "option --patch cannot be used with --export-table"},
    };
    for (const job_case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        parsed p = parse(c.args);
        // Rows with an error compare the message alone. Their selected value shows which job the
        // message speaks for, but isn't checked.
        if (c.error) {
            ASSERT_TRUE(p.error);
            EXPECT_EQ(*p.error, c.error);
        } else {
            ASSERT_FALSE(p.error) << *p.error;
            EXPECT_EQ(p.line.selected, c.selected);
        }
    }
}

// Path options treat a missing value and an empty one alike, so --table and --table= share a
// message, whereas --range= is reported as a bad value of "". Some options have a second message
// for text that reads well but can't be used: 1G is no size at all, while 64M is a size above the
// limit. FF0B fails as a code because its operand is missing, and FF05,<FF05> fails because both
// spellings mean the same code.
TEST(parse_command_line, bad_values_name_the_option_and_value)
{
    struct error_case {
        std::string arg;
        std::string message;
    } cases[] = {
        {"--range", "option --range needs a value: --range=FIRST:LAST"},
        {"--range=1-2", "option --range: bad value \"1-2\" (FIRST:LAST, each hexadecimal with 0x or decimal)"},
        {"--range=", "option --range: bad value \"\" (FIRST:LAST, each hexadecimal with 0x or decimal)"},
        {"--table", "option --table needs a value: --table=PATH"},
        {"--table=", "option --table needs a value: --table=PATH"},
        {"--text-table=", "option --text-table needs a value: --text-table=PATH"},
        {"--utf8=yes", "option --utf8 takes no value: \"--utf8=yes\""},
        {"--help=", "option --help takes no value: \"--help=\""},
        {"--insert", "option --insert needs a value: --insert=SCRIPT"},
        {"--insert=", "option --insert needs a value: --insert=SCRIPT"},
        {"--output=", "option --output needs a value: --output=PATH"},
        {"--patch", "option --patch needs a value: --patch=PATH"},
        {"--free=0x200:0x1FF", "option --free: the range \"0x200:0x1FF\" ends before it starts"},
        {"--free=0x200", "option --free: bad value \"0x200\" (FIRST:LAST, each hexadecimal with 0x or decimal)"},
        {"--grow=1G", "option --grow: bad value \"1G\" (SIZE: hexadecimal with 0x, decimal, or MiB as in 8M)"},
        {"--grow=64M", "option --grow: 64M is more than 32 MiB, the largest Game Boy Advance ROM"},
        {"--laid-script=", "option --laid-script needs a value: --laid-script=PATH"},
        {"--columns", "option --columns needs a value: --columns=N"},
        {"--columns=0", "option --columns: bad value \"0\" (a number of columns, 1 or more, or auto with --insert)"},
        {"--columns=040", "option --columns: bad value \"040\" (a number of columns, 1 or more, or auto with --insert)"},
        {"--columns=0x28", "option --columns: bad value \"0x28\" (a number of columns, 1 or more, or auto with --insert)"},
        {"--columns=4x", "option --columns: bad value \"4x\" (a number of columns, 1 or more, or auto with --insert)"},
        {"--no-original=yes", "option --no-original takes no value: \"--no-original=yes\""},
        {"--wrap=0", "option --wrap: bad value \"0\" (N, N:M, auto or auto:M: N columns a line, M lines a box, each 1 or more)"},
        {"--wrap=12:", "option --wrap: bad value \"12:\" (N, N:M, auto or auto:M: N columns a line, M lines a box, each 1 or more)"},
        {"--wrap=auto:0", "option --wrap: bad value \"auto:0\" (N, N:M, auto or auto:M: N columns a line, M lines a box, each 1 or more)"},
        {"--wrap=Auto", "option --wrap: bad value \"Auto\" (N, N:M, auto or auto:M: N columns a line, M lines a box, each 1 or more)"},
        {"--wrap=12:3:4", "option --wrap: bad value \"12:3:4\" (N, N:M, auto or auto:M: N columns a line, M lines a box, each 1 or more)"},
        {"--wrap", "option --wrap needs a value: --wrap=N"},
        {"--wrap-codes=FF00", "option --wrap-codes: bad value \"FF00\" (LINE,PAGE: two escape codes of the byte code, as FF00,FF0A)"},
        {"--wrap-codes=FF00,0A", "option --wrap-codes: bad value \"FF00,0A\" (LINE,PAGE: two escape codes of the byte code, as FF00,FF0A)"},
        {"--wrap-codes=FF0B,FF0A", "option --wrap-codes: bad value \"FF0B,FF0A\" (LINE,PAGE: two escape codes of the byte code, as FF00,FF0A)"},
        {"--wrap-codes=2000,FF0A", "option --wrap-codes: bad value \"2000,FF0A\" (LINE,PAGE: two escape codes of the byte code, as FF00,FF0A)"},
        {"--wrap-codes=FF05,<FF05>", "option --wrap-codes: the line break and the page break are one code, \"FF05,<FF05>\""},
    };
    for (const error_case& c : cases) {
        SCOPED_TRACE(c.arg);
        // The tested argument goes before the ROM path, as it would be ignored behind it. No job
        // option is added, so these rows also show that a bad value is reported ahead of a misfit:
        // --free=0x200 gets its value error, while a well-formed --free=1:2 on such a line is told
        // that it needs --insert.
        parsed p = parse({c.arg, "tovak.gba"});
        // Stops the test before the next line would read the text of an error that isn't there.
        ASSERT_TRUE(p.error);
        EXPECT_EQ(*p.error, c.message);
    }
}

} // namespace
