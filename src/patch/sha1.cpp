#include "sha1.hpp"

#include <bit>
#include <cstring>

namespace {

std::uint32_t big_endian32(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

} // namespace

void sha1::compress(const std::uint8_t* block)
{
    std::uint32_t w[16];
    for (int i = 0; i < 16; ++i)
        w[i] = big_endian32(block + 4 * i);
    std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3], e = state_[4];
    // The schedule kept as a ring of sixteen words.
    auto word = [&](int i) {
        if (i < 16)
            return w[i];
        std::uint32_t x = std::rotl(w[(i + 13) & 15] ^ w[(i + 8) & 15] ^ w[(i + 2) & 15] ^ w[i & 15], 1);
        w[i & 15] = x;
        return x;
    };
    auto round = [&](std::uint32_t f, std::uint32_t k, std::uint32_t wi) {
        std::uint32_t t = std::rotl(a, 5) + f + e + k + wi;
        e = d;
        d = c;
        c = std::rotl(b, 30);
        b = a;
        a = t;
    };
    for (int i = 0; i < 20; ++i)
        round((b & c) | (~b & d), 0x5A827999, word(i));
    for (int i = 20; i < 40; ++i)
        round(b ^ c ^ d, 0x6ED9EBA1, word(i));
    for (int i = 40; i < 60; ++i)
        round((b & c) | (b & d) | (c & d), 0x8F1BBCDC, word(i));
    for (int i = 60; i < 80; ++i)
        round(b ^ c ^ d, 0xCA62C1D6, word(i));
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
}

void sha1::add(std::span<const std::uint8_t> bytes)
{
    length_ += bytes.size();
    std::size_t at = 0;
    if (in_block_) {
        std::size_t n = std::min(bytes.size(), block_.size() - in_block_);
        std::memcpy(block_.data() + in_block_, bytes.data(), n);
        in_block_ += n;
        at = n;
        if (in_block_ < block_.size())
            return;
        compress(block_.data());
        in_block_ = 0;
    }
    for (; bytes.size() - at >= 64; at += 64)
        compress(bytes.data() + at);
    std::memcpy(block_.data(), bytes.data() + at, bytes.size() - at);
    in_block_ = bytes.size() - at;
}

sha1::digest sha1::finish()
{
    const std::uint64_t bits = length_ * 8;
    std::uint8_t tail[72] = {0x80};
    std::size_t pad = (in_block_ < 56 ? 56 : 120) - in_block_;
    for (int i = 0; i < 8; ++i)
        tail[pad + i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    add({tail, pad + 8});
    digest out;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j)
            out[4 * i + j] = static_cast<std::uint8_t>(state_[i] >> (24 - 8 * j));
    return out;
}

std::string hex_digest(const sha1::digest& d)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t b : d) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}
