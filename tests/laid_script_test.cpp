// The script as laid down: which lines move under the free ranges' #JMP
// lines, which stay, and the table each moved text line is read with.

#include "laid_script.hpp"
#include "fault_words_test_support.hpp"
#include "parse_table.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Two tests compare generated script text with exact expected strings. The first runs a table of
// whole scripts through write_laid_script, with the chains to move, the ranges that take them, the
// fills and the rewrapped lines given by hand. The second builds a small table in memory, applies
// each row's edits to the old codes itself, and checks the text wrapped_text gives for the result.
// Rows share only constant data and that table, so their order does not matter.
struct laid_case {
    std::string name;
    std::string script;
    // Each chain gives an index into ranges, its first and last script line, and whether its last
    // text gets a line end. The output follows the order of the ranges, not of this list.
    std::vector<laid_chain> chains;
    std::vector<laid_range> ranges;
    std::string laid;
    std::vector<laid_fill> fills = {};
    std::vector<laid_line> lines = {};
};

const std::string tables = "#VAR(Ta, TABLE)\n#ADDTBL(\"a.tbl\", Ta)\n#VAR(Tb, TABLE)\n#ADDTBL(\"b.tbl\", Tb)\n";

std::string zeros(std::size_t n)
{
    std::string s;
    while (n--)
        s += "<$00>";
    return s;
}

std::string fill_comment(const char* offset, const char* bytes)
{
    return std::string("// ") + offset + ": free room, " + bytes +
           " of line end codes 0x00 kept in, so that Atlas clears the old bytes there too\n";
}

const std::vector<laid_case> cases = {
    {"chains of two blocks into two ranges, comments with them, the last given its line end",
     tables + "#ACTIVETBL(Ta)\n#JMP($0, $F)\nx\n// 000002\n#WRITE(Ptr, $40)\ny\n"
              "#JMP($10, $1F)\n// 000010\n#WRITE(Ptr, $44)\nw\n// 000012: free room\n",
     {{1, 8, 10, false}, {0, 12, 14, true}},
     {{0x100, 0x101}, {0x200, 0x202}},
     tables + "#ACTIVETBL(Ta)\n#JMP($0, $F)\nx\n#JMP($10, $1F)\n// 000012: free room\n"
              "\n// free space 000100-000101\n#JMP($100, $101)\n// 000010\n#WRITE(Ptr, $44)\nw<$00>\n"
              "\n// free space 000200-000202\n#JMP($200, $202)\n// 000002\n#WRITE(Ptr, $40)\ny\n"},
    {"a command in a chain stays, and each moved text is read with its own table",
     tables + "#ACTIVETBL(Ta)\n#JMP($0, $F)\nx\n#WRITE(Ptr, $40)\ny\n#ACTIVETBL(Tb)\nz\n#JMP($10, $1F)\nw\n",
     {{0, 8, 11, false}},
     {{0x100, 0x105}},
     tables + "#ACTIVETBL(Ta)\n#JMP($0, $F)\nx\n#ACTIVETBL(Tb)\n#JMP($10, $1F)\nw\n"
              "\n// free space 000100-000105\n#JMP($100, $105)\n#WRITE(Ptr, $40)\n#ACTIVETBL(Ta)\ny\n"
              "#ACTIVETBL(Tb)\nz\n"},
    {"old bytes cleared after a block's last text, or after its #JMP when it has none",
     tables + "#ACTIVETBL(Ta)\n#JMP($0, $F)\nx\n// end\n#JMP($10, $2F)\n#JMP($30, $3F)\nw\n",
     {}, {},
     tables + "#ACTIVETBL(Ta)\n#JMP($0, $F)\nx\n" + fill_comment("000001", "2 bytes") + "<$00><$00>\n// end\n" +
         "#JMP($10, $2F)\n" + fill_comment("000010", "33 bytes") + zeros(32) + "\n" + zeros(1) +
         "\n#JMP($30, $3F)\nw\n",
     {{7, 2, 0x1}, {9, 33, 0x10}}},
    {"lines the wrap changed, in place and in a moved chain, the line end code after the last",
     tables + "#ACTIVETBL(Ta)\n#JMP($0, $F)\nx y\n#WRITE(Ptr, $40)\nv w\n",
     {{0, 8, 9, true}},
     {{0x100, 0x104}},
     tables + "#ACTIVETBL(Ta)\n#JMP($0, $F)\nx<BR>\ny\n"
              "\n// free space 000100-000104\n#JMP($100, $104)\n#WRITE(Ptr, $40)\nv<BR>\nw<$00>\n",
     {},
     {{7, "x<BR>\ny"}, {9, "v<BR>\nw"}}},
};

TEST(write_laid_script, moved_lines_and_their_tables)
{
    for (const laid_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(write_laid_script(c.script, c.chains, c.ranges, c.fills, c.lines), c.laid);
    }
}

// A line the wrap changed, written back: each break by the table's text,
// its script line ended where the break ends a line and the rest reads as
// text; raw forms where the table has no text for a code or does not read
// the line as it was read.
TEST(wrapped_text, gives_the_new_codes)
{
    auto table = std::make_shared<compiled_table>();
    table->table = parse_ok("41=A\n42=B\n20= \n23=#\n2F=/\n/FF00=<FF00>\\n\nFF05=<FF05>\n");
    table->matcher = std::make_unique<table_matcher>(table->table);
    // The lengths are given because a string built from the bare literal would stop at the 0x00
    // and lose the second byte.
    const std::string line_feed("\xFF\x00", 2), other("\xFF\x06", 2);
    struct row {
        const char* name;
        std::string line, old_codes;
        // An edit replaces the codes from first up to but not including last, so {2, 3, line_feed}
        // on "AB A" replaces just the space.
        std::vector<wrap_edit> edits;
        std::string text;
    };
    const row rows[] = {
        {"a space made a break that ends its script line", "AB A", "AB A", {{2, 3, line_feed}},
         "AB<FF00>\\n\nA"},
        {"a break that ends no line stays on it", "AB A", "AB A", {{2, 3, "\xFF\x05"}}, "AB<FF05>A"},
        {"before a command's sign, on the same line", "A #B", "A #B", {{1, 2, line_feed}}, "A<FF00>\\n#B"},
        {"before a comment's, likewise", "A //", "A //", {{1, 2, line_feed}}, "A<FF00>\\n//"},
        {"spaces dropped at the end", "AB  ", "AB  ", {{2, 4, ""}}, "AB"},
        {"a break the table has no text for", "A B", "A B", {{1, 2, other}}, "A<$FF><$06>B"},
        {"a line read by another table", "A B", "a b", {{1, 2, line_feed}}, "<$61><$FF><$00>\n<$62>"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        wrapped_line w{0, 1, r.old_codes, {}, r.edits, table};
        std::size_t done = 0;
        for (const wrap_edit& e : r.edits) {
            // Copies the codes kept since the previous edit, then the replacement. Edits must be
            // in ascending order without overlap, or e.first - done would wrap around.
            w.new_codes += r.old_codes.substr(done, e.first - done) + e.put;
            done = e.last;
        }
        // The codes after the last edit are kept too; for "AB  " with {2, 4, ""} none are left and
        // the result is "AB".
        w.new_codes += r.old_codes.substr(done);
        EXPECT_EQ(wrapped_text(r.line, w), r.text);
    }
}

} // namespace
