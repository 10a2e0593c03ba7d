#include "code_widths.hpp"
#include "utf8.hpp"

#include <algorithm>
#include <bitset>

namespace {

constexpr std::size_t no_index = code_widths::indexes;

// Page 0's entries (and the space, 0x20) by their byte, then those of
// pages 1 to 5 by their prefix and index; no other key is a character.
std::size_t index_of(const std::uint8_t* bytes, std::size_t length)
{
    if (length == 1)
        return bytes[0];
    if (length == 2 && byte_code::is_prefix(bytes[0]))
        return static_cast<std::size_t>(byte_code::page_of_prefix(bytes[0])) * byte_code::page_size + bytes[1];
    return no_index;
}

} // namespace

code_widths::code_widths(const text_table& table)
{
    std::bitset<indexes> seen;
    for (const table_entry& e : table.entries) {
        if (e.kind != entry_kind::normal)
            continue;
        std::size_t i = index_of(reinterpret_cast<const std::uint8_t*>(e.code.data()), e.code.size());
        if (i == no_index || seen[i])
            continue;
        seen[i] = true;
        widths_[i] = static_cast<std::uint8_t>(std::min<std::size_t>(display_width(e.text), 255));
    }
}

std::size_t code_widths::of(const byte_code::code& c, const std::uint8_t* bytes) const
{
    if (c.kind != byte_code::code_kind::character && c.kind != byte_code::code_kind::space)
        return 0;
    return widths_[index_of(bytes, c.length)];
}
