#include "inserter.hpp"
#include "crc32.hpp"
#include "fault_words_test_support.hpp"
#include "hex.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace {

using image = std::vector<std::uint8_t>;

// The table every case loads as Tb from the script's folder. AB and CD
// are longer than their first characters; a second line with the text A
// loses to the first; <LONGER> lets <END> and <LINE> be matched at all.
const std::string table =
    "41=A\n42=B\n43=C\n99=AB\n4344=CD\n61=A\n20= \n/00=<END>\n*FE\n3C=<LONGER>\n";
const std::string header = "#VAR(Tb, TABLE)\n#ADDTBL(\"t.tbl\", Tb)\n#ACTIVETBL(Tb)\n";

// 32 bytes of 0xEE: no line end code before an insertion makes one.
image clean_image() { return image(32, 0xEE); }

// Files by path, as the inserter asks for them.
struct reader {
    explicit reader(std::map<std::string, std::string> f) : files(std::move(f)) {}
    std::map<std::string, std::string> files;
    std::vector<std::string> asked;
    file_reader function()
    {
        return [this](const std::string& path, std::string& content, std::string& reason) {
            asked.push_back(path);
            auto it = files.find(path);
            if (it == files.end()) {
                reason = "No such file or directory";
                return false;
            }
            content = it->second;
            return true;
        };
    }
};

struct change {
    std::uint32_t at;
    std::string bytes;
};

struct good_case {
    const char* name;
    std::string script;
    std::vector<change> changes; // the new image: the clean one with these
    std::vector<std::size_t> used;
};

TEST(insert_script, writes_what_atlas_writes_and_fills_the_rest)
{
    const good_case cases[] = {
        {"fill_to_the_bound", header + "#JMP($2, $7)\nAB<END>\n",
         {{2, std::string("\x99\0\0\0\0\0", 6)}}, {2}},
        {"bound_inclusive_and_full", header + "#JMP($2, $3)\nAC\n", {{2, "AC"}}, {2}},
        {"no_bound_fills_to_the_end", header + "#JMP($1C)\nC\n",
         {{0x1C, std::string("C\0\0\0", 4)}}, {1}},
        {"longest_match_first_line_wins", header + "#JMP($0, $5)\nABCDAC\n",
         {{0, std::string("\x99\x43\x44\x41\x43\0", 6)}}, {5}},
        {"no_match_across_lines", header + "#JMP($0, $1)\nA\nB\n", {{0, "AB"}}, {2}},
        {"blanks_kept_comments_and_blank_lines_dropped",
         header + "#JMP($0, $3)\n// AB\n\n  \t\n A \n", {{0, std::string(" A \0", 4)}}, {3}},
        {"raw_bytes", header + "#JMP($0, $3)\n<$41>($4a)<$ea>A\n",
         {{0, "\x41\x4A\xEA\x41"}}, {4}},
        {"tags_of_the_table", header + "#JMP($0, $2)\n<LINE>A<END>\n",
         {{0, std::string("\xFE\x41\0", 3)}}, {3}},
        {"crlf_and_bom", "\xEF\xBB\xBF" "#VAR(Tb, TABLE)\r\n#ADDTBL(\"t.tbl\", Tb)\r\n"
         "#ACTIVETBL(Tb)\r\n#JMP($0, $1)\r\nA\r\nB\r\n", {{0, "AB"}}, {2}},
        {"two_blocks_in_any_order", header + "#JMP($10, $11)\nB\n#JMP($0, $1)\nA\n",
         {{0, std::string("A\0", 2)}, {0x10, std::string("B\0", 2)}}, {1, 1}},
        {"active_table_switched_in_a_block",
         header + "#VAR(Other, TABLE)\n#ADDTBL(\"u.tbl\", Other)\n#JMP($0, $2)\nA\n"
                  "#ACTIVETBL(Other)\nA\n#ACTIVETBL(Tb)\nA\n",
         {{0, "\x41\x80\x41"}}, {3}},
        {"empty_block_is_all_free", header + "#JMP($4, $5)\n", {{4, std::string("\0\0", 2)}}, {0}},
        {"decimal_offsets", header + "#JMP(2, 3)\nAC\n", {{2, "AC"}}, {2}},
        // The value is where the next text goes, less the offsetting,
        // little-endian: Atlas's own bytes for the same script.
        {"pointers_follow_the_text",
         header + "#VAR(Ptr, CUSTOMPOINTER)\n#CREATEPTR(Ptr, \"LINEAR\", $-8000000, 32)\n#JMP($4, $9)\n"
                  "#WRITE(Ptr, $18)\nAB\n#WRITE(Ptr, $1C)\n#WRITE(Ptr, $10)\nC\n",
         {{4, std::string("\x99\x43\0\0\0\0", 6)},
          {0x10, std::string("\x05\0\0\x08", 4)},
          {0x18, std::string("\x04\0\0\x08", 4)},
          {0x1C, std::string("\x05\0\0\x08", 4)}},
         {2}},
        {"pointer_with_decimal_offsetting",
         header + "#VAR(Pt, CUSTOMPOINTER)\n#CREATEPTR(Pt, \"LINEAR\", -16, 32)\n#JMP($0, $1)\n#WRITE(Pt, $1C)\n",
         {{0, std::string("\0\0", 2)}, {0x1C, std::string("\x10\0\0\0", 4)}},
         {0}},
    };
    for (const good_case& c : cases) {
        SCOPED_TRACE(c.name);
        reader files({{"t.tbl", table}, {"u.tbl", "80=A\n"}});
        insertion result;
        std::vector<fault> errors;
        image rom = clean_image();
        EXPECT_TRUE(insert_script(c.script, "s.txt", rom, files.function(), result, errors));
        EXPECT_EQ(words(errors), std::vector<std::string>{});
        image expected = rom;
        for (const change& ch : c.changes)
            std::copy(ch.bytes.begin(), ch.bytes.end(), expected.begin() + ch.at);
        EXPECT_EQ(result.image, expected);
        std::vector<std::size_t> used;
        for (const block_report& b : result.blocks)
            used.push_back(b.used);
        EXPECT_EQ(used, c.used);
    }
}

// Insertions that share compiled tables insert what each would alone,
// whatever the tables loaded before: a table is the one its file holds now.
TEST(insert_script, compiled_tables_kept_across_insertions_change_nothing)
{
    struct step {
        const char* name;
        std::string table_path, table_text;
        std::string first_byte; // of the image after an insertion that works; empty when it fails
        std::size_t kept;       // tables in the cache after it
    };
    const step steps[] = {
        {"first_load", "t.tbl", "41=A\n", "\x41", 1},
        {"same_file_new_text", "t.tbl", "80=A\n", "\x80", 2},
        {"malformed_not_kept", "t.tbl", "41\n", "", 2},
        {"same_text_again", "t.tbl", "41=A\n", "\x41", 2},
        {"same_text_other_file", "u.tbl", "41=A\n", "\x41", 3},
    };
    table_cache tables;
    for (const step& c : steps) {
        SCOPED_TRACE(c.name);
        std::string script = "#VAR(Tb, TABLE)\n#ADDTBL(\"" + c.table_path + "\", Tb)\n#ACTIVETBL(Tb)\n#JMP($0, $1)\nA\n";
        reader files(std::map<std::string, std::string>{{c.table_path, c.table_text}});
        insertion alone, shared;
        std::vector<fault> alone_errors, shared_errors;
        bool alone_ok = insert_script(script, "s.txt", clean_image(), files.function(), alone, alone_errors);
        bool shared_ok =
            insert_script(script, "s.txt", clean_image(), files.function(), shared, shared_errors, {}, &tables);
        EXPECT_EQ(shared_ok, alone_ok);
        EXPECT_EQ(shared_errors, alone_errors);
        EXPECT_EQ(shared.image, alone.image);
        EXPECT_EQ(shared_ok, !c.first_byte.empty());
        if (shared_ok) {
            EXPECT_EQ(shared.image.at(0), static_cast<std::uint8_t>(c.first_byte[0]));
        }
        EXPECT_EQ(tables.size(), c.kept);
    }
}

// Where a message that does not fit goes: a chain starts only where a
// message starts, so a #WRITE inside a message moves with it and points
// into its new place.
TEST(insert_script, moves_whole_messages_to_free_space)
{
    const std::string pointers = "#VAR(Ptr, CUSTOMPOINTER)\n#CREATEPTR(Ptr, \"LINEAR\", $0, 32)\n";
    const std::string script = header + pointers +
                               "#JMP($8, $B)\n#WRITE(Ptr, $0)\nC<END>\n#WRITE(Ptr, $4)\nA\n#WRITE(Ptr, $10)\nB<END>\n";
    reader files({{"t.tbl", table}});
    insertion result;
    std::vector<fault> errors;
    const free_range free[] = {{0x14, 0x1B}};
    ASSERT_TRUE(insert_script(script, "s.txt", clean_image(), files.function(), result, errors, free))
        << errors.front();
    image expected = clean_image();
    for (const change& ch : std::vector<change>{{0x0, std::string("\x08\0\0\0\x14\0\0\0C\0\0\0", 12)},
                                                {0x10, std::string("\x15\0\0\0AB\0", 7)}})
        std::copy(ch.bytes.begin(), ch.bytes.end(), expected.begin() + ch.at);
    EXPECT_EQ(result.image, expected);
    ASSERT_EQ(result.relocation.chains.size(), 1u);
    EXPECT_EQ(result.relocation.chains[0].messages, 1u);
    EXPECT_EQ(result.relocation.chains[0].address, 0x14u);
}

// A chain may start at any message of a block's text, the empty ones in
// the run of line end codes that ends it too; a text that ends without its
// line end code (or with a code cut short) is given one where it moves.
TEST(insert_script, chains_start_at_every_message_and_an_open_end_is_closed)
{
    struct chain_case {
        const char* name;
        std::string block; // the script from its #JMP on; the first #WRITE at $0, the second at $4
        std::string moved; // the bytes laid at 0x14
    };
    const chain_case cases[] = {
        {"an_empty_message_in_the_closing_run", "#JMP($8, $B)\n#WRITE(Ptr, $0)\nCC<END><END>\n#WRITE(Ptr, $4)\n<END>\n",
         std::string("\0", 1)},
        {"a_text_without_its_line_end", "#JMP($8, $A)\n#WRITE(Ptr, $0)\nC<END>\n#WRITE(Ptr, $4)\nAA\n",
         std::string("AA\0", 3)},
        {"a_code_cut_by_the_text_s_end", "#JMP($8, $A)\n#WRITE(Ptr, $0)\nC<END>\n#WRITE(Ptr, $4)\nA<$FA>\n",
         std::string("A\xFA\0", 3)},
    };
    const std::string pointers = "#VAR(Ptr, CUSTOMPOINTER)\n#CREATEPTR(Ptr, \"LINEAR\", $0, 32)\n";
    for (const chain_case& c : cases) {
        SCOPED_TRACE(c.name);
        reader files({{"t.tbl", table}});
        insertion result;
        std::vector<fault> errors;
        const free_range free[] = {{0x14, 0x1B}};
        ASSERT_TRUE(insert_script(header + pointers + c.block, "s.txt", clean_image(), files.function(), result,
                                  errors, free))
            << errors.front();
        ASSERT_EQ(result.relocation.chains.size(), 1u);
        EXPECT_EQ(result.relocation.chains[0].address, 0x14u);
        EXPECT_EQ(std::string(result.image.begin() + 0x14, result.image.begin() + 0x14 + c.moved.size()), c.moved);
        EXPECT_EQ(result.image[0x14 + c.moved.size()], 0xEE);
        EXPECT_EQ(result.image[4], 0x14);
    }
}

// A moved chain names the messages its offset comments name, whatever was
// deleted before it: by count it would be the message before.
TEST(insert_script, moved_messages_are_named_by_their_comments)
{
    const std::string pointers = "#VAR(Ptr, CUSTOMPOINTER)\n#CREATEPTR(Ptr, \"LINEAR\", $0, 32)\n";
    const std::string script = header + pointers +
                               "#JMP($8, $D)\n// 000008\n// 00000A\n#WRITE(Ptr, $0)\nAA<END>\n// 00000C\n"
                               "#WRITE(Ptr, $4)\nBBBB<END>\n";
    image rom = clean_image();
    const std::string old = std::string("C\0A\0B\0", 6);
    std::copy(old.begin(), old.end(), rom.begin() + 8);
    reader files({{"t.tbl", table}});
    insertion result;
    std::vector<fault> errors;
    const free_range free[] = {{0x14, 0x1B}};
    ASSERT_TRUE(insert_script(script, "s.txt", rom, files.function(), result, errors, free)) << errors.front();
    ASSERT_EQ(result.relocation.chains.size(), 1u);
    const chain_report& c = result.relocation.chains[0];
    EXPECT_EQ(c.first_message, 0xCu);
    EXPECT_EQ(c.last_message, 0xCu);
    EXPECT_EQ(c.messages, 1u);
    EXPECT_EQ(c.address, 0x14u);
}

// Text far past its block's room is still read whole when free space could
// take it: none of it is lost on the way there.
TEST(insert_script, moves_text_far_past_its_room)
{
    const std::string pointers = "#VAR(Ptr, CUSTOMPOINTER)\n#CREATEPTR(Ptr, \"LINEAR\", $0, 32)\n";
    const std::string long_text(1000, 'A');
    const std::string script =
        header + pointers + "#JMP($10, $13)\n#WRITE(Ptr, $0)\nC<END>\n#WRITE(Ptr, $4)\n" + long_text + "<END>\n";
    reader files({{"t.tbl", table}});
    insertion result;
    std::vector<fault> errors;
    const image rom(0x1000, 0xEE);
    const free_range free[] = {{0x400, 0xFFF}};
    ASSERT_TRUE(insert_script(script, "s.txt", rom, files.function(), result, errors, free)) << errors.front();
    EXPECT_EQ(std::string(result.image.begin() + 0x400, result.image.begin() + 0x7E9), long_text + '\0');
    EXPECT_EQ(result.image[0x7E9], 0xEE);
    EXPECT_EQ(result.image[4], 0x00);
    EXPECT_EQ(result.image[5], 0x04);
    // Without the free space the text is too long, as it always was.
    EXPECT_FALSE(insert_script(script, "s.txt", rom, files.function(), result, errors));
}

// Text too long for its block and the free space together was not encoded
// to its end: its move fails, and the block keeps its text for the fault.
TEST(insert_script, a_move_of_text_not_encoded_whole_fails)
{
    const std::string pointers = "#VAR(Ptr, CUSTOMPOINTER)\n#CREATEPTR(Ptr, \"LINEAR\", $0, 32)\n";
    const std::string script = header + pointers + "#JMP($10, $13)\n#WRITE(Ptr, $0)\nC<END>\n#WRITE(Ptr, $4)\n" +
                               std::string(1000, 'A') + "<END>\n";
    reader files({{"t.tbl", table}});
    insertion result;
    std::vector<fault> errors;
    const image rom(0x1000, 0xEE);
    const free_range free[] = {{0x400, 0x40F}};
    EXPECT_FALSE(insert_script(script, "s.txt", rom, files.function(), result, errors, free));
    EXPECT_TRUE(result.image.empty());
    EXPECT_EQ(words(errors), (std::vector<std::string>{
                          "s.txt:6: the text of the block 0x000010-0x000013 takes 1,003 bytes, 999 more than its 4; "
                          "line 10 is the first past it",
                          "s.txt:6: moving the messages of the block 0x000010-0x000013 from line 9 on needs 1,001 "
                          "bytes of free room; the free ranges have 16 left"}));
}

// Of two scripts, a fault of the free space names the one whose block or
// #WRITE it is, and its line there.
TEST(insert_scripts, free_space_faults_name_their_script)
{
    const std::string pointers = "#VAR(Ptr, CUSTOMPOINTER)\n#CREATEPTR(Ptr, \"LINEAR\", $0, 32)\n";
    const std::string a = header + "#JMP($0, $3)\nC<END>\n";
    const std::string b = header + pointers + "#JMP($8, $9)\n#WRITE(Ptr, $C)\nAAA<END>\n";
    const script_file scripts[] = {{a, "a.txt"}, {b, "b.txt"}};
    const std::string overflow =
        "b.txt:6: the text of the block 0x000008-0x000009 takes 4 bytes, 2 more than its 2; line 8 is the first past it";
    struct free_case {
        free_range free;
        std::vector<std::string> errors;
    } cases[] = {
        {{0x1C, 0x1D},
         {overflow,
          "b.txt:6: moving the messages of the block 0x000008-0x000009 from line 7 on needs 4 bytes of free room; "
          "the free ranges have 2 left"}},
        {{0x0, 0x1},
         {"a.txt:4: the block 0x000000-0x000003 overlaps the free range 0x000000-0x000001", overflow}},
        {{0xD, 0xD},
         {"b.txt:7: the pointer at 0x00000C lies in the free range 0x00000D-0x00000D: text moved there would overwrite it",
          overflow}},
    };
    for (const free_case& c : cases) {
        SCOPED_TRACE(c.errors.front());
        reader files({{"t.tbl", table}});
        insertion result;
        std::vector<fault> errors, warnings;
        EXPECT_FALSE(insert_scripts(scripts, clean_image(), files.function(), {0, {&c.free, 1}}, result, errors,
                                    warnings));
        EXPECT_EQ(words(errors), c.errors);
    }
}

struct bad_case {
    const char* name;
    std::string script;
    std::vector<std::string> errors;
};

TEST(insert_script, refuses_with_every_fault_and_no_image)
{
    const bad_case cases[] = {
        {"overflow", header + "#JMP($2, $4)\nAB\nCDC\n",
         {"s.txt:4: the text of the block 0x000002-0x000004 takes 4 bytes, 1 more than its 3; "
          "line 6 is the first past it"}},
        {"overflow_at_the_image_end", header + "#JMP($1E)\nABCA\n",
         {"s.txt:4: the text of the block 0x00001E-0x00001F takes 3 bytes, 1 more than its 2 up "
          "to the image's end; line 5 is the first past it"}},
        {"first_past_the_end", header + "#JMP($20)\n",
         {"s.txt:4: offset $20 lies past the end of the image (32 bytes): --grow=SIZE makes it larger"}},
        {"bound_past_the_end", header + "#JMP($0, $20)\n",
         {"s.txt:4: offset $20 lies past the end of the image (32 bytes): --grow=SIZE makes it larger"}},
        {"backwards", header + "#JMP($5, $4)\n",
         {"s.txt:4: the range 0x000005-0x000004 ends before it starts"}},
        {"negative_offset", header + "#JMP(-1)\n",
         {"s.txt:4: the offset -1 is negative"}},
        {"offset_not_a_number", header + "#JMP(\"0\")\n",
         {"s.txt:4: the offset \"0\" is a string, not a number"}},
        {"jmp_without_offset", header + "#JMP()\n", {"s.txt:4: #JMP takes ($X) or ($X, $Y)"}},
        {"text_after_a_bad_jmp_stays_out_of_the_block_before",
         header + "#JMP($0, $1)\nA\n#JMP($2, $3, $4)\nABCAB\n",
         {"s.txt:6: #JMP takes ($X) or ($X, $Y)"}},
        {"overlap", header + "#JMP($0, $4)\nA\n#JMP($4, $5)\nB\n",
         {"s.txt:6: the block 0x000004-0x000005 overlaps the block 0x000000-0x000004 of line 4: "
          "the fill of one would erase the text of the other"}},
        {"no_bound_overlaps_a_later_block", header + "#JMP($10)\nA\n#JMP($14, $15)\nB\n",
         {"s.txt:6: the block 0x000014-0x000015 overlaps the block 0x000010-0x00001F of line 4: "
          "the fill of one would erase the text of the other"}},
        {"unknown_command", header + "#FILL($00)\n#JMP($0)\n",
         {"s.txt:4: command #FILL is not supported (zividuvu inserts with #VAR, #ADDTBL, "
          "#ACTIVETBL, #JMP, #CREATEPTR and #WRITE only)"}},
        {"unknown_table_variable", "#ADDTBL(\"t.tbl\", Tb)\n",
         {"s.txt:1: unknown table variable Tb: declare it first with #VAR(Tb, TABLE)"}},
        {"other_variable_type", "#VAR(Ptr, POINTER)\n",
         {"s.txt:1: variable type POINTER is not supported: only TABLE and CUSTOMPOINTER are"}},
        {"pointer_never_created", header + "#VAR(Ptr, CUSTOMPOINTER)\n#JMP($0, $3)\n#WRITE(Ptr, $1C)\n",
         {"s.txt:6: pointer variable Ptr was never created: #CREATEPTR must come first"}},
        {"pointer_not_declared", header + "#JMP($0, $3)\n#WRITE(Ptr, $1C)\n",
         {"s.txt:5: unknown pointer variable Ptr: declare it first with #VAR(Ptr, CUSTOMPOINTER)"}},
        {"pointer_size_not_32", header + "#VAR(Ptr, CUSTOMPOINTER)\n#CREATEPTR(Ptr, \"LINEAR\", $-8000000, 16)\n",
         {"s.txt:5: pointer size 16 is not supported: zividuvu writes 32-bit pointers only"}},
        {"pointer_address_type", header + "#VAR(Ptr, CUSTOMPOINTER)\n#CREATEPTR(Ptr, \"linear\", 0, 32)\n",
         {"s.txt:5: address type \"linear\" is not supported: only \"LINEAR\" is"}},
        {"pointer_outside_the_image",
         header + "#VAR(Ptr, CUSTOMPOINTER)\n#CREATEPTR(Ptr, \"LINEAR\", 0, 32)\n#JMP($0, $3)\n#WRITE(Ptr, $1D)\n",
         {"s.txt:7: the pointer at $1D lies outside the image (32 bytes)"}},
        {"pointer_inside_a_block",
         header + "#VAR(Ptr, CUSTOMPOINTER)\n#CREATEPTR(Ptr, \"LINEAR\", 0, 32)\n#JMP($4, $7)\n#WRITE(Ptr, $2)\nA\n",
         {"s.txt:7: the pointer at 0x000002 lies inside the block 0x000004-0x000007 of line 6, whose text the "
          "script writes"}},
        {"variable_of_two_types", header + "#VAR(Tb, CUSTOMPOINTER)\n",
         {"s.txt:4: variable Tb is already declared with another type"}},
        // A table that cannot be had is said once, not again for each text
        // line that would need it.
        {"table_not_loaded", "#VAR(Tb, TABLE)\n#ACTIVETBL(Tb)\n#JMP($0)\nA\nB\nC\n",
         {"s.txt:2: table variable Tb has no table: #ADDTBL must load one first"}},
        {"no_table_active", "#VAR(Tb, TABLE)\n#JMP($0)\nA\nB\nC\n",
         {"s.txt:3: text with no table active: #ACTIVETBL must come first"}},
        {"table_refused_then_activated", "#VAR(Tb, TABLE)\n#ADDTBL(\"none.tbl\", Tb)\n#ACTIVETBL(Tb)\n#JMP($0)\nA\nB\n",
         {"s.txt:2: cannot read the table none.tbl: No such file or directory"}},
        {"unknown_variable_activated", header + "#ACTIVETBL(Tv)\n#JMP($0)\nA\nB\n",
         {"s.txt:4: unknown table variable Tv: declare it first with #VAR(Tv, TABLE)"}},
        {"binary_table", "#VAR(Tb, TABLE)\n#ADDTBL(\"tovak.tbl\", Tb)\n#ACTIVETBL(Tb)\n#JMP($0)\nA\nB\n",
         {"s.txt:2: the table tovak.tbl is a binary character table (it holds zero bytes), not a text table: "
          "make the text table with zividuvu --export-table > tovakia.tbl and load that"}},
        // Every entry filled: no zero byte, and no line feed in its 3,072.
        {"binary_table_filled", "#VAR(Tb, TABLE)\n#ADDTBL(\"full.tbl\", Tb)\n#ACTIVETBL(Tb)\n#JMP($0)\nA\n",
         {"s.txt:2: the table full.tbl is a binary character table (it is 3,072 bytes, the binary table's size, "
          "with no line break), not a text table: make the text table with zividuvu --export-table > tovakia.tbl "
          "and load that"}},
        // Every character without an entry, with a hint for those a table
        // often holds in another form.
        {"every_missing_character", "#VAR(Hint, TABLE)\n#ADDTBL(\"hint.tbl\", Hint)\n#ACTIVETBL(Hint)\n#JMP($0)\n"
                                    "A A'A\"A\xE2\x80\xA6x\n",
         {"s.txt:5:2: no table entry for \" \" (the table has \"\xE3\x80\x80\" U+3000: type that, or add an entry "
          "for \" \" such as \"XX= \")",
          "s.txt:5:4: no table entry for \"'\" (the table has \"\xE2\x80\x99\" U+2019: type that, or add an entry "
          "for \"'\" such as \"XX='\")",
          "s.txt:5:6: no table entry for \"\"\" (add an entry for \"\"\" to the table, such as \"XX=\"\")",
          "s.txt:5:8: no table entry for \"\xE2\x80\xA6\" (add an entry for \"\xE2\x80\xA6\" to the table, such as "
          "\"XX=\xE2\x80\xA6\")",
          "s.txt:5:9: no table entry for \"x\""}},
        // A byte that is no printable character, shown, never cutting the line.
        {"zero_byte_in_text", header + "#JMP($0)\nA" + std::string(1, '\0') + "B\x07\n",
         {"s.txt:5:2: no table entry for \"\\x00\"", "s.txt:5:4: no table entry for \"\\x07\""}},
        {"long_command_name", header + "#" + std::string(100000, 'B') + "($0)\n",
         {"s.txt:4: command #" + std::string(40, 'B') + "\xE2\x80\xA6 is not supported (zividuvu inserts with "
          "#VAR, #ADDTBL, #ACTIVETBL, #JMP, #CREATEPTR and #WRITE only)"}},
        // Words that share a byte: neither would hold its value.
        {"pointers_that_overlap",
         header + "#VAR(Ptr, CUSTOMPOINTER)\n#CREATEPTR(Ptr, \"LINEAR\", 0, 32)\n#JMP($0, $3)\n#WRITE(Ptr, $12)\n"
                  "A\n#WRITE(Ptr, $10)\nB\n#WRITE(Ptr, $18)\n#WRITE(Ptr, $1C)\n",
         {"s.txt:9: the pointer at 0x000010 overlaps the pointer at 0x000012 of line 7: the two words share a "
          "byte, and neither would hold its value"}},
        // Two words at one location: the later write would take the earlier
        // message's pointer.
        {"pointers_at_one_location",
         header + "#VAR(Ptr, CUSTOMPOINTER)\n#CREATEPTR(Ptr, \"LINEAR\", 0, 32)\n#JMP($0, $3)\n#WRITE(Ptr, $10)\n"
                  "A\n#WRITE(Ptr, $14)\nB\n#WRITE(Ptr, $10)\n",
         {"s.txt:11: the pointer at 0x000010 is written by line 7 too: the word holds one address, and the "
          "text after line 7 would lose its pointer"}},
        // A line far longer than its block is encoded only a little past
        // the block's room.
        // counted to its end, so the fault says by how much it overflows
        // and, against the original, which lines grew.
        {"line_far_too_long", header + "#JMP($0, $1)\nA\n" + std::string(1 << 20, 'B') + "\nC\n",
         {"s.txt:4: the text of the block 0x000000-0x000001 takes 1,048,578 bytes, 1,048,576 more than its 2; line 6 "
          "is the first past it"}},
        {"line_far_too_long_with_its_comment", header + "#JMP($0, $1)\n// 000000\n" + std::string(1 << 20, 'B') +
                                                   "\n",
         {"s.txt:4: the text of the block 0x000000-0x000001 takes 1,048,576 bytes, 1,048,574 more than its 2; it grew "
          "at line 6: +1,048,574 bytes"}},
        {"lines_past_the_cut_with_comments", header + "#JMP($0, $1)\n// 000000\n" + std::string(1 << 20, 'B') +
                                                 "<END>\nCC\n",
         {"s.txt:4: the text of the block 0x000000-0x000001 takes 1,048,579 bytes, 1,048,577 more than its 2; it grew "
          "at line 6: +1,048,577 bytes"}},
        {"pointers_inside_later_blocks",
         header + "#VAR(Ptr, CUSTOMPOINTER)\n#CREATEPTR(Ptr, \"LINEAR\", 0, 32)\n#JMP($14, $17)\n#JMP($0, $3)\n"
                  "#WRITE(Ptr, $4)\n#JMP($8, $B)\n#WRITE(Ptr, $A)\n#WRITE(Ptr, $13)\n#WRITE(Ptr, $18)\n",
         {"s.txt:10: the pointer at 0x00000A lies inside the block 0x000008-0x00000B of line 9, whose text the "
          "script writes",
          "s.txt:11: the pointer at 0x000013 lies inside the block 0x000014-0x000017 of line 6, whose text the "
          "script writes"}},
        // Scripts saved in another form: one fault for the file.
        {"utf16_little_endian", std::string("\xFF\xFE#\0V\0A\0R\0", 10),
         {"s.txt:1: the script is UTF-16 (little-endian, with its byte order mark): save it as UTF-8"}},
        {"utf16_big_endian", std::string("\xFE\xFF\0#\0V\0A\0R", 10),
         {"s.txt:1: the script is UTF-16 (big-endian, with its byte order mark): save it as UTF-8"}},
        {"cr_only", "#VAR(Tb, TABLE)\r#ADDTBL(\"t.tbl\", Tb)\r#ACTIVETBL(Tb)\r#JMP($0)\rA\r",
         {"s.txt:1: no line feed found: the lines end in CR alone; save the script with LF or CR LF line ends"}},
        {"shift_jis", header + "#JMP($0)\n\x82\xA0\x82\xA2\n\x83\x41\n",
         {"s.txt:1: the script is Shift-JIS, not UTF-8: save it as UTF-8"}},
        // One bad sequence in a script of ASCII reads as Shift-JIS too, but
        // it is a fault of its line.
        {"one_bad_sequence_in_ascii", header + "#JMP($0)\nAB\xE3\x81\nA\n", {"s.txt:5:3: not valid UTF-8"}},
        {"text_before_jmp", header + "A\n",
         {"s.txt:4: text before the first #JMP: Atlas needs an offset to put it at"}},
        // Text in the form of a tag that the table has no entry for goes
        // in as its characters: the nearest tag, or the raw byte.
        {"false_tags", "#VAR(Tg, TABLE)\n#ADDTBL(\"tags.tbl\", Tg)\n#ACTIVETBL(Tg)\n#JMP($0)\n"
                       "A<ff01>B<FF3><$F>\n<FF00>\n<FF00>\\nA<12><$41><AB\n",
         {"s.txt:5:2: \"<ff01>\" has the form of a tag but is no tag of the table: it would go in as its 6 "
          "characters; did you mean <FF01>?",
          "s.txt:5:9: \"<FF3>\" has the form of a tag but is no tag of the table: it would go in as its 5 "
          "characters; did you mean <FF03>?",
          "s.txt:5:14: \"<$F>\" has the form of a tag but is no tag of the table: it would go in as its 4 "
          "characters; did you mean <$0F>?",
          "s.txt:6:1: \"<FF00>\" has the form of a tag but is no tag of the table: it would go in as its 6 "
          "characters; did you mean <FF00>\\n?"}},
        {"no_table_entry", header + "#JMP($0)\nAB\xE3\x81\x82\n",
         {"s.txt:5:3: no table entry for \"\xE3\x81\x82\""}},
        {"lower_case_raw_byte_atlas_lacks", header + "#JMP($0)\n<$a0>\n",
         {"s.txt:5:1: no table entry for \"<$a0>\""}},
        {"missing_table", "#VAR(Tb, TABLE)\n#ADDTBL(\"none.tbl\", Tb)\n",
         {"s.txt:2: cannot read the table none.tbl: No such file or directory"}},
        {"malformed_table", "#VAR(Tb, TABLE)\n#ADDTBL(\"bad.tbl\", Tb)\n",
         {"s.txt:2: the table bad.tbl is malformed:",
          "bad.tbl:2: the hex key has an odd number of digits"}},
        {"invalid_utf8", header + "#JMP($0)\nA\xFF\n", {"s.txt:5:2: not valid UTF-8"}},
        // A text line is checked for UTF-8 as its codes are matched: the
        // same fault, and no other, wherever it stands.
        {"invalid_utf8_after_codes", header + "#JMP($0)\nAB\xFF\n", {"s.txt:5:3: not valid UTF-8"}},
        {"invalid_utf8_before_the_first_jump", header + "A\xFF\n", {"s.txt:4:2: not valid UTF-8"}},
        {"invalid_utf8_with_no_table_active", "#JMP($0)\nA\xFF\n", {"s.txt:2:2: not valid UTF-8"}},
        {"invalid_utf8_and_end_of_file_mark", header + "#JMP($0)\nA\x1A\xFF\n", {"s.txt:5:3: not valid UTF-8"}},
        {"invalid_utf8_past_an_unmatched_text", header + "#JMP($0)\nZ\xFF\n", {"s.txt:5:2: not valid UTF-8"}},
        {"several_at_once",
         header + "#JMP($0, $1)\nABCA\n#JMP($a)\nZ\n#HDR($10)\n#ACTIVETBL(Nope)\n",
         {"s.txt:6:6: Atlas takes hex digits in upper case only",
          "s.txt:7:1: no table entry for \"Z\"",
          "s.txt:8: command #HDR is not supported (zividuvu inserts with #VAR, #ADDTBL, "
          "#ACTIVETBL, #JMP, #CREATEPTR and #WRITE only)",
          "s.txt:9: unknown table variable Nope: declare it first with #VAR(Nope, TABLE)",
          "s.txt:4: the text of the block 0x000000-0x000001 takes 3 bytes, 1 more than its 2; "
          "line 5 is the first past it"}},
    };
    for (const bad_case& c : cases) {
        SCOPED_TRACE(c.name);
        reader files({{"t.tbl", table},
                      {"bad.tbl", "41=A\n411=B\n"},
                      {"tags.tbl", "41=A\n42=B\n3C=<\n3E=>\n24=$\n46=F\n66=f\n30=0\n31=1\n32=2\n33=3\n"
                                   "/FF00=<FF00>\\n\nFF01=<FF01>\nFF03=<FF03>\nFF30=<FF30>\n2121=A<12>\n"},
                      {"hint.tbl", "41=A\n81=\xE2\x80\x99\n82=\xE3\x80\x80\n"},
                      {"tovak.tbl", std::string(0x41 * 2, '\0') + "A\0B\0" + std::string(3072 - 0x41 * 2 - 4, '\0')},
                      {"full.tbl", std::string(1536, 'A') + std::string(1536, '\x82')}});
        insertion result;
        result.image = {1};
        std::vector<fault> errors;
        EXPECT_FALSE(insert_script(c.script, "s.txt", clean_image(), files.function(), result, errors));
        EXPECT_EQ(words(errors), c.errors);
        EXPECT_TRUE(result.image.empty());
        EXPECT_TRUE(result.blocks.empty());
    }
}

// A text line left as the original comment above it has it must encode
// to the bytes the image holds there: else the table or the image is not
// the one the script was made with, said once for the script.
TEST(insert_script, untranslated_text_encodes_to_the_original_bytes)
{
    const std::string script = header + "#JMP($0, $5)\n// 000000\n//A<END>\nA<END>\n// 000002\n//B\n//A<END>\n"
                                        "B\nA<END>\n// 000005\n";
    const image original{0x41, 0x00, 0x42, 0x41, 0x00, 0x00};
    // Room for a pointer after the block, for a #WRITE between two lines.
    const image with_pointer{0x41, 0x00, 0x42, 0x41, 0x00, 0x00, 0xEE, 0xEE, 0xEE, 0xEE};
    const std::string pointer_variable = "#VAR(Ptr, CUSTOMPOINTER)\n#CREATEPTR(Ptr, \"LINEAR\", $0, 32)\n";
    struct unchanged_case {
        const char* name;
        std::string table;
        image rom;
        std::string script;
        std::vector<std::string> errors;
    } cases[] = {
        {"as_made", "41=A\n42=B\n/00=<END>\n", original, script, {}},
        {"another_table", "42=A\n41=B\n/00=<END>\n", original, script,
         {"s.txt:7: 3 text lines, this the first, are as the original comments above them have them, but encode "
          "to other bytes than the image holds there: the table (or the image) is not the one the script was "
          "made with"}},
        {"another_image", "41=A\n42=B\n/00=<END>\n", image{0x41, 0x00, 0x00, 0x00, 0x00, 0x00}, script,
         {"s.txt:11: 2 text lines, this the first, are as the original comments above them have them, but encode "
          "to other bytes than the image holds there: the table (or the image) is not the one the script was "
          "made with"}},
        // A range cleared to zeros holds no original.
        {"cleared_image", "42=A\n41=B\n/00=<END>\n", image(6, 0x00), script, {}},
        // A translated message is not looked at, nor the heading comments
        // after a message's text.
        {"translated", "42=A\n41=B\n/00=<END>\n", original,
         header + "#JMP($0, $5)\n// 000000\n//A<END>\nB<END>\n// 000002\n//B\n//A<END>\nA\n\n// heading\n"
                  "//A<END>\n",
         {}},
        // A command between a message's lines: the message is looked at
        // whole, whatever its parts.
        {"a_command_between_its_lines", "42=A\n41=B\n/00=<END>\n", with_pointer,
         header + pointer_variable + "#JMP($0, $5)\n// 000000\n//A<END>\nA<END>\n// 000002\n//B\n//A<END>\nB\n"
                  "#WRITE(Ptr, $6)\nA<END>\n// 000005\n",
         {"s.txt:9: 3 text lines, this the first, are as the original comments above them have them, but encode "
          "to other bytes than the image holds there: the table (or the image) is not the one the script was "
          "made with"}},
        {"translated_after_a_command", "42=A\n41=B\n/00=<END>\n", with_pointer,
         header + pointer_variable + "#JMP($0, $5)\n// 000000\n//A<END>\nB<END>\n// 000002\n//B\n//A<END>\n"
                  "B\nA<END>\n#WRITE(Ptr, $6)\nA\n// 000005\n",
         {}},
        // A message whose last line the translator left out is a
        // translation: its first line alone is no claim on the original.
        {"a_last_line_left_out", "42=A\n41=B\n/00=<END>\n", original,
         header + "#JMP($0, $5)\n// 000000\n//A<END>\nB<END>\n// 000002\n//B\n//A<END>\nB\n// 000005\n", {}},
        {"one_line", "42=A\n41=B\n/00=<END>\n", original,
         header + "#JMP($0, $5)\n// 000000\n//A<END>\nA<END>\n// 000002\n//B\n//A<END>\nB\nB<END>\n",
         {"s.txt:7: this text line is as the original comment above it has it, but encodes to other bytes than "
          "the image holds there: the table (or the image) is not the one the script was made with"}},
    };
    // With the comment --script writes before the first range, the fault
    // says which of the two is another.
    auto crc_of = [](std::string_view bytes) {
        return hex_text(crc32({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}), 8);
    };
    const std::string made = "41=A\n42=B\n/00=<END>\n";
    const std::string origin = "// CRC-32: t.tbl " + crc_of(made) + ", 0x000000-0x000005 " +
                               crc_of(std::string("A\0BA\0\0", 6)) + "\n";
    const unchanged_case said[] = {
        {"another_table_said", "42=A\n41=B\n/00=<END>\n", original, origin + script,
         {"s.txt:8: 3 text lines, this the first, are as the original comments above them have them, but encode "
          "to other bytes than the image holds there: the table t.tbl is not the one the script was made with "
          "(its CRC-32 is " + crc_of("42=A\n41=B\n/00=<END>\n") + ", the script's header says " + crc_of(made) + ")"}},
        {"another_image_said", made, image{0x41, 0x00, 0x00, 0x00, 0x00, 0x01}, origin + script,
         {"s.txt:12: 2 text lines, this the first, are as the original comments above them have them, but encode "
          "to other bytes than the image holds there: the range 0x000000-0x000005 of the image is not the one the "
          "script was made from (its CRC-32 is " + crc_of(std::string("A\0\0\0\0\x01", 6)) +
          ", the script's header says " + crc_of(std::string("A\0BA\0\0", 6)) + ")"}},
    };
    std::vector<unchanged_case> all(std::begin(cases), std::end(cases));
    all.insert(all.end(), std::begin(said), std::end(said));
    for (const unchanged_case& c : all) {
        SCOPED_TRACE(c.name);
        reader files({{"t.tbl", c.table}});
        insertion result;
        std::vector<fault> errors;
        EXPECT_EQ(insert_script(c.script, "s.txt", c.rom, files.function(), result, errors), c.errors.empty());
        EXPECT_EQ(words(errors), c.errors);
    }
}

// A script cut short, or a message whose text was lost: its end inside a
// character, offset comments that stop before a block's last messages, a
// #WRITE kept for a message with no text.
TEST(insert_script, refuses_a_script_cut_short)
{
    const std::string pointers = "#VAR(Ptr, CUSTOMPOINTER)\n#CREATEPTR(Ptr, \"LINEAR\", $0, 32)\n";
    const std::string head = header + pointers + "#JMP($0, $7)\n// 000000\nA<END>\n// 000002\n#WRITE(Ptr, $10)\n";
    image original{0x41, 0x00, 0x00, 0x42, 0x00, 0x43, 0x00, 0x00};
    original.resize(32, 0xEE);
    const bad_case cases[] = {
        {"whole", head + "<END>\n// 000003\nB<END>\n// 000005\nC<END>", {}},
        {"an_empty_last_message_with_no_text",
         header + pointers + "#JMP($0, $2)\n// 000000\nA<END>\n// 000002: 1 empty message\n#WRITE(Ptr, $10)\n", {}},
        {"inside_a_character", head + "<END>\n// 000003\nB<END>\n// 000005\nC<END>\n//\xE3\x81",
         {"s.txt:16: the script ends inside a character: it was cut short"}},
        // The table here has no "<": the tag's characters are faults too.
        {"inside_a_tag", head + "<END>\n// 000003\nB<END>\n// 000005\nC<",
         {"s.txt:15:2: no table entry for \"<\"", "s.txt:15: the script ends inside a tag: it was cut short"}},
        {"inside_a_byte_tag", head + "<END>\n// 000003\nB<END>\n// 000005\nC<$4",
         {"s.txt:15:2: no table entry for \"<\"", "s.txt:15:3: no table entry for \"$\"",
          "s.txt:15:4: no table entry for \"4\"", "s.txt:15: the script ends inside a tag: it was cut short"}},
        {"a_tag_shut_at_the_end", head + "<END>\n// 000003\nB<END>\n// 000005\nC<$00>", {}},
        {"comments_stop", head + "<END>\n// 000003\nB<END>\n",
         {"s.txt:6: the offset comments of the block 0x000000-0x000007 stop at 0x000003, before its last message "
          "(0x000005): the script was cut short"}},
        {"comments_stop_sooner", head + "<END>\n",
         {"s.txt:6: the offset comments of the block 0x000000-0x000007 stop at 0x000002, before its last 2 "
          "messages (0x000003 to 0x000005): the script was cut short"}},
        // Text past what a block too long keeps is counted, not lost.
        {"not_encoded_whole", head + "<END>\n// 000003\n#WRITE(Ptr, $14)\n" + std::string(600, 'B') +
                                  "<END>\n// 000005\n#WRITE(Ptr, $18)\nC<END>\n",
         {"s.txt:6: the text of the block 0x000000-0x000007 takes 606 bytes, 598 more than its 8; it grew at "
          "line 14: +599 bytes; line 15: +1"}},
        {"write_kept_for_no_text", head + "// 000003\n#WRITE(Ptr, $14)\n// 000005\nC<END>\n",
         {"s.txt:10: the message 0x000002 of line 9 has no text, but its #WRITE is kept: its pointer would lead "
          "to what follows it",
          "s.txt:12: the message 0x000003 of line 11 has no text, but its #WRITE is kept: its pointer would lead "
          "to what follows it"}},
    };
    for (const bad_case& c : cases) {
        SCOPED_TRACE(c.name);
        reader files({{"t.tbl", table}});
        insertion result;
        std::vector<fault> errors;
        EXPECT_EQ(insert_script(c.script, "s.txt", original, files.function(), result, errors), c.errors.empty());
        EXPECT_EQ(words(errors), c.errors);
    }
}

// A message split by a line end starts one that no pointer leads to,
// unless a #WRITE is put before it.
TEST(insert_scripts, warns_of_a_split_no_pointer_leads_into)
{
    const std::string pointers = "#VAR(Ptr, CUSTOMPOINTER)\n#CREATEPTR(Ptr, \"LINEAR\", $0, 32)\n";
    image rom = clean_image();
    const std::string old("AB\0C\0\0\0\0", 8);
    std::copy(old.begin(), old.end(), rom.begin() + 0x10);
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> warnings;
    } cases[] = {
        {"split", "// 000010\n#WRITE(Ptr, $0)\nA<END>\nB<END>\n// 000013\n#WRITE(Ptr, $4)\nC<END>\n",
         {"s.txt:10: a line end splits the message 0x000010 here, and no #WRITE leads to the message it starts, so "
          "the game would not show it (a line break in the box is <FF00>\\n)"}},
        {"split_in_a_line", "// 000010\n#WRITE(Ptr, $0)\nA<END>B<END>\n// 000013\n#WRITE(Ptr, $4)\nC<END>\n",
         {"s.txt:9: a line end splits the message 0x000010 here, and no #WRITE leads to the message it starts, so "
          "the game would not show it (a line break in the box is <FF00>\\n)"}},
        {"split_with_a_pointer",
         "// 000010\n#WRITE(Ptr, $0)\nA<END>\n#WRITE(Ptr, $8)\nB<END>\n// 000013\n#WRITE(Ptr, $4)\nC<END>\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string script = header + pointers + "#JMP($10, $17)\n" + c.text;
        const script_file file{script, "s.txt"};
        reader files({{"t.tbl", table}});
        insertion result;
        std::vector<fault> errors, warnings;
        EXPECT_TRUE(insert_scripts({&file, 1}, rom, files.function(), {}, result, errors, warnings))
            << (errors.empty() ? "" : worded(errors[0]));
        EXPECT_EQ(words(warnings), c.warnings);
    }
}

// Text in the form of a tag that is as its original comment has it is the
// image's own characters, as the script writer wrote them: no fault.
TEST(insert_script, tag_shaped_text_as_its_original_goes_in)
{
    const std::string tags = "#VAR(Tg, TABLE)\n#ADDTBL(\"tags.tbl\", Tg)\n#ACTIVETBL(Tg)\n#JMP($0, $3)\n";
    reader files(std::map<std::string, std::string>{{"tags.tbl", "41=A\n42=B\n3C=<\n3E=>\n33=3\nFF03=<FF03>\n"}});
    image rom = clean_image();
    const std::string text = "B<3>";
    std::copy(text.begin(), text.end(), rom.begin());
    insertion result;
    std::vector<fault> errors;
    EXPECT_TRUE(insert_script(tags + "// 000000\n//B<3>\nB<3>\n", "s.txt", rom, files.function(), result, errors))
        << words(errors).front();
    EXPECT_EQ(result.image, rom);
    EXPECT_FALSE(insert_script(tags + "// 000000\n//B\nB<3>\n", "s.txt", rom, files.function(), result, errors));
}

TEST(insert_script, stops_after_fifty_faults)
{
    std::string script = header + "#JMP($0)\n";
    for (int i = 0; i < 60; ++i)
        script += "Z\n";
    reader files({{"t.tbl", table}});
    insertion result;
    std::vector<fault> errors;
    EXPECT_FALSE(insert_script(script, "s.txt", clean_image(), files.function(), result, errors));
    ASSERT_EQ(errors.size(), max_insert_errors + 1);
    EXPECT_EQ(worded(errors[0]), "s.txt:5:1: no table entry for \"Z\"");
    EXPECT_EQ(worded(errors[max_insert_errors - 1]), "s.txt:54:1: no table entry for \"Z\"");
    EXPECT_EQ(worded(errors.back()), "s.txt: 50 errors; the rest of the script was not checked");
}

// The faults of reading a script and of checking its blocks share one
// limit: once the script's were cut there, nothing is reported after the
// line that says so.
TEST(insert_script, the_limit_of_faults_holds_for_the_blocks_too)
{
    struct limit_case {
        const char* name;
        int bad_lines;              // each a fault of its own
        std::size_t errors;         // all the lines reported
        const char* last;
    };
    const limit_case cases[] = {
        {"reading_cut", 60, max_insert_errors + 1, "s.txt: 50 errors; the rest of the script was not checked"},
        {"reading_and_block_up_to_the_limit", 49, max_insert_errors, nullptr},
        {"reading_and_block_below_it", 10, 11, nullptr},
    };
    for (const limit_case& c : cases) {
        SCOPED_TRACE(c.name);
        // A block of two bytes that "A" fills past its room, then lines of
        // text with no entry.
        std::string script = header + "#JMP($0, $1)\nAAAA\n";
        for (int i = 0; i < c.bad_lines; ++i)
            script += "Z\n";
        reader files({{"t.tbl", table}});
        insertion result;
        std::vector<fault> errors;
        EXPECT_FALSE(insert_script(script, "s.txt", clean_image(), files.function(), result, errors));
        ASSERT_EQ(errors.size(), c.errors);
        if (c.last)
            EXPECT_EQ(worded(errors.back()), c.last);
        else
            EXPECT_NE(errors.back().what.find("takes"), std::string::npos) << errors.back();
    }
}

TEST(insert_script, takes_a_relative_table_from_the_script_folder)
{
    struct path_case {
        const char* script_path;
        const char* table;
        const char* read;
    };
    const path_case cases[] = {
        {"s.txt", "t.tbl", "t.tbl"},
        {"work/s.txt", "t.tbl", "work/t.tbl"},
        {"/a/b/s.txt", "../t.tbl", "/a/b/../t.tbl"},
        {"work/s.txt", "/abs/t.tbl", "/abs/t.tbl"},
    };
    for (const path_case& c : cases) {
        SCOPED_TRACE(c.script_path);
        reader files({{c.read, table}});
        insertion result;
        std::vector<fault> errors;
        std::string script = "#VAR(Tb, TABLE)\n#ADDTBL(\"" + std::string(c.table) +
                             "\", Tb)\n#ACTIVETBL(Tb)\n#JMP($0, $0)\nA\n";
        EXPECT_TRUE(insert_script(script, c.script_path, clean_image(), files.function(), result,
                                  errors));
        EXPECT_EQ(files.asked, std::vector<std::string>{c.read});
        EXPECT_EQ(words(errors), std::vector<std::string>{});
    }
}

// Messages are paired in order, old and new, up to the free room at the
// range's end; a code cut by the range's end closes the last one.
TEST(insert_script, reports_the_messages_that_moved)
{
    struct moved_case {
        const char* name;
        std::string old_bytes; // at offset 4, in a range 4-11
        std::string script_text;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> moved;
        std::size_t old_messages, new_messages;
    };
    const moved_case cases[] = {
        {"same_lengths", std::string("A\0B\0\0\0\0\0", 8), "C<END>A<END>", {}, 2, 2},
        {"first_grows", std::string("A\0B\0C\0\0\0", 8), "AC<END>B<END>C<END>", {{6, 7}, {8, 9}}, 3, 3},
        {"first_shrinks_one_fewer", std::string("AB\0C\0\0\0\0", 8), "A<END>", {}, 2, 1},
        {"pair_and_escape_are_one_code", std::string("\x02\x01\0\xFF\x0B\0\0\0", 8),
         "A<END><END>B<END>", {{7, 6}}, 2, 3},
        {"code_cut_by_the_range_end", std::string("A\0BBBBB\xFA", 8), "AC<END>C<END>",
         {{6, 7}}, 2, 2},
    };
    for (const moved_case& c : cases) {
        SCOPED_TRACE(c.name);
        reader files({{"t.tbl", table}});
        image rom = clean_image();
        std::copy(c.old_bytes.begin(), c.old_bytes.end(), rom.begin() + 4);
        insertion result;
        std::vector<fault> errors;
        ASSERT_TRUE(insert_script(header + "#JMP($4, $B)\n" + c.script_text + "\n", "s.txt", rom,
                                  files.function(), result, errors));
        ASSERT_EQ(result.blocks.size(), 1u);
        const block_report& b = result.blocks[0];
        std::vector<std::pair<std::uint32_t, std::uint32_t>> moved;
        for (const moved_message& m : b.moved)
            moved.emplace_back(m.old_offset, m.new_offset);
        EXPECT_EQ(moved, c.moved);
        EXPECT_EQ(b.old_messages, c.old_messages);
        EXPECT_EQ(b.new_messages, c.new_messages);
    }
}

// Plans made by hand, as a source other than a script makes them: the
// check refuses what the laying down could not write, and a pointer follows
// the text it names.
TEST(check_plan, refuses_what_lies_outside_the_image)
{
    struct plan_case {
        const char* name;
        insert_plan plan;
        std::vector<std::string> errors;
    };
    const plan_case cases[] = {
        {"block_past_the_end", {{{7, 0x1E, 0x20, true, "A", {{8, 1}}, {}}}, {}, {}},
         {"s.txt:7: the block 0x00001E-0x000020 does not lie in the image (32 bytes)"}},
        {"block_backwards", {{{7, 0x05, 0x04, true, "", {}, {}}}, {}, {}},
         {"s.txt:7: the block 0x000005-0x000004 does not lie in the image (32 bytes)"}},
        {"write_past_the_end", {{{7, 0, 3, true, "A", {{8, 1}}, {}}}, {{9, 0x1D, 0, 0, 0}}, {}},
         {"s.txt:9: the pointer at 0x00001D lies outside the image (32 bytes)"}},
        {"unplaced_block_unchecked", {{{7, 0x30, 0x20, false, "ABC", {{8, 3}}, {}}}, {}, {}}, {}},
    };
    for (const plan_case& c : cases) {
        SCOPED_TRACE(c.name);
        insert_faults faults;
        check_plan(c.plan, "s.txt", 32, faults);
        EXPECT_EQ(words(faults.other), c.errors);
    }
}

TEST(lay_down_plan, writes_text_fill_and_pointers_to_where_the_text_lies)
{
    insert_plan plan;
    plan.blocks.push_back({4, 0x10, 0x13, true, "AB", {{5, 2}}, {}});
    plan.blocks.push_back({6, 0x04, 0x07, true, "CD", {{7, 1}, {8, 2}}, {}});
    plan.writes.push_back({9, 0x18, 1, 1, -0x100}); // the D at 0x05
    plan.writes.push_back({10, 0x1C, 0, 2, 0});     // the fill after AB
    insert_faults faults;
    check_plan(plan, "s.txt", 32, faults);
    ASSERT_TRUE(faults.empty());
    std::vector<pointer_report> pointers;
    image made = lay_down_plan(plan, clean_image(), pointers);
    image expected = clean_image();
    for (auto [at, bytes] : {std::pair<std::size_t, std::string>{0x04, std::string("CD\0\0", 4)},
                             {0x10, std::string("AB\0\0", 4)},
                             {0x18, std::string("\x05\x01\0\0", 4)},
                             {0x1C, std::string("\x12\0\0\0", 4)}})
        std::copy(bytes.begin(), bytes.end(), expected.begin() + static_cast<std::ptrdiff_t>(at));
    EXPECT_EQ(made, expected);
    ASSERT_EQ(pointers.size(), 2u);
    EXPECT_EQ(pointers[0].old_value, 0xEEEEEEEEu);
    EXPECT_EQ(pointers[0].target, 0x05u);
    EXPECT_EQ(pointers[1].new_value, 0x12u);
}

} // namespace
