// The fuzz target: loads the table file of its input and decodes up to four
// ranges of its image one after the other on one stream, as the tool walks
// its sections, once plain and once with offsets, and each time once more
// with the byte-at-a-time reference decoder, whose output and stop the
// block decoder must match exactly. It aborts on any outcome that the
// contracts of load_char_table and decode_range rule out. Every code read
// from the image must encode back to its own bytes.

#include "byte_code.hpp"
#include "char_table.hpp"
#include "decoder.hpp"
#include "fuzz_input.hpp"
#include "memory_image.hpp"
#include "reference_decoder.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

void check(bool ok, const char* rule)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz check failed: %s\n", rule);
        std::abort();
    }
}

// Every entry is terminated inside its array, holds at most the two bytes
// of its slot and nothing the file does not reach.
void check_entries(const char_table& table, std::size_t file_size)
{
    for (int page = 0; page < table_pages; ++page)
        for (int i = 0; i < page_entries; ++i) {
            std::size_t slot = static_cast<std::size_t>(page * page_entries + i) * 2;
            std::size_t reached = slot < file_size ? std::min<std::size_t>(2, file_size - slot) : 0;
            const char* e = table.at(page, static_cast<std::uint8_t>(i));
            check(strnlen(e, sizeof table.entry[0][0]) <= reached, "entry holds bytes of no slot");
        }
}

std::unique_ptr<char_table> load_table(const fuzz_input& in)
{
    std::uint64_t error_at = in.flags & fuzz_flag::table_error ? in.error : no_error;
    memory_image file(in.table, 0, error_at);
    // On the heap, so that a read past the table is caught.
    auto table = std::make_unique<char_table>();
    bool ok = load_char_table(file.get(), *table);
    check(ok == !file.failed(), "load_char_table fails exactly when a read failed");
    if (error_at < std::min<std::size_t>(in.table.size(), table_file_size))
        check(!ok, "an unreadable byte inside the table went unnoticed");
    if (ok)
        check_entries(*table, in.table.size());
    return table;
}

// The most bytes a range may write per byte it consumes. Every code
// consumes at least one byte (a byte taken back is not consumed) and writes
// an entry or the space, or "Debug == XX" for two bytes: at most the longest
// of an entry, the space and six bytes, per byte. With offsets a code opens
// at most one line, whose prefix is a ROM offset (eight digits at most) and
// a tab.
std::size_t output_per_byte(const char_table& table, const decode_format& format)
{
    std::size_t widest = std::max<std::size_t>(6, std::strlen(format.ideographic_space));
    for (const auto& page : table.entry)
        for (const auto& e : page)
            widest = std::max(widest, strnlen(e, sizeof e));
    return widest + (format.offsets ? 9 : 0);
}

struct range_run {
    std::uint32_t first, last;
    decode_result result;
    std::uint64_t position; // the stream's offset afterwards, for range_end
    std::size_t out_begin, out_end;
};

// The image stream's offset, or no_position where it cannot seek.
constexpr std::uint64_t no_position = UINT64_MAX;

std::uint64_t position(const memory_image& image)
{
    if (!image.seekable())
        return no_position;
    off_t p = ftello(image.get());
    check(p >= 0, "the image stream lost its offset");
    return static_cast<std::uint64_t>(p);
}

// What one range may have read and written, given where it was asked to
// stop and where the image can no longer be read.
void check_range(const memory_image& image, const range_run& r, std::uint64_t position_before,
                 std::size_t per_byte)
{
    // The decoder reads no byte it does not need, so a whole range never
    // met the end of the image or a failed read.
    if (r.result.stop == decode_stop::range_end)
        check(!std::feof(image.get()) && !std::ferror(image.get()),
              "range_end though a byte it needed was missing");
    std::size_t written = r.out_end - r.out_begin;
    if (r.first > r.last) {
        check(r.result.stop == decode_stop::range_end, "first > last is not a whole range");
        check(written == 0 && r.position == position_before, "first > last read or wrote");
        return;
    }
    memory_image::unreadable gap = image.first_unreadable(r.first);
    std::uint64_t read_end;
    if (r.result.stop == decode_stop::range_end) {
        // The last code starts at `last` at the latest and has at most two
        // bytes after it.
        check(r.position > r.last && r.position <= std::uint64_t{r.last} + 3,
              "range_end with the stream outside the range's last code");
        check(r.position <= gap.offset, "range_end though a byte it needed cannot be read");
        read_end = r.position;
    } else {
        check(r.result.offset == gap.offset, "stop reported at a byte that can be read");
        check((r.result.stop == decode_stop::read_error) == gap.error,
              "image_end and read_error confused");
        check(r.result.offset <= std::uint64_t{r.last} + 2, "stop at a byte the range never needs");
        read_end = r.result.offset;
    }
    check(written <= (read_end - r.first) * per_byte, "more output than the bytes read allow");
}

struct listing {
    std::string text;
    std::vector<range_run> runs;
};

enum class decoder { block, reference };

listing decode_ranges(const fuzz_input& in, const char_table& table, bool offsets, decoder which)
{
    std::uint64_t error_at =
        in.flags & fuzz_flag::image_error ? std::uint64_t{in.base} + in.error : no_error;
    memory_image image(in.rom, in.base, error_at, !(in.flags & fuzz_flag::image_unseekable));
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    check(out != nullptr, "open_memstream failed");

    decode_format format;
    format.ideographic_space = in.space();
    format.offsets = offsets;
    format.block_size = in.block_size();
    std::size_t per_byte = output_per_byte(table, format);

    listing l;
    for (int i = 0; i < in.range_count(); ++i) {
        range_run r{};
        r.first = in.base + in.ranges[i].first;
        r.last = in.base + in.ranges[i].last;
        std::uint64_t before = position(image);
        r.out_begin = size;
        r.result = which == decoder::block
                       ? decode_range(image.get(), table, out, r.first, r.last, format)
                       : reference::decode_range(image.get(), table, out, r.first, r.last, format);
        std::fflush(out);
        r.out_end = size;
        if (r.result.stop == decode_stop::range_end)
            r.position = position(image);
        check_range(image, r, before, per_byte);
        l.runs.push_back(r);
        // As in the tool: nothing is decoded after a range that broke off.
        if (r.result.stop != decode_stop::range_end)
            break;
    }
    std::fclose(out);
    l.text.assign(buffer, size);
    std::free(buffer);
    return l;
}

// A line prefix: a ROM offset in upper-case hexadecimal, six to eight
// digits with no leading zero beyond six, then a tab. Returns its value and
// sets `length`, or returns -1 when the line has none.
std::int64_t prefix_value(std::string_view line, std::size_t& length)
{
    std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos || tab < 6 || tab > 8 || (tab > 6 && line[0] == '0'))
        return -1;
    std::int64_t v = 0;
    for (char c : line.substr(0, tab)) {
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0)
            return -1;
        v = v * 16 + digit;
    }
    length = tab + 1;
    return v;
}

// Offsets add a prefix to every line that is not empty and change nothing
// else; the prefixes of a range lie inside it and grow, since each line
// starts after the code that ended the one before. Lines are told apart by
// '\n', so this holds only where no entry writes one.
void check_prefixes(std::string_view plain, std::string_view marked, const range_run& r)
{
    std::int64_t previous = -1;
    for (;;) {
        std::size_t p = plain.find('\n');
        std::size_t m = marked.find('\n');
        check((p == std::string_view::npos) == (m == std::string_view::npos),
              "offsets changed the number of lines");
        std::string_view plain_line = plain.substr(0, p);
        std::string_view marked_line = marked.substr(0, m);
        if (plain_line.empty()) {
            check(marked_line.empty(), "offsets put a prefix on an empty line");
        } else {
            std::size_t length = 0;
            std::int64_t v = prefix_value(marked_line, length);
            check(v >= 0, "a line without its offset prefix");
            check(marked_line.substr(length) == plain_line, "offsets changed a line's text");
            check(v > previous && v >= r.first && v <= r.last, "a prefix outside its range or order");
            previous = v;
        }
        if (p == std::string_view::npos)
            return;
        plain.remove_prefix(p + 1);
        marked.remove_prefix(m + 1);
    }
}

bool writes_line_feed(const char_table& table, const char* space)
{
    if (std::strchr(space, '\n'))
        return true;
    for (const auto& page : table.entry)
        for (const auto& e : page)
            if (std::strchr(e, '\n'))
                return true;
    return false;
}

void compare_modes(const listing& plain, const listing& marked, bool check_lines)
{
    check(plain.runs.size() == marked.runs.size(), "offsets changed the ranges decoded");
    for (std::size_t i = 0; i < plain.runs.size(); ++i) {
        const range_run& p = plain.runs[i];
        const range_run& m = marked.runs[i];
        check(p.result.stop == m.result.stop && p.result.offset == m.result.offset &&
                  p.position == m.position,
              "offsets changed where a range stopped");
        if (check_lines)
            check_prefixes(std::string_view(plain.text).substr(p.out_begin, p.out_end - p.out_begin),
                           std::string_view(marked.text).substr(m.out_begin, m.out_end - m.out_begin),
                           p);
    }
}

void compare_decoders(const listing& block, const listing& reference)
{
    check(block.text == reference.text, "the block decoder wrote other text than the reference");
    check(block.runs.size() == reference.runs.size(), "the block decoder decoded other ranges");
    for (std::size_t i = 0; i < block.runs.size(); ++i)
        check(block.runs[i].result.stop == reference.runs[i].result.stop &&
                  block.runs[i].result.offset == reference.runs[i].result.offset,
              "the block decoder stopped elsewhere than the reference");
}

// Every code of the image, read from its first byte on, encodes back to the
// bytes it was read from, and a page-0 character that could pair was not
// followed by a byte it pairs with.
void check_encoding(std::span<const std::uint8_t> rom)
{
    for (std::size_t i = 0; i < rom.size();) {
        const std::uint8_t* p = rom.data() + i;
        const auto [c, whole] = byte_code::code_in(rom.data(), i, rom.size());
        if (!whole)
            return;
        std::uint8_t bytes[3];
        std::size_t n = byte_code::encode_code(c, bytes);
        check(n == c.length && std::memcmp(bytes, p, n) == 0, "a code does not encode to its own bytes");
        if (i + 1 < rom.size())
            check(!byte_code::would_pair(c, p[1]) || c.length == 2, "a character was read before its pair");
        i += c.length;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_input in;
    if (!parse_fuzz_input({data, size}, in))
        return 0;
    std::unique_ptr<char_table> table = load_table(in);
    listing plain = decode_ranges(in, *table, false, decoder::block);
    listing marked = decode_ranges(in, *table, true, decoder::block);
    compare_decoders(plain, decode_ranges(in, *table, false, decoder::reference));
    compare_decoders(marked, decode_ranges(in, *table, true, decoder::reference));
    compare_modes(plain, marked, !writes_line_feed(*table, in.space()));
    check_encoding(in.rom);
    return 0;
}
