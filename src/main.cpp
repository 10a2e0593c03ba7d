// zividuvu: writes the message text of a Tovakia ROM image as a Shift-JIS
// listing, four fixed ROM sections, each under its heading.

#include "char_table.hpp"
#include "decoder.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

enum exit_status : int {
    exit_ok = 0,
    exit_failure = 1,
};

struct section {
    std::uint32_t first;
    std::uint32_t last;
    const char* heading; // Shift-JIS bytes, whatever this file's encoding
};

constexpr section section_plan[] = {
    {0x1F7E68, 0x1F7F70, "\x82\xA2\x82\xEB\x82\xA2\x82\xEB"},                         // いろいろ
    {0x1F9700, 0x1FC870, "\x83\x41\x83\x43\x83\x65\x83\x80\x8A\xD6\x98\x41\x82\xC6\x82\xA9"}, // アイテム関連とか
    {0x2049A4, 0x204E44, "\x89\xEF\x98\x62\x82\xC6\x82\xA9"},                         // 会話とか
    {0x3BE340, 0x3DF0B7, "\x89\xEF\x98\x62\x82\xC8\x82\xC7"},                         // 会話など
};

constexpr char table_path[] = "tovak.tbl";

void write_title()
{
    std::fputs("-- GBA Tovakia Message Converter Ver 0.01 --\n"
               "   zividuvu: the message text of a Tovakia ROM image, as a listing\n"
               "   written by the zividuvu developers\n",
               stdout);
}

void write_heading(const char* heading)
{
    std::fputs("\n\n======== ", stdout);
    std::fputs(heading, stdout);
    std::fputs(" ========\n", stdout);
}

// The listing so far stays; the message stands on a line of its own.
void report_broken_range(const char* rom_path, const decode_result& result)
{
    const char* what = result.stop == decode_stop::image_end ? "ends before" : "cannot be read at";
    std::printf("\nfile %s %s offset 0x%.6llX.\n", rom_path, what,
                static_cast<unsigned long long>(result.offset));
}

int run(int argc, char** argv)
{
    write_title();
    if (argc < 2) {
        std::fputs(" usage:ZIVIDUVU.EXE tovak.gba\n", stdout);
        return exit_ok;
    }

    const char* rom_path = argv[1];
    std::FILE* rom_stream = std::fopen(rom_path, "rb");
    if (!rom_stream) {
        std::printf("file %s not found.\n", rom_path);
        return exit_failure;
    }

    static char_table table;
    std::FILE* table_stream = std::fopen(table_path, "rb");
    if (!table_stream || !load_char_table(table_stream, table)) {
        std::fputs("table data not found.\n", stdout);
        return exit_failure;
    }

    for (const section& s : section_plan) {
        write_heading(s.heading);
        decode_result result = decode_range(rom_stream, table, stdout, s.first, s.last);
        if (result.stop != decode_stop::range_end) {
            report_broken_range(rom_path, result);
            return exit_failure;
        }
    }
    return exit_ok;
}

// Every run ends here: a listing that did not reach its file is a failure,
// whatever the run itself decided.
int finish_output(int status)
{
    if (std::fflush(stdout) != 0) {
        std::fprintf(stderr, "zividuvu: cannot write standard output: %s\n", std::strerror(errno));
        return exit_failure;
    }
    if (std::ferror(stdout)) {
        std::fputs("zividuvu: cannot write standard output\n", stderr);
        return exit_failure;
    }
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    return finish_output(run(argc, argv));
}
