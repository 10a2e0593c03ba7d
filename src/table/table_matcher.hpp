#pragma once
// Script text to code bytes through a text table, as Atlas 1.12 matches it.
// At a position the longest text wins, but no text longer than the longest
// one that begins with the same byte is tried: a `*XX` or `/text` entry
// does not raise that limit, so such an entry is found only when a longer
// text shares its first byte. Where entries share a text the first line
// wins. The raw forms <$XX> and ($XX) give the byte XX and win over a table
// entry of the same text.

#include "hex.hpp"
#include "text_table.hpp"

#include <array>
#include <bit>
#include <cstring>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

struct text_match {
    std::string_view code; // the bytes to insert; empty for `/text` tokens
    std::size_t length;    // bytes of script text taken
    bool ends_string;      // the text is an end token's
};

class table_matcher {
public:
    // `table` must outlive the matcher, unchanged.
    explicit table_matcher(const text_table& table);

    // The match at byte `at` of `text`, or none. Inline: it runs for every
    // text of every script line.
    std::optional<text_match> match_at(std::string_view text, std::size_t at) const;

    // Appends to `codes` the codes of `text` from byte `at` on, match after
    // match, up to where nothing matches; returns that byte, or text.size()
    // when everything matched. Once more than `max_codes` are appended it
    // may stop early, after a match: a text too long for its room is not
    // encoded whole.
    // With `other_angle`, sets it when a match starts at a `<` of the text
    // from `at` that begins text of the form of a tag (`<`, `$` or not,
    // hex digits and `>`) and does not take that text whole, when a `<`
    // may lie inside a match, or when the text is not encoded to its end:
    // only then can the text hold text in the form of a tag that is no
    // tag of the table.
    std::size_t encode(std::string_view text, std::size_t at, std::string& codes,
                       std::size_t max_codes = SIZE_MAX, bool* other_angle = nullptr) const;

    // Whether a tag starts at byte `at` of `text` (a `<`) that encode takes
    // at once, as one code: the raw form <$XX> where no table text begins
    // with `<$`, or a table's tag of six bytes such as <FF01> that no longer
    // text begins with. No more than a quick look: false says nothing.
    bool quick_tag_at(std::string_view text, std::size_t at) const
    {
        const char* q = text.data() + at;
        std::size_t left = text.size() - at;
        if (raw_first_ && left >= 5 && q[1] == '$' && raw_form(q) >= 0)
            return true;
        if (left < 6 || q[5] != '>')
            return false;
        return find_quick(tags4_.data(), tag_slots - 1, 32 - tag_bits,
                          four_bytes(reinterpret_cast<const std::uint8_t*>(q) + 1)) != nullptr;
    }

    // The table it matches.
    const text_table& table() const { return table_; }

    // Whether a table text longer than `text` begins with it: only then can
    // the text after `text` change what matches where it starts.
    bool has_longer_text(std::string_view text) const;
    // Whether some table text begins with `prefix`.
    bool has_text_starting(std::string_view prefix) const { return node_of(prefix) != none; }

private:
    static constexpr std::uint32_t none = UINT32_MAX;

    // The texts as a trie, so that one walk over the bytes at a position
    // finds its longest match. A node is a prefix of some text; `entry` is
    // the first table line whose text it is, if any.
    struct trie_node {
        std::uint32_t entry = none;
        bool ends_string = false;  // an end token has this text
        bool has_children = false; // a longer text begins with it
    };

    // A text of one character of one to three UTF-8 bytes that no longer
    // text begins with, and that starts no raw form: wherever its bytes
    // stand, they are its match, whatever follows. Most texts of a game's
    // table are such a character, found by one lookup without the trie.
    struct direct_hit {
        std::uint32_t bytes = 0; // the character's bytes, the first lowest
        char code[4] = {};       // its code, of four bytes at most
        std::uint8_t code_size = 0;
        std::uint8_t text_size = 0;
        text_match match{};
    };
    static constexpr std::uint16_t no_direct = UINT16_MAX;
    const direct_hit* direct(const std::uint8_t* p, std::size_t left) const;

    // The same characters for encode, by a hash of their bytes: the four
    // bytes at a position, masked by their first to the length of the
    // character it begins, are looked up as they stand. A first byte that
    // begins no character keeps a key that no character's bytes equal.
    // Eight bytes, so that the table a script's characters use stays in
    // the nearest cache; a text whose code is longer is found otherwise.
    struct alignas(8) quick_hit {
        std::uint32_t bytes = quick_free;
        char code[3] = {};
        std::uint8_t code_size = 0;
        // Its code at `out`, and a byte more: the room a match is written
        // into has that slack.
        void put(char*& out) const
        {
            std::memcpy(out, code, sizeof code + 1);
            out += code_size;
        }
    };
    static_assert(sizeof(quick_hit) == 8);
    static constexpr std::uint32_t quick_free = UINT32_MAX;
    static constexpr std::uint32_t quick_multiplier = 0x9E3779B1u;
    // The characters' table has a size of its own, known to encode's loop:
    // room for a game's characters, at most a quarter full. Those of a
    // larger table past half of it are left to the slower lookups.
    static constexpr unsigned quick_bits = 14;
    static constexpr std::size_t quick_slots = std::size_t{1} << quick_bits;
    // The same for the tags of six bytes.
    static constexpr unsigned tag_bits = 12;
    static constexpr std::uint32_t tag_slots = std::uint32_t{1} << tag_bits;
    // Fills `table` with `hits`, with `spread` slots or more for each, or
    // with `fixed` slots; returns the shift of its hash.
    static unsigned fill_quick(std::vector<quick_hit>& table, const std::vector<quick_hit>& hits,
                               std::size_t spread, std::size_t fixed = 0);
    // The four bytes at p, the first lowest.
    static std::uint32_t four_bytes(const std::uint8_t* p)
    {
        if constexpr (std::endian::native == std::endian::little) {
            std::uint32_t four;
            std::memcpy(&four, p, sizeof four);
            return four;
        } else {
            return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                   std::uint32_t{p[3]} << 24;
        }
    }
    static const quick_hit* find_quick(const quick_hit* table, std::uint32_t slots, unsigned shift, std::uint32_t key)
    {
        std::uint32_t h = (key * quick_multiplier) >> shift;
        while (table[h].bytes != key && table[h].bytes != quick_free)
            h = (h + 1) & slots;
        return table[h].bytes == key ? &table[h] : nullptr;
    }

    // At a `<`: the raw form <$XX> when no table text begins with `<$`,
    // and a tag `<...>` that no longer text begins with, by the text up to
    // its first `>`; the trie for the rest. A tag is so found as one word.
    struct tag_slot {
        std::string_view text; // empty: a free slot
        text_match match{};
    };
    std::optional<text_match> angle(std::string_view text, std::size_t at) const;
    // FNV-1a.
    static constexpr std::uint64_t tag_hash_start = 0xCBF29CE484222325u;
    static std::uint64_t tag_hash_step(std::uint64_t h, char c)
    {
        return (h ^ static_cast<std::uint8_t>(c)) * 0x100000001B3u;
    }
    static std::uint64_t tag_hash(std::string_view text);
    const tag_slot* find_tag(std::string_view text, std::uint64_t hash) const;
    void add_tag(std::string_view text, const text_match& alone);
    void put_tag(const tag_slot& tag);

    std::optional<text_match> walk(std::string_view text, std::size_t at) const;

    // One match of encode at byte `at` of `text`: its codes written at
    // `out`, both moved past it; false when nothing matches there. Out of
    // line, so that encode's own loop keeps its state in registers.
    [[gnu::noinline]] bool step(std::string_view text, std::size_t& at, char*& out) const;
    bool angle_step(std::string_view text, std::size_t& at, char*& out) const;
    bool walk_step(std::string_view text, std::size_t& at, char*& out) const;
    template <bool roomy>
    std::size_t encode_from(std::string_view text, std::size_t at, std::string& codes, std::size_t base,
                            std::size_t max_codes, bool& other_angle) const;
    static void put(char*& out, std::string_view code)
    {
        for (char c : code)
            *out++ = c;
    }

    // The node of text[0..depth] below `parent`, the node of text[0..depth).
    std::uint32_t deep_child(std::uint32_t parent, std::uint8_t byte) const;
    static std::size_t edge_slot(std::uint64_t key, std::size_t mask)
    {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15u) >> 40) & mask;
    }
    // The byte that the raw form <$XX> or ($XX) at p (five bytes) stands
    // for, or -1. Atlas knows every upper-case spelling, but lower case
    // only where the low digit is a letter (<$4a>, <$ea>) and, in
    // parentheses, only that letter `a`.
    static int raw_form(const char* p);

    // The trie node of `text`, or none.
    std::uint32_t node_of(std::string_view text) const;
    [[gnu::always_inline]] std::uint32_t add_child(std::uint32_t parent, std::string_view text, std::size_t depth);
    void grow_edges();
    void add_direct(std::string_view text, const text_match& alone);

    const text_table& table_;
    std::array<std::size_t, 256> longest_{};
    std::vector<trie_node> nodes_; // nodes_[0] is the empty text
    // The edges of the first two bytes in tables by byte; the rest in an
    // open-addressed hash table keyed by parent and byte (0 marks a free
    // slot).
    std::array<std::uint32_t, 256> first_{};
    static constexpr std::uint32_t no_row = UINT32_MAX;
    std::array<std::uint32_t, 256> second_row_{}; // by first byte: its 256 slots in second_
    std::vector<std::uint32_t> second_;
    std::vector<std::uint64_t> edge_keys_;
    std::vector<std::uint32_t> edge_children_;
    std::size_t edge_count_ = 0;
    std::array<char, 256> raw_bytes_{};
    // By the two digits of a raw form <$XX> in upper case, the first
    // lowest: 0x100 and the byte they spell; 0 for any other two bytes,
    // and for all where a table text begins with `<$`. 64 Ki entries.
    const std::uint16_t* raw_pairs_ = nullptr;
    // By the character's code point below U+10000 (its bits, for a byte
    // sequence that is no character): its place in direct_.
    std::vector<std::uint16_t> direct_index_;
    std::vector<direct_hit> direct_;
    std::array<std::uint32_t, 256> quick_mask_{};
    // The bytes a quick hit that starts with a byte takes: its mask's, so
    // that the next position is known before the hit is found.
    std::array<std::uint8_t, 256> quick_length_{};
    std::vector<quick_hit> quick_; // open addressing, quick_slots
    std::vector<quick_hit> tags4_; // the tags of six bytes, by the four inside; tag_slots
    // A text that goes on past a tag of six bytes (such as <FF0A>\n\n), the
    // only text that begins with that tag, which no text of its own is:
    // where its rest follows, it is the match, found by the tag's four
    // inner bytes. Few, and looked at only where tags4_ has no hit.
    struct tag_chain {
        std::uint32_t inner = 0;
        std::string_view rest; // past the tag's `>`: 1 to 4 bytes
        std::string_view code;
    };
    std::vector<tag_chain> tag_chains_;
    // By a byte below 0x80 that no quick hit matched at: its own text's
    // code, where that is the match (see the constructor).
    struct lone_hit {
        char code[4] = {};
        std::uint8_t code_size = 0;
        bool found = false;
    };
    std::array<lone_hit, 0x80> lone_{};
    const tag_chain* find_chain(std::uint32_t inner) const
    {
        for (const tag_chain& c : tag_chains_)
            if (c.inner == inner)
                return &c;
        return nullptr;
    }
    bool raw_first_ = false; // no table text begins with `<$`
    bool inner_angle_ = false; // some table text holds `<` past its first byte
    std::vector<tag_slot> tag_list_;
    std::vector<std::uint32_t> tags_; // into tag_list_, open addressing, at most half full; none: free
    std::size_t tag_count_ = 0;
    std::size_t code_bytes_per_text_byte_ = 1; // the most any match gives
    std::size_t longest_code_ = 1;
    // encode's room: per text byte, whether that holds every code the text
    // can make, and the slack past it.
    std::size_t room_per_text_byte_ = 1;
    bool room_holds_all_ = true;
    std::size_t slack_ = 1 + sizeof direct_hit::code;
};

inline const table_matcher::direct_hit* table_matcher::direct(const std::uint8_t* p, std::size_t left) const
{
    std::uint32_t b0 = p[0], key, bytes;
    if (b0 < 0x80) {
        key = bytes = b0;
    } else if (b0 >= 0xE0 && b0 <= 0xEF && left >= 3) {
        key = (b0 & 0x0F) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
        bytes = b0 | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16;
    } else if (b0 >= 0xC0 && b0 <= 0xDF && left >= 2) {
        key = (b0 & 0x1F) << 6 | (p[1] & 0x3Fu);
        bytes = b0 | std::uint32_t{p[1]} << 8;
    } else {
        return nullptr;
    }
    // The key drops the bits that mark UTF-8's bytes: the bytes themselves
    // tell a character from a sequence that only looks like it.
    std::uint16_t i = direct_index_[key];
    if (i == no_direct || direct_[i].bytes != bytes)
        return nullptr;
    return &direct_[i];
}

inline std::uint32_t table_matcher::deep_child(std::uint32_t parent, std::uint8_t byte) const
{
    std::uint64_t key = std::uint64_t{parent} << 8 | byte;
    std::size_t mask = edge_keys_.size() - 1;
    for (std::size_t at = edge_slot(key, mask);; at = (at + 1) & mask) {
        if (edge_keys_[at] == key)
            return edge_children_[at];
        if (edge_keys_[at] == 0)
            return none;
    }
}

inline std::optional<text_match> table_matcher::match_at(std::string_view text, std::size_t at) const
{
    if (at >= text.size())
        return std::nullopt;
    if (const direct_hit* d = direct(reinterpret_cast<const std::uint8_t*>(text.data()) + at, text.size() - at))
        return d->match;
    if (text[at] == '<')
        return angle(text, at);
    return walk(text, at);
}

inline std::uint64_t table_matcher::tag_hash(std::string_view text)
{
    std::uint64_t h = tag_hash_start;
    for (char c : text)
        h = tag_hash_step(h, c);
    return h;
}

inline const table_matcher::tag_slot* table_matcher::find_tag(std::string_view text, std::uint64_t hash) const
{
    if (tags_.empty())
        return nullptr;
    const std::size_t mask = tags_.size() - 1;
    for (std::size_t at = static_cast<std::size_t>(hash ^ hash >> 29) & mask;; at = (at + 1) & mask) {
        if (tags_[at] == none)
            return nullptr;
        if (const tag_slot& t = tag_list_[tags_[at]]; t.text == text)
            return &t;
    }
}

inline std::optional<text_match> table_matcher::angle(std::string_view text, std::size_t at) const
{
    std::size_t left = text.size() - at;
    const char* p = text.data() + at;
    if (raw_first_ && left >= 5 && p[1] == '$') {
        // No text longer than `<` can match, so the raw form wins.
        if (int b = raw_form(p); b >= 0)
            return text_match{std::string_view(&raw_bytes_[b], 1), 5, false};
    }
    std::size_t n = std::min(longest_['<'], left);
    std::uint64_t h = tag_hash_start;
    for (std::size_t i = 0; i < n; ++i) {
        h = tag_hash_step(h, p[i]);
        if (p[i] == '>' && i > 0) {
            if (const tag_slot* t = find_tag({p, i + 1}, h))
                return t->match;
            break;
        }
    }
    return walk(text, at);
}

// The longest text that a line of the table holds, or the raw form, no
// longer than the limit of its first byte. Tried from the longest down, as
// Atlas tries them, a raw form of five bytes comes before a table text of
// the same five: so it wins unless a longer text matched.
inline std::optional<text_match> table_matcher::walk(std::string_view text, std::size_t at) const
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data()) + at;
    std::size_t n = std::min(longest_[p[0]], text.size() - at);
    std::size_t best_length = 0;
    std::uint32_t best = none, fifth = none;
    std::uint32_t node = n ? first_[p[0]] : none;
    for (std::size_t length = 1; node != none; ++length) {
        const trie_node& here = nodes_[node];
        if (here.entry != none) {
            best_length = length;
            best = node;
        }
        if (length == 5)
            fifth = node;
        if (length == n || !here.has_children)
            break;
        // A node with children at length 1 has its row.
        node = length == 1 ? second_[second_row_[p[0]] + p[1]] : deep_child(node, p[length]);
    }
    if (n >= 5 && best_length <= 5) {
        if (int b = raw_form(text.data() + at); b >= 0)
            return text_match{std::string_view(&raw_bytes_[b], 1), 5,
                              fifth != none && nodes_[fifth].ends_string};
    }
    if (best == none)
        return std::nullopt;
    return text_match{table_.entries[nodes_[best].entry].code, best_length, nodes_[best].ends_string};
}

inline int table_matcher::raw_form(const char* p)
{
    if (p[1] != '$')
        return -1;
    bool angle = p[0] == '<' && p[4] == '>';
    if (!angle && !(p[0] == '(' && p[4] == ')'))
        return -1;
    auto h = static_cast<unsigned char>(p[2]), l = static_cast<unsigned char>(p[3]);
    if (upper_hex[h] >= 0 && upper_hex[l] >= 0)
        return upper_hex[h] << 4 | upper_hex[l];
    bool low_letter = angle ? l >= 'a' && l <= 'f' : l == 'a';
    if (lower_hex[h] >= 0 && low_letter)
        return lower_hex[h] << 4 | lower_hex[l];
    return -1;
}
