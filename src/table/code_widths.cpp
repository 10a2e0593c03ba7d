#include "code_widths.hpp"
#include "utf8.hpp"

#include <algorithm>
#include <bitset>

code_widths::code_widths(const text_table& table)
{
    std::bitset<indexes> seen;
    for (const table_entry& e : table.entries) {
        if (e.kind != entry_kind::normal)
            continue;
        // Page 0's entries (and the space, 0x20) by their byte, then those
        // of pages 1 to 5 by their prefix and index; no other key is a
        // character.
        std::size_t i = byte_code::page_slot_of_key(reinterpret_cast<const std::uint8_t*>(e.code.data()), e.code.size());
        if (i == byte_code::code_slots::none || seen[i])
            continue;
        seen[i] = true;
        widths_[i] = static_cast<std::uint8_t>(std::min<std::size_t>(display_width(e.text), 255));
    }
}

std::size_t code_widths::of(const byte_code::code& c, const std::uint8_t* bytes) const
{
    if (c.kind != byte_code::code_kind::character && c.kind != byte_code::code_kind::space)
        return 0;
    const std::size_t i = byte_code::page_slot_of_key(bytes, c.length);
    return i < indexes ? widths_[i] : 0;
}
