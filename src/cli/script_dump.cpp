#include "script_dump.hpp"
#include "file_io.hpp"
#include "number_text.hpp"
#include "pointer_search.hpp"
#include "diagnostics.hpp"
#include "script_writer.hpp"
#include "sections.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

// The image's size in bytes, or nothing when the stream cannot tell.
std::optional<std::uint64_t> image_size(std::FILE* f)
{
#if defined(_WIN32)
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

void report_stop(const char* rom_path, decode_result result)
{
    const char* what = result.stop == decode_stop::image_end ? " ends before offset "
                                                             : " cannot be read at offset ";
    report_failure("file " + display_text(rom_path) + what + hex_offset(result.offset) + ".");
}

// Writes each range's #JMP block to `out`. Returns where the first range
// the image does not hold, or cannot give, stopped it; `written` gets the
// ranges whose #JMP was written.
std::optional<decode_result> write_blocks(std::FILE* rom_stream, const script_table& table,
                                          const script_form& form, const std::vector<script_range>& ranges,
                                          std::uint64_t size, script_out& out,
                                          std::vector<pointer_range>& written)
{
    for (const script_range& r : ranges) {
        if (r.range.last >= size)
            return decode_result{decode_stop::image_end, std::max<std::uint64_t>(r.range.first, size)};
        written.push_back({r.range.first, r.range.last});
        decode_result result = write_script_range(rom_stream, table, form, out, r.heading.c_str(),
                                                  r.range.first, r.range.last);
        if (result.stop != decode_stop::range_end)
            return result;
    }
    return std::nullopt;
}

// The pointers to the message starts of `ranges`, walked into `marks`,
// sorted by target, then by location. Returns false after reporting why
// the image could not be searched.
bool search_pointers(std::FILE* rom_stream, const script_table& table, const char* rom_path,
                     const std::vector<script_range>& ranges, std::uint64_t size, script_out& marks,
                     std::vector<pointer_hit>& hits)
{
    std::vector<pointer_range> written;
    const script_form bare{false, 0};
    write_blocks(rom_stream, table, bare, ranges, size, marks, written);
    std::vector<std::uint32_t> starts;
    for (const script_out::message_mark& m : marks.messages())
        for (std::uint64_t k = 0; k < m.count; ++k)
            starts.push_back(static_cast<std::uint32_t>(m.offset + k));
    // In the script's order; only ranges given out of order need sorting.
    if (!std::is_sorted(starts.begin(), starts.end()))
        std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    pointer_search search = find_pointers(rom_stream, starts, written);
    if (search.status.stop != decode_stop::range_end) {
        report_stop(rom_path, search.status);
        return false;
    }
    hits = std::move(search.hits);
    std::sort(hits.begin(), hits.end(), [](const pointer_hit& a, const pointer_hit& b) {
        return a.target != b.target ? a.target < b.target : a.location < b.location;
    });
    return true;
}

// The search needs every message start, and its #WRITE lines go before
// the messages: so the ranges are walked once for their message starts
// alone, the image is read once for the words that hold a start, and the
// script is then written to `to` with its pointer lines, never held.
bool write_with_pointers(std::FILE* rom_stream, const script_table& table, const char* rom_path,
                         const std::vector<script_range>& ranges, const script_form& form, std::uint64_t size,
                         std::uint64_t first_line, std::vector<wide_line>& wide,
                         std::optional<decode_result>& stop, script_out& to)
{
    script_out marks = script_out::marking();
    std::vector<pointer_hit> hits;
    if (!search_pointers(rom_stream, table, rom_path, ranges, size, marks, hits))
        return false;
    pointer_lines pointers{hits, count_pointer_messages(marks, hits)};
    to.set_pointers(&pointers);
    if (form.columns)
        to.count_lines(first_line);
    std::vector<pointer_range> written;
    stop = write_blocks(rom_stream, table, form, ranges, size, to, written);
    to.set_pointers(nullptr);
    wide = to.wide_lines();
    return true;
}

// Warns of each wide line: a translator learns the game's width from its
// own text.
void warn_wide(const std::vector<wide_line>& wide, std::size_t columns)
{
    for (const wide_line& w : wide)
        warn("script line " + std::to_string(w.line) + ": the text is " + grouped(w.width) +
             " columns wide, more than " + grouped(columns));
}

} // namespace

std::vector<script_range> script_ranges(const std::vector<rom_range>& given)
{
    std::vector<script_range> ranges;
    if (given.empty())
        for (const section& s : section_plan)
            ranges.push_back({s.heading_utf8, {s.first, s.last}});
    for (const rom_range& r : given)
        ranges.push_back({range_heading(r.first, r.last), r});
    return ranges;
}

bool image_holds(std::FILE* rom_stream, const char* rom_path, const std::vector<script_range>& ranges)
{
    std::optional<std::uint64_t> size = image_size(rom_stream);
    if (!size) {
        report_stop(rom_path, {decode_stop::read_error, 0});
        return false;
    }
    for (const script_range& r : ranges)
        if (r.range.last >= *size) {
            report_stop(rom_path, {decode_stop::image_end, std::max<std::uint64_t>(r.range.first, *size)});
            return false;
        }
    return true;
}

bool find_range_pointers(std::FILE* rom_stream, const script_table& table, const char* rom_path,
                         const std::vector<script_range>& ranges, std::vector<pointer_hit>& hits)
{
    std::optional<std::uint64_t> size = image_size(rom_stream);
    if (!size) {
        report_stop(rom_path, {decode_stop::read_error, 0});
        return false;
    }
    script_out marks = script_out::marking();
    return search_pointers(rom_stream, table, rom_path, ranges, *size, marks, hits);
}

bool dump_ranges(std::FILE* rom_stream, const script_table& table, const char* rom_path, bool pointers,
                 const std::vector<script_range>& ranges, const script_form& form, std::uint64_t first_line,
                 script_out& to)
{
    std::optional<std::uint64_t> size = image_size(rom_stream);
    if (!size) {
        report_stop(rom_path, {decode_stop::read_error, 0});
        return false;
    }
    std::vector<wide_line> wide;
    std::optional<decode_result> stop;
    if (pointers) {
        if (!write_with_pointers(rom_stream, table, rom_path, ranges, form, *size, first_line, wide, stop, to))
            return false;
    } else {
        if (form.columns)
            to.count_lines(first_line);
        std::vector<pointer_range> written;
        stop = write_blocks(rom_stream, table, form, ranges, *size, to, written);
        wide = to.wide_lines();
    }
    warn_wide(wide, form.columns);
    if (stop)
        report_stop(rom_path, *stop);
    return !stop;
}
