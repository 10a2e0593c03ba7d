#pragma once
// Patchers written from the formats' descriptions, strict where a patcher
// may be lenient: a patch they refuse is a fault of the writer. A test's
// own, never the tool's.

#include "crc32.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace patch_appliers {

using image = std::vector<std::uint8_t>;

inline image image_of(std::string_view bytes) { return image(bytes.begin(), bytes.end()); }

class patch_reader {
public:
    explicit patch_reader(const image& patch) : patch_(patch) {}
    bool has(std::size_t n) const { return patch_.size() - at_ >= n; }
    std::size_t left() const { return patch_.size() - at_; }
    std::uint8_t byte() { return patch_[at_++]; }
    std::size_t big_endian(int width)
    {
        std::size_t n = 0;
        while (width--)
            n = n << 8 | byte();
        return n;
    }
    std::uint32_t little_endian32()
    {
        std::uint32_t n = 0;
        for (int shift = 0; shift < 32; shift += 8)
            n |= static_cast<std::uint32_t>(byte()) << shift;
        return n;
    }
    bool text(std::string_view s)
    {
        for (char c : s)
            if (!has(1) || byte() != static_cast<std::uint8_t>(c))
                return false;
        return true;
    }
    // BPS numbers; false on a number that runs off the end or past 64 bits.
    bool number(std::uint64_t& n)
    {
        n = 0;
        std::uint64_t shift = 1;
        for (int i = 0; i < 10 && has(1); ++i) {
            std::uint8_t x = byte();
            n += (x & 0x7F) * shift;
            if (x & 0x80)
                return true;
            shift <<= 7;
            n += shift;
        }
        return false;
    }
    std::size_t position() const { return at_; }

private:
    const image& patch_;
    std::size_t at_ = 0;
};

// Every action of the format. A copy's offset is signed and relative to
// where the last copy of its kind ended; it may not reach outside its
// image, and a target copy only bytes already written (byte by byte, so
// that it may overlap its own output and repeat a run).
inline std::optional<image> apply_bps(const image& source, const image& patch)
{
    if (patch.size() < 4 + 3 + 12)
        return std::nullopt;
    const std::size_t footer = patch.size() - 12;
    patch_reader in(patch);
    std::uint64_t source_size, target_size, metadata_size;
    if (!in.text("BPS1") || !in.number(source_size) || !in.number(target_size) ||
        !in.number(metadata_size) || source_size != source.size() ||
        metadata_size > footer - in.position())
        return std::nullopt;
    for (std::uint64_t i = 0; i < metadata_size; ++i)
        in.byte();
    image target;
    std::uint64_t source_at = 0, target_at = 0;
    // A relative offset applied to `at`; false where it leaves [0, limit).
    auto relative = [&](std::uint64_t& at, std::uint64_t limit) {
        std::uint64_t n;
        if (!in.number(n) || in.position() > footer)
            return false;
        std::uint64_t by = n >> 1;
        if (n & 1) {
            if (by > at)
                return false;
            at -= by;
        } else {
            at += by;
        }
        return at < limit;
    };
    while (in.position() < footer) {
        std::uint64_t command;
        if (!in.number(command) || in.position() > footer)
            return std::nullopt;
        std::uint64_t length = (command >> 2) + 1;
        if (length > target_size - target.size())
            return std::nullopt;
        switch (command & 3) {
        case 0: // SourceRead
            if (target.size() + length > source.size())
                return std::nullopt;
            target.insert(target.end(), source.begin() + static_cast<std::ptrdiff_t>(target.size()),
                          source.begin() + static_cast<std::ptrdiff_t>(target.size() + length));
            break;
        case 1: // TargetRead
            if (length > footer - in.position())
                return std::nullopt;
            for (std::uint64_t i = 0; i < length; ++i)
                target.push_back(in.byte());
            break;
        case 2: // SourceCopy
            if (!relative(source_at, source.size()) || length > source.size() - source_at)
                return std::nullopt;
            target.insert(target.end(), source.begin() + static_cast<std::ptrdiff_t>(source_at),
                          source.begin() + static_cast<std::ptrdiff_t>(source_at + length));
            source_at += length;
            break;
        case 3: // TargetCopy
            if (!relative(target_at, target.size()))
                return std::nullopt;
            for (std::uint64_t i = 0; i < length; ++i)
                target.push_back(target[target_at++]);
            break;
        default:
            return std::nullopt;
        }
    }
    if (target.size() != target_size || in.little_endian32() != crc32(source) ||
        in.little_endian32() != crc32(target) ||
        in.little_endian32() != crc32(std::span(patch).first(footer + 8)))
        return std::nullopt;
    return target;
}

// Records grow the image with zeros up to where they write; three bytes
// after "EOF" cut it to that size.
inline std::optional<image> apply_ips(const image& source, const image& patch)
{
    patch_reader in(patch);
    if (!in.text("PATCH"))
        return std::nullopt;
    image target = source;
    for (;;) {
        if (!in.has(3))
            return std::nullopt;
        std::size_t offset = in.big_endian(3);
        if (offset == 0x454F46)
            break;
        if (!in.has(2))
            return std::nullopt;
        std::size_t size = in.big_endian(2);
        std::size_t run = 0;
        if (size == 0) {
            if (!in.has(3))
                return std::nullopt;
            run = in.big_endian(2);
            if (run == 0)
                return std::nullopt;
        } else if (!in.has(size)) {
            return std::nullopt;
        }
        std::size_t end = offset + (run ? run : size);
        if (target.size() < end)
            target.resize(end);
        if (run) {
            std::uint8_t value = in.byte();
            for (std::size_t i = offset; i < end; ++i)
                target[i] = value;
        } else {
            for (std::size_t i = offset; i < end; ++i)
                target[i] = in.byte();
        }
    }
    if (in.left() == 3) {
        std::size_t size = in.big_endian(3);
        if (size >= target.size())
            return std::nullopt;
        target.resize(size);
    }
    if (in.left() != 0)
        return std::nullopt;
    return target;
}

} // namespace patch_appliers
