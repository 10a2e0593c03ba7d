// --po and --insert=FILE.po as a translator runs them, with the gettext
// tools and the translate toolkit as the oracle where they are installed.

#include "cli_fixture.hpp"
#include "fault_words_test_support.hpp"
#include "po_file.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A tool is there when the shell finds it.
bool have(const std::string& tool)
{
    return std::system(("command -v " + tool + " > /dev/null 2>&1").c_str()) == 0;
}

#define NEED(tool)                                                                             \
    if (!have(tool))                                                                           \
    GTEST_SKIP() << tool << " is not installed (Debian: gettext, translate-toolkit)"

// Two messages "AB" and "C" at 0x10, free room to 0x1F; a text table of
// their letters and of the two that begin a command and a comment.
const std::string tiny_table = "41=A\n42=B\n43=C\n23=#\n2F=/\n";
std::string tiny_rom()
{
    std::string rom(64, '\0');
    rom.replace(0x10, 5, std::string("AB\0C\0", 5));
    return rom;
}

const std::string tiny_header = "# Messages of r.gba, for translation.\n"
                                "# Put back with: zividuvu --insert=FILE.po ROM (and the table options that made it)\n"
                                "#, fuzzy\n"
                                "msgid \"\"\n"
                                "msgstr \"\"\n"
                                "\"Project-Id-Version: r.gba\\n\"\n"
                                "\"PO-Revision-Date: YEAR-MO-DA HO:MI+ZONE\\n\"\n"
                                "\"Last-Translator: FULL NAME <EMAIL@ADDRESS>\\n\"\n"
                                "\"Language-Team: LANGUAGE <LL@li.org>\\n\"\n"
                                "\"Language: \\n\"\n"
                                "\"MIME-Version: 1.0\\n\"\n"
                                "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
                                "\"Content-Transfer-Encoding: 8bit\\n\"\n"
                                "\"X-Generator: zividuvu " ZIVIDUVU_VERSION "\\n\"\n"
                                "\"X-Zividuvu-Ranges: 0x000010:0x00001F\\n\"\n"
                                "\n";

// The entries of the tiny template, from line 17; the last one's line end
// is the first byte of the free room. Each carries its range's box: the
// widest line of the range's original text ("AB").
const std::string tiny_entries = "#. 0x000010-0x00001F, 3 bytes\n"
                                 "#. box: 2 columns\n"
                                 "#: 000010\n"
                                 "msgctxt \"000010\"\n"
                                 "msgid \"AB\\n\"\n"
                                 "msgstr \"\"\n"
                                 "\n"
                                 "#. 0x000010-0x00001F, 2 bytes\n"
                                 "#. box: 2 columns\n"
                                 "#: 000013\n"
                                 "msgctxt \"000013\"\n"
                                 "msgid \"C\\n\"\n"
                                 "msgstr \"\"\n";

// `po` with the msgstr of the entry whose msgctxt is `context` set to
// `str` (already escaped), and marked fuzzy when `fuzzy`.
std::string translate(std::string po, const std::string& context, const std::string& str, bool fuzzy = false)
{
    std::size_t at = po.find("msgctxt \"" + context + "\"\n");
    EXPECT_NE(at, std::string::npos) << context;
    if (at == std::string::npos)
        return po;
    std::size_t msgstr = po.find("\nmsgstr \"\"", at);
    po.replace(msgstr, 10, "\nmsgstr \"" + str + "\"");
    if (fuzzy)
        po.insert(at, "#, fuzzy\n");
    return po;
}

// `script` with the text lines of the message at `context` (those after
// its offset comment and the comments under it) replaced by `line`.
std::string edit_script(std::string script, const std::string& context, const std::string& line)
{
    std::size_t at = script.find("\n// " + context + "\n");
    EXPECT_NE(at, std::string::npos) << context;
    if (at == std::string::npos)
        return script;
    at = script.find('\n', at + 1) + 1;
    while (script.compare(at, 2, "//") == 0 || script[at] == '#')
        at = script.find('\n', at) + 1;
    std::size_t end = at;
    while (end < script.size() && script.compare(end, 2, "//") != 0 && script[end] != '#' && script[end] != '\n')
        end = script.find('\n', end) + 1;
    script.replace(at, end - at, line + "\n");
    return script;
}

std::vector<po_entry> entries_of(const std::string& po)
{
    std::vector<po_entry> entries;
    std::vector<fault> errors;
    EXPECT_TRUE(parse_po(po, "t.po", entries, errors));
    EXPECT_EQ(words(errors), std::vector<std::string>{});
    return entries;
}

std::string script_form(const std::string& text)
{
    std::string s;
    for (char c : text)
        s += c == '\n' ? std::string("\\n") : std::string(1, c);
    return s;
}

// The C string contents of `text` as a PO file writes them.
std::string escaped(const std::string& text)
{
    std::string s;
    for (char c : text)
        s += c == '\n' ? std::string("\\n") : c == '"' ? std::string("\\\"") : c == '\\' ? std::string("\\\\") : std::string(1, c);
    return s;
}

std::size_t first_char_length(const std::string& s)
{
    unsigned char c = static_cast<unsigned char>(s[0]);
    return c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
}

class po_cli : public cli {
protected:
    void tiny()
    {
        write_file(dir_ / "r.gba", tiny_rom());
        write_file(dir_ / "t.txt", tiny_table);
    }
    std::string tiny_po() { return tiny_header + tiny_entries; }

    // The sample's template, and three of its entries in one range
    // translated: one grown by the first character of the next, which
    // loses it, and one fuzzy; the script with the same two edits.
    struct edits {
        std::string po, script;
    };
    edits sample_edits(const std::string& script_options = "")
    {
        copy_sample();
        run_result pot = run("--po tovak.gba");
        EXPECT_EQ(pot.status, 0) << pot.out;
        run_result script = run("--script " + script_options + " tovak.gba");
        EXPECT_EQ(script.status, 0) << script.out;
        std::vector<po_entry> entries = entries_of(pot.out);
        for (std::size_t i = 1; i + 2 < entries.size(); ++i) {
            const po_entry &grown = entries[i], &shrunk = entries[i + 1], &fuzzy = entries[i + 2];
            if (grown.extracted_comments[0].substr(0, 20) != fuzzy.extracted_comments[0].substr(0, 20) ||
                shrunk.id[0] == '<' || shrunk.id.size() < 4 || grown.id.back() != '\n' ||
                shrunk.id.back() != '\n' || grown.id.find('\n') + 1 != grown.id.size())
                continue;
            std::size_t n = first_char_length(shrunk.id);
            std::string longer = shrunk.id.substr(0, n) + grown.id, shorter = shrunk.id.substr(n);
            edits e;
            e.po = translate(pot.out, *grown.context, escaped(longer));
            e.po = translate(e.po, *shrunk.context, escaped(shorter));
            e.po = translate(e.po, *fuzzy.context, "x\\n", true);
            e.script = edit_script(script.out, *grown.context, script_form(longer));
            e.script = edit_script(e.script, *shrunk.context, script_form(shorter));
            return e;
        }
        ADD_FAILURE() << "no three entries in one range to translate";
        return {};
    }
};

TEST_F(po_cli, template_of_a_range)
{
    tiny();
    run_result r = run("--po --text-table=t.txt --range=0x10:0x1F r.gba");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, tiny_po());
}

TEST_F(po_cli, templates_pass_msgfmt)
{
    NEED("msgfmt");
    tiny();
    copy_sample();
    for (const char* args : {"--po --text-table=t.txt --range=0x10:0x1F r.gba", "--po tovak.gba"}) {
        SCOPED_TRACE(args);
        run_result r = run(std::string(args), "> t.pot");
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(run("--check -o /dev/null t.pot", "> out.txt", "msgfmt").status, 0)
            << read_file(dir_ / "err.txt");
    }
}

// The template is data: a failure stays off standard output, which a
// redirection makes the file.
// The template is written as it is made, so a range the image lacks is
// refused before the entries of the ranges before it are written.
TEST_F(po_cli, template_failures_go_to_standard_error_only)
{
    tiny();
    const struct {
        const char* args;
        const char* fault;
    } cases[] = {
        {"--po --text-table=t.txt --range=0x10:0x1F missing.gba", "missing.gba"},
        {"--po --text-table=t.txt --range=0x10:0x1F --range=0x20:0xFFFFF r.gba",
         "file r.gba ends before offset 0x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        run_result r = run(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.fault), std::string::npos) << r.err;
    }
}

// Translated entries inserted give the bytes of the script with the same
// edits; a fuzzy one keeps the original, and is counted apart. With
// --pointers the PO insert finds the pointers as --script --pointers does.
TEST_F(po_cli, translation_inserts_as_the_script_with_the_same_edits)
{
    for (std::string options : {"", "--pointers"}) {
        SCOPED_TRACE(options);
        edits e = sample_edits(options);
        write_file(dir_ / "fr.po", e.po);
        write_file(dir_ / "fr.txt", e.script);
        ASSERT_EQ(run("--export-table", "> tovakia.tbl").status, 0);
        run_result from_script = run("--insert=fr.txt --output=script.gba tovak.gba");
        ASSERT_EQ(from_script.status, 0) << from_script.out;
        run_result from_po = run("--insert=fr.po " + options + " --output=po.gba --patch=po.bps tovak.gba");
        ASSERT_EQ(from_po.status, 0) << from_po.out;
        EXPECT_EQ(from_po.err, from_script.err);
        EXPECT_EQ(read_file(dir_ / "po.gba"), read_file(dir_ / "script.gba"));
        EXPECT_NE(read_file(dir_ / "po.gba"), read_file(dir_ / "tovak.gba"));
        // The count of the untranslated, its thousands grouped.
        std::string counts = "fr.po: 2 entries translated, 1 fuzzy (kept as they were), ";
        std::size_t at = from_po.out.find(counts);
        ASSERT_NE(at, std::string::npos) << from_po.out;
        std::string rest = from_po.out.substr(at + counts.size(), from_po.out.find('\n', at) - at - counts.size());
        std::erase(rest, ',');
        EXPECT_EQ(rest, std::to_string(entries_of(e.po).size() - 1 - 3) + " untranslated");
        EXPECT_NE(from_po.out.find("wrote po.bps"), std::string::npos);
    }
}

// The tiny image's bytes after an insert of its template with these
// translations: untranslated, fuzzy and identical entries keep the bytes;
// a line that would read as a command or a comment is still text.
TEST_F(po_cli, translations_in_place)
{
    struct row {
        const char* name;
        std::string first, second; // msgstr, escaped; "~" before: fuzzy
        std::string bytes;         // at 0x10
    } rows[] = {
        {"untranslated", "", "", std::string("AB\0C\0", 5)},
        {"both", "C\\n", "BA\\n", std::string("C\0BA\0\0", 6)},
        {"same_as_msgid", "AB\\n", "C\\n", std::string("AB\0C\0", 5)},
        {"fuzzy_kept", "~CC\\n", "A\\n", std::string("AB\0A\0", 5)},
        {"joined", "ABC", "", std::string("ABCC\0", 5)},
        {"last_without_its_line_end", "", "CA", std::string("AB\0CA\0", 6)},
        {"like_a_command", "#A\\n", "//\\n", std::string("#A\0//\0", 6)},
        // As msgfmt reads \x: every hex digit, the byte of the last two.
        {"hex_escape_of_many_digits", "", "\\x4141\\x43\\n", std::string("AB\0AC\0", 6)},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        tiny();
        std::string po = tiny_po();
        for (auto [context, str] : {std::pair{"000010", r.first}, std::pair{"000013", r.second}})
            if (!str.empty())
                po = translate(po, context, str[0] == '~' ? str.substr(1) : str, str[0] == '~');
        write_file(dir_ / "fr.po", po);
        fs::remove(dir_ / "new.gba");
        run_result result = run("--insert=fr.po --text-table=t.txt --output=new.gba r.gba");
        ASSERT_EQ(result.status, 0) << result.out;
        std::string expected = tiny_rom();
        expected.replace(0x10, r.bytes.size(), r.bytes);
        EXPECT_EQ(read_file(dir_ / "new.gba"), expected);
    }
}

// Entries in another order than their messages', with their msgctxt
// written otherwise than the template writes it, insert as in order.
TEST_F(po_cli, entries_in_any_order_and_any_hex_form)
{
    tiny();
    std::string first = tiny_entries.substr(0, tiny_entries.find("\n\n") + 2);
    std::string second = tiny_entries.substr(first.size());
    std::string po = tiny_header + second + "\n\n" + first.substr(0, first.size() - 1);
    po = translate(translate(po, "000010", "C\\n"), "000013", "BA\\n");
    po.replace(po.find("msgctxt \"000013\""), 16, "msgctxt \"13\"");
    po.replace(po.find("msgctxt \"000010\""), 16, "msgctxt \"0010\"");
    write_file(dir_ / "fr.po", po);
    run_result r = run("--insert=fr.po --text-table=t.txt --output=new.gba r.gba");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("fr.po: 2 entries translated"), std::string::npos) << r.out;
    std::string expected = tiny_rom();
    expected.replace(0x10, 6, std::string("C\0BA\0\0", 6));
    EXPECT_EQ(read_file(dir_ / "new.gba"), expected);
}

// The report names the PO file's lines: a block its ranges' header line, a
// pointer (found with --pointers) its message's msgctxt line.
TEST_F(po_cli, report_names_the_po_lines)
{
    tiny();
    std::string rom = tiny_rom();
    rom.replace(0x20, 4, std::string("\x13\0\0\x08", 4)); // 0x08000013: "C"
    write_file(dir_ / "r.gba", rom);
    write_file(dir_ / "fr.po", translate(translate(tiny_po(), "000010", "C\\n"), "000013", "BA\\n"));
    run_result r = run("--insert=fr.po --pointers --text-table=t.txt --output=new.gba --verbose r.gba");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "fr.po: 2 entries translated, 0 fuzzy (kept as they were), 0 untranslated\n"
                     "0x000010-0x00001F (line 15): 5 bytes used, 11 free; 2 of 2 messages translated; 1 moved, the "
                     "pointers to it rewritten\n"
                     "  message 0x000010: translated\n"
                     "  message 0x000013: translated, moved to 0x000012\n"
                     "pointer at 0x000020 (line 27): 08000013 -> 08000012\n"
                     "2 of 2 messages translated\n"
                     "wrote new.gba: 64 bytes\n"
                     "clean image (r.gba): CRC-32 D0B96E64, SHA-1 607a1b9814efc562b267471ca82c730a206e3acd\n"
                     "patched image (new.gba): CRC-32 474FEB04, SHA-1 605773b72eb393d3bc4e6dca763238f6f191bc19\n");
    std::string expected = rom;
    expected.replace(0x10, 6, std::string("C\0BA\0\0", 6));
    expected.replace(0x20, 4, std::string("\x12\0\0\x08", 4));
    EXPECT_EQ(read_file(dir_ / "new.gba"), expected);
}

// A translation begun by msginit for the source's own language holds each
// msgid as its msgstr: nothing is translated yet.
TEST_F(po_cli, msgstr_that_is_its_msgid_counts_as_untranslated)
{
    NEED("msginit");
    tiny();
    write_file(dir_ / "r.pot", tiny_po());
    ASSERT_EQ(std::system(("msginit --no-translator -l en -i " + (dir_ / "r.pot").string() + " -o " +
                           (dir_ / "en.po").string() + " > /dev/null 2>&1")
                              .c_str()),
              0);
    ASSERT_NE(read_file(dir_ / "en.po").find("msgstr \"AB\\n\""), std::string::npos);
    run_result r = run("--insert=en.po --text-table=t.txt r.gba");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
              "en.po: 0 entries translated, 0 fuzzy (kept as they were), 2 untranslated");
    EXPECT_NE(r.out.find("\n0 of 2 messages translated\n"), std::string::npos) << r.out;
}

// Two PO files of two ranges into one image, and the check run that
// writes nothing.
TEST_F(po_cli, several_po_files_into_one_image)
{
    tiny();
    std::string rom = tiny_rom();
    rom.replace(0x30, 3, std::string("BC\0", 3));
    write_file(dir_ / "r.gba", rom);
    run_result a = run("--po --text-table=t.txt --range=0x10:0x1F r.gba");
    run_result b = run("--po --text-table=t.txt --range=0x30:0x3F r.gba");
    ASSERT_EQ(a.status, 0);
    ASSERT_EQ(b.status, 0);
    write_file(dir_ / "menus.po", translate(a.out, "000013", "CC\\n"));
    write_file(dir_ / "talk.po", translate(b.out, "000030", "A\\n"));
    const std::string args = "--insert=menus.po --insert=talk.po --text-table=t.txt";

    run_result check = run(args + " r.gba");
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_NE(check.out.find("menus.po: 1 entry translated"), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("talk.po: 1 entry translated"), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("nothing written"), std::string::npos) << check.out;
    EXPECT_FALSE(fs::exists(dir_ / "new.gba"));

    run_result r = run(args + " --output=new.gba r.gba");
    ASSERT_EQ(r.status, 0) << r.out;
    std::string expected = rom;
    expected.replace(0x10, 6, std::string("AB\0CC\0", 6));
    expected.replace(0x30, 3, std::string("A\0\0", 3));
    EXPECT_EQ(read_file(dir_ / "new.gba"), expected);
}

// Each fault: status 1, its line, and no file written.
TEST_F(po_cli, faults_name_the_po_line)
{
    struct row {
        const char* name;
        std::string from, to; // a text of the template, and what the case makes of it
        std::string fault;
    } rows[] = {
        {"msgctxt_where_no_message_starts", "msgctxt \"000013\"", "msgctxt \"000012\"",
         "fr.po:27: no message with text starts at 0x000012 in the ranges of the header: the PO file was "
         "made from another image"},
        {"msgctxt_no_offset", "msgctxt \"000013\"", "msgctxt \"x13\"", "fr.po:27: msgctxt \"x13\" is no offset (hex digits)"},
        {"msgctxt_twice", "msgctxt \"000013\"", "msgctxt \"000010\"",
         "fr.po:27: msgctxt \"000010\" again: its entry is at line 20"},
        {"msgid_of_another_image", "msgid \"C\\n\"", "msgid \"D\\n\"",
         "fr.po:28: msgid is not the ROM's message at 0x000013: the PO file was made from another image or "
         "with another table"},
        // A translated entry is read again when its message comes.
        {"msgid_of_another_image_translated", "msgid \"C\\n\"\nmsgstr \"\"", "msgid \"D\\n\"\nmsgstr \"A\\n\"",
         "fr.po:28: msgid is not the ROM's message at 0x000013: the PO file was made from another image or "
         "with another table"},
        {"msgctxt_twice_written_otherwise", "msgctxt \"000013\"", "msgctxt \"10\"",
         "fr.po:27: msgctxt \"10\" again: its entry is at line 20"},
        {"no_table_entry", "msgid \"C\\n\"\nmsgstr \"\"", "msgid \"C\\n\"\nmsgstr \"Cé\\n\"",
         "fr.po:29: no table entry for \"é\" in the msgstr of 0x000013"},
        {"backslash_n_typed", "msgid \"C\\n\"\nmsgstr \"\"", "msgid \"C\\n\"\nmsgstr \"C\\\\n\"",
         "fr.po:29: a backslash before \"n\" in the msgstr of 0x000013 would read as a line end: write a line "
         "break for one"},
        // A line break typed into the box (Enter in an editor) ends the
        // message there.
        {"line_break_ends_the_message", "msgid \"AB\\n\"\nmsgstr \"\"", "msgid \"AB\\n\"\nmsgstr \"\"\n\"A\\n\"\n\"B\\n\"",
         "fr.po:23: this line break ends the message 0x000010, and the text after it would be a message of its own "
         "that no pointer leads to: a line break in the box is typed as <FF00> followed by the line break"},
        {"unterminated_string", "msgid \"C\\n\"\nmsgstr \"\"", "msgid \"C\\n\"\nmsgstr \"C\\n",
         "fr.po:29: unterminated string"},
        {"bad_escape", "msgid \"C\\n\"\nmsgstr \"\"", "msgid \"C\\n\"\nmsgstr \"C\\q\"", "fr.po:29: bad escape \"\\q\""},
        {"missing_msgid", "msgid \"C\\n\"\n", "", "fr.po:28: missing msgid: msgstr with no msgid before it"},
        {"no_msgctxt", "msgctxt \"000013\"\n", "", "fr.po:27: an entry without msgctxt: each entry names its "
                                                  "message's offset there"},
        {"no_ranges", "\"X-Zividuvu-Ranges: 0x000010:0x00001F\\n\"\n", "",
         "fr.po:5: the header has no X-Zividuvu-Ranges field: make the PO file with zividuvu --po"},
        {"no_range_named", "0x000010:0x00001F", "", "fr.po:15: X-Zividuvu-Ranges: no range"},
        {"ranges_overlap", "0x000010:0x00001F", "0x000010:0x00001F 0x00001F:0x000020",
         "fr.po:15: X-Zividuvu-Ranges: ranges 0x000010:0x00001F and 0x00001F:0x000020 overlap"},
        {"bad_range", "0x000010:0x00001F", "0x10-0x1F", "fr.po:15: X-Zividuvu-Ranges: bad range \"0x10-0x1F\""},
        {"backwards_range", "0x000010:0x00001F", "0x00001F:0x000010",
         "fr.po:15: X-Zividuvu-Ranges: \"0x00001F:0x000010\" runs backwards (FIRST after LAST)"},
        {"not_utf8", "charset=UTF-8", "charset=ISO-8859-1",
         "fr.po:12: charset ISO-8859-1: only UTF-8 PO files are read (msgconv --to-code=UTF-8 converts one)"},
        {"too_long_for_its_range", "msgid \"C\\n\"\nmsgstr \"\"", "msgid \"C\\n\"\nmsgstr \"CCCCCCCCCCCCCCC\\n\"",
         "fr.po:15: the text of the block 0x000010-0x00001F takes 19 bytes, 3 more than its 16; it grew at "
         "line 29: +15 bytes"},
        {"two_headers", "#. 0x000010-0x00001F, 3 bytes\n", "msgid \"\"\nmsgstr \"X: y\\n\"\n\n#. 0x000010-0x00001F, 3 bytes\n",
         "fr.po:17: a second header entry (msgid \"\"), the first at line 4: keep one (msgfmt refuses two as well)"},
        {"ranges_twice", "\"X-Zividuvu-Ranges: 0x000010:0x00001F\\n\"\n",
         "\"X-Zividuvu-Ranges: 0x000010:0x00001F\\n\"\n\"X-Zividuvu-Ranges: 0x000010:0x00001F\\n\"\n",
         "fr.po:16: X-Zividuvu-Ranges given twice in the header, first at line 15: keep one"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        tiny();
        std::string po = tiny_po();
        std::size_t at = po.find(r.from);
        ASSERT_NE(at, std::string::npos);
        po.replace(at, r.from.size(), r.to);
        write_file(dir_ / "fr.po", po);
        run_result result = run("--insert=fr.po --text-table=t.txt --output=new.gba --patch=new.bps r.gba");
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.out.find(r.fault), std::string::npos) << result.out;
        EXPECT_FALSE(fs::exists(dir_ / "new.gba"));
        EXPECT_FALSE(fs::exists(dir_ / "new.bps"));
        EXPECT_EQ(read_file(dir_ / "r.gba"), tiny_rom());
    }
    // A check says that it failed.
    run_result check = run("--insert=fr.po --text-table=t.txt r.gba");
    EXPECT_EQ(check.status, 1);
    EXPECT_TRUE(check.out.ends_with("\n1 fault; nothing written\n")) << check.out;
}

// The script laid down after a PO insert loads as it stands, beside the
// table export, as a script of --script does: in zividuvu, and in Atlas
// (ATLAS, where it is set) to the same bytes, each code in the export's
// text for it. Text wrapped into its box is
// laid down as wrapped, each break by the table's text for it at the end of
// its line, so that it inserts to the same bytes without --wrap.
TEST_F(po_cli, the_laid_script_of_a_po_file_names_the_table_export)
{
    struct row {
        const char* name;
        std::string table, msgstr, args, laid_text;
        bool pointer = false; // to "C" at 0x30
    };
    const row rows[] = {
        {"as_translated", tiny_table, "CA\\n", "", "CA\\n\n"},
        {"wrapped", tiny_table + "20=　\n", "A　B　C\\n", "--wrap=4 ", "A　B<FF00>\\n\nC\\n\n"},
        // A second text of a code, which the export does not hold, is laid
        // down as the export's text for it.
        {"second_text_of_a_code", tiny_table + "20=　\n20= \n", "C A\\n", "", "C　A\\n\n"},
        // Too long for its range, moved to free space with its pointer.
        {"moved", tiny_table, "CCCCCCCCCCCCCCC\\n", "--pointers --free=0x20:0x2F ",
         "#JMP($20, $2F)\n// 000013\n#WRITE(Ptr, $30)\nCCCCCCCCCCCCCCC\\n\n", true},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        tiny();
        std::string rom = tiny_rom();
        if (c.pointer)
            rom.replace(0x30, 4, std::string("\x13\0\0\x08", 4));
        write_file(dir_ / "r.gba", rom);
        write_file(dir_ / "t.txt", c.table);
        write_file(dir_ / "fr.po", translate(tiny_po(), "000013", c.msgstr));
        run_result table = run("--export-table --text-table=t.txt");
        ASSERT_EQ(table.status, 0);
        write_file(dir_ / "tovakia.tbl", table.out);
        run_result r = run("--insert=fr.po --text-table=t.txt " + c.args + "--output=new.gba --laid-script=laid.txt r.gba");
        ASSERT_EQ(r.status, 0) << r.out;
        const std::string laid = read_file(dir_ / "laid.txt");
        EXPECT_NE(laid.find("\n#ADDTBL(\"tovakia.tbl\", Table)\n"), std::string::npos) << laid;
        EXPECT_EQ(laid.find("<the table options>"), std::string::npos) << laid;
        EXPECT_NE(laid.find("\n" + c.laid_text), std::string::npos) << laid;
        run_result again = run("--insert=laid.txt --output=again.gba r.gba");
        ASSERT_EQ(again.status, 0) << again.out;
        EXPECT_EQ(read_file(dir_ / "again.gba"), read_file(dir_ / "new.gba"));
        const char* atlas = std::getenv("ATLAS");
        if (!atlas || !*atlas)
            continue;
        write_file(dir_ / "atlas.gba", rom);
        std::string command = "cd '" + dir_.string() + "' && '" + atlas + "' atlas.gba laid.txt > /dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
        EXPECT_EQ(read_file(dir_ / "atlas.gba"), read_file(dir_ / "new.gba"));
    }
}

// A fault between a script and a PO file names each at its own line: the
// PO file's #JMP is its header's ranges (line 15), the script's its line 6.
TEST_F(po_cli, an_overlap_of_a_script_and_a_po_file_names_each_at_its_own_line)
{
    tiny();
    run_result po = run("--po --text-table=t.txt --range=0x10:0x1F r.gba");
    run_result script = run("--script --text-table=t.txt --range=0x10:0x1F r.gba");
    ASSERT_EQ(po.status, 0);
    ASSERT_EQ(script.status, 0);
    const std::size_t jump = script.out.find("\n// 000010-00001F\n#JMP($10, $1F)\n");
    ASSERT_NE(jump, std::string::npos) << script.out;
    ASSERT_EQ(std::count(script.out.begin(), script.out.begin() + jump, '\n'), 3) << "the #JMP is not at line 6";
    write_file(dir_ / "a.po", po.out);
    write_file(dir_ / "b.txt", script.out);
    write_file(dir_ / "tovakia.tbl", tiny_table);
    struct row {
        const char* name;
        std::string args, fault;
    } rows[] = {
        {"script_first", "--insert=b.txt --insert=a.po",
         "a.po:15: the block 0x000010-0x00001F overlaps the block 0x000010-0x00001F of b.txt line 6: the fill of "
         "one would erase the text of the other"},
        {"po_file_first", "--insert=a.po --insert=b.txt",
         "b.txt:6: the block 0x000010-0x00001F overlaps the block 0x000010-0x00001F of a.po line 15: the fill of "
         "one would erase the text of the other"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        run_result result = run(r.args + " --text-table=t.txt r.gba");
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.out.find("\n" + r.fault + "\n"), std::string::npos) << result.out;
    }
}

// A translation that the gettext tools have rewritten (lines reflowed,
// entries reordered, comments and flags added, an entry made obsolete)
// inserts as it did before.
TEST_F(po_cli, rewritten_by_gettext_tools_reads_the_same)
{
    NEED("msgcat");
    NEED("msgmerge");
    edits e = sample_edits();
    write_file(dir_ / "fr.po", e.po);
    ASSERT_EQ(run("--po tovak.gba", "> tovak.pot").status, 0);
    ASSERT_EQ(run("--insert=fr.po --output=fr.gba tovak.gba").status, 0);
    // The template less an entry that has no translation: merged, it is
    // gone from the PO file.
    std::string pot = read_file(dir_ / "tovak.pot");
    std::vector<po_entry> entries = entries_of(e.po);
    std::size_t at = pot.find("msgctxt \"" + *entries.back().context + "\"");
    ASSERT_TRUE(entries.back().str.empty());
    std::size_t from = pot.rfind("\n\n", at) + 2;
    std::size_t end = pot.find("\n\n", at);
    pot.erase(from, end == std::string::npos ? std::string::npos : end + 2 - from);
    write_file(dir_ / "fewer.pot", pot);
    struct row {
        const char* name;
        std::string tool, args;
    } rows[] = {
        {"reflowed", "msgcat", "-w 24 fr.po -o out.po"},
        {"sorted_by_msgid", "msgcat", "--sort-output fr.po -o out.po"},
        {"merged_with_its_template", "msgmerge", "-q --previous fr.po tovak.pot -o out.po"},
        {"merged_with_a_template_that_lost_an_entry", "msgmerge", "-q fr.po fewer.pot -o out.po"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        if (!have(r.tool))
            continue;
        run_result tool = run(r.args, "> out.txt", r.tool);
        ASSERT_EQ(tool.status, 0) << tool.err;
        run_result insert = run("--insert=out.po --output=out.gba tovak.gba");
        ASSERT_EQ(insert.status, 0) << insert.out;
        EXPECT_EQ(read_file(dir_ / "out.gba"), read_file(dir_ / "fr.gba"));
    }
}

TEST_F(po_cli, obsolete_entries_are_ignored)
{
    tiny();
    std::string po = translate(tiny_po(), "000013", "A\\n") +
                     "\n#~ msgctxt \"000010\"\n#~ msgid \"AB\\n\"\n#~ msgstr \"C\\n\"\n";
    write_file(dir_ / "fr.po", po);
    ASSERT_EQ(run("--insert=fr.po --text-table=t.txt --output=new.gba r.gba").status, 0);
    std::string expected = tiny_rom();
    expected.replace(0x10, 5, std::string("AB\0A\0", 5));
    EXPECT_EQ(read_file(dir_ / "new.gba"), expected);
}

// The spreadsheet path: po2csv, a translator's edit in the CSV, csv2po with
// the template; the fuzzy mark does not travel through a spreadsheet.
TEST_F(po_cli, spreadsheet_through_the_translate_toolkit)
{
    NEED("po2csv");
    NEED("csv2po");
    tiny();
    write_file(dir_ / "t.pot", tiny_po());
    write_file(dir_ / "fr.po", translate(tiny_po(), "000013", "BA\\n"));
    ASSERT_EQ(run("--progress=none fr.po fr.csv", "> out.txt", "po2csv").status, 0) << read_file(dir_ / "err.txt");
    std::string csv = read_file(dir_ / "fr.csv");
    ASSERT_NE(csv.find("\"BA\n\""), std::string::npos) << csv;
    csv.replace(csv.find("\"BA\n\""), 5, "\"CA\n\"");
    write_file(dir_ / "fr.csv", csv);
    ASSERT_EQ(run("--progress=none -t t.pot fr.csv back.po", "> out.txt", "csv2po").status, 0) << read_file(dir_ / "err.txt");
    run_result r = run("--insert=back.po --text-table=t.txt --output=new.gba r.gba");
    ASSERT_EQ(r.status, 0) << r.out;
    std::string expected = tiny_rom();
    expected.replace(0x10, 6, std::string("AB\0CA\0", 6));
    EXPECT_EQ(read_file(dir_ / "new.gba"), expected);
}

} // namespace

namespace {

// Word wrap of translated text into the box, through a script and a PO
// file alike. The sample's message at 0x3BE3BF, translated; its table's
// space is the ideographic one, 2 columns, and 「」 are full-width.
class wrap_cli : public po_cli {
protected:
    const std::string offset = "3BE3BF";
    const std::string original = "ロボ「雪の山で　青い鎧を　見つけたよ。」<FF03>\n";

    // The sample's script (with its pointers) and template, the message
    // translated as `text` in both.
    void translate_both(const std::string& text)
    {
        copy_sample();
        ASSERT_EQ(run("--export-table", "> tovakia.tbl").status, 0);
        run_result script = run("--script --pointers tovak.gba");
        run_result pot = run("--po tovak.gba");
        ASSERT_EQ(script.status, 0);
        ASSERT_EQ(pot.status, 0);
        ASSERT_NE(pot.out.find("msgid \"" + escaped(original) + "\""), std::string::npos);
        write_file(dir_ / "fr.txt", edit_script(script.out, offset, script_form(text)));
        write_file(dir_ / "fr.po", translate(pot.out, offset, escaped(text)));
    }
};

TEST_F(wrap_cli, a_script_and_a_po_file_wrap_to_one_image)
{
    translate_both("Robo「Go　up　the　hill.」<FF03>\n");
    run_result s = run("--insert=fr.txt --wrap=12 --output=s.gba tovak.gba");
    ASSERT_EQ(s.status, 0) << s.out;
    run_result p = run("--insert=fr.po --pointers --wrap=12 --output=p.gba tovak.gba");
    ASSERT_EQ(p.status, 0) << p.out;
    std::string image = read_file(dir_ / "s.gba");
    EXPECT_EQ(read_file(dir_ / "p.gba"), image);
    // The break FF00 where the space was; untranslated text untouched.
    EXPECT_EQ(image.substr(0x3BE3BF, 25), std::string("Robo\x1bGo up\xFF\x00the hill.\x1c\xFF\x03\x00", 25));
    // Before the pointers, nothing changed.
    EXPECT_TRUE(image.substr(0, 0x3B0000) == read_file(dir_ / "tovak.gba").substr(0, 0x3B0000));
    // Laid down as wrapped, the break at the end of its script line: the
    // laid-down script inserts to the same image without --wrap.
    for (const char* file : {"fr.txt", "fr.po --pointers"}) {
        SCOPED_TRACE(file);
        run_result w = run("--insert=" + std::string(file) + " --wrap=12 --output=w.gba --laid-script=laid.txt tovak.gba");
        ASSERT_EQ(w.status, 0) << w.out;
        EXPECT_NE(read_file(dir_ / "laid.txt").find("\nRobo「Go　up<FF00>\\n\nthe　hill.」<FF03>\\n\n"), std::string::npos);
        run_result again = run("--insert=laid.txt --output=again.gba tovak.gba");
        ASSERT_EQ(again.status, 0) << again.out;
        EXPECT_TRUE(read_file(dir_ / "again.gba") == image);
    }
    EXPECT_NE(s.out.find("0x3BE340-0x3DF0B7 (line 2452): 134,516 bytes used, 4 free; 1 of 4,723 messages translated (16 "
                         "more are empty); 4,733 moved, 17 with no pointer rewritten to them\n"
                         "  box: 12 columns\n"),
              std::string::npos)
        << s.out;
}

// --wrap=auto learns each block's box from its original text; the check
// run of the unedited script shows the boxes alone, and the unedited
// script and template insert to the image's own bytes.
TEST_F(wrap_cli, auto_learns_the_boxes_and_leaves_the_original_alone)
{
    copy_sample();
    ASSERT_EQ(run("--export-table", "> tovakia.tbl").status, 0);
    ASSERT_EQ(run("--script --pointers tovak.gba", "> s.txt").status, 0);
    ASSERT_EQ(run("--po tovak.gba", "> t.pot").status, 0);
    run_result check = run("--insert=s.txt --wrap=auto --columns=auto tovak.gba");
    ASSERT_EQ(check.status, 0) << check.out;
    EXPECT_EQ(check.err, "");
    std::string boxes;
    for (std::size_t at = 0; (at = check.out.find("  box: ", at)) != std::string::npos; ++at)
        boxes += check.out.substr(at, check.out.find('\n', at) + 1 - at);
    EXPECT_EQ(boxes, "  box: 24 columns, learned from the original\n"
                     "  box: 42 columns, learned from the original\n"
                     "  box: 50 columns, learned from the original\n"
                     "  box: 74 columns, learned from the original\n");
    for (const char* args : {"--insert=s.txt --wrap=auto:3 --output=s.gba", "--insert=t.pot --wrap=auto:3 --output=p.gba"}) {
        SCOPED_TRACE(args);
        ASSERT_EQ(run(std::string(args) + " tovak.gba").status, 0);
    }
    EXPECT_EQ(read_file(dir_ / "s.gba"), read_file(dir_ / "tovak.gba"));
    EXPECT_EQ(read_file(dir_ / "p.gba"), read_file(dir_ / "tovak.gba"));
    // Each entry carries its range's box.
    std::string pot = read_file(dir_ / "t.pot");
    EXPECT_NE(pot.find("#. box: 24 columns\n#: 1F7E68\n"), std::string::npos);
    EXPECT_NE(pot.find("#. box: 74 columns\n#: 3BE3BF\n"), std::string::npos);
}

// A translation wider than the block's learned box: warned of without
// --wrap, laid into lines of the box with it, two lines a box with :2.
TEST_F(wrap_cli, auto_leaves_no_line_wider_than_the_box)
{
    const std::string text = "Robo「On　the　snowy　mountain　I　found　a　suit　of　blue　armor,　and　it　fits　me　well!」<FF03>\n";
    translate_both(text);
    const std::string room = " --grow=8M --free=0x400000:0x40FFFF";
    run_result plain = run("--insert=fr.txt --columns=auto" + room + " tovak.gba");
    ASSERT_EQ(plain.status, 0) << plain.out;
    EXPECT_EQ(plain.err, "zividuvu: fr.txt:2478: the text is 95 columns wide, more than 74\n"
                         "zividuvu: messages 0x3DF0A7 to 0x3DF0B7 (17) moved by +135,053 and no pointer was rewritten "
                         "to them\n");
    for (const char* file : {"fr.txt", "fr.po --pointers"}) {
        SCOPED_TRACE(file);
        run_result r = run("--insert=" + std::string(file) + " --wrap=auto:2 --columns=auto --output=new.gba" + room +
                           " tovak.gba");
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.err.find("columns wide"), std::string::npos) << r.err;
        // 72 columns, and 21.
        const std::string lines = "3BE3BF\tRobo「On　the　snowy　mountain　I　found　a　suit　of　blue　armor,　and\n"
                                  "3BE3FD\tit　fits　me　well!」\n";
        run_result listing = run("--utf8 --offsets --range=0x3BE3BF:0x3BE411 new.gba");
        std::size_t at = listing.out.find("\n3BE3BF\t") + 1;
        EXPECT_EQ(listing.out.substr(at, lines.size()), lines);
    }
}

// A word wider than the box: the line and the word named, nothing written.
TEST_F(wrap_cli, a_word_wider_than_the_box_is_an_error)
{
    translate_both("Robo「Go　up　the　hill.」<FF03>\n");
    run_result s = run("--insert=fr.txt --wrap=7 --output=new.gba tovak.gba");
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(s.out, "fr.txt:2478: the word \"Robo「Go\" is 8 columns wide, more than the box's 7: it cannot be "
                     "wrapped\n");
    run_result p = run("--insert=fr.po --wrap=7 --output=new.gba tovak.gba");
    EXPECT_EQ(p.status, 1);
    EXPECT_NE(p.out.find("fr.po:"), std::string::npos);
    EXPECT_NE(p.out.find(": the word \"Robo「Go\" is 8 columns wide, more than the box's 7: it cannot be wrapped\n"),
              std::string::npos)
        << p.out;
    EXPECT_FALSE(fs::exists(dir_ / "new.gba"));
}

} // namespace

namespace {

// A warning of a wide line in a msgstr of several lines names the line of
// the PO file that holds the text, not the msgstr's first; the lines give
// the bytes of the text whole.
TEST_F(po_cli, a_wide_line_of_a_long_msgstr_names_its_own_line)
{
    tiny();
    std::string po = tiny_po();
    po.replace(po.find("msgid \"AB\\n\"\nmsgstr \"\""), 22,
               "msgid \"AB\\n\"\nmsgstr \"\"\n\"ABC<FF00>\\n\"\n\"CC\"\n\"CC\\n\"");
    write_file(dir_ / "fr.po", po);
    run_result r = run("--insert=fr.po --text-table=t.txt --columns=3 --output=new.gba r.gba");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.err, "zividuvu: fr.po:24: the text is 4 columns wide, more than 3\n");
    std::string expected = tiny_rom();
    expected.replace(0x10, 12, std::string("ABC\xFF\0CCCC\0C\0", 12));
    EXPECT_EQ(read_file(dir_ / "new.gba"), expected);
}

} // namespace

namespace {

// The PO path reads the text table as a script's #ADDTBL does: a second
// text for the space is typed as well as the first. Every character no
// entry holds is a fault of its own, with the script path's hints.
TEST_F(po_cli, msgstr_reads_the_whole_text_table)
{
    struct row {
        const char* name;
        std::string str;     // escaped
        std::string result;  // bytes at 0x10, or the faults
        int status;
    } rows[] = {
        {"second_text_of_the_space", "A B\\n", std::string("A B\0C\0", 6), 0},
        {"first_text_of_the_space", "A_B\\n", std::string("A B\0C\0", 6), 0},
        {"every_missing_character",
         "\xE2\x80\x99" "A\xE2\x80\x9C" "B\xE2\x80\x9D\\n",
         "fr.po:22: no table entry for \"\xE2\x80\x99\" in the msgstr of 0x000010 (the table has \"'\": type that, "
         "or add an entry for \"\xE2\x80\x99\" such as \"XX=\xE2\x80\x99\")\n"
         "fr.po:22: no table entry for \"\xE2\x80\x9C\" in the msgstr of 0x000010 (the table has '\"': type that, "
         "or add an entry for \"\xE2\x80\x9C\" such as \"XX=\xE2\x80\x9C\")\n"
         "fr.po:22: no table entry for \"\xE2\x80\x9D\" in the msgstr of 0x000010 (the table has '\"': type that, "
         "or add an entry for \"\xE2\x80\x9D\" such as \"XX=\xE2\x80\x9D\")\n",
         1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        tiny();
        write_file(dir_ / "t.txt", tiny_table + "20=_\n20= \n27='\n22=\"\n");
        write_file(dir_ / "fr.po", translate(tiny_po(), "000010", r.str));
        fs::remove(dir_ / "new.gba");
        run_result result = run("--insert=fr.po --text-table=t.txt --output=new.gba r.gba");
        EXPECT_EQ(result.status, r.status) << result.out;
        if (r.status != 0) {
            EXPECT_EQ(result.out.substr(0, r.result.size()), r.result);
            EXPECT_FALSE(fs::exists(dir_ / "new.gba"));
            continue;
        }
        std::string expected = tiny_rom();
        expected.replace(0x10, r.result.size(), r.result);
        EXPECT_EQ(read_file(dir_ / "new.gba"), expected);
    }
}

} // namespace

namespace {

// UTF-16 of ASCII text, little-endian.
std::string utf16le(const std::string& ascii)
{
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// A PO file or a script saved in another form than UTF-8 is one fault,
// not one on every line.
TEST_F(po_cli, a_file_in_another_form_is_one_fault)
{
    tiny();
    // あ in Shift-JIS, on two lines.
    std::string sjis = translate(translate(tiny_po(), "000010", "\x82\xA0\\n"), "000013", "\x82\xA0\\n");
    write_file(dir_ / "s.txt", "#VAR(Table, TABLE)\n#ADDTBL(\"t.txt\", Table)\n#ACTIVETBL(Table)\n#JMP($10, $1F)\nAB\n");
    struct row {
        const char* name;
        std::string file, bytes, fault;
    } rows[] = {
        {"utf16_with_its_mark", "fr.po", "\xFF\xFE" + utf16le(tiny_po()),
         "fr.po:1: the PO file is UTF-16 (little-endian, with its byte order mark): save it as UTF-8\n"},
        {"utf16_without_a_mark", "fr.po", utf16le(tiny_po()),
         "fr.po:1: the PO file is UTF-16 (little-endian, without a byte order mark): save it as UTF-8\n"},
        {"shift_jis", "fr.po", sjis, "fr.po:1: the PO file is Shift-JIS, not UTF-8: save it as UTF-8\n"},
        {"script_utf16_without_a_mark", "fr.txt", utf16le(read_file(dir_ / "s.txt")),
         "fr.txt:1: the script is UTF-16 (little-endian, without a byte order mark): save it as UTF-8\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        write_file(dir_ / r.file, r.bytes);
        std::string table = r.file == "fr.po" ? " --text-table=t.txt" : "";
        run_result result = run("--insert=" + r.file + table + " --output=new.gba r.gba");
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, r.fault);
        EXPECT_FALSE(fs::exists(dir_ / "new.gba"));
    }
}

// A translation merged by msgmerge into a newer template of one more
// range keeps its old header: the entries' comments give the ranges.
TEST_F(po_cli, msgmerge_into_a_newer_template)
{
    NEED("msgmerge");
    tiny();
    std::string rom = tiny_rom();
    rom.replace(0x30, 2, std::string("B\0", 2));
    write_file(dir_ / "r.gba", rom);
    run_result old_pot = run("--po --text-table=t.txt --range=0x10:0x1F r.gba");
    ASSERT_EQ(old_pot.status, 0);
    write_file(dir_ / "fr.po", translate(old_pot.out, "000013", "BA\\n"));
    ASSERT_EQ(run("--po --text-table=t.txt --range=0x10:0x1F --range=0x30:0x3F r.gba", "> new.pot").status, 0);
    ASSERT_EQ(run("--quiet -o merged.po fr.po new.pot", "> out.txt", "msgmerge").status, 0) << read_file(dir_ / "err.txt");
    ASSERT_NE(read_file(dir_ / "merged.po").find("X-Zividuvu-Ranges: 0x000010:0x00001F\\n"), std::string::npos);
    run_result r = run("--insert=merged.po --text-table=t.txt --output=new.gba r.gba");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.err.find(": the entries' comments name ranges that X-Zividuvu-Ranges lacks (0x000010:0x00001F "
                         "0x000030:0x00003F against 0x000010:0x00001F), as msgmerge leaves a translation's header: the "
                         "comments' ranges are read\n"),
              std::string::npos)
        << r.err;
    std::string expected = rom;
    expected.replace(0x10, 6, std::string("AB\0BA\0", 6));
    EXPECT_EQ(read_file(dir_ / "new.gba"), expected);
}

} // namespace
