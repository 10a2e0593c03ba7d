#include "script_job.hpp"
#include "char_table.hpp"
#include "exit_status.hpp"
#include "file_io.hpp"
#include "job_table.hpp"
#include "rom_file.hpp"
#include "script_dump.hpp"
#include "script_writer.hpp"
#include "crc32.hpp"
#include "script_reader.hpp"
#include "stream_io.hpp"
#include "table_export.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// The origin comment of a script of `ranges` of the image `rom` with the
// table `chars`; nothing when a range is not all in the image (the dump
// says so).
std::optional<std::string> origin_of(std::FILE* rom, const char_table& chars, const std::vector<script_range>& ranges)
{
    script_origin origin;
    origin.table = std::string(exported_table_file);
    std::string table = export_table(chars);
    origin.table_crc = crc32({reinterpret_cast<const std::uint8_t*>(table.data()), table.size()});
    // Read in blocks, as the decoder reads: memory does not grow with a range.
    std::vector<std::uint8_t> block(std::size_t{64} << 10);
    for (const script_range& r : ranges) {
        if (!seek_to(rom, r.range.first))
            return std::nullopt;
        std::uint32_t crc = 0;
        for (std::uint64_t left = std::uint64_t{r.range.last} - r.range.first + 1; left > 0;) {
            std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
            if (std::fread(block.data(), 1, n, rom) != n)
                return std::nullopt;
            crc = crc32({block.data(), n}, crc);
            left -= n;
        }
        origin.ranges.push_back({r.range.first, r.range.last, crc});
    }
    return origin_comment(origin);
}

} // namespace

int write_script(const command_line& line)
{
    input_file rom = open_rom(line.rom_path);
    if (!rom)
        return exit_failure;
    // Static: a table of 12 KiB is better kept off the stack.
    static char_table chars;
    if (!load_job_table(line, table_use::utf8_exact, chars))
        return exit_failure;
    warn_of_header(rom.get(), line.rom_path);
    auto table = std::make_unique<script_table>(chars);
    script_out out(stdout);
    std::uint64_t first_line = 1 + write_script_header(out);
    if (line.pointers)
        first_line += write_pointer_header(out);
    // On the blank line before the first range's heading, which the
    // range's own line end ends: a script's lines stay where they were.
    std::vector<script_range> ranges = script_ranges(line.ranges);
    if (std::optional<std::string> origin = origin_of(rom.get(), chars, ranges))
        out.write(*origin);
    script_form form{line.originals, line.columns};
    return dump_ranges(rom.get(), *table, line.rom_path, line.pointers, ranges, form, first_line, out) ? exit_ok
                                                                                                        : exit_failure;
}
