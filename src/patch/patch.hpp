#pragma once
// Patches that turn a clean image (the source) into a modified one (the
// target), in the two formats that fan patchers apply. Applied to the source,
// a patch made here gives the target byte for byte, whatever the two sizes.
//
// IPS writes the changed bytes at their offsets: offsets are 24 bits, so no
// change can lie at or past 16 MiB. BPS has no such limit and carries the
// CRC-32 of the source, the target and itself.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class patch_format { ips, bps };

// The format that the name of `path` asks for: `.ips` or `.bps`, in any
// case. Returns the message for any other name, or nothing.
std::optional<std::string> patch_format_for_path(std::string_view path, patch_format& format);

// Where the target likely holds the source's bytes from `source` on: a
// message that moved, from its old offset to its new one.
struct bps_move {
    std::size_t target;
    std::size_t source;
};

// A BPS patch that copies from the source what the target took from it,
// wherever it lies now, and from the target itself its runs and repeats;
// the rest is carried in the patch. `moves`, by target offset, are where to
// look first; the writer finds copies without them too. No metadata.
// The CRC-32s of the two images, for a caller that has them already.
struct bps_crcs {
    std::uint32_t source;
    std::uint32_t target;
};

std::vector<std::uint8_t> make_bps(std::span<const std::uint8_t> source,
                                   std::span<const std::uint8_t> target,
                                   std::span<const bps_move> moves = {},
                                   std::optional<bps_crcs> crcs = std::nullopt);

// An IPS patch into `patch`. A target shorter than the source ends in the
// truncation extension. Returns the message when the change cannot be
// written as IPS (then `patch` is empty), or nothing.
std::optional<std::string> make_ips(std::span<const std::uint8_t> source,
                                    std::span<const std::uint8_t> target,
                                    std::vector<std::uint8_t>& patch);
