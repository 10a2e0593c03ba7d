// The round-trip fuzz target: for any image and any binary table, the
// script of one or two ranges, inserted with the table the export writes
// into a copy of the image whose ranges were zeroed, gives back every byte
// of the image.
//
// Input (numbers little-endian):
//   offset  bytes  field
//        0      1  flags: bit 0 a second range, bit 1 the second range
//                  written first, bit 2 the image read in blocks of 1 to 8
//                  bytes (the number in bits 3 to 5, plus 1), bit 6
//                  no original comments, bit 7 wide lines noted past 8
//                  columns
//        1      2  table file size (at most 3,072, clipped to what follows)
//        3      2  the first range's start, modulo the image's size
//        5      2  its length less one, modulo the room up to the end
//        7      2  the gap before the second range, modulo the room left
//        9      2  the second range's length less one, modulo its room
//       11         table bytes, then the image

#include "char_table.hpp"
#include "cp932.hpp"
#include "inserter.hpp"
#include "memory_image.hpp"
#include "script_reader.hpp"
#include "script_writer.hpp"
#include "table_export.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace {

constexpr std::size_t header_size = 11;

void check(bool ok, const char* rule)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz check failed: %s\n", rule);
        std::abort();
    }
}

unsigned get16(const std::uint8_t* p) { return p[0] | p[1] << 8; }

struct range {
    std::uint32_t first, last;
};

// The table as the script job loads it: Shift-JIS entries to UTF-8, an
// entry that does not convert left empty.
void load_utf8_table(std::span<const std::uint8_t> bytes, char_table& table)
{
    memory_image file(bytes, 0, no_error);
    check(load_char_table(file.get(), table), "a table in memory did not load");
    convert_table_to_utf8(table, invalid_entry::leave_empty);
}

// The script of `ranges`, in their order, as the script job writes it.
std::string write_script(std::span<const std::uint8_t> image, const script_table& table,
                         const script_form& form, const std::vector<range>& ranges, std::size_t block_size)
{
    memory_image rom(image, 0, no_error);
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&data, &size);
    check(out != nullptr, "open_memstream failed");
    write_script_header(out);
    for (const range& r : ranges) {
        decode_result result = write_script_range(rom.get(), table, form, out, "H", r.first, r.last, block_size);
        check(result.stop == decode_stop::range_end, "the writer stopped inside a range the image holds");
    }
    check(std::fclose(out) == 0, "the script stream failed");
    std::string script(data, size);
    std::free(data);
    return script;
}

// Each message's original comments are its text lines, in order, above
// them.
void check_originals(const std::string& script)
{
    std::vector<std::string_view> lines;
    line_splitter split(script);
    for (text_line line; split.next(line);)
        lines.push_back(line.text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!parse_offset_comment(lines[i]))
            continue;
        std::size_t k = 0;
        while (i + 1 + k < lines.size() && lines[i + 1 + k].substr(0, 2) == "//")
            ++k;
        check(i + 1 + 2 * k <= lines.size(), "a message has fewer lines than original comments");
        for (std::size_t j = 0; j < k; ++j)
            check(lines[i + 1 + j].substr(2) == lines[i + 1 + k + j],
                  "an original comment differs from its line");
        i += 2 * k;
    }
}

// The script table of each distinct table, made once: a table's compiled
// form depends on its content alone, most inputs share their table with an
// earlier one, and the compilation is by far the slowest step. Found by the
// table file's bytes, so that a table seen before is neither loaded nor
// exported again; a new one is loaded and exported, and shares the script
// table of an earlier one that exports the same (raw tables that differ
// but load the same).
struct known_table {
    const script_table* table;
    const std::string* exported; // the file the inserter reads
};

class script_tables {
public:
    static known_table of(std::span<const std::uint8_t> bytes)
    {
        static script_tables tables;
        return tables.find(bytes);
    }

private:
    // Each script table holds a few MiB: past this many, all are dropped.
    static constexpr std::size_t most = 256;

    known_table find(std::span<const std::uint8_t> bytes)
    {
        std::string_view file(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (auto found = by_file_.find(file); found != by_file_.end())
            return found->second;
        chars_ = {};
        load_utf8_table(bytes, chars_);
        std::string exported = export_table(chars_);
        auto made = by_export_.find(exported);
        if (made == by_export_.end()) {
            if (by_export_.size() >= most) {
                by_file_.clear();
                by_export_.clear();
            }
            made = by_export_.emplace(std::move(exported), std::make_unique<script_table>(chars_)).first;
        }
        known_table known{made->second.get(), &made->first};
        by_file_.emplace(file, known);
        return known;
    }

    char_table chars_;
    std::map<std::string, known_table, std::less<>> by_file_;
    std::map<std::string, std::unique_ptr<script_table>, std::less<>> by_export_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < header_size)
        return 0;
    unsigned flags = data[0];
    std::size_t table_size = std::min<std::size_t>({get16(data + 1), table_file_size, size - header_size});
    std::span<const std::uint8_t> table_bytes(data + header_size, table_size);
    std::span<const std::uint8_t> image(data + header_size + table_size, size - header_size - table_size);
    if (image.empty())
        return 0;

    std::vector<range> ranges;
    std::size_t first = get16(data + 3) % image.size();
    std::size_t last = first + get16(data + 5) % (image.size() - first);
    ranges.push_back({static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last)});
    if ((flags & 1) && last + 1 < image.size()) {
        std::size_t second = last + 1 + get16(data + 7) % (image.size() - last - 1);
        std::size_t second_last = second + get16(data + 9) % (image.size() - second);
        ranges.push_back({static_cast<std::uint32_t>(second), static_cast<std::uint32_t>(second_last)});
        if (flags & 2)
            std::swap(ranges[0], ranges[1]);
    }
    std::size_t block_size = flags & 4 ? ((flags >> 3) & 7) + 1 : code_reader::block_size;

    known_table table = script_tables::of(table_bytes);
    script_form form{!(flags & 64), flags & 128 ? 8u : 0u};
    std::string script = write_script(image, *table.table, form, ranges, block_size);

    if (form.originals)
        check_originals(script);

    std::vector<std::uint8_t> zeroed(image.begin(), image.end());
    for (const range& r : ranges)
        std::fill(zeroed.begin() + r.first, zeroed.begin() + r.last + 1, std::uint8_t{0});
    file_reader read = [&](const std::string& path, std::string& content, std::string& reason) {
        if (path != exported_table_file) {
            reason = "not the exported table";
            return false;
        }
        content = *table.exported;
        return true;
    };
    // The inserter is given the script table's compilation of the file
    // its script loads, which it would compile the same way.
    static table_cache compiled;
    if (compiled.size() >= 256)
        compiled.clear();
    compiled.try_emplace(table_cache_key(exported_table_file, *table.exported), table.table->compiled());
    insertion result;
    std::vector<fault> errors;
    bool ok = insert_script(script, "script.txt", zeroed, read, result, errors, {}, &compiled);
    for (const fault& e : errors)
        std::fprintf(stderr, "%s:%u: %s\n", e.file.c_str(), e.line, e.what.c_str());
    check(ok, "the script did not insert");
    check(result.image.size() == image.size(), "the inserted image changed size");
    check(std::equal(result.image.begin(), result.image.end(), image.begin()),
          "the inserted image differs from the original");
    return 0;
}
