/*
 * Feeds small PO texts to the reader and compares the entries or the faults that come out, then
 * writes entries and reads them back. On the reading side, show() folds an entry into one line of
 * text and words() does the same for faults, so a case is a plain list of strings. The reader is
 * tried in three ways: filling a vector, handing entries to a callback with their start, and
 * reading one entry again from such a start. The last test looks up fields in the text of a
 * header.
 */
#include "po_file.hpp"
#include "fault_words_test_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// An entry as a case reads best: "LINE ctx=C id=I str=S [fuzzy]" with the
// strings' line breaks shown as "|".
std::string show(const po_entry& e)
{
    // Takes its string by value, so the entry being shown keeps its real line breaks.
    auto bars = [](std::string s) {
        for (char& c : s)
            if (c == '\n')
                c = '|';
        return s;
    };
    std::string s = std::to_string(e.id_line);
    // A missing context prints nothing, while an empty one would print " ctx=", so the two stay
    // distinct in a case.
    if (e.context)
        s += " ctx=" + bars(*e.context);
    s += " id=" + bars(e.id) + " str=" + bars(e.str);
    if (e.fuzzy())
        s += " fuzzy";
    return s;
}

struct read_case {
    const char* name;
    std::string po;
    std::vector<std::string> entries;
};

TEST(parse_po, entries)
{
    // In the escapes row, \101 is octal for 65, "A", and \x42 is "B". The NUL made by \0 is
    // appended as a std::string of one character, because a plain literal would be cut off at it.
    // In the reflowed row, strings side by side on one line join just as those on following lines
    // do, giving "xyz".
    const read_case cases[] = {
        {"header_and_one_entry",
         "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
         "msgctxt \"1F7E68\"\nmsgid \"a\\n\"\nmsgstr \"b\\n\"\n",
         {"1 id= str=Content-Type: text/plain; charset=UTF-8|", "6 ctx=1F7E68 id=a| str=b|"}},
        {"strings_reflowed_over_lines",
         "msgctxt \"1\"\nmsgid \"\"\n\"ab\\n\"\n  \"cd\"\nmsgstr \"x\" \"y\"\n\"z\"\n",
         {"2 ctx=1 id=ab|cd str=xyz"}},
        {"escapes",
         "msgid \"\\t\\\\\\\"\\r\\a\\b\\f\\v\\'\\?\"\nmsgstr \"\\101\\x42\\0\"\n",
         {"1 id=\t\\\"\r\a\b\f\v'? str=AB" + std::string(1, '\0')}},
        {"no_blank_line_between_entries", "msgid \"a\"\nmsgstr \"\"\nmsgid \"b\"\nmsgstr \"\"\n",
         {"1 id=a str=", "3 id=b str="}},
        {"fuzzy_among_flags", "#, c-format, fuzzy\nmsgid \"a\"\nmsgstr \"b\"\n#,fuzzy\nmsgid \"c\"\nmsgstr \"\"\n",
         {"2 id=a str=b fuzzy", "5 id=c str= fuzzy"}},
        {"flag_after_msgstr_starts_the_next_entry", "msgid \"a\"\nmsgstr \"b\"\n#, fuzzy\nmsgid \"c\"\nmsgstr \"d\"\n",
         {"1 id=a str=b", "4 id=c str=d fuzzy"}},
        {"obsolete_and_previous_skipped",
         "#| msgid \"old\"\nmsgid \"a\"\nmsgstr \"b\"\n\n#~ msgctxt \"2\"\n#~ msgid \"c\"\n#~ msgstr \"d\"\n"
         "#~| msgid \"e\"\n#~ \"more\"\n",
         {"2 id=a str=b"}},
        {"crlf_bom_and_indent", "\xEF\xBB\xBFmsgid \"a\"\r\n   msgstr \"b\"\r\n\r\n", {"1 id=a str=b"}},
        {"utf8_kept", "msgctxt \"2049A4\"\nmsgid \"ミナ「おはよう！」\\n\"\nmsgstr \"Mina\\n\"\n",
         {"2 ctx=2049A4 id=ミナ「おはよう！」| str=Mina|"}},
    };
    for (const read_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<po_entry> entries;
        std::vector<fault> errors;
        EXPECT_TRUE(parse_po(c.po, "t.po", entries, errors));
        // Comparing with an empty list, rather than testing for emptiness, makes a failing case
        // print the faults themselves.
        EXPECT_EQ(words(errors), std::vector<std::string>{});
        std::vector<std::string> shown;
        for (const po_entry& e : entries)
            shown.push_back(show(e));
        EXPECT_EQ(shown, c.entries);
    }
}

// A bare "#" still counts as a translator comment and is kept as an empty string. The two
// references on one "#:" line stay together as one string and are not split at the space.
TEST(parse_po, comments_kept_by_kind)
{
    std::vector<po_entry> entries;
    std::vector<fault> errors;
    ASSERT_TRUE(parse_po("# mine\n#\n#. from the ROM\n#: 1F7E68 1F7E69\nmsgid \"a\"\nmsgstr \"\"\n", "t.po",
                         entries, errors));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].translator_comments, (std::vector<std::string>{"mine", ""}));
    EXPECT_EQ(entries[0].extracted_comments, std::vector<std::string>{"from the ROM"});
    EXPECT_EQ(entries[0].references, std::vector<std::string>{"1F7E68 1F7E69"});
}

// Handed on one by one, each with where it starts, an entry is read
// again from there, or from its msgctxt, to the same; where no entry
// starts, nothing is read. With the first extracted comment alone, the
// others are dropped and the flags kept.
TEST(parse_po, entries_handed_on_and_read_again)
{
    const std::string po = "#. one\n#. two\n# mine\n#, fuzzy\nmsgctxt \"10\"\nmsgid \"A\"\nmsgstr \"B\"\n\n"
                           "#. three\nmsgctxt \"13\"\nmsgid \"\"\n\"C\\n\"\nmsgstr \"D\"\n";
    std::vector<std::pair<std::string, po_entry_start>> seen;
    std::vector<po_entry> kept;
    std::vector<fault> errors;
    // The callback returns true so that reading goes on to the second entry. It stores copies,
    // since the entries are needed after the call and e is only a reference.
    ASSERT_TRUE(parse_po(po, "t.po", po_comments::first_extracted, [&](const po_entry& e, po_entry_start at) {
        seen.emplace_back(show(e), at);
        kept.push_back(e);
        return true;
    }, errors));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, "6 ctx=10 id=A str=B fuzzy");
    EXPECT_EQ(seen[1].first, "11 ctx=13 id=C| str=D");
    EXPECT_EQ(seen[0].second.at, 0u);
    EXPECT_EQ(seen[1].second.line, 9u);
    EXPECT_EQ(kept[0].extracted_comments, std::vector<std::string>{"one"});
    EXPECT_TRUE(kept[0].translator_comments.empty());
    EXPECT_EQ(kept[1].extracted_comments, std::vector<std::string>{"three"});
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        po_entry again;
        // The start carries a line number as well as an offset. The line of the msgid is part of
        // what show() prints, so the comparison also proves that counting resumes from the right
        // line.
        ASSERT_TRUE(read_po_entry(po, "t.po", seen[i].second, again, errors));
        EXPECT_EQ(show(again), seen[i].first);
        // Starting at the msgctxt leaves the "#, fuzzy" line behind, so the first entry would no
        // longer show as fuzzy. That is why only id and str are compared here.
        ASSERT_TRUE(read_po_entry(po, "t.po", {kept[i].context_at, kept[i].context_line}, again, errors));
        EXPECT_EQ(again.id, kept[i].id);
        EXPECT_EQ(again.str, kept[i].str);
        // id_at is the byte offset of the msgid keyword itself, not of the string after it.
        EXPECT_EQ(po.compare(kept[i].id_at, 5, "msgid"), 0);
    }
    po_entry none;
    // Neither place starts an entry: the first is the end of the text, the second a continuation
    // string in the middle of the second entry's msgid.
    EXPECT_FALSE(read_po_entry(po, "t.po", {po.size(), 14}, none, errors));
    EXPECT_FALSE(read_po_entry(po, "t.po", {po.find("\"C"), 12}, none, errors));
}

struct fault_case {
    const char* name;
    std::string po;
    std::vector<std::string> errors;
};

TEST(parse_po, faults_name_the_line)
{
    const fault_case cases[] = {
        {"unterminated_string", "msgid \"a\"\nmsgstr \"b\n", {"t.po:2: unterminated string"}},
        {"unterminated_after_backslash", "msgid \"a\\\nmsgstr \"\"\n", {"t.po:1: unterminated string"}},
        {"unterminated_continuation", "msgid \"\"\n\"a\nmsgstr \"\"\n", {"t.po:2: unterminated string"}},
        {"bad_escape", "msgid \"a\\q\"\nmsgstr \"\"\n", {"t.po:1: bad escape \"\\q\""}},
        {"octal_past_a_byte", "msgid \"\\777\"\nmsgstr \"\"\n", {"t.po:1: bad escape \"\\777\""}},
        {"missing_msgid", "msgctxt \"1\"\nmsgstr \"b\"\n", {"t.po:2: missing msgid: msgstr with no msgid before it"}},
        {"missing_msgid_at_the_end", "msgid \"a\"\nmsgstr \"\"\n\nmsgctxt \"1\"\n", {"t.po:4: missing msgid"}},
        {"msgid_without_msgstr", "msgid \"a\"\n\nmsgid \"b\"\nmsgstr \"\"\n", {"t.po:1: msgid without msgstr"}},
        {"no_string", "msgid a\nmsgstr \"\"\n", {"t.po:1: expected a string in double quotes"}},
        {"text_after_string", "msgid \"a\" b\nmsgstr \"\"\n", {"t.po:1: text after the string: \"b\""}},
        {"stray_string", "\"a\"\nmsgid \"a\"\nmsgstr \"\"\n", {"t.po:1: a string with no keyword before it"}},
        {"unknown_keyword", "msgid \"a\"\nmsgtxt \"b\"\n", {"t.po:2: unknown keyword \"msgtxt\""}},
        {"plural", "msgid \"a\"\nmsgid_plural \"as\"\nmsgstr[0] \"b\"\n",
         {"t.po:2: msgid_plural: plural forms are not used here", "t.po:3: msgstr[0]: plural forms are not used here"}},
        {"not_utf8", "msgid \"\xFF\"\nmsgstr \"\"\n", {"t.po:1: a string that is not UTF-8"}},
        // A file that is UTF-8 throughout, whose escapes make bytes that
        // are not: each line's string is looked at on its own.
        {"not_utf8_by_hex_escape", "msgid \"\xE3\x81\x82\\xFF\"\nmsgstr \"\"\n", {"t.po:1: a string that is not UTF-8"}},
        {"not_utf8_by_octal_escape", "msgid \"a\"\n\"\\343\\201\"\n\"\\202\"\nmsgstr \"\"\n", {"t.po:2: a string that is not UTF-8"}},
        {"not_utf8_in_a_later_entry", "# \xE3\x81\x82\nmsgid \"a\"\nmsgstr \"\"\n\nmsgid \"b\"\nmsgstr \"\xFF\"\n",
         {"t.po:6: a string that is not UTF-8"}},
        {"read_on_after_a_fault", "msgid \"a\\q\"\nmsgstr \"\"\n\nmsgid \"b\nmsgstr \"\"\n",
         {"t.po:1: bad escape \"\\q\"", "t.po:4: unterminated string"}},
    };
    for (const fault_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<po_entry> entries;
        std::vector<fault> errors;
        EXPECT_FALSE(parse_po(c.po, "t.po", entries, errors));
        // The full list is compared, so a follow-on fault caused by the first one would fail the
        // case. The last row shows that reading still goes on to find a separate fault in a later
        // entry.
        EXPECT_EQ(words(errors), c.errors);
    }
}

TEST(write_po_entry, as_gettext_writes_it)
{
    struct write_case {
        const char* name;
        po_entry entry;
        std::string po;
    };
    // Its only line break is at the end of the id, so the id stays on the msgid line. The str is
    // left empty and is still written, as msgstr "".
    po_entry full;
    full.extracted_comments = {"会話とか 0x2049A4-0x204E44, 27 bytes"};
    full.references = {"2049A4"};
    full.context = "2049A4";
    full.id = "ミナ「おはよう！」\n";
    // The id has a line break inside it, so it is written as an empty string followed by one
    // string per line. With no context set, no msgctxt line appears. In str, the tab has a short
    // escape, while the byte 1 becomes three octal digits.
    po_entry lines;
    lines.flags = {"fuzzy"};
    lines.id = "a<FF00>\nb\n";
    lines.str = "\"q\"\\\t\x01";
    const write_case cases[] = {
        {"one_line_each", full,
         "#. 会話とか 0x2049A4-0x204E44, 27 bytes\n#: 2049A4\nmsgctxt \"2049A4\"\n"
         "msgid \"ミナ「おはよう！」\\n\"\nmsgstr \"\"\n\n"},
        {"broken_at_each_line_end_and_escaped", lines,
         "#, fuzzy\nmsgid \"\"\n\"a<FF00>\\n\"\n\"b\\n\"\nmsgstr \"\\\"q\\\"\\\\\\t\\001\"\n\n"},
    };
    for (const write_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        write_po_entry(out, c.entry);
        EXPECT_EQ(out, c.po);
        // And it reads back as it was.
        std::vector<po_entry> entries;
        std::vector<fault> errors;
        ASSERT_TRUE(parse_po(out, "t.po", entries, errors));
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].context, c.entry.context);
        EXPECT_EQ(entries[0].id, c.entry.id);
        EXPECT_EQ(entries[0].str, c.entry.str);
        EXPECT_EQ(entries[0].flags, c.entry.flags);
    }
}

// X-Ranges-Extra stands before X-Ranges, so a search that matched only the start of a name would
// return "no". The value loses the blanks at both ends but keeps its inner space and colons, and a
// field that is absent gives nullopt, not an empty string.
TEST(po_header_field, by_whole_name)
{
    const std::string header = "Project-Id-Version: tovak.gba\nX-Ranges-Extra: no\nX-Ranges:  1:2 3:4 \n";
    EXPECT_EQ(po_header_field(header, "X-Ranges"), std::optional<std::string>("1:2 3:4"));
    EXPECT_EQ(po_header_field(header, "Project-Id-Version"), std::optional<std::string>("tovak.gba"));
    EXPECT_EQ(po_header_field(header, "Language"), std::nullopt);
}

} // namespace
