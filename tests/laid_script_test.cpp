// The script as laid down: which lines move under the free ranges' #JMP
// lines, which stay, and the table each moved text line is read with.

#include "laid_script.hpp"
#include "fault_words_test_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct laid_case {
    std::string name;
    std::string script;
    std::vector<laid_chain> chains;
    std::vector<laid_range> ranges;
    std::string laid;
    std::vector<laid_fill> fills = {};
};

const std::string tables = "#VAR(Ta, TABLE)\n#ADDTBL(\"a.tbl\", Ta)\n#VAR(Tb, TABLE)\n#ADDTBL(\"b.tbl\", Tb)\n";

std::string zeros(std::size_t n)
{
    std::string s;
    while (n--)
        s += "<$00>";
    return s;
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
     tables + "#ACTIVETBL(Ta)\n#JMP($0, $F)\nx\n<$00><$00>\n// end\n#JMP($10, $2F)\n" + zeros(32) + "\n" +
         zeros(1) + "\n#JMP($30, $3F)\nw\n",
     {{7, 2}, {9, 33}}},
};

TEST(write_laid_script, moved_lines_and_their_tables)
{
    for (const laid_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(write_laid_script(c.script, c.chains, c.ranges, c.fills), c.laid);
    }
}

} // namespace
