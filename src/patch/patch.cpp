#include "patch.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

namespace {

using bytes = std::span<const std::uint8_t>;

// Where the target differs from the source, or lies past its end.
bool changed(bytes source, bytes target, std::size_t at)
{
    return at >= source.size() || source[at] != target[at];
}

// The unchanged bytes from `at` on, at most `limit` of them: compared a
// block at a time by memcmp, and only the block that differs byte by byte.
std::size_t unchanged_run(bytes source, bytes target, std::size_t at,
                          std::size_t limit = SIZE_MAX)
{
    constexpr std::size_t block = 256;
    std::size_t end = std::min({source.size(), target.size(), at + std::min(limit, target.size() - at)});
    if (at >= end)
        return 0;
    const std::uint8_t* a = source.data();
    const std::uint8_t* b = target.data();
    std::size_t i = at;
    while (end - i >= block && std::memcmp(a + i, b + i, block) == 0)
        i += block;
    return static_cast<std::size_t>(std::mismatch(a + i, a + end, b + i).first - a) - at;
}

// The end of the changed bytes from `at` on, taking in every unchanged run
// shorter than `gap_limit` that another change follows.
std::size_t changed_span_end(bytes source, bytes target, std::size_t at, std::size_t gap_limit)
{
    std::size_t end = at;
    while (end < target.size()) {
        if (changed(source, target, end)) {
            ++end;
            continue;
        }
        // Only far enough to tell a gap that ends the span: the caller
        // measures the run after it.
        std::size_t gap = unchanged_run(source, target, end, gap_limit);
        if (gap >= gap_limit || end + gap == target.size())
            break;
        end += gap;
    }
    return end;
}

void put_text(std::vector<std::uint8_t>& out, std::string_view text)
{
    for (char c : text)
        out.push_back(static_cast<std::uint8_t>(c));
}

void put_bytes(std::vector<std::uint8_t>& out, bytes target, std::size_t begin, std::size_t end)
{
    out.insert(out.end(), target.begin() + static_cast<std::ptrdiff_t>(begin),
               target.begin() + static_cast<std::ptrdiff_t>(end));
}


constexpr std::size_t ips_offset_limit = 0x1000000; // offsets are 24 bits
constexpr std::size_t ips_eof_mark = 0x454F46;      // "EOF": read as the end
constexpr std::size_t ips_record_limit = 0xFFFF;
constexpr std::size_t ips_record_header = 5; // offset, size
constexpr std::size_t ips_run_record = 8;    // offset, zero size, length, byte

void put_be(std::vector<std::uint8_t>& out, std::size_t n, int width)
{
    for (int shift = 8 * (width - 1); shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(n >> shift));
}

// A record cannot start at the offset that reads as "EOF": that one starts
// a byte earlier, and writes the byte before again with its new value.
void put_plain_records(std::vector<std::uint8_t>& out, bytes target, std::size_t begin,
                       std::size_t end)
{
    while (begin < end) {
        if (begin == ips_eof_mark)
            --begin;
        std::size_t n = std::min(end - begin, ips_record_limit);
        put_be(out, begin, 3);
        put_be(out, n, 2);
        put_bytes(out, target, begin, begin + n);
        begin += n;
    }
}

void put_run_records(std::vector<std::uint8_t>& out, bytes target, std::size_t begin,
                     std::size_t end)
{
    while (begin < end) {
        if (begin == ips_eof_mark) {
            put_plain_records(out, target, begin, begin + 1);
            ++begin;
            continue;
        }
        std::size_t n = std::min(end - begin, ips_record_limit);
        put_be(out, begin, 3);
        put_be(out, 0, 2);
        put_be(out, n, 2);
        out.push_back(target[begin]);
        begin += n;
    }
}

std::size_t same_byte_run(bytes target, std::size_t at, std::size_t end)
{
    std::size_t n = 1;
    while (at + n < end && target[at + n] == target[at])
        ++n;
    return n;
}

// The records for target[begin, end). A run of one byte value becomes a run
// record where that is shorter: inside the span it also costs the header of
// the plain record after it; as the whole span it saves a plain header.
void put_span(std::vector<std::uint8_t>& out, bytes target, std::size_t begin, std::size_t end)
{
    std::size_t plain = begin;
    for (std::size_t at = begin; at < end;) {
        std::size_t run = same_byte_run(target, at, end);
        bool first = at == begin;
        bool last = at + run == end;
        std::size_t as_plain = run + (first && last ? ips_record_header : 0);
        std::size_t as_run = ips_run_record + (!first && !last ? ips_record_header : 0);
        if (as_run < as_plain) {
            put_plain_records(out, target, plain, at);
            put_run_records(out, target, at, at + run);
            plain = at + run;
        }
        at += run;
    }
    put_plain_records(out, target, plain, end);
}

} // namespace

std::optional<std::string> patch_format_for_path(std::string_view path, patch_format& format)
{
    struct extension {
        std::string_view text;
        patch_format format;
    };
    constexpr extension extensions[] = {{".ips", patch_format::ips}, {".bps", patch_format::bps}};
    for (const extension& e : extensions) {
        if (path.size() >= e.text.size() &&
            std::equal(e.text.begin(), e.text.end(), path.end() - e.text.size(),
                       [](char a, char b) {
                           return a == std::tolower(static_cast<unsigned char>(b));
                       })) {
            format = e.format;
            return std::nullopt;
        }
    }
    return "cannot tell the patch format of " + std::string(path) +
        ": its name must end in .ips or .bps";
}

std::optional<std::string> make_ips(bytes source, bytes target, std::vector<std::uint8_t>& patch)
{
    patch.clear();
    // Changes at most a record header apart share one record: the bytes
    // between cost no more than a header of their own.
    constexpr std::size_t gap_limit = ips_record_header + 1;
    put_text(patch, "PATCH");
    for (std::size_t at = 0; at < target.size();) {
        at += unchanged_run(source, target, at);
        if (at == target.size())
            break;
        std::size_t end = changed_span_end(source, target, at, gap_limit);
        if (end > ips_offset_limit) {
            patch.clear();
            return "IPS cannot hold a change at or past 16 MiB (its offsets are 24 bits); "
                   "write a .bps patch instead";
        }
        put_span(patch, target, at, end);
        at = end;
    }
    put_text(patch, "EOF");
    // IPS itself cannot make an image shorter. Lunar IPS, Flips and other
    // patchers read three more bytes after "EOF" as the size to cut the
    // result to; patchers that do not know them stop at "EOF".
    if (target.size() < source.size()) {
        if (target.size() >= ips_offset_limit) {
            patch.clear();
            return "IPS cannot shorten an image to 16 MiB or more (its sizes are 24 bits); "
                   "write a .bps patch instead";
        }
        put_be(patch, target.size(), 3);
    }
    return std::nullopt;
}
