#pragma once
// SHA-1 (FIPS 180-4), for the digests a release page quotes of an image:
// no security rests on it here.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

class sha1 {
public:
    using digest = std::array<std::uint8_t, 20>;
    // How the blocks are compressed: by the fastest form this processor
    // has (the SHA extensions of x86-64, where the processor says it has
    // them), or by the portable form, which every build has. `pairs` is
    // the portable form, but for add_both, which compresses two such
    // digests' blocks at once where the processor has AVX2 (what `fastest`
    // does without the SHA extensions; with them, add_both runs the two
    // digests' blocks side by side on them). All give the same digests.
    enum class form { fastest, portable, pairs };

    sha1() : sha1(form::fastest) {}
    explicit sha1(form f);
    // Whether `fastest` is a form of its own here, not the portable one.
    static bool has_fast_form();

    // Feeds more bytes; any split of the same bytes gives the same digest.
    void add(std::span<const std::uint8_t> bytes);
    // The same as x.add(x_bytes) and y.add(y_bytes). Where the two have
    // been fed the same number of bytes, the blocks they then take side by
    // side are compressed two at once, where both pair their blocks here.
    static void add_both(sha1& x, std::span<const std::uint8_t> x_bytes, sha1& y,
                         std::span<const std::uint8_t> y_bytes);
    // Whether add_both compresses two blocks at once for `pairs` here.
    static bool has_pair_form();
    // The digest of every byte added; the object is spent.
    digest finish();

private:
    std::array<std::uint32_t, 5> state_ = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    std::array<std::uint8_t, 64> block_{};
    std::size_t in_block_ = 0;
    std::uint64_t length_ = 0; // bytes
    void (*compress_)(std::uint32_t* state, const std::uint8_t* blocks, std::size_t count);
    bool pairs_ = false; // add_both compresses its blocks two at once

    void compress(const std::uint8_t* blocks, std::size_t count) { compress_(state_.data(), blocks, count); }
};

// Forty lower-case hex digits.
std::string hex_digest(const sha1::digest& d);
