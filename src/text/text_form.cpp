#include "text_form.hpp"
#include "utf8.hpp"

#include <algorithm>
#include <cstddef>

namespace {

// Single bytes below 0x80 and half-width kana, lead bytes 0x81 to 0x9F and
// 0xE0 to 0xFC each with a trail byte 0x40 to 0xFC but 0x7F.
bool reads_as_shift_jis(std::string_view text)
{
    bool double_byte = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80 || (b >= 0xA1 && b <= 0xDF))
            continue;
        if (!((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) || i + 1 == text.size())
            return false;
        auto t = static_cast<unsigned char>(text[++i]);
        if (t < 0x40 || t == 0x7F || t > 0xFC)
            return false;
        double_byte = true;
    }
    return double_byte;
}

} // namespace

std::string utf16_form(std::string_view text)
{
    if (text.starts_with("\xFF\xFE"))
        return "UTF-16 (little-endian, with its byte order mark)";
    if (text.starts_with("\xFE\xFF"))
        return "UTF-16 (big-endian, with its byte order mark)";
    // Without the mark: the ASCII of a line (a keyword, a command, the
    // line feed) is each byte beside a zero byte, which no UTF-8 text holds.
    std::string_view head = text.substr(0, std::min<std::size_t>(text.size(), 4096) & ~std::size_t{1});
    std::size_t zero[2] = {0, 0};
    for (std::size_t i = 0; i < head.size(); ++i)
        zero[i % 2] += head[i] == '\0';
    std::size_t pairs = head.size() / 2;
    if (pairs == 0)
        return {};
    if (zero[1] * 2 >= pairs && zero[0] * 8 < pairs && head.find(std::string_view("\n\0", 2)) != std::string_view::npos)
        return "UTF-16 (little-endian, without a byte order mark)";
    if (zero[0] * 2 >= pairs && zero[1] * 8 < pairs && head.find(std::string_view("\0\n", 2)) != std::string_view::npos)
        return "UTF-16 (big-endian, without a byte order mark)";
    return {};
}

bool is_shift_jis(std::string_view text)
{
    std::size_t bad = utf8_invalid_at(text);
    if (bad == std::string_view::npos)
        return false;
    std::size_t next_line = text.find('\n', bad);
    return next_line != std::string_view::npos && utf8_invalid_at(text.substr(next_line)) != std::string_view::npos &&
           reads_as_shift_jis(text);
}
