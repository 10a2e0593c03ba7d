#include "read_back.hpp"
#include "fault_words_test_support.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

struct line_case {
    const char* name;
    std::string table;
    std::vector<std::string> codes; // each code's bytes; a code with no entry goes raw
    std::string line;
};

// The line of `codes` as the script writer builds it: each code as the
// text of its first entry where that alone reads back as the code.
std::string settled(const line_case& c)
{
    text_table table;
    std::vector<fault> errors;
    EXPECT_TRUE(parse_text_table(c.table, "t.tbl", table, errors));
    table_matcher matcher(table);
    read_back_line line(matcher);
    for (const std::string& code : c.codes) {
        std::string_view text;
        for (const table_entry& e : table.entries)
            if (e.code == code) {
                std::optional<text_match> m = matcher.match_at(e.text, 0);
                if (m && m->length == e.text.size() && m->code == code)
                    text = e.text;
                break;
            }
        line.add(reinterpret_cast<const std::uint8_t*>(code.data()), code.size(), text,
                 !text.empty() && reads_back_anywhere(matcher, text));
    }
    return std::string(line.settle());
}

TEST(read_back_line, codes_turn_raw_where_the_line_would_read_otherwise)
{
    const line_case cases[] = {
        {"every_text_reads_back", "41=A\n42=B\n", {"A", "B"}, "AB"},
        {"no_entry", "41=A\n", {"A", "C"}, "A<$43>"},
        {"longer_text_takes_two_codes", "41=A\n42=B\n50=AB\n", {"A", "B", "A"}, "<$41>BA"},
        {"each_pair_taken", "41=A\n42=B\n43=C\n50=AB\n51=BC\n", {"A", "B", "C"}, "<$41><$42>C"},
        // Turning the second code raw puts a `<` after the first, which a
        // longer text then takes: the first goes raw too.
        {"raw_byte_changes_an_earlier_code", "78=x\n79=x<\n80=y\n81=yz\n7A=z\n", {"x", "\x80", "z"},
         "<$78><$80>z"},
        {"text_before_a_raw_form", "28=(\n24=$\n34=4\n31=1\n29=)\n", {"(", "$", "4", "1", ")"},
         "<$28>$41)"},
        {"command_at_the_start", "23=#\n41=A\n", {"#", "A"}, "<$23>A"},
        {"command_after_blanks", "20= \n23=#\n", {" ", "#"}, "<$20>#"},
        {"comment_at_the_start", "2F=/\n", {"/", "/"}, "<$2F>/"},
        {"blanks_only", "20= \n", {" ", " "}, "<$20> "},
        {"blank_before_text", "20= \n41=A\n", {" ", "A"}, " A"},
        {"command_inside_the_line", "23=#\n41=A\n", {"A", "#"}, "A#"},
        {"comment_after_blanks", "20= \n2F=/\n", {" ", "/", "/"}, "<$20>//"},
        // Its original comment, "//" and the line, would read as an
        // offset comment.
        {"original_as_an_offset_comment", "20= \n30=0\n", {" ", "0", "0", "0", "0", "0", "0"}, "<$20>000000"},
        {"digits_without_a_blank", "30=0\n", {"0", "0", "0", "0", "0", "0"}, "000000"},
        // Characters in the form of a tag that is none would be refused as
        // a mistyped tag; a `<` that starts no such form stays.
        {"in_the_form_of_a_tag", "3C=<\n3E=>\n31=1\n32=2\n24=$\n", {"<", "1", "2", ">", "<", "$", "1", ">"},
         "<$3C>12><$3C>$1>"},
        {"no_form_of_a_tag", "3C=<\n3E=>\n31=1\n", {"<", "1", "<", ">"}, "<1<>"},
    };
    for (const line_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(settled(c), c.line);
    }
}

TEST(reads_back_anywhere, texts_that_the_next_text_cannot_change)
{
    text_table table;
    std::vector<fault> errors;
    ASSERT_TRUE(parse_text_table("41=A\n50=AB\n42=B\n3C=<\n28=(\nFF01=<FF01>\n", "t.tbl", table, errors));
    table_matcher matcher(table);
    const struct {
        const char* text;
        bool anywhere;
    } cases[] = {{"A", false}, {"AB", true}, {"B", true}, {"<", false}, {"(", false}, {"<FF01>", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(reads_back_anywhere(matcher, c.text), c.anywhere);
    }
}

} // namespace
