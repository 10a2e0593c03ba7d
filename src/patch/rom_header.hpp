#pragma once
// The Game Boy Advance cartridge header's check byte: the byte at 0xBD is
// the complement the console computes over 0xA0-0xBC (the title, the game
// and maker codes, the fixed 0x96, the unit and version bytes), and a
// console refuses an image whose byte does not match. A dump whose byte
// does not match is bad or edited: a patch made from it applies to no
// other copy.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

inline constexpr std::size_t header_check_offset = 0xBD;
inline constexpr std::size_t header_size = 0xC0; // to the end of the header

// The check byte that the header at the start of `image` asks for, or
// nothing when the image is too short to hold one.
std::optional<std::uint8_t> header_check_needed(std::span<const std::uint8_t> image);
