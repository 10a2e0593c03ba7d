#include "table_matcher.hpp"
#include "utf8.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>

namespace {

// By the two digits of a raw form <$XX> in upper case as one word, the
// first lowest: 0x100 and the byte they spell; 0 for any other two bytes.
// Made by the compiler, so that a run makes none of its 64 Ki entries.
constexpr std::array<std::uint16_t, 0x10000> raw_pair_bytes = [] {
    std::array<std::uint16_t, 0x10000> a{};
    constexpr std::string_view digits = "0123456789ABCDEF";
    for (std::size_t high = 0; high < 16; ++high)
        for (std::size_t low = 0; low < 16; ++low)
            a[static_cast<std::uint8_t>(digits[low]) << 8 | static_cast<std::uint8_t>(digits[high])] =
                static_cast<std::uint16_t>(0x100 | high << 4 | low);
    return a;
}();
// The same, all 0: zeroed by the system, never written.
std::uint16_t no_raw_pairs[0x10000];

} // namespace

table_matcher::table_matcher(const text_table& table) : table_(table), nodes_(1)
{
    // Sized once for the most nodes and tags the texts can make; the edges
    // past a text's first two bytes (no edge of the hash table) below.
    std::size_t text_bytes = 0, deep_bytes = 0, tags = 0;
    for (const table_entry& e : table.entries) {
        text_bytes += e.text.size();
        deep_bytes += e.text.size() > 2 ? e.text.size() - 2 : 0;
        tags += !e.text.empty() && e.text[0] == '<';
    }
    nodes_.reserve(text_bytes + 1);
    // Texts share many of their first bytes (a table's tags begin alike),
    // so that their deep edges, fewer than their deep bytes, mostly fit
    // half of a table of as many slots as those bytes; it grows otherwise.
    std::size_t slots = 1024;
    while (slots < deep_bytes + 1)
        slots *= 2;
    edge_keys_.assign(slots, 0);
    edge_children_.assign(slots, none);
    for (slots = 64; slots < 2 * (tags + 1);)
        slots *= 2;
    tags_.assign(slots, none);
    tag_list_.reserve(tags);
    direct_.reserve(std::min<std::size_t>(table.entries.size(), no_direct));
    first_.fill(none);
    second_row_.fill(no_row);
    for (int b = 0; b < 256; ++b)
        raw_bytes_[static_cast<std::size_t>(b)] = static_cast<char>(b);
    raw_pairs_ = raw_pair_bytes.data();
    longest_['<'] = 5;
    longest_['('] = 5;
    std::vector<std::uint32_t> entry_nodes(table.entries.size(), none);
    for (std::size_t i = 0; i < table.entries.size(); ++i) {
        const table_entry& e = table.entries[i];
        if (e.kind == entry_kind::control || e.text.empty())
            continue;
        std::uint32_t n = 0;
        for (std::size_t depth = 0; depth < e.text.size(); ++depth)
            n = add_child(n, e.text, depth);
        entry_nodes[i] = n;
        if (nodes_[n].entry == none)
            nodes_[n].entry = static_cast<std::uint32_t>(i);
        if (e.kind == entry_kind::end_token)
            nodes_[n].ends_string = true;
        bool sets_limit = !(e.kind == entry_kind::line_break && e.default_text) &&
                          !(e.kind == entry_kind::end_token && e.code.empty());
        std::size_t& longest = longest_[static_cast<std::uint8_t>(e.text[0])];
        if (sets_limit)
            longest = std::max(longest, e.text.size());
        longest_code_ = std::max(longest_code_, e.code.size());
        code_bytes_per_text_byte_ =
            std::max(code_bytes_per_text_byte_, (e.code.size() + e.text.size() - 1) / e.text.size());
    }
    room_per_text_byte_ = std::min<std::size_t>(code_bytes_per_text_byte_, 4);
    room_holds_all_ = code_bytes_per_text_byte_ <= 4;
    slack_ = longest_code_ + sizeof direct_hit::code;
    // Once the trie is whole: whether a text is found without it depends
    // on every longer text. Each text once, by its first line.
    direct_index_.assign(0x10000, no_direct);
    for (int b = 0; b < 256; ++b)
        quick_mask_[static_cast<std::size_t>(b)] = b < 0x80                ? 0xFFu
                                                   : b >= 0xC2 && b <= 0xDF ? 0xFFFFu
                                                   : b >= 0xE0 && b <= 0xEF ? 0xFFFFFFu
                                                                            : 0x7FFFFFFFu;
    raw_first_ = node_of("<$") == none;
    if (!raw_first_)
        raw_pairs_ = no_raw_pairs; // a table text that begins with `<$` wins
    for (const table_entry& e : table.entries)
        inner_angle_ = inner_angle_ || (e.text.size() > 1 && e.text.find('<', 1) != std::string::npos);
    for (std::size_t i = 0; i < table.entries.size(); ++i) {
        std::uint32_t n = entry_nodes[i];
        if (n == none || nodes_[n].entry != i || nodes_[n].has_children)
            continue;
        const std::string& text = table.entries[i].text;
        // The trie's own answer for the text alone, with no longer text:
        // the text's first line, or nothing where its first byte's limit is
        // too short. A raw form's spelling is left out below.
        if (text.size() > longest_[static_cast<std::uint8_t>(text[0])])
            continue;
        text_match alone{table.entries[i].code, text.size(), nodes_[n].ends_string};
        add_direct(text, alone);
        add_tag(text, alone);
    }
    // A byte below 0x80 whose longest text is of two to four bytes keys
    // its quick hits by that many: a text of that length is the longest
    // match wherever it stands. Its own text alone, if any, has longer
    // texts, so no direct hit starts with it.
    for (std::size_t b = 0; b < 0x80; ++b)
        if (longest_[b] >= 2 && longest_[b] <= 4 && b != '<' && b != '(')
            quick_mask_[b] = 0xFFFFFFFFu >> (8 * (4 - longest_[b]));
    for (std::size_t b = 0; b < 256; ++b)
        quick_length_[b] = static_cast<std::uint8_t>(std::bit_width(quick_mask_[b]) / 8);
    std::vector<quick_hit> quick;
    for (const direct_hit& hit : direct_)
        if (quick_mask_[hit.bytes & 0xFFu] >> (8 * (hit.text_size - 1)) == 0xFFu &&
            hit.code_size <= sizeof quick_hit::code)
            quick.push_back({hit.bytes, {hit.code[0], hit.code[1], hit.code[2]}, hit.code_size});
    std::array<bool, 0x80> left_out{}; // a text of the byte's quick length is no quick hit
    for (std::size_t i = 0; i < table.entries.size(); ++i) {
        std::uint32_t n = entry_nodes[i];
        const std::string& text = table.entries[i].text;
        const std::string& code = table.entries[i].code;
        if (n == none || nodes_[n].entry != i || text.size() < 2 || text.size() > 4 ||
            static_cast<std::uint8_t>(text[0]) >= 0x80 || text.size() != longest_[static_cast<std::uint8_t>(text[0])] ||
            text[0] == '<' || text[0] == '(')
            continue;
        if (code.size() > sizeof quick_hit::code) {
            left_out[static_cast<std::uint8_t>(text[0])] = true;
            continue;
        }
        quick_hit q;
        q.bytes = 0;
        for (std::size_t k = 0; k < text.size(); ++k)
            q.bytes |= std::uint32_t{static_cast<std::uint8_t>(text[k])} << (8 * k);
        std::memcpy(q.code, code.data(), code.size());
        q.code_size = static_cast<std::uint8_t>(code.size());
        quick.push_back(q);
    }
    // Tags of four bytes between `<` and `>`, by those four.
    std::vector<quick_hit> six;
    for (const tag_slot& t : tag_list_)
        if (t.text.size() == 6 && t.match.code.size() <= sizeof quick_hit::code) {
            quick_hit q;
            q.bytes = 0;
            for (std::size_t k = 0; k < 4; ++k)
                q.bytes |= std::uint32_t{static_cast<std::uint8_t>(t.text[1 + k])} << (8 * k);
            std::memcpy(q.code, t.match.code.data(), t.match.code.size());
            q.code_size = static_cast<std::uint8_t>(t.match.code.size());
            six.push_back(q);
        }
    // A byte below 0x80 whose quick hits are of two bytes, each text of
    // two bytes that begins with it among them: where none of them is
    // found, its own text is the match. And `(`, where no text longer
    // than `(` begins with it: its own text, where no raw form stands.
    for (std::size_t b = 0; b < 0x80 && quick.size() <= quick_slots / 2; ++b) {
        const std::uint32_t n = first_[b];
        if (n == none || nodes_[n].entry == none || table.entries[nodes_[n].entry].code.size() > sizeof lone_hit::code)
            continue;
        if (b == '(' ? nodes_[n].has_children : longest_[b] != 2 || b == '<' || left_out[b])
            continue;
        const std::string& code = table.entries[nodes_[n].entry].code;
        std::memcpy(lone_[b].code, code.data(), code.size());
        lone_[b].code_size = static_cast<std::uint8_t>(code.size());
        lone_[b].found = true;
    }
    fill_quick(quick_, quick, 4, quick_slots);
    fill_quick(tags4_, six, 2, tag_slots);
    // Texts of 7 to 10 bytes that go on past a tag of six bytes, each the
    // only text that begins with its tag, within the limit of `<`: where
    // its bytes stand, the trie's longest match is that text.
    std::vector<std::uint32_t> sharing; // by tag: the texts that begin with it, as a sorted list of their tags
    for (const table_entry& e : table.entries)
        if (e.kind != entry_kind::control && e.text.size() >= 6 && e.text[0] == '<' && e.text[5] == '>')
            sharing.push_back(four_bytes(reinterpret_cast<const std::uint8_t*>(e.text.data()) + 1));
    std::sort(sharing.begin(), sharing.end());
    for (std::size_t i = 0; i < table.entries.size() && tag_chains_.size() < 16; ++i) {
        const std::string& text = table.entries[i].text;
        const std::uint32_t n = entry_nodes[i];
        if (n == none || nodes_[n].entry != i || nodes_[n].has_children || text.size() < 7 || text.size() > 10 ||
            text[0] != '<' || text[5] != '>' || text.size() > longest_['<'] || text.find('<', 1) != std::string::npos)
            continue;
        const std::uint32_t inner = four_bytes(reinterpret_cast<const std::uint8_t*>(text.data()) + 1);
        const auto same = std::equal_range(sharing.begin(), sharing.end(), inner);
        if (same.second - same.first != 1)
            continue;
        bool alone = true; // no text of its own on the way from the tag
        std::uint32_t at = node_of(std::string_view(text).substr(0, 6));
        for (std::size_t k = 6; alone && k < text.size(); at = deep_child(at, static_cast<std::uint8_t>(text[k++])))
            alone = at != none && nodes_[at].entry == none;
        if (alone)
            tag_chains_.push_back({inner, std::string_view(text).substr(6), table.entries[i].code});
    }
}

unsigned table_matcher::fill_quick(std::vector<quick_hit>& table, const std::vector<quick_hit>& hits,
                                   std::size_t spread, std::size_t fixed)
{
    std::size_t slots = 64;
    while (slots < spread * hits.size())
        slots *= 2;
    if (fixed)
        slots = fixed;
    table.assign(slots, quick_hit{});
    unsigned shift = 32;
    for (std::size_t n = slots; n > 1; n /= 2)
        --shift;
    for (const quick_hit& hit : std::span(hits).first(std::min(hits.size(), slots / 2))) {
        std::size_t at = (hit.bytes * quick_multiplier) >> shift;
        while (table[at].bytes != quick_free)
            at = (at + 1) & (slots - 1);
        table[at] = hit;
    }
    return shift;
}

void table_matcher::add_tag(std::string_view text, const text_match& alone)
{
    // Found by its text up to the first `>` only when that is the whole
    // text, and not a raw form's spelling, which the trie would leave to
    // the raw form.
    if (text.size() < 2 || text[0] != '<' || text.find('>') != text.size() - 1 ||
        (text.size() == 5 && text[1] == '$'))
        return;
    put_tag({text, alone});
}

void table_matcher::put_tag(const tag_slot& tag)
{
    std::size_t mask = tags_.size() - 1;
    std::uint64_t h = tag_hash(tag.text);
    std::size_t at = static_cast<std::size_t>(h ^ h >> 29) & mask;
    while (tags_[at] != none)
        at = (at + 1) & mask;
    tags_[at] = static_cast<std::uint32_t>(tag_list_.size());
    tag_list_.push_back(tag);
    ++tag_count_;
}

bool table_matcher::angle_step(std::string_view text, std::size_t& at, char*& out) const
{
    // The raw form <$XX> was tried first. Where no text begins with `<`
    // and the byte after it, the match is `<` alone, if anything.
    const std::size_t left = text.size() - at;
    const char* p = text.data() + at;
    if (left < 2 || second_row_['<'] == no_row || second_[second_row_['<'] + static_cast<std::uint8_t>(p[1])] == none) {
        std::uint32_t entry = first_['<'] == none ? none : nodes_[first_['<']].entry;
        if (entry == none)
            return false;
        put(out, table_.entries[entry].code);
        at += 1;
        return true;
    }
    if (left >= 6 && p[5] == '>') {
        std::uint32_t key = four_bytes(reinterpret_cast<const std::uint8_t*>(p) + 1);
        if (const quick_hit* hit = find_quick(tags4_.data(), tag_slots - 1, 32 - tag_bits, key)) {
            std::memcpy(out, hit->code, sizeof hit->code);
            out += hit->code_size;
            at += 6;
            return true;
        }
    }
    std::size_t n = std::min(longest_['<'], left);
    std::uint64_t h = tag_hash_start;
    for (std::size_t i = 0; i < n; ++i) {
        h = tag_hash_step(h, p[i]);
        if (p[i] == '>' && i > 0) {
            if (const tag_slot* t = find_tag({p, i + 1}, h)) {
                put(out, t->match.code);
                at += i + 1;
                return true;
            }
            break;
        }
    }
    return walk_step(text, at, out);
}

bool table_matcher::walk_step(std::string_view text, std::size_t& at, char*& out) const
{
    std::optional<text_match> m = walk(text, at);
    if (!m)
        return false;
    put(out, m->code);
    at += m->length;
    return true;
}

// As match_at, past the characters that encode finds by its own lookup.
bool table_matcher::step(std::string_view text, std::size_t& at, char*& out) const
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data()) + at;
    if (p[0] == '<')
        return angle_step(text, at, out);
    if (p[0] < 0x80 && lone_[p[0]].found) {
        // Where encode's quick hits found nothing.
        if (int raw; p[0] == '(' && text.size() - at >= 5 && (raw = raw_form(text.data() + at)) >= 0) {
            *out++ = static_cast<char>(raw);
            at += 5;
        } else {
            std::memcpy(out, lone_[p[0]].code, sizeof lone_hit::code);
            out += lone_[p[0]].code_size;
            at += 1;
        }
        return true;
    }
    if (const direct_hit* d = direct(p, text.size() - at)) {
        std::memcpy(out, d->code, sizeof d->code);
        out += d->code_size;
        at += d->text_size;
        return true;
    }
    return walk_step(text, at, out);
}

template <bool roomy>
std::size_t table_matcher::encode_from(std::string_view text, std::size_t at, std::string& codes, std::size_t base,
                                       std::size_t max_codes, bool& other_angle) const
{
    const std::size_t slack = slack_;
    char* out = codes.data() + base;
    char* end = codes.data() + codes.size() - slack;
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::uint8_t* const text_end = p + text.size();
    // Where four bytes are no longer in view.
    const std::uint8_t* const last_four = text.size() >= 4 ? text_end - 3 : p;
    const quick_hit* quick = quick_.data();
    const std::uint8_t* q = p + at;
    // One match by step(), through copies, so that `q` and `out` stay in
    // registers; false where nothing matches.
    auto take_step = [&] {
        std::size_t step_at = static_cast<std::size_t>(q - p);
        char* step_out = out;
        if (!step(text, step_at, step_out))
            return false;
        q = p + step_at;
        out = step_out;
        return true;
    };
    // The text's end is tested only where four bytes are no longer in view.
    for (;;) {
        if (!roomy && out > end) {
            std::size_t used = static_cast<std::size_t>(out - codes.data());
            if (used - base > max_codes)
                break;
            codes.resize(codes.size() + (used - base) + slack); // this text's codes, not all of `codes`, twice
            out = codes.data() + used;
            end = codes.data() + codes.size() - slack;
        }
        // Most of a script's text: a character found by its quick hit.
        // Past the text's end, bytes 0xFF: no text of a table holds one.
        std::uint32_t four;
        if (q < last_four) [[likely]] {
            four = four_bytes(q);
        } else if (q >= text_end) {
            break;
        } else if (text_end - p >= 4) {
            // The text's last four bytes, those before q shifted out.
            const auto left = static_cast<unsigned>(text_end - q); // 1 to 3
            four = four_bytes(text_end - 4) >> (8 * (4 - left)) | 0xFFFFFFFFu << (8 * left);
        } else {
            four = 0xFFFFFFFFu;
            for (std::size_t k = 0; k < static_cast<std::size_t>(text_end - q); ++k)
                four = (four & ~(0xFFu << (8 * k))) | std::uint32_t{q[k]} << (8 * k);
        }
        if ((four & 0xFFu) == '<') {
            // No quick hit begins with `<`. Where no text longer than `<`
            // can match, the raw form wins.
            if ((four & 0xFFFFu) == ('<' | '$' << 8) && text_end - q >= 5) {
                // Most raw forms: <$XX> in upper-case digits, two of them
                // among the four bytes in view (none where a table text
                // begins with `<$`).
                if (const std::uint16_t byte = raw_pairs_[four >> 16]; byte != 0 && q[4] == '>') {
                    *out++ = static_cast<char>(byte);
                    q += 5;
                    continue;
                }
                if (int b = raw_first_ ? raw_form(reinterpret_cast<const char*>(q)) : -1; b >= 0) {
                    *out++ = static_cast<char>(b);
                    q += 5;
                    continue;
                }
            }
            // A tag of six bytes that no longer text begins with, such as
            // <FF01>, by its four inner bytes, as angle_step finds it.
            if (text_end - q >= 6 && q[5] == '>') {
                const std::uint32_t inner = four_bytes(q + 1);
                if (const quick_hit* hit = find_quick(tags4_.data(), tag_slots - 1, 32 - tag_bits, inner)) {
                    hit->put(out);
                    q += 6;
                    continue;
                }
                // Past the tag, the only text that begins with it.
                if (const tag_chain* chain = tag_chains_.empty() ? nullptr : find_chain(inner);
                    chain && static_cast<std::size_t>(text_end - q) >= 6 + chain->rest.size() &&
                    std::memcmp(q + 6, chain->rest.data(), chain->rest.size()) == 0) {
                    put(out, chain->code);
                    q += 6 + chain->rest.size();
                    continue;
                }
            }
            // Text in the form of a tag (`<`, `$` or not, hex digits and
            // `>`) that the match here does not take whole is what the
            // line is looked at again for (find_false_tags).
            const std::uint8_t* shape_end = nullptr;
            if (!other_angle) {
                const std::uint8_t* d = q + 1;
                if (d < text_end && *d == '$')
                    ++d;
                const std::uint8_t* const digits = d;
                while (d < text_end && any_hex[*d] >= 0)
                    ++d;
                if (d > digits && d < text_end && *d == '>')
                    shape_end = d + 1;
            }
            if (!take_step())
                break;
            other_angle = other_angle || q < shape_end;
            continue;
        } else {
            const std::uint32_t key = four & quick_mask_[four & 0xFFu];
            const std::uint8_t length = quick_length_[four & 0xFFu];
            const quick_hit* hit = quick + ((key * quick_multiplier) >> (32 - quick_bits));
            if (hit->bytes != key) [[unlikely]] {
                hit = find_quick(quick, quick_slots - 1, 32 - quick_bits, key);
                if (!hit)
                    goto no_quick_hit;
            }
            hit->put(out);
            // A hit's text is its mask's bytes: the next position does not
            // wait for the hit.
            q += length;
            continue;
        }
    no_quick_hit:
        if (!take_step())
            break;
    }
    codes.resize(static_cast<std::size_t>(out - codes.data()));
    return static_cast<std::size_t>(q - p);
}

std::size_t table_matcher::encode(std::string_view text, std::size_t at, std::string& codes,
                                  std::size_t max_codes, bool* other_angle) const
{
    bool angle = inner_angle_;
    // Written through a pointer into room made beforehand: room for the
    // whole text's codes for most tables, and for the longest code more, so
    // that a short code is copied whole. Where that room holds every code
    // the text can make, nothing looks at it.
    const std::size_t base = codes.size();
    const std::size_t whole = (text.size() - at) * room_per_text_byte_;
    codes.resize(base + std::min(whole, max_codes) + slack_);
    std::size_t end = room_holds_all_ && whole <= max_codes
                          ? encode_from<true>(text, at, codes, base, max_codes, angle)
                          : encode_from<false>(text, at, codes, base, max_codes, angle);
    // Text not encoded was not looked at.
    if (other_angle)
        *other_angle = angle || end < text.size();
    return end;
}

void table_matcher::add_direct(std::string_view text, const text_match& alone)
{
    // A longer code is left to the trie, which finds the same.
    if (text.size() > 3 || utf8_char_length(text, 0) != text.size() || text[0] == '<' || text[0] == '(' ||
        alone.code.size() > sizeof direct_hit::code || direct_.size() >= no_direct)
        return;
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    direct_hit hit;
    for (std::size_t i = 0; i < text.size(); ++i)
        hit.bytes |= std::uint32_t{p[i]} << (8 * i);
    hit.match = alone;
    std::memcpy(hit.code, alone.code.data(), alone.code.size());
    hit.code_size = static_cast<std::uint8_t>(alone.code.size());
    hit.text_size = static_cast<std::uint8_t>(text.size());
    std::uint32_t key = p[0];
    if (text.size() == 2)
        key = (p[0] & 0x1Fu) << 6 | (p[1] & 0x3Fu);
    else if (text.size() == 3)
        key = (p[0] & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
    direct_index_[key] = static_cast<std::uint16_t>(direct_.size());
    direct_.push_back(hit);
}

std::uint32_t table_matcher::node_of(std::string_view text) const
{
    std::uint32_t node = 0;
    for (std::size_t depth = 0; depth < text.size() && node != none; ++depth) {
        auto byte = static_cast<std::uint8_t>(text[depth]);
        auto lead = static_cast<std::uint8_t>(text[0]);
        if (depth == 0)
            node = first_[byte];
        else if (depth == 1)
            node = second_row_[lead] == no_row ? none : second_[second_row_[lead] + byte];
        else
            node = deep_child(node, byte);
    }
    return node;
}

bool table_matcher::has_longer_text(std::string_view text) const
{
    std::uint32_t node = node_of(text);
    return node != none && nodes_[node].has_children;
}

inline std::uint32_t table_matcher::add_child(std::uint32_t parent, std::string_view text, std::size_t depth)
{
    auto byte = static_cast<std::uint8_t>(text[depth]);
    std::uint32_t* shallow = nullptr;
    if (depth == 0) {
        shallow = &first_[byte];
    } else if (depth == 1) {
        auto lead = static_cast<std::uint8_t>(text[0]);
        if (second_row_[lead] == no_row) {
            second_row_[lead] = static_cast<std::uint32_t>(second_.size());
            second_.resize(second_.size() + 256, none);
        }
        shallow = &second_[second_row_[lead] + byte];
    }
    const auto made = static_cast<std::uint32_t>(nodes_.size());
    if (shallow) {
        if (*shallow != none)
            return *shallow;
        *shallow = made;
    } else {
        // One search for the edge, or for the free slot it then takes; the
        // table kept at most half full, so that a search ends soon.
        if (2 * (edge_count_ + 1) > edge_keys_.size())
            grow_edges();
        const std::uint64_t key = std::uint64_t{parent} << 8 | byte;
        const std::size_t mask = edge_keys_.size() - 1;
        std::size_t at = edge_slot(key, mask);
        for (; edge_keys_[at] != 0; at = (at + 1) & mask)
            if (edge_keys_[at] == key)
                return edge_children_[at];
        edge_keys_[at] = key;
        edge_children_[at] = made;
        ++edge_count_;
    }
    nodes_[parent].has_children = true;
    nodes_.emplace_back();
    return made;
}

void table_matcher::grow_edges()
{
    std::vector<std::uint64_t> keys(edge_keys_.size() * 2, 0);
    std::vector<std::uint32_t> children(keys.size(), none);
    std::size_t mask = keys.size() - 1;
    for (std::size_t i = 0; i < edge_keys_.size(); ++i) {
        if (edge_keys_[i] == 0)
            continue;
        std::size_t at = table_matcher::edge_slot(edge_keys_[i], mask);
        while (keys[at] != 0)
            at = (at + 1) & mask;
        keys[at] = edge_keys_[i];
        children[at] = edge_children_[i];
    }
    edge_keys_.swap(keys);
    edge_children_.swap(children);
}
