// The table export as Atlas and the text table reader take it.

#include "table_export.hpp"
#include "fault_words_test_support.hpp"
#include "table_matcher.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The size bound makes snprintf cut a text that is longer than the entry and still end it with a
// zero byte. Passing the text through "%s" keeps a percent sign in it from being read as a format.
void set(char_table& table, int page, int index, const char* text)
{
    std::snprintf(table.entry[page][index], sizeof table.entry[page][index], "%s", text);
}

// Both checks are EXPECTs, so a failed parse is reported but the caller still gets whatever
// entries were read.
text_table parsed(const std::string& content)
{
    text_table text;
    std::vector<fault> errors;
    EXPECT_TRUE(parse_text_table(content, "export.tbl", text, errors));
    EXPECT_EQ(words(errors), std::vector<std::string>{});
    return text;
}

// Every line is one entry with text, whatever the table holds; characters
// no line can carry, or that would read as a raw byte, are left out.
TEST(export_table, every_line_an_entry_with_text)
{
    // The line feed that opens each `line` ties the key to the start of an exported line, so
    // `41=A` cannot be found inside a longer key. A match therefore needs some line before it in
    // the export.
    struct entry_case {
        const char* name;
        int page, index;
        const char* text;
        const char* line; // nullptr: left out
    } cases[] = {
        {"plain", 0, 0x41, "A", "\n41=A\n"},
        {"line_feed_escaped", 0, 0x42, "a\nb", "\n42=a\\nb\n"},
        {"carriage_return", 0, 0x43, "a\rb", nullptr},
        {"end_of_file_mark", 0, 0x44, "\x1A", nullptr},
        {"raw_byte_form", 0, 0x45, "<$41>x", nullptr},
        {"raw_byte_start", 0, 0x46, "<$", nullptr},
        {"angle_alone", 0, 0x47, "<", "\n47=<\n"},
        {"equals_and_blanks", 0, 0x48, "= #", "\n48== #\n"},
        {"invalid_utf8", 0, 0x49, "\x82\xA0", nullptr},
        {"empty", 0, 0x4A, "", nullptr},
        {"page_5", 5, 0x10, "\xE2\x91\xA0", "\nFE10=\xE2\x91\xA0\n"},
        {"fixed_byte_ignored", 0, 0x00, "Z", nullptr},
        {"escape_byte_ignored", 0, 0xFF, "Y", nullptr},
    };
    char_table table;
    for (const entry_case& c : cases)
        set(table, c.page, c.index, c.text);
    std::string out = export_table(table);
    text_table text = parsed(out);
    // Each line feed is counted as one line, so a heading, a comment or an empty line in the
    // export would make this count exceed the number of entries. A line feed inside a text does
    // not disturb it, as it is written as a backslash and an n.
    std::size_t lines = 0;
    for (char ch : out)
        lines += ch == '\n';
    EXPECT_EQ(text.entries.size(), lines) << "a line that is no entry";
    for (const table_entry& e : text.entries) {
        EXPECT_FALSE(e.text.empty()) << e.line;
        EXPECT_NE(e.kind, entry_kind::control) << e.line;
    }
    for (const entry_case& c : cases) {
        SCOPED_TRACE(c.name);
        char key[8];
        // Pages above 0 have two-byte keys whose first byte is 0xF9 plus the page: page 5, index
        // 0x10 gives `FE10=`. With the line feed and the closing zero that is 7 of the 8 bytes in
        // `key`.
        if (c.page)
            std::snprintf(key, sizeof key, "\n%02X%02X=", 0xF9 + c.page, c.index);
        else
            std::snprintf(key, sizeof key, "\n%02X=", c.index);
        if (c.line) {
            EXPECT_NE(out.find(c.line), std::string::npos);
        } else if (c.index != 0x00 && c.index != 0xFF) {
            EXPECT_EQ(out.find(key), std::string::npos);
        }
    }
    EXPECT_EQ(out.find("\n00="), std::string::npos);
    EXPECT_EQ(out.find("\nFF="), std::string::npos);
}

// The byte code's own codes come before every character, so that their
// texts win where a character shares one.
TEST(export_table, fixed_codes_before_characters)
{
    // Both characters get a text that a fixed code also has. The matcher takes the first line with
    // a shared text, so `\n` must give 00 and not 41, and `<0201>` the pair 02 01 and not 42.
    char_table table;
    set(table, 0, 0x41, "\\n");
    set(table, 0, 0x42, "<0201>");
    text_table text = parsed(export_table(table));
    table_matcher matcher(text);
    struct text_case {
        const char* text;
        std::string code;
    } cases[] = {
        {"\\n", std::string(1, '\0')},
        {"<0201>", "\x02\x01"},
        {"<FF00>\\n", std::string("\xFF\x00", 2)},
        {"<FF0A>\\n\\n", "\xFF\x0A"},
        {"<FF0B7F>", "\xFF\x0B\x7F"},
        {"<FF02>", "\xFF\x02"},
        {"\xE3\x80\x80", " "},
    };
    for (const text_case& c : cases) {
        SCOPED_TRACE(c.text);
        // Comparing the length with the whole text shows that the longest entry was taken:
        // `<FF0A>\n\n` must match as one text, not stop after a shorter one.
        auto m = matcher.match_at(c.text, 0);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->length, std::string(c.text).size());
        EXPECT_EQ(m->code, c.code);
    }
}

} // namespace
