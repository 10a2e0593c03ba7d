#include "range_box.hpp"

#include <algorithm>

namespace {

// Sums each visible line's columns as the codes come, taking a run of
// plain codes (script_table::plain_codes) and the line ends between them
// by their slots alone.
class line_measure {
public:
    line_measure(const script_table& table, std::uint32_t last)
        : plain_(table.plain()), widths_(table.widths()), end_(std::uint64_t{last} + 1)
    {
    }

    std::size_t ready(std::size_t bytes) { return bytes; }

    std::size_t plain_codes(const std::uint8_t* buf, std::size_t i, std::size_t end, std::uint64_t base)
    {
        // A code that may go on past the range's end is left to operator().
        if (end_ - base < end + 2)
            end = end_ - base < 2 ? 0 : static_cast<std::size_t>(end_ - base - 2);
        std::size_t width = width_, widest = widest_;
        while (i < end) {
            const script_table::plain_slot& s = plain_.at(buf + i);
            if (s.code_length) {
                width += s.width;
                i += s.code_length;
            } else if (buf[i] == byte_code::line_end_byte) {
                widest = std::max(widest, width);
                width = 0;
                ++i;
            } else {
                break;
            }
        }
        width_ = width;
        widest_ = widest;
        return i;
    }

    void operator()(const byte_code::code& c, std::uint64_t offset, const std::uint8_t* raw)
    {
        if (offset + c.length > end_)
            return;
        if (byte_code::ends_line(c)) {
            widest_ = std::max(widest_, width_);
            width_ = 0;
        } else {
            width_ += widths_.of(c, raw);
        }
    }

    std::size_t widest() const { return std::max(widest_, width_); }

private:
    const script_table::plain_codes& plain_;
    const code_widths& widths_;
    std::uint64_t end_;
    std::size_t width_ = 0; // of the open line
    std::size_t widest_ = 0;
};

} // namespace

std::size_t widest_line_in_range(std::FILE* rom_stream, const script_table& table, std::uint32_t first,
                                 std::uint32_t last, std::size_t block_size)
{
    line_measure measure(table, last);
    code_reader reader(block_size);
    reader.walk(rom_stream, first, last, measure);
    return measure.widest();
}
