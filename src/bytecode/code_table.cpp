#include "code_table.hpp"

#include <vector>

namespace byte_code {

const std::uint16_t* slots_by_two_bytes()
{
    static const std::vector<std::uint16_t> slots = [] {
        std::vector<std::uint16_t> v(256 * 256);
        for (int first = 0; first < 256; ++first) {
            const auto a = static_cast<std::uint8_t>(first);
            const first_byte_row& r = first_bytes[a];
            const std::uint8_t* picks = picks_of(r.pick);
            for (int second = 0; second < 256; ++second)
                v[two_bytes_index(a, static_cast<std::uint8_t>(second))] = static_cast<std::uint16_t>(r.base + picks[second]);
        }
        return v;
    }();
    return slots.data();
}

} // namespace byte_code
