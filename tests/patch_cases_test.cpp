// Patches of the edits a translation makes, on images laid out as a game's
// are (code, a pointer table, a block of messages, free room): each patch
// applied by the tests' own appliers and, where Flips is installed (FLIPS,
// else `flips` on the PATH), applied by Flips and set beside the patches
// Flips makes of the same pair.

#include "patch.hpp"
#include "patch_appliers.hpp"
#include "splitmix64.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using patch_appliers::image;

constexpr std::size_t mib = 1 << 20;
constexpr std::size_t table_at = 0x10000; // the pointer table
constexpr std::size_t block_at = 0x20000; // the messages
constexpr std::uint32_t rom_base = 0x08000000;

using message = std::vector<std::uint8_t>;

// Messages as text is: words of a small vocabulary, two-byte characters
// among one-byte ones, each message ending in 0x0A 0x00.
std::vector<message> make_messages(std::size_t count, splitmix64& random)
{
    std::vector<message> words;
    for (int w = 0; w < 300; ++w) {
        message word;
        for (std::size_t n = 2 + random.below(6); n > 0; --n) {
            if (random.below(3) == 0)
                word.push_back(static_cast<std::uint8_t>(0x82 + random.below(2)));
            word.push_back(static_cast<std::uint8_t>(0x20 + random.below(0x5F)));
        }
        words.push_back(word);
    }
    std::vector<message> messages(count);
    for (message& m : messages) {
        for (std::size_t n = 1 + random.below(8); n > 0; --n) {
            const message& w = words[random.below(words.size())];
            m.insert(m.end(), w.begin(), w.end());
            m.push_back(0x81);
            m.push_back(0x40); // the ideographic space
        }
        m.push_back(0x0A);
        m.push_back(0x00);
    }
    return messages;
}

// `size` bytes: random code, the table of pointers to the messages laid
// from block_at on (those at `moved_from` on laid at `moved_to`
// instead), zeros after them.
image lay(const std::vector<message>& messages, std::size_t size, std::size_t moved_from = SIZE_MAX,
          std::size_t moved_to = 0, std::uint8_t fill = 0)
{
    image rom(size, fill);
    splitmix64 code{7};
    for (std::size_t i = 0; i < table_at; ++i)
        rom[i] = code.byte();
    std::fill(rom.begin() + static_cast<std::ptrdiff_t>(table_at), rom.begin() + 4 * static_cast<std::ptrdiff_t>(mib),
              std::uint8_t{0});
    std::size_t at = block_at;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (i == moved_from)
            at = moved_to;
        std::uint32_t pointer = rom_base + static_cast<std::uint32_t>(at);
        for (int b = 0; b < 4; ++b)
            rom[table_at + 4 * i + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(pointer >> (8 * b));
        std::copy(messages[i].begin(), messages[i].end(), rom.begin() + static_cast<std::ptrdiff_t>(at));
        at += messages[i].size();
    }
    return rom;
}

// `most`: what a patch that copies what moved needs at most, with room: a
// few bytes for each pointer rewritten and each message's new letters,
// far below what carrying the moved bytes takes.
struct patch_case {
    std::string name;
    image source, target;
    std::size_t most;
};

std::vector<patch_case> make_cases()
{
    splitmix64 random{28};
    const std::vector<message> clean = make_messages(6000, random);
    const image source = lay(clean, 4 * mib);
    std::vector<patch_case> cases;
    constexpr std::size_t pointers = 6000, little = 64;
    cases.push_back({"unchanged", source, source, little});

    std::vector<message> one = clean;
    one[40] = {'R', 'o', 'b', 'o', ':', ' ', 'H', 'i', '!', 0x0A, 0x00};
    cases.push_back({"one_message_translated", source, lay(one, 4 * mib), 4 * pointers + 1024});

    // Each message's first character in other letters, two bytes longer
    // or as long by turns: every message changes, and all but the first
    // few move.
    std::vector<message> all = clean;
    for (std::size_t i = 0; i < all.size(); ++i) {
        message& m = all[i];
        m.erase(m.begin(), m.begin() + 2);
        const std::string_view name = i % 2 ? "Mina" : "Al";
        m.insert(m.begin(), name.begin(), name.end());
    }
    cases.push_back({"whole_block_translated", source, lay(all, 4 * mib), 10 * pointers + 1024});

    // The block's last 500 messages moved into the room --grow adds.
    std::vector<message> grown = clean;
    grown[100].insert(grown[100].begin(), 30, 'x');
    image grown_target = lay(grown, 8 * mib, grown.size() - 500, 4 * mib + 0x10000, 0xFF);
    cases.push_back({"grown_to_8_mib_with_moved_text", source, grown_target, 4 * pointers + 1024});

    image grown_only = source;
    grown_only.resize(8 * mib, 0xFF);
    cases.push_back({"grown_to_8_mib", source, grown_only, little});

    // One byte gone early in a long range: everything after it moves by one.
    image shifted = source;
    shifted.erase(shifted.begin() + static_cast<std::ptrdiff_t>(block_at) + 5);
    shifted.push_back(0);
    cases.push_back({"one_byte_deleted_early", source, shifted, little});

    // A change at the last offset IPS can reach and a run up to its limit.
    image to_limit = source;
    to_limit.resize(16 * mib, 0xFF);
    to_limit[16 * mib - 1] = 0x12;
    cases.push_back({"grown_to_the_ips_limit", source, to_limit, little});
    return cases;
}

class flips_peer {
public:
    flips_peer()
    {
#if !defined(_WIN32)
        const char* given = std::getenv("FLIPS");
        std::string path = given ? given : "";
        if (path.empty())
            if (std::FILE* p = ::popen("command -v flips 2>/dev/null", "r")) {
                char line[4096];
                if (std::fgets(line, sizeof line, p))
                    path = line;
                ::pclose(p);
                while (!path.empty() && (path.back() == '\n' || path.back() == '\r'))
                    path.pop_back();
            }
        if (!path.empty() && ::access(path.c_str(), X_OK) == 0)
            path_ = path;
#endif
        if (path_.empty())
            return;
        std::string pattern = (fs::temp_directory_path() / "zividuvu-flips-XXXXXX").string();
#if !defined(_WIN32)
        if (::mkdtemp(pattern.data()))
            dir_ = pattern;
#endif
    }
    ~flips_peer()
    {
        if (!dir_.empty())
            fs::remove_all(dir_);
    }
    bool found() const { return !dir_.empty(); }
    const std::string& path() const { return path_; }

    // The image Flips makes of `source` with `patch`, or nothing if it refuses.
    std::optional<image> apply(const image& source, const image& patch) const
    {
        put("clean", source);
        put("p", patch);
        fs::remove(dir_ / "out");
        if (!run("--apply " + name("p") + " " + name("clean") + " " + name("out")))
            return std::nullopt;
        return get("out");
    }
    // Flips's patch of `source` to `target`: `how` is --bps-delta or --ips.
    std::optional<image> create(const std::string& how, const image& source, const image& target) const
    {
        put("clean", source);
        put("new", target);
        fs::remove(dir_ / "made");
        if (!run("--create " + how + " " + name("clean") + " " + name("new") + " " + name("made")) &&
            !fs::exists(dir_ / "made"))
            return std::nullopt;
        return get("made");
    }

private:
    std::string path_;
    fs::path dir_;

    std::string name(const char* file) const
    {
        std::string quoted(1, '\'');
        quoted += (dir_ / file).string();
        quoted += '\'';
        return quoted;
    }
    void put(const char* file, const image& bytes) const
    {
        std::ofstream(dir_ / file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::optional<image> get(const char* file) const
    {
        std::ifstream in(dir_ / file, std::ios::binary);
        if (!in)
            return std::nullopt;
        return image(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool run(const std::string& args) const
    {
        std::string command(1, '\'');
        command += path_;
        command += "' ";
        command += args;
        command += " > /dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }
};

TEST(patch_cases, apply_and_copy_what_moved)
{
    for (const patch_case& c : make_cases()) {
        SCOPED_TRACE(c.name);
        const image bps = make_bps(c.source, c.target);
        EXPECT_LE(bps.size(), c.most);
        std::optional<image> ours = patch_appliers::apply_bps(c.source, bps);
        ASSERT_TRUE(ours.has_value()) << "BPS patch refused";
        EXPECT_TRUE(*ours == c.target) << "BPS patch gives another image";
        image ips;
        const bool fits_ips = c.target.size() <= 16 * mib;
        ASSERT_EQ(make_ips(c.source, c.target, ips).has_value(), !fits_ips);
        if (fits_ips) {
            std::optional<image> from_ips = patch_appliers::apply_ips(c.source, ips);
            ASSERT_TRUE(from_ips.has_value()) << "IPS patch refused";
            EXPECT_TRUE(*from_ips == c.target) << "IPS patch gives another image";
        }
    }
}

TEST(patch_cases, flips_applies_them_and_makes_none_smaller)
{
    const flips_peer flips;
    if (!flips.found())
        GTEST_SKIP() << "Flips is not installed (FLIPS=path, or flips on the PATH)";
    for (const patch_case& c : make_cases()) {
        SCOPED_TRACE(c.name);
        const image bps = make_bps(c.source, c.target);
        std::optional<image> applied = flips.apply(c.source, bps);
        ASSERT_TRUE(applied.has_value()) << "Flips refuses the BPS patch";
        EXPECT_TRUE(*applied == c.target) << "Flips makes another image of the BPS patch";
        if (c.source == c.target)
            continue;
        std::optional<image> delta = flips.create("--bps-delta", c.source, c.target);
        ASSERT_TRUE(delta.has_value());
        EXPECT_LE(bps.size(), delta->size()) << "Flips's delta BPS is smaller";
        image ips;
        if (make_ips(c.source, c.target, ips))
            continue; // past 16 MiB
        std::optional<image> from_flips = flips.apply(c.source, ips);
        ASSERT_TRUE(from_flips.has_value()) << "Flips refuses the IPS patch";
        EXPECT_TRUE(*from_flips == c.target) << "Flips makes another image of the IPS patch";
        std::optional<image> theirs = flips.create("--ips", c.source, c.target);
        ASSERT_TRUE(theirs.has_value());
        EXPECT_LE(2 * ips.size(), 3 * theirs->size()) << "more than 1.5 times Flips's IPS";
    }
}

} // namespace
