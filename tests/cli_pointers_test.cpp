// --script --pointers and --insert as a translator runs them: the pointers
// found, a translation that moves messages, and every pointer following
// its message into the new image; text that does not fit moving to free
// space (--free, --grow), the script as laid down inserting to the same
// image, and every refusal leaving the files as they were.

#include "cli_fixture.hpp"
#include "patch_appliers.hpp"
#include "pointer_image.hpp"

#include <vector>

namespace {

using namespace std::string_literals;
using pointer_image::moved_pointer;
using pointer_image::rom_address;
using pointer_image::word_at;

class pointers_cli : public cli {
protected:
    void SetUp() override
    {
        cli::SetUp();
        write_file(dir_ / "tovak.gba", pointer_image::image());
        write_file(dir_ / "tovak.tbl", pointer_image::letter_table());
        ASSERT_EQ(run("--export-table").status, 0);
        fs::rename(dir_ / "out.txt", dir_ / "tovakia.tbl");
    }

    // Every pointer of `image_path` holds the address of its message, and
    // the listing there starts with the message's text.
    void expect_pointers(const std::string& image_path, const std::vector<moved_pointer>& pointers)
    {
        const std::string image = read_file(dir_ / image_path);
        for (const moved_pointer& p : pointers) {
            SCOPED_TRACE(p.location);
            EXPECT_EQ(word_at(image, p.location), rom_address + p.target);
            std::uint32_t at = word_at(image, p.location) - rom_address;
            run_result listing =
                run("--range=" + std::to_string(at) + ":" + std::to_string(at + p.text.size()) + " " + image_path);
            EXPECT_EQ(listing.status, 0);
            std::string heading = listing.out.substr(title.size() + 2);
            std::string text = heading.substr(heading.find('\n') + 1);
            EXPECT_EQ(text.substr(0, text.find('\n')), p.text);
        }
    }

    // The script that --laid-script wrote, inserted with `args` and no
    // --free, gives the image that its own run wrote.
    void expect_laid_script_gives(const std::string& image_path, const std::string& args)
    {
        run_result r = run("--insert=laid.txt --output=again.gba " + args + " tovak.gba");
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_TRUE(read_file(dir_ / "again.gba") == read_file(dir_ / image_path));
    }
};

TEST_F(pointers_cli, script_has_a_write_for_each_pointer)
{
    run_result r = run("--script --pointers --range=0x100:0x13F tovak.gba");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, pointer_image::script);
}

// A range the image does not hold ends the script after the pointers of
// the ranges before it, as it does without them.
TEST_F(pointers_cli, range_past_the_end_after_the_pointers)
{
    run_result r = run("--script --pointers --range=0x100:0x13F --range=0x1F0:0x200 tovak.gba");
    EXPECT_EQ(r.status, 1);
    // No CRC-32 for a range the image does not hold: the line stays blank.
    std::string expected = pointer_image::script;
    std::size_t crc = expected.find("// CRC-32: ");
    expected.erase(crc, expected.find('\n', crc) - crc);
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.err, "zividuvu: file tovak.gba ends before offset 0x000200.\n");
}

// Without --pointers the script is the same but for the pointer lines.
TEST_F(pointers_cli, script_without_pointers_lacks_only_their_lines)
{
    const std::string& with = pointer_image::script;
    std::string expected;
    for (std::size_t at = 0; at < with.size();) {
        std::size_t end = with.find('\n', at) + 1;
        std::string line = with.substr(at, end - at);
        if (line.find("Ptr") == std::string::npos && line.rfind("// messages with", 0) != 0)
            expected += line;
        at = end;
    }
    run_result r = run("--script --range=0x100:0x13F tovak.gba");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, expected);
}

// One message grows, a later one shrinks: every pointer holds its
// message's new address, and the listing there starts with the new text.
TEST_F(pointers_cli, inserted_pointers_follow_their_messages)
{
    write_file(dir_ / "script.txt", pointer_image::translated(pointer_image::script));
    const std::string digests =
        "clean image (tovak.gba): CRC-32 F36DB2A1, SHA-1 2c5c61fbeae9cb1f8bd9b6dffffc72f3fe125827\n"
        "patched image (new.gba): CRC-32 1004A2AC, SHA-1 f82867b61cf65ae4d658767e0a3a7f7d0a54d679\n";
    const std::string block = "0x000100-0x00013F (line 9): 32 bytes used, 32 free; 2 of 6 messages translated; 4 "
                              "moved, 2 with no pointer rewritten to them\n";
    // The counts; with --verbose every message that changed and every pointer.
    run_result r = run("--insert=script.txt --output=new.gba tovak.gba");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, block + "pointers: 3 rewritten, 3 unchanged\n"
                             "2 of 6 messages translated\n"
                             "wrote new.gba: 512 bytes\n" +
                         digests);
    // The two messages no pointer holds are named, as one run.
    EXPECT_EQ(r.err, "zividuvu: messages 0x000114 to 0x000117 (2) moved by +7 and no pointer was rewritten to them\n");
    run_result verbose = run("--insert=script.txt --output=new.gba --verbose tovak.gba");
    ASSERT_EQ(verbose.status, 0) << verbose.out;
    EXPECT_EQ(verbose.out, block + "  message 0x000106: translated\n"
                                   "  message 0x00010C: translated, moved to 0x000115\n"
                                   "  message 0x000110: moved to 0x000117\n"
                                   "  message 0x000114: moved to 0x00011B\n"
                                   "  message 0x000117: moved to 0x00011E\n"
                                   "pointer at 0x000000 (line 11): 08000100, unchanged\n"
                                   "pointer at 0x000004 (line 15): 08000106, unchanged\n"
                                   "pointer at 0x000008 (line 16): 08000106, unchanged\n"
                                   "pointer at 0x00000C (line 20): 0800010C -> 08000115\n"
                                   "pointer at 0x000014 (line 24): 08000110 -> 08000117\n"
                                   "pointer at 0x0001FC (line 25): 08000110 -> 08000117\n"
                                   "2 of 6 messages translated\n"
                                   "wrote new.gba: 512 bytes\n" +
                               digests);
    EXPECT_EQ(verbose.err, r.err);
    const std::string image = read_file(dir_ / "new.gba");
    ASSERT_EQ(image.size(), 0x200u);
    expect_pointers("new.gba", pointer_image::moved_pointers);
    // What only looked like a pointer is as it was.
    EXPECT_EQ(word_at(image, 0x010), rom_address + 0x107);
    EXPECT_EQ(word_at(image, 0x018) >> 8 | word_at(image, 0x01C) << 24, rom_address + 0x100);
    EXPECT_EQ(image.substr(0x11B, 3), "\x06\x01\0"s);
}


// The block overflows by one byte: only its last chain, of three messages
// of which only the first has a pointer, moves; the messages before it move
// up as they grow. The two the chain took along with no pointer are warned
// of, as they are where they move within the block and where the laid-down
// script moves them.
TEST_F(pointers_cli, over_by_one_byte_the_last_chain_moves)
{
    write_file(dir_ / "script.txt", pointer_image::grown(pointer_image::script, 40));
    run_result r = run("--insert=script.txt --output=new.gba --free=0x180:0x1BF --laid-script=laid.txt tovak.gba");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.err, "zividuvu: messages 0x000114 to 0x000117 (2) moved by +112 and no pointer was rewritten to them\n");
    EXPECT_EQ(r.out, "0x000100-0x00013F (line 9): 56 bytes used, 8 free; 1 of 6 messages translated; 5 moved, 2 "
                     "with no pointer rewritten to them\n"
                     "  3 moved to free space: 0x000110 to 0x000117 (3) at 0x000180\n"
                     "0x000180-0x0001BF: 10 bytes used, 54 free\n"
                     "pointers: 5 rewritten, 1 unchanged\n"
                     "1 of 6 messages translated\n"
                     "wrote new.gba: 512 bytes\n"
                     "wrote laid.txt: " +
                         std::to_string(read_file(dir_ / "laid.txt").size()) +
                         " bytes\n"
                         "clean image (tovak.gba): CRC-32 F36DB2A1, SHA-1 2c5c61fbeae9cb1f8bd9b6dffffc72f3fe125827\n"
                         "patched image (new.gba): CRC-32 72F17C35, SHA-1 beb431c0c46855115a1909e54597314d3edc07b1\n");
    const std::string image = read_file(dir_ / "new.gba");
    // The chain's old room is free room; the free range's rest is as it was.
    EXPECT_EQ(image.substr(0x138, 8), std::string(8, '\0'));
    EXPECT_EQ(image.substr(0x180, 11), "BAR\0\x06\x01\0\x08Z\0\xEE"s);
    EXPECT_EQ(image.substr(0x18A, 0x1FC - 0x18A), pointer_image::image().substr(0x18A, 0x1FC - 0x18A));
    expect_pointers("new.gba", {{0x000, 0x100, "HELLO" + std::string(40, 'A')},
                                {0x004, 0x12E, "WORLD"},
                                {0x00C, 0x134, "FOO"},
                                {0x014, 0x180, "BAR"},
                                {0x1FC, 0x180, "BAR"}});
    // The laid-down script: the chain's lines, from its offset comment to its
    // last text line, under a #JMP into the bytes it took.
    const std::string script = pointer_image::grown(pointer_image::script, 40);
    // The last message is given its line end code.
    const std::size_t chain = script.find("// 000110\n"), rest = script.find("// 000119: free room");
    std::string moved = script.substr(chain, rest - chain);
    moved.insert(moved.rfind("<$08>Z") + 6, "<$00>");
    EXPECT_EQ(read_file(dir_ / "laid.txt"), script.substr(0, chain) + script.substr(rest) +
                                                "\n// free space 000180-000189\n#JMP($180, $189)\n" + moved);
    expect_laid_script_gives("new.gba", "");
    run_result laid = run("--insert=laid.txt tovak.gba");
    EXPECT_EQ(laid.err, r.err);
    EXPECT_NE(laid.out.find("; 5 moved, 2 with no pointer rewritten to them\n"), std::string::npos) << laid.out;
}

// A text shorter than the original's: the laid-down script writes the old
// bytes after it as 0x00, under a comment that names them free room, for
// Atlas, which would leave them; it still gives the same image (its report
// counts them as text, as it writes them).
TEST_F(pointers_cli, laid_script_clears_the_old_bytes_after_a_shorter_text)
{
    std::string script = pointer_image::script;
    script.replace(script.find("\nHELLO\\n\n"), 9, "\nHI\\n\n");
    write_file(dir_ / "script.txt", script);
    run_result r = run("--insert=script.txt --output=new.gba --laid-script=laid.txt tovak.gba");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("(line 9): 22 bytes used, 42 free;"), std::string::npos) << r.out;
    const std::string laid = read_file(dir_ / "laid.txt");
    EXPECT_NE(laid.find("\n// 000116: free room, 3 bytes of line end codes 0x00 kept in, so that Atlas clears the "
                        "old bytes there too\n<$00><$00><$00>\n"),
              std::string::npos)
        << laid;
    expect_laid_script_gives("new.gba", "");
    run_result again = run("--insert=laid.txt tovak.gba");
    EXPECT_NE(again.out.find("(line 9): 25 bytes used, 39 free;"), std::string::npos) << again.out;
}

// A join, a split and a deletion, and the block's last chain moved: each
// kind one line that names message starts of the original, paired by the
// offset comments (by count, the chain would be named from the message
// before it).
TEST_F(pointers_cli, report_names_each_kind_by_the_original_messages)
{
    std::string script = pointer_image::script;
    for (auto [from, to] : {std::pair{"\nHELLO\\n\n"s, "\nHELLO\n"s}, {"\nFOO\\n\n"s, "\nF\\nOO\\n\n"s},
                            {"\n<0601>\\n\n"s, "\n"s}, {"\nBAR\\n\n"s, "\nBAR" + std::string(50, 'A') + "\\n\n"}})
        script.replace(script.find(from), from.size(), to);
    write_file(dir_ / "script.txt", script);
    run_result r = run("--insert=script.txt --free=0x180:0x1BF tovak.gba");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "0x000100-0x00013F (line 9): 16 bytes used, 48 free; 5 of 6 messages translated; 2 moved, 1 "
                     "with no pointer rewritten to it\n"
                     "  1 joined to the next (line end lost): 0x000100 (into 0x000106)\n"
                     "  1 split: 0x00010C (now 2 messages)\n"
                     "  1 gone (offset comment with no text line): 0x000114\n"
                     "  2 moved to free space: 0x000110 to 0x000117 (2) at 0x000180\n"
                     "0x000180-0x0001BF: 57 bytes used, 7 free\n"
                     "pointers: 5 rewritten, 1 unchanged\n"
                     "5 of 6 messages translated\n"
                     "nothing written: give --output or --patch\n");
    EXPECT_EQ(r.err, "zividuvu: script.txt:22: a line end splits the message 0x00010C here, and no #WRITE leads to the "
                     "message it starts, so the game would not show it (a line break in the box is <FF00>\\n)\n"
                     "zividuvu: message 0x000117 moved to 0x0001B6 and no pointer was rewritten to it\n");
}

// Over by many chains: every one moves, the free ranges taken in their
// order, each chain at the first place it fits.
TEST_F(pointers_cli, two_free_ranges_filled_in_order)
{
    write_file(dir_ / "script.txt", pointer_image::grown(pointer_image::script, 60));
    run_result r = run("--insert=script.txt --output=new.gba --free=0x140:0x185 --free=0x190:0x1BF "
                       "--laid-script=laid.txt tovak.gba");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.err, "zividuvu: messages 0x000114 to 0x000117 (2) moved by +134 and no pointer was rewritten to them\n");
    EXPECT_NE(r.out.find("0x000100-0x00013F (line 9): 0 bytes used, 64 free; 1 of 6 messages translated; 6 moved, "
                         "2 with no pointer rewritten to them\n"
                         "  6 moved to free space: 0x000100 at 0x000140, 0x000106 at 0x000190, 0x00010C at 0x000182 "
                         "and 1 more\n"
                         "0x000140-0x000185: 70 bytes used, 0 free\n"
                         "0x000190-0x0001BF: 16 bytes used, 32 free\n"),
              std::string::npos)
        << r.out;
    // With --verbose, each chain.
    run_result verbose = run("--insert=script.txt --output=new.gba --free=0x140:0x185 --free=0x190:0x1BF --verbose "
                             "tovak.gba");
    EXPECT_NE(verbose.out.find("  0 messages, 6 before\n"
                               "  message 0x000100: translated\n"
                               "  message 0x000100 moved to free space at 0x000140\n"
                               "  message 0x000106 moved to free space at 0x000190\n"
                               "  message 0x00010C moved to free space at 0x000182\n"
                               "  messages 0x000110 to 0x000117 (3) moved to free space at 0x000196\n"),
              std::string::npos)
        << verbose.out;
    EXPECT_EQ(read_file(dir_ / "new.gba").substr(0x100, 0x40), std::string(0x40, '\0'));
    expect_pointers("new.gba", pointer_image::relocated_pointers);
    expect_laid_script_gives("new.gba", "");
}

// The image grown to 8 MiB, the chains laid in its added part: the patches
// carry the growth, and applied by the tests' own patchers give the image.
TEST_F(pointers_cli, grown_image_and_its_patches)
{
    write_file(dir_ / "script.txt", pointer_image::grown(pointer_image::script, 60));
    const std::string args = "--insert=script.txt --output=new.gba --grow=8M --free=0x7F0000:0x7FFFFF ";
    run_result r = run(args + "--patch=p.ips --laid-script=laid.txt tovak.gba");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("0x7F0000-0x7FFFFF: 86 bytes used, 65,450 free\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("wrote new.gba: 8,388,608 bytes\nwrote p.ips: 1,120 bytes\n"), std::string::npos) << r.out;
    ASSERT_EQ(run(args + "--patch=p.bps tovak.gba").status, 0);
    const std::string image = read_file(dir_ / "new.gba");
    ASSERT_EQ(image.size(), 8u << 20);
    EXPECT_EQ(image.find_first_not_of('\xFF', 0x200), 0x7F0000u);
    EXPECT_EQ(image.find_first_not_of('\xFF', 0x7F0056), std::string::npos);
    expect_pointers("new.gba", {{0x000, 0x7F0000, "HELLO" + std::string(60, 'A')},
                                {0x004, 0x7F0042, "WORLD"},
                                {0x00C, 0x7F0048, "FOO"},
                                {0x014, 0x7F004C, "BAR"},
                                {0x1FC, 0x7F004C, "BAR"}});
    auto clean = patch_appliers::image_of(pointer_image::image());
    auto ips = patch_appliers::apply_ips(clean, patch_appliers::image_of(read_file(dir_ / "p.ips")));
    auto bps = patch_appliers::apply_bps(clean, patch_appliers::image_of(read_file(dir_ / "p.bps")));
    ASSERT_TRUE(ips && bps) << "patch refused";
    EXPECT_TRUE(*ips == patch_appliers::image_of(image));
    EXPECT_TRUE(*bps == patch_appliers::image_of(image));
    expect_laid_script_gives("new.gba", "--grow=8M");
}

// Each refusal: status 1, its lines on standard output and again, named,
// on standard error, and no file written.
TEST_F(pointers_cli, refusals_leave_every_file_as_it_was)
{
    struct refusal {
        const char* name;
        std::string script;
        std::string args;
        std::string out;
    };
    const std::string over = pointer_image::grown(pointer_image::script, 60);
    std::string unpointed = over;
    unpointed.replace(unpointed.find("#WRITE(Ptr, $0)"), 15, "// no pointer ");
    const std::string overflow = "script.txt:9: the text of the block 0x000100-0x00013F takes 85 bytes, 21 more "
                                 "than its 64; it grew at line 13: +60 bytes";
    const refusal cases[] = {
        {"an overflow without --free", over, "",
         overflow + "; free space named with --free=FIRST:LAST can take the rest\n"},
        {"free room too small", over, "--free=0x180:0x1BF",
         overflow + "\nscript.txt:9: moving the messages of the block 0x000100-0x00013F from line 10 on needs 86 "
                    "bytes of free room; the free ranges have 64 left\n"},
        {"free room in pieces too small", over, "--free=0x140:0x17F --free=0x180:0x1BF",
         overflow + "\nscript.txt:9: moving the messages of the block 0x000100-0x00013F from line 10 on needs 86 "
                    "bytes of free room; the free ranges have 128 left, in pieces too small for its chains\n"},
        {"the first message has no pointer", unpointed, "--free=0x140:0x1BF",
         overflow + "\nscript.txt:9: the text of the block 0x000100-0x00013F before line 14, up to its first "
                    "message with a #WRITE, takes 66 bytes, more than its 64: nothing would lead the game to a "
                    "message moved from there\n"},
        {"a free range past the image", pointer_image::script, "--free=0x200:0x20F",
         "the free range 0x000200-0x00020F reaches past the end of the image (512 bytes); --grow=SIZE makes the "
         "image larger\n"},
        {"a free range over a block", pointer_image::script, "--free=0x130:0x150",
         "script.txt:9: the block 0x000100-0x00013F overlaps the free range 0x000130-0x000150\n"},
        {"a free range over a pointer", pointer_image::script, "--free=0x1C0:0x1FC",
         "script.txt:25: the pointer at 0x0001FC lies in the free range 0x0001C0-0x0001FC: text moved there "
         "would overwrite it\n"},
        {"free ranges that overlap", pointer_image::script, "--free=0x140:0x17F --free=0x17F:0x1BF",
         "the free range 0x00017F-0x0001BF overlaps the free range 0x000140-0x00017F\n"},
        {"an image grown to less than it is", pointer_image::script, "--grow=0x1FF",
         "option --grow: 511 bytes is less than the 512 of tovak.gba: zividuvu never cuts an image\n"},
    };
    for (const refusal& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(dir_ / "script.txt", c.script);
        run_result r =
            run("--insert=script.txt --output=new.gba --patch=p.bps --laid-script=laid.txt " + c.args + " tovak.gba");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, named(c.out));
        for (const char* name : {"new.gba", "p.bps", "laid.txt"})
            EXPECT_FALSE(fs::exists(dir_ / name)) << name;
        EXPECT_EQ(read_file(dir_ / "tovak.gba"), pointer_image::image());
    }
}

// The sample keeps a pointer to each message of its fourth section in a
// table outside the sections. With every word outside the sections that
// could be such a pointer zeroed, the script with --pointers inserts the
// sample back byte for byte: each pointer was found, and written again.
TEST_F(cli, sample_pointers_come_back_through_the_script)
{
    copy_sample();
    ASSERT_EQ(run("--export-table").status, 0);
    fs::rename(dir_ / "out.txt", dir_ / "tovakia.tbl");
    run_result script = run("--script --pointers tovak.gba");
    ASSERT_EQ(script.status, 0) << script.out.substr(0, 200);
    fs::rename(dir_ / "out.txt", dir_ / "script.txt");
    std::size_t writes = 0;
    for (std::size_t at = 0; (at = script.out.find("\n#WRITE(Ptr, $", at)) != std::string::npos; ++at)
        ++writes;

    const std::string sample = read_file(dir_ / "tovak.gba");
    std::string zeroed = sample;
    const std::pair<std::uint32_t, std::uint32_t> sections[] = {
        {0x1F7E68, 0x1F7F70}, {0x1F9700, 0x1FC870}, {0x2049A4, 0x204E44}, {0x3BE340, 0x3DF0B7}};
    std::size_t cleared = 0;
    for (std::uint32_t at = 0; at + 4 <= zeroed.size(); at += 4) {
        bool outside = true;
        for (auto [first, last] : sections)
            outside = outside && (at + 3 < first || at > last);
        if (outside && word_at(zeroed, at) >> 24 == rom_address >> 24) {
            zeroed.replace(at, 4, 4, '\0');
            ++cleared;
        }
    }
    EXPECT_GT(cleared, 1000u);
    EXPECT_EQ(writes, cleared);
    write_file(dir_ / "zeroed.gba", zeroed);
    run_result r = run("--insert=script.txt --output=new.gba zeroed.gba");
    ASSERT_EQ(r.status, 0) << r.out.substr(0, 400);
    EXPECT_TRUE(read_file(dir_ / "new.gba") == sample) << "the inserted image is not the sample";
}

} // namespace
