#include "crc32.hpp"
#include "patch.hpp"
#include "patch_appliers.hpp"
#include "sha1.hpp"
#include "splitmix64.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace std::string_literals;
using patch_appliers::image;
using patch_appliers::apply_bps;
using patch_appliers::apply_ips;

image bytes_of(std::string_view text)
{
    return image(text.begin(), text.end());
}

// Both patches of `source` to `target`, applied back; the BPS patch made
// with `moves` too, which say where to look and may be wrong.
void expect_round_trip(const image& source, const image& target, std::span<const bps_move> moves = {})
{
    std::optional<image> from_bps = apply_bps(source, make_bps(source, target));
    ASSERT_TRUE(from_bps.has_value()) << "BPS patch refused";
    EXPECT_TRUE(*from_bps == target) << "BPS patch gives another image";
    if (!moves.empty()) {
        from_bps = apply_bps(source, make_bps(source, target, moves));
        ASSERT_TRUE(from_bps.has_value()) << "BPS patch with moves refused";
        EXPECT_TRUE(*from_bps == target) << "BPS patch with moves gives another image";
    }
    image ips;
    ASSERT_EQ(make_ips(source, target, ips), std::nullopt);
    std::optional<image> from_ips = apply_ips(source, ips);
    ASSERT_TRUE(from_ips.has_value()) << "IPS patch refused";
    EXPECT_TRUE(*from_ips == target) << "IPS patch gives another image";
}

TEST(crc32, known_values_and_continuation)
{
    EXPECT_EQ(crc32(bytes_of("")), 0u);
    EXPECT_EQ(crc32(bytes_of("a")), 0xE8B7BE43u);
    EXPECT_EQ(crc32(bytes_of("123456789")), 0xCBF43926u);
    EXPECT_EQ(crc32(bytes_of("6789"), crc32(bytes_of("12345"))), 0xCBF43926u);
    EXPECT_EQ(crc32_join(crc32(bytes_of("12345")), crc32(bytes_of("6789")), 4), 0xCBF43926u);
    EXPECT_EQ(crc32_join(crc32(bytes_of("123456789")), crc32(bytes_of("")), 0), 0xCBF43926u);
}

// Long inputs of every length around the fast form's steps (64 and 16
// bytes), from any CRC so far, against the CRC a bit at a time.
TEST(crc32, long_inputs_against_a_bit_at_a_time)
{
    auto slow = [](const image& bytes, std::uint32_t crc) {
        crc = ~crc;
        for (std::uint8_t b : bytes) {
            crc ^= b;
            for (int i = 0; i < 8; ++i)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
        }
        return ~crc;
    };
    splitmix64 random{32};
    for (std::size_t size = 0; size < 400; ++size) {
        image bytes(size < 200 ? size : 200 + random.below(20000));
        for (auto& b : bytes)
            b = random.byte();
        const auto so_far = static_cast<std::uint32_t>(random.next());
        SCOPED_TRACE(bytes.size());
        EXPECT_EQ(crc32(bytes, so_far), slow(bytes, so_far));
        EXPECT_EQ(crc32(bytes), slow(bytes, 0));
    }
}

std::string sha1_of(const image& bytes, std::size_t piece, sha1::form form = sha1::form::fastest)
{
    sha1 h(form);
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        h.add(std::span(bytes).subspan(at, std::min(piece, bytes.size() - at)));
    return hex_digest(h.finish());
}

// An empty piece, whose span may hold no pointer at all (an empty image),
// adds nothing: the sanitizers' build catches a copy from it.
TEST(sha1, empty_pieces_add_nothing)
{
    sha1 h;
    h.add({});
    const image abc = bytes_of("abc");
    h.add(std::span(abc).first(1));
    h.add({});
    h.add(std::span(abc).subspan(1));
    h.add(std::span<const std::uint8_t>());
    EXPECT_EQ(hex_digest(h.finish()), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

// The standard's examples, and lengths either side of where the padding
// takes a second block, fed whole and in uneven pieces.
TEST(sha1, known_digests_however_the_bytes_are_fed)
{
    const struct {
        std::string text;
        const char* digest;
    } cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(55, 'a'), "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
        {std::string(56, 'a'), "c2db330f6083854c99d4b5bfb6e8f29f201be699"},
        {std::string(64, 'a'), "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.size());
        for (sha1::form form : {sha1::form::fastest, sha1::form::portable})
            for (std::size_t piece : {std::size_t{1000000}, std::size_t{1}, std::size_t{7}, std::size_t{63}, std::size_t{65}})
                EXPECT_EQ(sha1_of(bytes_of(c.text), piece, form), c.digest)
                    << (form == sha1::form::fastest ? "fastest" : "portable") << " form, pieces of " << piece;
    }
}

// The fast form (the SHA extensions) against the portable one on random
// bytes of many lengths, each fed in random uneven pieces, so that whole
// runs of blocks go through it at once and a block is also finished from
// what was held back.
TEST(sha1, fast_form_gives_the_portable_digests)
{
    if (!sha1::has_fast_form())
        GTEST_SKIP() << "this processor has no fast form of SHA-1 (the SHA extensions): only the portable one runs";
    splitmix64 random{25};
    for (int round = 0; round < 200; ++round) {
        image bytes(random.next() % 5000);
        for (auto& b : bytes)
            b = static_cast<std::uint8_t>(random.next());
        sha1 fast(sha1::form::fastest), portable(sha1::form::portable);
        for (std::size_t at = 0; at < bytes.size();) {
            std::size_t n = std::min<std::size_t>(random.next() % 300, bytes.size() - at);
            fast.add(std::span(bytes).subspan(at, n));
            portable.add(std::span(bytes).subspan(at, n));
            at += n;
        }
        SCOPED_TRACE(bytes.size());
        EXPECT_EQ(hex_digest(fast.finish()), hex_digest(portable.finish()));
    }
}

// Two digests fed side by side (add_both), their blocks two at once where
// the processor has the form for it: each against the portable form alone,
// on the standard's example and on random bytes of many lengths, the two
// of unequal lengths, begun with a common run of any length and fed in
// uneven pieces, so that blocks held in part are filled before the pairs.
TEST(sha1, digests_fed_side_by_side_are_those_fed_alone)
{
    const image million(1000000, 'a');
    for (sha1::form form : {sha1::form::pairs, sha1::form::fastest}) {
        sha1 x(form), y(form);
        sha1::add_both(x, million, y, std::span(million).first(64));
        EXPECT_EQ(hex_digest(x.finish()), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
        EXPECT_EQ(hex_digest(y.finish()), "0098ba824b5c16427bd7a1122a5a442a25ec644d");
    }
    if (!sha1::has_pair_form() && !sha1::has_fast_form())
        GTEST_SKIP() << "this processor has neither AVX2 nor the SHA extensions: add_both feeds each digest alone";
    splitmix64 random{26};
    for (int round = 0; round < 600; ++round) {
        // The portable blocks in pairs, and the SHA extensions side by side.
        const sha1::form form = round % 2 ? sha1::form::fastest : sha1::form::pairs;
        image a(random.next() % 3000), b(random.next() % 3000);
        for (auto& byte : a)
            byte = static_cast<std::uint8_t>(random.next());
        for (auto& byte : b)
            byte = static_cast<std::uint8_t>(random.next());
        const std::size_t common = std::min<std::size_t>({random.next() % 200, a.size(), b.size()});
        std::copy_n(a.begin(), common, b.begin());
        sha1 x(form);
        x.add(std::span(a).first(common));
        sha1 y = x;
        for (std::size_t at = common; at < std::max(a.size(), b.size());) {
            const std::size_t n = 1 + random.next() % 700;
            auto piece = [&](const image& bytes) {
                return std::span(bytes).subspan(std::min(at, bytes.size()), std::min(n, bytes.size() - std::min(at, bytes.size())));
            };
            sha1::add_both(x, piece(a), y, piece(b));
            at += n;
        }
        SCOPED_TRACE(std::to_string(a.size()) + " and " + std::to_string(b.size()) + " bytes, " +
                     std::to_string(common) + " in common, " + (round % 2 ? "fastest" : "pairs"));
        EXPECT_EQ(hex_digest(x.finish()), sha1_of(a, a.size() + 1, sha1::form::portable));
        EXPECT_EQ(hex_digest(y.finish()), sha1_of(b, b.size() + 1, sha1::form::portable));
    }
}

// The CRCs of a BPS patch summed a run at a time where the images share
// long runs: a change between two of them, one at each end, and images of
// different sizes.
TEST(make_bps, checksums_where_long_runs_are_shared)
{
    std::vector<std::uint8_t> source(100000);
    for (std::size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<std::uint8_t>(i * 31 + i / 977);
    std::vector<std::vector<std::uint8_t>> targets(4, source);
    targets[0][50000] ^= 1;
    targets[1][0] ^= 1;
    targets[1].back() ^= 1;
    targets[2].resize(70000);
    targets[3].insert(targets[3].end(), 30000, 7);
    for (const std::vector<std::uint8_t>& target : targets) {
        std::vector<std::uint8_t> patch = make_bps(source, target);
        auto le32 = [&](std::size_t from_end) {
            const std::uint8_t* p = &patch[patch.size() - from_end];
            return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                   std::uint32_t{p[3]} << 24;
        };
        EXPECT_EQ(le32(12), crc32(source));
        EXPECT_EQ(le32(8), crc32(target));
    }
}

struct format_case {
    const char* path;
    std::optional<patch_format> format;
};

TEST(patch_format_for_path, extension_in_any_case)
{
    const format_case cases[] = {
        {"hack.ips", patch_format::ips},
        {"HACK.IPS", patch_format::ips},
        {"dir.bps/hack.bPs", patch_format::bps},
        {"C:\\patches\\hack.BPS", patch_format::bps},
        {"hack.ups", std::nullopt},
        {"hack.ips.txt", std::nullopt},
        {"hackbps", std::nullopt},
        {"", std::nullopt},
    };
    for (const format_case& c : cases) {
        SCOPED_TRACE(c.path);
        patch_format format = patch_format::ips;
        std::optional<std::string> error = patch_format_for_path(c.path, format);
        if (c.format) {
            EXPECT_EQ(error, std::nullopt);
            EXPECT_EQ(format, *c.format);
        } else {
            EXPECT_EQ(error, "cannot tell the patch format of "s + c.path +
                                 ": its name must end in .ips or .bps");
        }
    }
}

struct exact_case {
    const char* name;
    std::string source;
    std::string target;
    std::string patch; // for BPS without its 12 bytes of CRCs
};

TEST(make_ips, records_as_written)
{
    const exact_case cases[] = {
        {"unchanged", "abcd", "abcd", "PATCHEOF"},
        {"both_empty", "", "", "PATCHEOF"},
        {"one_byte", "abcd", "abXd", "PATCH\0\0\x02\0\x01XEOF"s},
        {"gap_of_a_header_joined", "0123456789", "X12345X789", "PATCH\0\0\0\0\x07X12345XEOF"s},
        {"longer_gap_apart", "0123456789A", "X123456X89A",
         "PATCH\0\0\0\0\x01X\0\0\x07\0\x01XEOF"s},
        {"growth", "ab", "abcd", "PATCH\0\0\x02\0\x02" "cdEOF"s},
        {"growth_with_zeros", "ab", "ab\0\0"s, "PATCH\0\0\x02\0\x02\0\0EOF"s},
        {"growth_from_nothing", "", "ab", "PATCH\0\0\0\0\x02" "abEOF"s},
        {"shrink", "abcdef", "abc", "PATCHEOF\0\0\x03"s},
        {"shrink_to_nothing", "abc", "", "PATCHEOF\0\0\0"s},
        {"shrink_and_change", "abcdef", "aXc", "PATCH\0\0\x01\0\x01XEOF\0\0\x03"s},
        {"run_alone", "0000000000", "00ZZZZ0000", "PATCH\0\0\x02\0\0\0\x04ZEOF"s},
        {"short_run_alone", "0000000000", "00ZZZ00000", "PATCH\0\0\x02\0\x03ZZZEOF"s},
        {"run_at_span_end", "00000000000000", "0Y"s + std::string(9, 'Z') + "000",
         "PATCH\0\0\x01\0\x01Y\0\0\x02\0\0\0\x09ZEOF"s},
        {"short_run_at_span_end", "00000000000000", "0Y"s + std::string(8, 'Z') + "0000",
         "PATCH\0\0\x01\0\x09Y"s + std::string(8, 'Z') + "EOF"},
        {"run_inside_span", std::string(20, '0'), "Y"s + std::string(14, 'Z') + "Y0000",
         "PATCH\0\0\0\0\x01Y\0\0\x01\0\0\0\x0EZ\0\0\x0F\0\x01YEOF"s},
        {"shorter_run_inside_span", std::string(20, '0'), "Y"s + std::string(13, 'Z') + "Y00000",
         "PATCH\0\0\0\0\x0FY"s + std::string(13, 'Z') + "YEOF"},
        {"run_longer_than_a_record", std::string(0x10005, '\0'), std::string(0x10005, '\xAA'),
         "PATCH\0\0\0\0\0\xFF\xFF\xAA\0\xFF\xFF\0\0\0\x06\xAA" "EOF"s},
    };
    for (const exact_case& c : cases) {
        SCOPED_TRACE(c.name);
        image patch;
        ASSERT_EQ(make_ips(bytes_of(c.source), bytes_of(c.target), patch), std::nullopt);
        EXPECT_EQ(std::string(patch.begin(), patch.end()), c.patch);
        std::optional<image> applied = apply_ips(bytes_of(c.source), patch);
        ASSERT_TRUE(applied.has_value());
        EXPECT_TRUE(*applied == bytes_of(c.target));
    }
}

TEST(make_bps, actions_as_written)
{
    const exact_case cases[] = {
        {"unchanged", "abcd", "abcd", "BPS1\x84\x84\x80\x8C"},
        {"both_empty", "", "", "BPS1\x80\x80\x80"},
        {"sizes_of_two_bytes", std::string(128, 'a'), std::string(128, 'a'),
         "BPS1\x00\x80\x00\x80\x80\x7C\x82"s},
        {"sizes_of_three_bytes", std::string(16512, 'a'), std::string(16511, 'a'),
         "BPS1\x00\x00\x80\x7F\xFF\x80\x78\x02\x83"s},
        {"one_byte", "abcd", "abXd", "BPS1\x84\x84\x80\x84\x85Xd"},
        {"gap_of_two_folded", "abcdefg", "XbcXefg", "BPS1\x87\x87\x80\x8DXbcX\x88"},
        {"gap_of_three_read", "abcdefgh", "XbcdXfgh", "BPS1\x88\x88\x80\x81X\x88\x81X\x88"},
        {"gap_at_end_read", "abcdef", "aXcdef", "BPS1\x86\x86\x80\x85" "aX\x8C"},
        {"growth", "ab", "abcd", "BPS1\x82\x84\x80\x84\x85" "cd"},
        {"shrink", "abcdef", "abc", "BPS1\x86\x83\x80\x88"},
        {"shrink_to_nothing", "ab", "", "BPS1\x82\x80\x80"},
        {"growth_from_nothing", "", "ab", "BPS1\x80\x82\x80\x85" "ab"},
        // One byte carried, then a target copy of it from one byte back
        // that reads what it writes.
        {"run_copies_its_own_output", "ab", "ab" + std::string(16, 'Z'),
         "BPS1\x82\x92\x80\x84\x81Z\xBB\x84"s},
        // The second half first, then a copy back to the source's start.
        {"copy_backwards", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "NOPQRSTUVWXYZABCDEFGHIJKLM",
         "BPS1\x9A\x9A\x80\xB2\x9A\xB2\xB5"s},
    };
    for (const exact_case& c : cases) {
        SCOPED_TRACE(c.name);
        image patch = make_bps(bytes_of(c.source), bytes_of(c.target));
        ASSERT_GE(patch.size(), 12u);
        EXPECT_EQ(std::string(patch.begin(), patch.end() - 12), c.patch);
        std::optional<image> applied = apply_bps(bytes_of(c.source), patch);
        ASSERT_TRUE(applied.has_value());
        EXPECT_TRUE(*applied == bytes_of(c.target));
    }
}

// Offset 0x454F46 reads as "EOF" where a record would start.
constexpr std::size_t eof_mark = 0x454F46;

struct edit {
    std::size_t offset;
    std::size_t length;
    bool one_value; // a run of one byte value, or bytes that vary
};

struct edit_case {
    const char* name;
    std::size_t source_size;
    std::size_t target_size;
    std::vector<edit> edits;
};

// Zeros, with the edits written over them, and the length changed.
image edited(const image& source, const edit_case& c)
{
    image target = source;
    target.resize(c.target_size);
    for (const edit& e : c.edits)
        for (std::size_t i = 0; i < e.length; ++i)
            target[e.offset + i] = static_cast<std::uint8_t>(e.one_value ? 0x77 : 1 + i % 200);
    return target;
}

TEST(make_ips, no_record_starts_where_it_would_read_as_eof)
{
    const edit_case cases[] = {
        {"change_there", eof_mark + 16, eof_mark + 16, {{eof_mark, 1, false}}},
        {"run_there", eof_mark + 64, eof_mark + 64, {{eof_mark, 40, true}}},
        {"record_split_there", eof_mark + 64, eof_mark + 64,
         {{eof_mark - 0xFFFF, 0xFFFF + 10, false}}},
        {"run_split_there", eof_mark + 64, eof_mark + 64, {{eof_mark - 0xFFFF, 0xFFFF + 20, true}}},
        {"growth_from_there", eof_mark, eof_mark + 3, {}},
        {"change_before_only", eof_mark + 16, eof_mark + 16, {{eof_mark - 1, 1, false}}},
    };
    for (const edit_case& c : cases) {
        SCOPED_TRACE(c.name);
        const image source(c.source_size);
        expect_round_trip(source, edited(source, c));
    }

    const image source(eof_mark + 16);
    image target = source;
    target[eof_mark] = 0x99;
    image patch;
    ASSERT_EQ(make_ips(source, target, patch), std::nullopt);
    EXPECT_EQ(std::string(patch.begin(), patch.end()), "PATCHEOE\0\x02\0\x99" "EOF"s);
}

struct limit_case {
    const char* name;
    std::size_t source_size;
    std::size_t target_size;
    std::vector<edit> edits;
    bool fits_ips;
};

TEST(make_ips, changes_within_sixteen_mebibytes)
{
    constexpr std::size_t mib16 = 0x1000000;
    const limit_case cases[] = {
        {"change_at_last_offset", mib16 + 1, mib16 + 1, {{mib16 - 1, 1, false}}, true},
        {"change_at_16_mib", mib16 + 1, mib16 + 1, {{mib16, 1, false}}, false},
        {"span_across_16_mib", mib16 + 8, mib16 + 8, {{mib16 - 2, 4, false}}, false},
        {"unchanged_past_16_mib", mib16 + 5, mib16 + 5, {{0, 1, false}}, true},
        {"growth_to_16_mib", mib16 - 1, mib16, {}, true},
        {"growth_past_16_mib", mib16, mib16 + 1, {}, false},
        {"shrink_to_last_size", mib16 + 1, mib16 - 1, {}, true},
        {"shrink_to_16_mib", mib16 + 1, mib16, {}, false},
    };
    for (const limit_case& c : cases) {
        SCOPED_TRACE(c.name);
        const image source(c.source_size);
        const image target = edited(source, {c.name, c.source_size, c.target_size, c.edits});
        std::optional<image> from_bps = apply_bps(source, make_bps(source, target));
        ASSERT_TRUE(from_bps.has_value());
        EXPECT_TRUE(*from_bps == target);
        image patch;
        std::optional<std::string> error = make_ips(source, target, patch);
        if (c.fits_ips) {
            ASSERT_EQ(error, std::nullopt);
            std::optional<image> from_ips = apply_ips(source, patch);
            ASSERT_TRUE(from_ips.has_value());
            EXPECT_TRUE(*from_ips == target);
        } else {
            ASSERT_TRUE(error.has_value());
            EXPECT_NE(error->find("16 MiB"), std::string::npos) << *error;
            EXPECT_NE(error->find(".bps"), std::string::npos) << *error;
            EXPECT_TRUE(patch.empty());
        }
    }
}

// Random images with random edits: runs, scattered bytes, records longer
// than IPS allows, growth and shrinking, bytes put in and taken out (the
// rest moving), pieces repeated.
TEST(make_patches, random_edits_round_trip)
{
    splitmix64 random{20240601};
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::size_t size = random.below(8) == 0 ? random.below(150000) : random.below(3000);
        image source(size);
        for (std::uint8_t& b : source)
            b = random.below(4) == 0 ? random.byte() : 0;
        image target = source;
        for (std::size_t edits = random.below(12); edits > 0; --edits) {
            std::size_t at = random.below(target.size() + 1);
            switch (random.below(8)) {
            case 0: { // a run of one value
                std::size_t n = random.below(random.below(10) == 0 ? 70000 : 300);
                for (; n > 0 && at < target.size(); --n)
                    target[at++] = 0xEE;
                break;
            }
            case 1: // scattered bytes, some a few apart
                for (std::size_t n = random.below(40); n > 0 && at < target.size(); --n) {
                    target[at] = random.byte();
                    at += 1 + random.below(8);
                }
                break;
            case 2: { // bytes that vary, past a record's length now and then
                std::size_t n = random.below(random.below(10) == 0 ? 140000 : 500);
                for (; n > 0 && at < target.size(); --n)
                    target[at++] = random.byte();
                break;
            }
            case 3: // growth
                for (std::size_t n = random.below(600); n > 0; --n)
                    target.push_back(random.below(2) ? random.byte() : 0);
                break;
            case 4: // shrinking
                target.resize(at);
                break;
            case 5: { // bytes put in: what follows moves on
                image put(random.below(40));
                for (std::uint8_t& b : put)
                    b = random.byte();
                target.insert(target.begin() + static_cast<std::ptrdiff_t>(at), put.begin(), put.end());
                break;
            }
            case 6: // bytes taken out: what follows moves back
                target.erase(target.begin() + static_cast<std::ptrdiff_t>(at),
                             target.begin() + static_cast<std::ptrdiff_t>(std::min(target.size(), at + random.below(40))));
                break;
            case 7: { // a piece copied from elsewhere, over what was there
                std::size_t from = random.below(target.size() + 1);
                std::size_t n = std::min({random.below(500), target.size() - from, target.size() - at});
                image piece(target.begin() + static_cast<std::ptrdiff_t>(from),
                            target.begin() + static_cast<std::ptrdiff_t>(from + n));
                std::copy(piece.begin(), piece.end(), target.begin() + static_cast<std::ptrdiff_t>(at));
                break;
            }
            }
        }
        // Moves as an insertion gives them, by target offset, some of them
        // reaching past either image.
        std::vector<bps_move> moves;
        for (std::size_t n = random.below(6); n > 0; --n)
            moves.push_back({random.below(target.size() + 10), random.below(source.size() + 10)});
        std::sort(moves.begin(), moves.end(), [](const bps_move& a, const bps_move& b) { return a.target < b.target; });
        expect_round_trip(source, target, moves);
    }
}

} // namespace
