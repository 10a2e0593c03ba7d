/*
 * Checks the way of a text table from file content to the game's character table. parse_text_table
 * turns lines into entries that keep their file order and line number, and fill_char_table then
 * copies the ordinary entries with a suitable key into pages of short texts. Both report faults in
 * a list and go on with the remaining lines, so a false result can come with a partly filled
 * table. The last test closes the circle by exporting a character table, parsing the export and
 * filling a second table from it.
 */
#include "cp932.hpp"
#include "fault_words_test_support.hpp"
#include "parse_table.hpp"
#include "memory_stream.hpp"
#include "table_export.hpp"
#include "table_fill.hpp"
#include "text_table.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

// `code` holds the bytes of the key, not its hex digits. `default_text` tells a text supplied by
// the parser from the same text written in the file.
struct entry_case {
    const char* name;
    std::string line;
    entry_kind kind;
    std::string code;
    std::string text;
    bool default_text = false;
    unsigned parameter_bytes = 0;
};

TEST(parse_text_table, entry_forms)
{
    // The first `=` after the key separates it from the text, and everything behind it belongs to
    // the text: `3D==` has the text `=`, and `41= A ` keeps both blanks. A backslash and an n stay
    // two characters at this stage. For a control code, a number after the comma is the count of
    // parameter bytes, so `<FF0B>,1` gives the label `<FF0B>` and 1, while the comma in `a,b`
    // stays in the label.
    const entry_case cases[] = {
        {"one_byte", "41=A", entry_kind::normal, "A", "A"},
        {"three_bytes", "414243=ABC", entry_kind::normal, "ABC", "ABC"},
        {"lower_case_key", "4a=j", entry_kind::normal, "J", "j"},
        {"text_is_equals", "3D==", entry_kind::normal, "=", "="},
        {"equals_inside_text", "41=A=B", entry_kind::normal, "A", "A=B"},
        {"blank_text", "20= ", entry_kind::normal, " ", " "},
        {"blanks_kept", "41= A ", entry_kind::normal, "A", " A "},
        {"marks", "99=<$#(/>", entry_kind::normal, "\x99", "<$#(/>"},
        {"backslash_n_stays", "00=\\n", entry_kind::normal, std::string(1, '\0'), "\\n"},
        {"empty_text", "0201=", entry_kind::normal, "\x02\x01", ""},
        {"utf8", "82A0=\xE3\x81\x82", entry_kind::normal, "\x82\xA0", "\xE3\x81\x82"},
        {"end_token", "/FF=<end>", entry_kind::end_token, "\xFF", "<end>"},
        {"end_token_default", "/FF", entry_kind::end_token, "\xFF", "<END>", true},
        {"end_token_no_code", "/<fin>", entry_kind::end_token, "", "<fin>"},
        {"end_token_line_feed", "/FF00=\\n", entry_kind::end_token, std::string("\xFF\0", 2), "\\n"},
        {"line_break_default", "*FE", entry_kind::line_break, "\xFE", "<LINE>", true},
        {"line_break", "*FE=<br>", entry_kind::line_break, "\xFE", "<br>"},
        {"line_break_empty", "*FE=", entry_kind::line_break, "\xFE", ""},
        {"control", "$FF0B=<FF0B>,1", entry_kind::control, "\xFF\x0B", "<FF0B>", false, 1},
        {"control_no_count", "$80=[c]", entry_kind::control, "\x80", "[c]"},
        {"control_comma_in_label", "$80=a,b", entry_kind::control, "\x80", "a,b"},
        {"longest_key", std::string(64, 'A') + "=x", entry_kind::normal, std::string(32, '\xAA'), "x"},
    };
    for (const entry_case& c : cases) {
        SCOPED_TRACE(c.name);
        text_table table = parse_ok("41=x\n" + c.line + "\n");
        // Stops the test before the second entry is read from a list that may be shorter.
        ASSERT_EQ(table.entries.size(), 2u);
        const table_entry& e = table.entries[1];
        EXPECT_EQ(e.kind, c.kind);
        EXPECT_EQ(e.code, c.code);
        EXPECT_EQ(e.text, c.text);
        EXPECT_EQ(e.default_text, c.default_text);
        EXPECT_EQ(e.parameter_bytes, c.parameter_bytes);
        EXPECT_EQ(e.line, 2u);
    }
}

TEST(parse_text_table, bookmarks_switches_and_empty_lines_are_skipped)
{
    text_table table = parse_ok("(8000h)Menu\n[x\n{y\n!7F=kanji,0\n@name\n\n41=A\n");
    ASSERT_EQ(table.entries.size(), 1u);
    EXPECT_EQ(table.entries[0].line, 7u);
}

// `texts` and `lines` run in parallel, with one element for each expected entry.
struct line_end_case {
    const char* name;
    std::string content;
    std::vector<std::string> texts;
    std::vector<unsigned> lines;
};

TEST(parse_text_table, byte_order_mark_and_line_ends)
{
    // A carriage return is dropped only in front of a line feed; one inside a line, or at the end
    // of the content without a line feed, stays in the text. The byte order mark is removed only
    // at the very start. The literals are split after `\xBF` because a hex escape would otherwise
    // take the following digits or the A into itself.
    const line_end_case cases[] = {
        {"lf", "41=A\n42=B\n", {"A", "B"}, {1, 2}},
        {"crlf", "41=A\r\n42=B\r\n", {"A", "B"}, {1, 2}},
        {"crlf_empty_line", "41=A\r\n\r\n42=B\r\n", {"A", "B"}, {1, 3}},
        {"bom", "\xEF\xBB\xBF" "41=A\n", {"A"}, {1}},
        {"bom_crlf", "\xEF\xBB\xBF" "41=A\r\n42=B", {"A", "B"}, {1, 2}},
        {"no_final_line_end", "41=A\n42=B", {"A", "B"}, {1, 2}},
        {"lone_cr_stays", "41=A\rB\n42=B\r", {"A\rB", "B\r"}, {1, 2}},
        {"bom_later_is_text", "41=\xEF\xBB\xBF" "A\n", {"\xEF\xBB\xBF" "A"}, {1}},
    };
    for (const line_end_case& c : cases) {
        SCOPED_TRACE(c.name);
        text_table table = parse_ok(c.content);
        std::vector<std::string> texts;
        std::vector<unsigned> lines;
        for (const table_entry& e : table.entries) {
            texts.push_back(e.text);
            lines.push_back(e.line);
        }
        // Comparing whole lists also catches an additional or a missing entry.
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(lines, c.lines);
    }
}

// `message` leaves out the file name and line, which the test puts in front.
struct malformed_case {
    const char* name;
    std::string line;
    const char* message;
};

TEST(parse_text_table, malformed_lines)
{
    // Behind `/`, leading hex digits are read as a key and not as a text. So `/END` has the key E,
    // which is a single digit, and is reported as odd, whereas `/<fin>` starts with no digit and
    // is a text. The limits are tried just past their edge: 66 digits make 33 bytes where 32 are
    // allowed, and a text of 256 bytes is one too long. A key of 2,097,152 digits must give the
    // same single message as the short one.
    const malformed_case cases[] = {
        {"odd_key", "411=A", "the hex key has an odd number of digits"},
        {"key_alone", "41", "'=' must follow the hex key"},
        {"blank_before_equals", "41 = A", "'=' must follow the hex key"},
        {"no_equals", "42xyz", "'=' must follow the hex key"},
        {"leading_blank", " 41=A", "a table line cannot start with a blank"},
        {"leading_tab", "\t41=A", "a table line cannot start with a blank"},
        {"blanks_only", "   ", "a table line cannot start with a blank"},
        {"hash_comment", "# note", "not a table entry: a line starts with a hex key, '/', '*' or '$'"},
        {"semicolon_comment", ";note", "not a table entry: a line starts with a hex key, '/', '*' or '$'"},
        {"no_key", "=A", "not a table entry: a line starts with a hex key, '/', '*' or '$'"},
        {"end_token_empty_text", "/FF=", "an end token needs a text after '='"},
        {"end_token_alone", "/", "an end token needs a hex key or a text"},
        {"end_token_no_key", "/=x", "no hex key before '='"},
        {"end_token_odd_key", "/END", "the hex key has an odd number of digits"},
        {"end_token_junk", "/FF<end>", "'=' must follow the hex key"},
        {"line_break_alone", "*", "no hex key"},
        {"line_break_no_key", "*=x", "no hex key"},
        {"line_break_odd_key", "*F", "the hex key has an odd number of digits"},
        {"control_no_text", "$80", "'=' must follow the hex key"},
        {"control_no_key", "$=x", "no hex key"},
        {"control_no_label", "$80=,1", "a control code needs a label"},
        {"invalid_utf8", "41=\xFF", "the text is not valid UTF-8"},
        {"overlong_utf8", "41=\xC0\xAF", "the text is not valid UTF-8"},
        {"text_too_long", "41=" + std::string(256, 'x'),
         "the text is longer than 255 bytes, more than Atlas can match"},
        {"end_of_file_mark", "41=A\x1A", "byte 0x1A, where Windows stops reading the file"},
        {"key_too_long", std::string(66, 'A') + "=x", "the hex key is longer than 32 bytes"},
        {"end_token_key_too_long", std::string("/") + std::string(66, '0') + "=x", "the hex key is longer than 32 bytes"},
        {"key_of_two_megabytes", std::string(2 << 20, 'F') + "=x", "the hex key is longer than 32 bytes"},
    };
    for (const malformed_case& c : cases) {
        SCOPED_TRACE(c.name);
        text_table table;
        std::vector<fault> errors;
        // The malformed line stands between two good ones, so the expected prefix is `t.tbl:2:`
        // and exactly one fault may appear. A caller has to look at the result, as the table is
        // not empty after a failure.
        EXPECT_FALSE(parse_text_table("41=A\n" + c.line + "\n42=B\n", "t.tbl", table, errors));
        EXPECT_EQ(words(errors), std::vector<std::string>{std::string("t.tbl:2: ") + c.message});
        EXPECT_EQ(table.entries.size(), 2u); // the lines around it still count
    }
}

TEST(parse_text_table, every_fault_is_reported)
{
    text_table table;
    std::vector<fault> errors{file_fault("", "earlier")};
    EXPECT_FALSE(parse_text_table("41\n42=B\n\n4=C\n", "t.tbl", table, errors));
    EXPECT_EQ(words(errors), (std::vector<std::string>{"earlier", "t.tbl:1: '=' must follow the hex key",
                                                "t.tbl:4: the hex key has an odd number of digits"}));
}

// `page` and `index` name the entry to look at after filling, and `entry` is the text expected
// there; for an ignored line that is the empty text.
struct fill_case {
    const char* name;
    std::string table;
    table_text encoding;
    int page;
    int index;
    std::string entry;
};

TEST(fill_char_table, keys_choose_the_page)
{
    // A one-byte key goes to page 0. A two-byte key from FA to FE goes to the page that is its
    // first byte minus 0xF9, at the index of its second byte: FA05 is page 1, index 0x05, and FEFF
    // is page 5, index 0xFF. Pairs such as 0201, keys behind FF, three-byte keys and all entries
    // that are not ordinary are passed over without a fault. The first line of a key counts even
    // when its text is empty, so a later `41=B` does not fill the gap. The two characters `\n`
    // become one line feed here.
    const fill_case cases[] = {
        {"one_byte", "41=A\n", table_text::utf8, 0, 0x41, "A"},
        {"page_1", "FA05=\xE4\xBA\x9C\n", table_text::utf8, 1, 0x05, "\xE4\xBA\x9C"},
        {"page_5", "FEFF=z\n", table_text::utf8, 5, 0xFF, "z"},
        {"seven_bytes", "41=ABCDEFG\n", table_text::utf8, 0, 0x41, "ABCDEFG"},
        {"line_feed", "00=\\n\n", table_text::utf8, 0, 0x00, "\n"},
        {"first_line_wins_a_key", "41=A\n41=B\n", table_text::utf8, 0, 0x41, "A"},
        {"empty_text", "41=\n41=B\n", table_text::utf8, 0, 0x41, ""},
        {"pair_ignored", "0201=p\n", table_text::utf8, 0, 0x02, ""},
        {"escape_ignored", "FF41=e\n", table_text::utf8, 5, 0x41, ""},
        {"end_token_ignored", "/41=\\n\n", table_text::utf8, 0, 0x41, ""},
        {"line_break_ignored", "*41=<br>\n", table_text::utf8, 0, 0x41, ""},
        {"control_ignored", "$41=<c>,1\n", table_text::utf8, 0, 0x41, ""},
        {"three_bytes_ignored", "FA0501=x\n", table_text::utf8, 1, 0x05, ""},
        {"shift_jis", "FA05=\xE4\xBA\x9C\n", table_text::shift_jis, 1, 0x05, "\x88\x9F"},
        {"shift_jis_ascii", "41=A\n", table_text::shift_jis, 0, 0x41, "A"},
        // Six bytes of Shift-JIS fit where their nine bytes of UTF-8 do not.
        {"shift_jis_fits", "41=\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\n", table_text::shift_jis, 0,
         0x41, "\x82\xA0\x82\xA2\x82\xA4"},
    };
    for (const fill_case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.encoding == table_text::shift_jis) {
            // The Shift-JIS cases depend on a conversion that may not be available, so the test
            // stops here with a plain cause before it compares any text.
            ASSERT_TRUE(cp932_available());
        }
        text_table text = parse_ok(c.table);
        char_table table;
        // The cases that expect an empty entry depend on this: if old content survived, they would
        // find the question mark.
        table.entry[c.page][c.index][0] = '?'; // filling starts from an empty table
        std::vector<fault> errors;
        EXPECT_TRUE(fill_char_table(text, c.encoding, table, errors));
        EXPECT_EQ(words(errors), std::vector<std::string>{});
        EXPECT_EQ(std::string(table.at(c.page, static_cast<std::uint8_t>(c.index))), c.entry);
    }
}

// `message` is the full wording with file name and line, unlike in the malformed lines above.
struct fill_fault_case {
    const char* name;
    std::string table;
    table_text encoding;
    const char* message;
};

TEST(fill_char_table, texts_that_do_not_fit_an_entry)
{
    // The limit of 7 bytes applies to the text after conversion. Three hiragana are 9 bytes in
    // UTF-8 and fail, but 6 in Shift-JIS and fit; a fourth makes 8 and fails there as well. A
    // character without a Shift-JIS form is a fault of its own, whatever its length.
    const fill_fault_case cases[] = {
        {"eight_bytes", "41=ABCDEFGH\n", table_text::utf8,
         "t.tbl:1: text too long for one code (8 bytes, 7 at most)"},
        {"utf8_too_long", "41=\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\n", table_text::utf8,
         "t.tbl:1: text too long for one code (9 bytes, 7 at most)"},
        {"shift_jis_too_long", "41=\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81\x88\n",
         table_text::shift_jis, "t.tbl:1: text too long for one code (8 bytes, 7 at most)"},
        {"no_shift_jis_form", "41=\xC3\xA9\n", table_text::shift_jis,
         "t.tbl:1: the text has no Shift-JIS form"},
    };
    for (const fill_fault_case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.encoding == table_text::shift_jis) {
            ASSERT_TRUE(cp932_available());
        }
        // The additional good line shows that filling goes on after a fault.
        text_table text = parse_ok(c.table + "42=B\n");
        char_table table;
        std::vector<fault> errors;
        EXPECT_FALSE(fill_char_table(text, c.encoding, table, errors));
        EXPECT_EQ(words(errors), std::vector<std::string>{c.message});
        // A text that does not fit leaves its entry empty; it is not cut to the first 7 bytes.
        EXPECT_STREQ(table.at(0, 0x41), "");
        EXPECT_STREQ(table.at(0, 0x42), "B");
    }
}

// What the table export writes reads back into the same table.
TEST(fill_char_table, reads_back_the_table_export)
{
    char_table original;
    // The bound cuts a text that is too long for the entry, which would then be compared in its
    // cut form.
    auto set = [&](int page, int index, const char* text) {
        std::snprintf(original.entry[page][index], sizeof original.entry[page][index], "%s", text);
    };
    set(0, 0x20, "\xE3\x80\x80"); // the export's fixed text for 0x20
    set(0, 0x02, "p");
    set(0, 0x41, "A");
    set(0, 0xF9, "=");
    set(1, 0x05, "\xE4\xBA\x9C");
    set(5, 0xFF, "\\");
    // The chosen keys lie at the edges: 0xF9 is the last one-byte key before the first bytes of
    // the other pages, and page 5, index 0xFF is the key FEFF. The texts `=` and a lone backslash
    // must not be taken for the separator or for half of a `\n`.
    text_table text = parse_ok(export_table(original));
    char_table filled;
    std::vector<fault> errors;
    ASSERT_TRUE(fill_char_table(text, table_text::utf8, filled, errors));
    // Entries that were never set are compared too. If the export wrote its text for 00 as an
    // ordinary one-byte entry, filling would put a line feed at index 0x00, where the original is
    // empty.
    for (int page = 0; page < table_pages; ++page)
        for (int i = 0; i < page_entries; ++i) {
            // The number in the trace leads back to the entry: page 1, index 5 shows as 261.
            SCOPED_TRACE(page * 256 + i);
            EXPECT_STREQ(filled.at(page, static_cast<std::uint8_t>(i)),
                         original.at(page, static_cast<std::uint8_t>(i)));
        }
}

} // namespace
