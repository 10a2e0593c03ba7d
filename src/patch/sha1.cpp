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
    // Written out: each round's five words keep their names and only the
    // roles turn, so that no round copies a word to the next.
    std::uint32_t w[16];
    auto load = [&](int i) { return w[i] = big_endian32(block + 4 * i); };
    // The schedule kept as a ring of sixteen words.
    auto next = [&](int i) {
        return w[i & 15] = std::rotl(w[(i + 13) & 15] ^ w[(i + 8) & 15] ^ w[(i + 2) & 15] ^ w[i & 15], 1);
    };
    auto step0 = [](std::uint32_t a, std::uint32_t& b, std::uint32_t c, std::uint32_t d, std::uint32_t& e,
                    std::uint32_t wi) {
        e += std::rotl(a, 5) + (d ^ (b & (c ^ d))) + 0x5A827999 + wi;
        b = std::rotl(b, 30);
    };
    auto step1 = [](std::uint32_t a, std::uint32_t& b, std::uint32_t c, std::uint32_t d, std::uint32_t& e,
                    std::uint32_t wi) {
        e += std::rotl(a, 5) + (b ^ c ^ d) + 0x6ED9EBA1 + wi;
        b = std::rotl(b, 30);
    };
    auto step2 = [](std::uint32_t a, std::uint32_t& b, std::uint32_t c, std::uint32_t d, std::uint32_t& e,
                    std::uint32_t wi) {
        e += std::rotl(a, 5) + ((b & c) | (d & (b | c))) + 0x8F1BBCDC + wi;
        b = std::rotl(b, 30);
    };
    auto step3 = [](std::uint32_t a, std::uint32_t& b, std::uint32_t c, std::uint32_t d, std::uint32_t& e,
                    std::uint32_t wi) {
        e += std::rotl(a, 5) + (b ^ c ^ d) + 0xCA62C1D6 + wi;
        b = std::rotl(b, 30);
    };
    std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3], e = state_[4];
    step0(a, b, c, d, e, load(0));
    step0(e, a, b, c, d, load(1));
    step0(d, e, a, b, c, load(2));
    step0(c, d, e, a, b, load(3));
    step0(b, c, d, e, a, load(4));
    step0(a, b, c, d, e, load(5));
    step0(e, a, b, c, d, load(6));
    step0(d, e, a, b, c, load(7));
    step0(c, d, e, a, b, load(8));
    step0(b, c, d, e, a, load(9));
    step0(a, b, c, d, e, load(10));
    step0(e, a, b, c, d, load(11));
    step0(d, e, a, b, c, load(12));
    step0(c, d, e, a, b, load(13));
    step0(b, c, d, e, a, load(14));
    step0(a, b, c, d, e, load(15));
    step0(e, a, b, c, d, next(16));
    step0(d, e, a, b, c, next(17));
    step0(c, d, e, a, b, next(18));
    step0(b, c, d, e, a, next(19));
    step1(a, b, c, d, e, next(20));
    step1(e, a, b, c, d, next(21));
    step1(d, e, a, b, c, next(22));
    step1(c, d, e, a, b, next(23));
    step1(b, c, d, e, a, next(24));
    step1(a, b, c, d, e, next(25));
    step1(e, a, b, c, d, next(26));
    step1(d, e, a, b, c, next(27));
    step1(c, d, e, a, b, next(28));
    step1(b, c, d, e, a, next(29));
    step1(a, b, c, d, e, next(30));
    step1(e, a, b, c, d, next(31));
    step1(d, e, a, b, c, next(32));
    step1(c, d, e, a, b, next(33));
    step1(b, c, d, e, a, next(34));
    step1(a, b, c, d, e, next(35));
    step1(e, a, b, c, d, next(36));
    step1(d, e, a, b, c, next(37));
    step1(c, d, e, a, b, next(38));
    step1(b, c, d, e, a, next(39));
    step2(a, b, c, d, e, next(40));
    step2(e, a, b, c, d, next(41));
    step2(d, e, a, b, c, next(42));
    step2(c, d, e, a, b, next(43));
    step2(b, c, d, e, a, next(44));
    step2(a, b, c, d, e, next(45));
    step2(e, a, b, c, d, next(46));
    step2(d, e, a, b, c, next(47));
    step2(c, d, e, a, b, next(48));
    step2(b, c, d, e, a, next(49));
    step2(a, b, c, d, e, next(50));
    step2(e, a, b, c, d, next(51));
    step2(d, e, a, b, c, next(52));
    step2(c, d, e, a, b, next(53));
    step2(b, c, d, e, a, next(54));
    step2(a, b, c, d, e, next(55));
    step2(e, a, b, c, d, next(56));
    step2(d, e, a, b, c, next(57));
    step2(c, d, e, a, b, next(58));
    step2(b, c, d, e, a, next(59));
    step3(a, b, c, d, e, next(60));
    step3(e, a, b, c, d, next(61));
    step3(d, e, a, b, c, next(62));
    step3(c, d, e, a, b, next(63));
    step3(b, c, d, e, a, next(64));
    step3(a, b, c, d, e, next(65));
    step3(e, a, b, c, d, next(66));
    step3(d, e, a, b, c, next(67));
    step3(c, d, e, a, b, next(68));
    step3(b, c, d, e, a, next(69));
    step3(a, b, c, d, e, next(70));
    step3(e, a, b, c, d, next(71));
    step3(d, e, a, b, c, next(72));
    step3(c, d, e, a, b, next(73));
    step3(b, c, d, e, a, next(74));
    step3(a, b, c, d, e, next(75));
    step3(e, a, b, c, d, next(76));
    step3(d, e, a, b, c, next(77));
    step3(c, d, e, a, b, next(78));
    step3(b, c, d, e, a, next(79));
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
