// The box stages of an insertion: which text is translated, the wrap into
// the box with every offset into a block moved along (its comments, its
// pointers), and the faults of a text that cannot be wrapped.

#include "fault_words_test_support.hpp"
#include "inserter.hpp"
#include "plan_box.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using image = std::vector<std::uint8_t>;

const std::string table = "41=A\n42=B\n43=C\n20= \n/00=<END>\nFF00=<FF00>\n";
const std::string header = "#VAR(Tb, TABLE)\n#ADDTBL(\"t.tbl\", Tb)\n#ACTIVETBL(Tb)\n"
                           "#VAR(Ptr, CUSTOMPOINTER)\n#CREATEPTR(Ptr, \"LINEAR\", $-8000000, 32)\n"; // 5 lines

// "AB" at 0x10 and "CC" at 0x13, the rest of 0x10-0x1F free; a pointer at
// 0x30 to the second; 0x20-0x2F free room of no text.
image old_image()
{
    image rom(64, 0);
    const std::string text("AB\0CC\0", 6);
    std::copy(text.begin(), text.end(), rom.begin() + 0x10);
    rom[0x30] = 0x13;
    rom[0x33] = 0x08;
    return rom;
}

struct box_case {
    const char* name;
    std::string body;     // after the header
    std::size_t columns;  // 0: learned
    std::string text;     // 0x10-0x17 afterwards, or
    std::uint8_t pointer; // the low byte of the word at 0x30
    std::string fault = "";
};

TEST(wrap_plan, wraps_translated_text_and_moves_what_points_into_it)
{
    const std::string second = "// 000013\n#WRITE(Ptr, $30)\n";
    const box_case cases[] = {
        {"untranslated_untouched", "#JMP($10, $1F)\n// 000010\nAB<END>\n" + second + "CC<END>\n", 1,
         std::string("AB\0CC\0\0\0", 8), 0x13},
        {"last_without_its_line_end_untranslated", "#JMP($10, $1F)\n// 000010\nAB<END>\n" + second + "CC\n", 1,
         std::string("AB\0CC\0\0\0", 8), 0x13},
        {"wrapped_and_the_pointer_follows", "#JMP($10, $1F)\n// 000010\nA B C<END>\n" + second + "CC<END>\n", 3,
         std::string("A B\xFF\0C\0C", 8), 0x17},
        {"by_counting_without_comments", "#JMP($10, $1F)\nA B C<END>\n#WRITE(Ptr, $30)\nCC<END>\n", 3,
         std::string("A B\xFF\0C\0C", 8), 0x17},
        {"learned_from_the_widest_line", "#JMP($10, $1F)\n// 000010\nA A A<END>\n" + second + "CC<END>\n", 0,
         std::string("A\xFF\0A\xFF\0A\0", 8), 0x18},
        // Over two script lines: named by the line it starts on.
        {"a_word_too_wide", "#JMP($10, $1F)\n// 000010\nAB\nBA C<END>\n" + second + "CC<END>\n", 3, "", 0,
         "s.txt:8: the word \"ABBA\" is 4 columns wide, more than the box's 3: it cannot be wrapped"},
        {"no_box_learned", "#JMP($20, $2F)\nA B<END>\n", 0, "", 0,
         "s.txt:7: the original text of this block shows no character, so no box is learned from it to wrap "
         "\"A\" into: give the columns"},
    };
    for (const box_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string script = header + c.body;
        const script_file file{script, "s.txt"};
        box_rule rule;
        rule.columns = c.columns;
        insert_options options;
        options.wrap = &rule;
        insertion result;
        std::vector<fault> errors, warnings;
        file_reader read = [](const std::string&, std::string& content, std::string&) {
            content = table;
            return true;
        };
        bool good = insert_scripts({&file, 1}, old_image(), read, options, result, errors, warnings);
        if (!c.fault.empty()) {
            EXPECT_FALSE(good);
            EXPECT_EQ(words(errors), std::vector<std::string>{c.fault});
            continue;
        }
        ASSERT_TRUE(good) << (errors.empty() ? "" : worded(errors[0]));
        EXPECT_EQ(std::string(result.image.begin() + 0x10, result.image.begin() + 0x18), c.text);
        EXPECT_EQ(result.image[0x30], c.pointer);
    }
}

} // namespace
