/*
 * Turns a command line into a script on standard output: the image's byte ranges, decoded through
 * a character table, one headed part for each. The image is opened and the table loaded before the
 * headers go out, then the ranges are written in order. When pointers are asked for, an earlier
 * pass over the same ranges gathers message starts, searches the image for pointers to them and
 * counts them by range, and the writing pass picks up those counts by the range's index. The first
 * range that fails ends the run with a failure status, with the text already written left in the
 * output.
 */
#include "script_job.hpp"
#include "exit_status.hpp"
#include "file_io.hpp"
#include "job_table.hpp"
#include "message_starts.hpp"
#include "pointer_search.hpp"
#include "report.hpp"
#include "script_writer.hpp"
#include "sections.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Pads to six digits and widens past them: 0x1F gives 0x00001F, 0x1234567 gives 0x1234567.
std::string hex_offset(std::uint64_t offset)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%.6llX", static_cast<unsigned long long>(offset));
    return text;
}

// The image's size in bytes, or nothing when the stream cannot tell.
std::optional<std::uint64_t> image_size(std::FILE* f)
{
#if defined(_WIN32)
    // The 64-bit calls are needed because long is 32 bits on Windows. The stream is left at its
    // end.
    if (_fseeki64(f, 0, SEEK_END) != 0)
        return std::nullopt;
    long long size = _ftelli64(f);
#else
    if (fseeko(f, 0, SEEK_END) != 0)
        return std::nullopt;
    off_t size = ftello(f);
#endif
    if (size < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(size);
}

// Both ends of the range are inclusive, so one with equal ends holds a single byte.
struct script_range {
    std::string heading;
    rom_range range;
};

// Ranges given on the command line replace the section plan altogether; they keep their order, and
// neither overlaps nor reversed ends are sorted out here.
std::vector<script_range> ranges_of(const command_line& line)
{
    std::vector<script_range> ranges;
    if (line.ranges.empty())
        for (const section& s : section_plan)
            ranges.push_back({s.heading_utf8, {s.first, s.last}});
    for (const rom_range& r : line.ranges) {
        char heading[32];
        std::snprintf(heading, sizeof heading, "%.6lX-%.6lX", static_cast<unsigned long>(r.first),
                      static_cast<unsigned long>(r.last));
        ranges.push_back({heading, r});
    }
    return ranges;
}

void report_stop(const command_line& line, decode_result result)
{
    const char* what = result.stop == decode_stop::image_end ? " ends before offset "
                                                             : " cannot be read at offset ";
    report_failure("file " + display_text(line.rom_path) + what + hex_offset(result.offset) + ".");
}

// The pointers to the script's messages, by range in the script's order.
struct script_pointers {
    std::vector<pointer_hit> hits; // by target, then location
    std::vector<range_pointers> ranges;
};

// Every message start must be known before the image is searched, and the
// search before the first #WRITE is written: so the ranges are walked once
// for their starts first. A range the image does not hold whole ends the
// walk; writing the script reports it at its turn.
bool find_script_pointers(std::FILE* rom_stream, const std::vector<script_range>& ranges,
                          std::uint64_t size, const command_line& line, script_pointers& found)
{
    std::vector<std::uint32_t> starts;
    // Three starts in the first range and two in the second give ends of 3 and 5. An empty range
    // repeats the previous end, which keeps the indexes in step with `ranges`.
    std::vector<std::size_t> ends; // of each range's starts
    std::vector<pointer_range> skipped;
    for (const script_range& r : ranges) {
        if (r.range.first <= r.range.last) {
            if (r.range.last >= size)
                break;
            skipped.push_back({r.range.first, r.range.last});
            decode_result result = find_message_starts(rom_stream, r.range.first, r.range.last, starts);
            if (result.stop != decode_stop::range_end)
                break;
        }
        ends.push_back(starts.size());
    }
    // A sorted copy, because `ends` indexes `starts` in walking order. Overlapping ranges can find
    // the same start twice, and the search gets it once.
    std::vector<std::uint32_t> sorted = starts;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    pointer_search search = find_pointers(rom_stream, sorted, skipped);
    if (search.status.stop != decode_stop::range_end) {
        report_stop(line, search.status);
        return false;
    }
    found.hits = std::move(search.hits);
    std::sort(found.hits.begin(), found.hits.end(), [](const pointer_hit& a, const pointer_hit& b) {
        return a.target != b.target ? a.target < b.target : a.location < b.location;
    });
    std::size_t begin = 0;
    for (std::size_t end : ends) {
        range_pointers counted{found.hits};
        // A message found in two overlapping ranges is counted in both.
        for (std::size_t i = begin; i < end; ++i)
            ++(pointers_to(found.hits, starts[i]).empty() ? counted.messages_without
                                                           : counted.messages_with);
        found.ranges.push_back(counted);
        begin = end;
    }
    return true;
}

bool write_ranges(std::FILE* rom_stream, const script_table& table, const command_line& line)
{
    std::optional<std::uint64_t> size = image_size(rom_stream);
    if (!size) {
        report_stop(line, {decode_stop::read_error, 0});
        return false;
    }
    std::vector<script_range> ranges = ranges_of(line);
    script_pointers pointers;
    if (line.pointers && !find_script_pointers(rom_stream, ranges, *size, line, pointers))
        return false;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const script_range& r = ranges[i];
        if (r.range.first > r.range.last) {
            std::printf("\n// %s: no bytes\n", r.heading.c_str());
            continue;
        }
        if (r.range.last >= *size) {
            // Names the first offset wanted but not there: in an image of 0x1000 bytes, range
            // 0x800-0x1FFF reports 0x001000, and 0x2000-0x2FFF reports 0x002000.
            report_stop(line, {decode_stop::image_end, std::max<std::uint64_t>(r.range.first, *size)});
            return false;
        }
        // Null when pointers were not asked for, or for a range at or after the one that ended the
        // walk for starts.
        const range_pointers* counted = i < pointers.ranges.size() ? &pointers.ranges[i] : nullptr;
        decode_result result = write_script_range(rom_stream, table, stdout, r.heading.c_str(),
                                                  r.range.first, r.range.last,
                                                  code_reader::block_size, counted);
        if (result.stop != decode_stop::range_end) {
            report_stop(line, result);
            return false;
        }
    }
    return true;
}

} // namespace

int write_script(const command_line& line)
{
    input_file rom(open_file(line.rom_path, "rb"));
    if (!rom) {
        report_failure("file " + display_text(line.rom_path) + " not found.");
        return exit_failure;
    }
    // Checked before anything is printed, since the script would otherwise be written into the
    // image being read.
    if (is_standard_output(rom.get())) {
        report_input_is_output(line.rom_path);
        return exit_failure;
    }
    // Static: a table of 12 KiB is better kept off the stack.
    static char_table chars;
    if (!load_job_table(line, table_use::utf8_exact, chars))
        return exit_failure;
    auto table = std::make_unique<script_table>(chars);
    write_script_header(stdout);
    if (line.pointers)
        write_pointer_header(stdout);
    return write_ranges(rom.get(), *table, line) ? exit_ok : exit_failure;
}
