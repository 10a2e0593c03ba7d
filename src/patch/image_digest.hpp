#pragma once
// The digests a release page quotes of the clean image and the patched
// one, so that a player can check a dump before patching it.

#include "sha1.hpp"

#include <cstdint>
#include <span>

struct image_digest {
    std::uint32_t crc = 0;
    sha1::digest sha{};
};

// The CRC-32 and SHA-1 of `clean` and of `patched`. The bytes the two
// begin with in common are read once for both.
void digest_images(std::span<const std::uint8_t> clean, std::span<const std::uint8_t> patched,
                   image_digest& clean_digest, image_digest& patched_digest);
