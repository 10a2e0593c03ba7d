// The driver as a user runs it, without options.

#include "cli_fixture.hpp"

#include <algorithm>

namespace {

TEST_F(cli, no_argument_writes_usage)
{
    for (bool with_table : {false, true}) {
        SCOPED_TRACE(with_table);
        if (with_table)
            write_file(dir_ / "tovak.tbl", std::string(3072, 'x'));
        run_result r = run("");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, title + usage);
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(cli, sample_listing_matches_golden_file)
{
    copy_sample();
    run_result r = run("tovak.gba");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out == golden()) << "listing differs from tests/data/sample_listing.txt";
}

TEST_F(cli, arguments_after_the_rom_are_ignored)
{
    copy_sample();
    run_result r = run("tovak.gba missing.gba --whatever");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out == golden());
}

TEST_F(cli, missing_rom_is_named_and_table_not_looked_for)
{
    run_result r = run("no_such.gba");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, title + "file no_such.gba not found.\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(cli, missing_table)
{
    copy_sample();
    fs::remove(dir_ / "tovak.tbl");
    run_result r = run("tovak.gba");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, title + "table data not found.\n");
}

TEST_F(cli, table_beside_the_program_is_not_used)
{
    copy_sample();
    fs::create_directory(dir_ / "bin");
    fs::copy_file(ZIVIDUVU_TOOL, dir_ / "bin" / "zividuvu");
    fs::rename(dir_ / "tovak.tbl", dir_ / "bin" / "tovak.tbl");
    run_result r = run("tovak.gba", "", (dir_ / "bin" / "zividuvu").string());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, title + "table data not found.\n");
}

TEST_F(cli, folder_as_table)
{
    copy_sample();
    fs::remove(dir_ / "tovak.tbl");
    fs::create_directory(dir_ / "tovak.tbl");
    run_result r = run("tovak.gba");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, title + "table data not found.\n");
}

TEST_F(cli, folder_as_rom)
{
    copy_sample();
    fs::create_directory(dir_ / "rom");
    run_result r = run("rom");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, title + "\n\n======== \x82\xA2\x82\xEB\x82\xA2\x82\xEB ========\n"
                             "\nfile rom cannot be read at offset 0x1F7E68.\n");
}

// A short image keeps the listing up to the missing byte, says where it
// broke off and writes no later section.
TEST_F(cli, truncated_rom)
{
    struct cut {
        std::uintmax_t size;
        const char* message;
    } cuts[] = {
        {0x100000, "\nfile tovak.gba ends before offset 0x1F7E68.\n"},
        {0x3BE3A0, "\nfile tovak.gba ends before offset 0x3BE3A0.\n"},
        {0x3DF0B8, "\nfile tovak.gba ends before offset 0x3DF0B8.\n"},
    };
    copy_sample();
    for (const cut& c : cuts) {
        SCOPED_TRACE(c.size);
        fs::copy_file(fs::path(SAMPLE_DIR) / "tovak.gba", dir_ / "tovak.gba",
                      fs::copy_options::overwrite_existing);
        fs::resize_file(dir_ / "tovak.gba", c.size);
        run_result r = run("tovak.gba");
        EXPECT_EQ(r.status, 1);
        std::string message = c.message;
        ASSERT_GE(r.out.size(), message.size());
        EXPECT_EQ(r.out.substr(r.out.size() - message.size()), message);
        std::string listing = r.out.substr(0, r.out.size() - message.size());
        EXPECT_TRUE(golden().compare(0, listing.size(), listing) == 0)
            << "the listing before the message is not a prefix of the full one";
    }
}

TEST_F(cli, full_image_of_exact_length)
{
    copy_sample();
    fs::resize_file(dir_ / "tovak.gba", 4059321);
    run_result r = run("tovak.gba");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out == golden());
}

TEST_F(cli, unwritable_output_fails)
{
    copy_sample();
    for (const char* redirect : {"> /dev/full", ">&-"}) {
        SCOPED_TRACE(redirect);
        run_result r = run("tovak.gba", redirect);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind("zividuvu: cannot write standard output", 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
    }
}

} // namespace
