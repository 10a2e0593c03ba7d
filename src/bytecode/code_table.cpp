#include "code_table.hpp"

#include <vector>

namespace byte_code {

const std::uint16_t* slots_by_two_bytes()
{
    static const std::vector<std::uint16_t> slots = [] {
        std::vector<std::uint16_t> v(256 * 256);
        for (int first = 0; first < 256; ++first)
            for (int second = 0; second < 256; ++second) {
                const auto a = static_cast<std::uint8_t>(first), b = static_cast<std::uint8_t>(second);
                v[two_bytes_index(a, b)] = static_cast<std::uint16_t>(slot_of(a, b));
            }
        return v;
    }();
    return slots.data();
}

} // namespace byte_code
