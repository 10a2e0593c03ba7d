#include "range_box.hpp"

#include <algorithm>

namespace {

// Sums each visible line's columns as the codes come, a run of plain codes
// and the line ends between them by one lookup each.
class line_measure {
public:
    line_measure(const script_table& table, const std::uint8_t* lengths, const std::uint8_t* widths,
                 std::uint32_t last)
        : lengths_(lengths), plain_widths_(widths), widths_(table.widths()), end_(std::uint64_t{last} + 1)
    {
    }

    std::size_t ready(std::size_t bytes) { return bytes; }

    std::size_t plain_codes(const std::uint8_t* buf, std::size_t i, std::size_t end, std::uint64_t base)
    {
        // A code that may go on past the range's end is left to operator().
        if (end_ - base < end + 2)
            end = end_ - base < 2 ? 0 : static_cast<std::size_t>(end_ - base - 2);
        const std::uint8_t* p = buf + i;
        const std::uint8_t* const stop = buf + end;
        std::size_t width = width_, widest = widest_;
        while (p < stop) {
            // Four plain codes a step while their bytes are in view: one
            // test of the end for four codes of at most two bytes.
            auto plain_step = [&] {
                const std::uint16_t w = byte_code::two_bytes_at(p);
                const std::uint8_t n = lengths_[w];
                if (n == 0)
                    return false;
                width += plain_widths_[w];
                p += n;
                return true;
            };
            while (stop - p >= 8 && plain_step() && plain_step() && plain_step() && plain_step()) {
            }
            const std::uint16_t word = byte_code::two_bytes_at(p);
            if (const std::uint8_t length = lengths_[word]) {
                width += plain_widths_[word];
                p += length;
            } else if (*p == byte_code::line_end_byte) {
                widest = std::max(widest, width);
                width = 0;
                ++p;
            } else {
                break;
            }
        }
        width_ = width;
        widest_ = widest;
        return static_cast<std::size_t>(p - buf);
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
    const std::uint8_t* lengths_;
    const std::uint8_t* plain_widths_;
    const code_widths& widths_;
    std::uint64_t end_;
    std::size_t width_ = 0; // of the open line
    std::size_t widest_ = 0;
};

} // namespace

range_box::range_box(const script_table& table) : table_(table), lengths_(0x10000), widths_(0x10000)
{
    const script_table::plain_codes& plain = table.plain();
    auto word_of = [](std::uint8_t first, std::uint8_t second) {
        const std::uint8_t bytes[2] = {first, second};
        return byte_code::two_bytes_at(bytes);
    };
    // The bytes that are a plain code of one byte whatever follows them,
    // and their columns.
    std::uint8_t alone[256] = {}, alone_width[256] = {};
    for (unsigned first = 0; first < 256; ++first) {
        const std::uint16_t slot = plain.slot_of[word_of(std::uint8_t(first), 0)];
        bool same = plain.slots[slot].code_length == 1;
        for (unsigned second = 1; same && second < 256; ++second)
            same = plain.slot_of[word_of(std::uint8_t(first), std::uint8_t(second))] == slot;
        alone[first] = same;
        alone_width[first] = same ? plain.slots[slot].width : 0;
    }
    // A step takes the plain code at the word, and the one after it when
    // that is a plain code of one byte: two bytes a step wherever it can.
    for (unsigned first = 0; first < 256; ++first) {
        for (unsigned second = 0; second < 256; ++second) {
            const std::uint16_t word = word_of(std::uint8_t(first), std::uint8_t(second));
            const script_table::plain_slot& s = plain.slots[plain.slot_of[word]];
            const bool both = s.code_length == 1 && alone[second];
            lengths_[word] = both ? 2 : s.code_length;
            widths_[word] = static_cast<std::uint8_t>(s.width + (both ? alone_width[second] : 0));
        }
    }
}

std::size_t range_box::widest_line(std::FILE* rom_stream, std::uint32_t first, std::uint32_t last,
                                   std::size_t block_size) const
{
    line_measure measure(table_, lengths_.data(), widths_.data(), last);
    code_reader reader(block_size);
    reader.walk(rom_stream, first, last, measure);
    return measure.widest();
}
