#include "message_starts.hpp"

#include <algorithm>
#include <array>

namespace {

using byte_code::lead;

// A code's length from its first two bytes, with no branch on its kind:
// base_length by the first byte, plus one when the first byte's grows_by
// bits meet the second byte's grows bits (a pair lead before 01-0F, an
// escape before a sub-code that takes an argument).
constexpr std::uint8_t pair_bit = 1, argument_bit = 2;

constexpr std::array<std::uint8_t, 256> base_length = [] {
    std::array<std::uint8_t, 256> a{};
    for (int b = 0; b < 256; ++b)
        a[b] = byte_code::leads[b] == lead::prefix || byte_code::leads[b] == lead::escape ? 2 : 1;
    return a;
}();

constexpr std::array<std::uint8_t, 256> grows_by = [] {
    std::array<std::uint8_t, 256> a{};
    for (int b = 0; b < 256; ++b)
        a[b] = byte_code::leads[b] == lead::pair_lead ? pair_bit
               : byte_code::leads[b] == lead::escape  ? argument_bit
                                                      : 0;
    return a;
}();

constexpr std::array<std::uint8_t, 256> grows = [] {
    std::array<std::uint8_t, 256> a{};
    for (int b = 0; b < 256; ++b)
        a[b] = static_cast<std::uint8_t>((byte_code::pairs_with(static_cast<std::uint8_t>(b)) ? pair_bit : 0) |
                                         (byte_code::escape_actions[b] == byte_code::escape::argument ? argument_bit : 0));
    return a;
}();

constexpr bool ends_line_escape(std::uint8_t sub_code)
{
    byte_code::escape e = byte_code::escape_actions[sub_code];
    return e == byte_code::escape::line_end || e == byte_code::escape::blank_line;
}

constexpr std::array<bool, 256> ending_sub_code = [] {
    std::array<bool, 256> a{};
    for (int b = 0; b < 256; ++b)
        a[b] = ends_line_escape(static_cast<std::uint8_t>(b));
    return a;
}();

// The first bytes of the codes that may end a line.
constexpr std::array<bool, 256> may_end = [] {
    std::array<bool, 256> a{};
    a[0x00] = a[byte_code::escape_byte] = true;
    return a;
}();

class start_visitor {
public:
    explicit start_visitor(std::vector<std::uint32_t>& starts) : starts_(starts) {}

    std::size_t ready(std::size_t bytes) { return bytes; }

    void operator()(const byte_code::code& c, std::uint64_t offset, const std::uint8_t*)
    {
        if (at_start_)
            starts_.push_back(static_cast<std::uint32_t>(offset));
        bool zero = c.kind == byte_code::code_kind::line_end;
        at_start_ = zero || (c.kind == byte_code::code_kind::escape && ends_line_escape(c.value));
        if (zero && !in_zeros_)
            zeros_from_ = offset;
        in_zeros_ = zero;
        next_ = offset + c.length;
    }

    // Inside a message, the codes up to the next one that ends a line.
    std::size_t plain_codes(const std::uint8_t* buf, std::size_t i, std::size_t end)
    {
        if (at_start_)
            return i;
        for (; i < end; i += base_length[buf[i]] + ((grows_by[buf[i]] & grows[buf[i + 1]]) != 0))
            if (may_end[buf[i]] && (buf[i] == 0 || ending_sub_code[buf[i + 1]]))
                break;
        return i;
    }

    std::uint64_t next() const { return next_; }

    // A code cut by the image's end at the range's end: the walk did not
    // visit it, yet it is the range's last code and no line end.
    void cut_code(std::uint64_t offset)
    {
        if (at_start_)
            starts_.push_back(static_cast<std::uint32_t>(offset));
        at_start_ = in_zeros_ = false;
    }

    // Drops the starts inside the run of line end codes that ends the
    // range: they are free room, not messages.
    void finish()
    {
        if (!in_zeros_)
            return;
        while (!starts_.empty() && starts_.back() >= zeros_from_)
            starts_.pop_back();
    }

private:
    std::vector<std::uint32_t>& starts_;
    bool at_start_ = true;
    bool in_zeros_ = false;       // the last code was a line end code
    std::uint64_t zeros_from_ = 0; // where that run of line end codes began
    std::uint64_t next_ = 0;
};

} // namespace

decode_result find_message_starts(std::FILE* image, std::uint32_t first, std::uint32_t last,
                                  std::vector<std::uint32_t>& starts)
{
    code_reader reader;
    start_visitor visit(starts);
    decode_result result = reader.walk(image, first, last, visit);
    if (result.stop == decode_stop::image_end && result.offset > last) {
        visit.cut_code(std::max<std::uint64_t>(visit.next(), first));
        result = {};
    }
    if (result.stop == decode_stop::range_end)
        visit.finish();
    return result;
}
