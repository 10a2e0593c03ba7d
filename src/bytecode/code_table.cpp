#include "code_table.hpp"

#include <array>
#include <vector>

namespace byte_code {

const std::uint16_t* slots_by_two_bytes()
{
    static const std::vector<std::uint16_t> slots = [] {
        // A first byte's slot is its row's base, plus the byte after it
        // where the row picks by index, or by pairing and that byte pairs:
        // masks of all ones or none, so that the slots of one second byte
        // (next to each other on a little-endian machine) are made at once.
        std::array<std::uint16_t, 256> base{}, by_index{}, by_pairing{};
        for (int b = 0; b < 256; ++b) {
            base[b] = first_bytes[b].base;
            by_index[b] = first_bytes[b].pick == second_pick::index ? 0xFFFF : 0;
            by_pairing[b] = first_bytes[b].pick == second_pick::pairing ? 0xFFFF : 0;
        }
        std::vector<std::uint16_t> v(256 * 256);
        // Row by row of the table as it lies in memory: by the byte that
        // changes slowest in two_bytes_index, the second on a
        // little-endian machine.
        constexpr bool little = two_bytes_index(1, 0) == 1;
        for (int high = 0; high < 256; ++high) {
            std::uint16_t* const row = v.data() + 256 * high;
            if constexpr (little) {
                const auto s = static_cast<std::uint8_t>(high);
                const std::uint16_t index = s, pairing = pairs_with(s) ? s : 0;
                for (int first = 0; first < 256; ++first)
                    row[first] = static_cast<std::uint16_t>(base[first] + (by_index[first] & index) +
                                                            (by_pairing[first] & pairing));
            } else {
                for (int second = 0; second < 256; ++second)
                    row[second] = static_cast<std::uint16_t>(slot_of(static_cast<std::uint8_t>(high),
                                                                     static_cast<std::uint8_t>(second)));
            }
        }
        return v;
    }();
    return slots.data();
}

} // namespace byte_code
