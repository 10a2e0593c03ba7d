#include "message_pairing.hpp"
#include "byte_code.hpp"
#include "message_starts.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>
#include <vector>

namespace {

// A yes or no for each message, a byte each: quicker to set and test than
// the bits of a std::vector<bool>.
using flag = std::uint8_t;

std::vector<message_span> messages_in(std::span<const std::uint8_t> range)
{
    // Room for messages of 32 bytes, about the length of a game's: most
    // ranges of text take no second allocation.
    std::vector<message_span> spans;
    spans.reserve(range.size() / 32 + 1);
    walk_messages(range, 0, spans);
    return spans;
}

// The messages of `range`, whose bytes before `same` are those of `known`
// with its messages `known_spans`: those messages are its own up to the
// last that ends before `same` where a code other than a line end follows
// (a run of line ends that reached the end of `range` would be free room
// there), and only the rest is walked.
std::vector<message_span> messages_in(std::span<const std::uint8_t> range, std::size_t same,
                                      std::span<const std::uint8_t> known,
                                      const std::vector<message_span>& known_spans)
{
    auto after = std::partition_point(known_spans.begin(), known_spans.end(),
                                      [&](const message_span& m) { return m.closed && m.end < same; });
    while (after != known_spans.begin() && known[std::prev(after)->end] == byte_code::line_end_byte)
        --after;
    // Room for as many as before and the last: a block that is unchanged
    // takes no second allocation.
    std::vector<message_span> spans;
    spans.reserve(known_spans.size() + 1);
    spans.assign(known_spans.begin(), after);
    walk_messages(range, spans.empty() ? 0 : spans.back().end, spans);
    return spans;
}

// How many bytes `a` and `b` share from their start.
std::size_t common_prefix(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b)
{
    std::size_t n = std::min(a.size(), b.size()), at = 0;
    constexpr std::size_t chunk = 4096;
    while (n - at >= chunk && std::memcmp(a.data() + at, b.data() + at, chunk) == 0)
        at += chunk;
    while (at < n && a[at] == b[at])
        ++at;
    return at;
}

bool has_text(std::span<const std::uint8_t> range, const message_span& m)
{
    return m.end - m.start != 1 || range[m.start] != 0x00;
}

// A message's text, less its line end code: the last message of a range
// has it in the free room.
std::span<const std::uint8_t> text_of(std::span<const std::uint8_t> range, const message_span& m)
{
    return range.subspan(m.start, m.end - m.start - m.closed);
}

// Whether old message `ma` of `a` reads as new message `mb` of `b`, whose
// bytes from `written` on are the fill, not the script's: a code cut by
// the old range's end that the fill completes is still the same text.
bool same_bytes(const std::uint8_t* a, const message_span& ma, const std::uint8_t* b, const message_span& mb,
                std::size_t written)
{
    const std::size_t x = ma.end - ma.start - ma.closed;
    std::size_t y = mb.end - mb.start - mb.closed;
    if (!ma.closed && mb.start + y > written && mb.start < written)
        y = written - mb.start;
    return x == y && std::memcmp(a + ma.start, b + mb.start, x) == 0;
}
bool same_bytes(std::span<const std::uint8_t> a, const message_span& ma, std::span<const std::uint8_t> b,
                const message_span& mb, std::size_t written)
{
    return same_bytes(a.data(), ma, b.data(), mb, written);
}

// Whether old message `m` of `range` reads as `now`, its text in another
// place, which may end with a line end code of its own: the last message
// before the free room has none, and moved text is given one.
bool same_text(std::span<const std::uint8_t> range, const message_span& m, std::string_view now)
{
    std::span<const std::uint8_t> was = text_of(range, m);
    if (!now.empty() && now.back() == '\0')
        now.remove_suffix(1);
    return std::equal(was.begin(), was.end(), now.begin(), now.end(),
                      [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); });
}

// The first message of `spans` that starts at `at` or past it, or
// spans.size(); `guess` is looked at first (comments name messages in
// order, mostly the next).
std::size_t first_from(const std::vector<message_span>& spans, std::size_t at, std::size_t guess)
{
    if (guess < spans.size() && spans[guess].start >= at && (guess == 0 || spans[guess - 1].start < at))
        return guess;
    auto it = std::lower_bound(spans.begin(), spans.end(), at,
                               [](const message_span& m, std::size_t a) { return m.start < a; });
    return static_cast<std::size_t>(it - spans.begin());
}

// The message of `spans` that starts at `at`, or spans.size().
std::size_t starting_at(const std::vector<message_span>& spans, std::size_t at, std::size_t guess = 0)
{
    const std::size_t i = first_from(spans, at, guess);
    return i < spans.size() && spans[i].start == at ? i : spans.size();
}

// A message of a block that a comment of another block names: its text
// went there.
struct arrival {
    std::uint32_t offset;     // old, in this block
    std::uint32_t count;      // of messages, as the comment says
    std::uint32_t new_offset; // where its text starts now
    std::string_view text;    // the comment's text in the other block
};

// A mark that names old messages: the first of them, in the old spans.
struct named {
    std::size_t mark;
    std::size_t first;
};

// Names the old messages of a block's marks, mark after mark, each once
// (`taken` marks them, after those it already marks); the lines of marks
// that name no message start of the original go to `unknown`.
class message_namer {
public:
    message_namer(const plan_block& block, std::span<const std::uint8_t> old_range,
                  const std::vector<message_span>& old, std::vector<flag>& taken, std::vector<unsigned>& unknown)
        : block_(block), old_range_(old_range), old_(old), taken_(taken), unknown_(unknown)
    {
        taken_.resize(old.size());
    }

    // The first old message that mark `j` names, or old.size().
    std::size_t name(std::size_t j)
    {
        const plan_mark& m = block_.marks[j];
        const std::size_t none = old_.size();
        if (m.offset < block_.first) {
            unknown_.push_back(m.line);
            return none;
        }
        const std::size_t at = m.offset - block_.first;
        const std::size_t k = starting_at(old_, at, next_);
        if (m.count == 1 && k < none) {
            if (taken_[k]) {
                unknown_.push_back(m.line);
                return none;
            }
            taken_[k] = true;
            next_ = k + 1;
            return k;
        }
        bool good = k < none && m.count >= 1 && k + m.count <= none;
        for (std::size_t i = 0; good && i < m.count; ++i) {
            const message_span& o = old_[k + i];
            good = !taken_[k + i] && (m.count == 1 || (o.start == old_[k].start + i && !has_text(old_range_, o)));
        }
        if (!good) {
            unknown_.push_back(m.line);
            return none;
        }
        for (std::size_t i = 0; i < m.count; ++i)
            taken_[k + i] = true;
        next_ = k + m.count;
        return k;
    }

    // The old message after the last one named: what the next comment
    // names, mostly.
    std::size_t next() const { return next_; }
    // Where the next comment is looked for first: after `k`, named by
    // the caller, which marks it taken.
    void named_before(std::size_t k) { next_ = k; }

private:
    const plan_block& block_;
    std::span<const std::uint8_t> old_range_;
    const std::vector<message_span>& old_;
    std::vector<flag>& taken_;
    std::vector<unsigned>& unknown_;
    std::size_t next_ = 0; // the old message after the last one named
};

// The marks of `block` that name message starts of the original, each once.
std::vector<named> named_messages(const plan_block& block, std::span<const std::uint8_t> old_range,
                                  const std::vector<message_span>& old, std::vector<flag>& taken,
                                  std::vector<unsigned>& unknown)
{
    std::vector<named> found;
    found.reserve(block.marks.size());
    message_namer namer(block, old_range, old, taken, unknown);
    for (std::size_t j = 0; j < block.marks.size(); ++j)
        if (std::size_t k = namer.name(j); k < old.size())
            found.push_back({j, k});
    return found;
}

// Where the text after mark `j` ends.
std::size_t span_end(const plan_block& block, std::size_t j)
{
    return j + 1 < block.marks.size() ? block.marks[j + 1].at : block.bytes.size();
}

// The mark whose text starts where mark `j`'s ends: the next one with text
// of its own, or the last.
const plan_mark* next_with_text(const plan_block& block, std::size_t j)
{
    if (j + 1 >= block.marks.size())
        return nullptr;
    std::size_t n = j + 1;
    while (n + 1 < block.marks.size() && block.marks[n + 1].at == block.marks[n].at)
        ++n;
    return &block.marks[n];
}

void pair_by_counting(std::span<const std::uint8_t> old_range, const std::vector<message_span>& old,
                      std::span<const std::uint8_t> new_range, const std::vector<message_span>& fresh,
                      block_report& r)
{
    for (std::size_t i = 0; i < old.size(); ++i) {
        if (i >= fresh.size()) {
            if (has_text(old_range, old[i]))
                r.translated_offsets.push_back(static_cast<std::uint32_t>(r.first + old[i].start));
            continue;
        }
        if (old[i].start != fresh[i].start)
            r.moved.push_back({static_cast<std::uint32_t>(r.first + old[i].start),
                               static_cast<std::uint32_t>(r.first + fresh[i].start), static_cast<std::uint32_t>(i)});
        if (has_text(old_range, old[i]) && !same_bytes(old_range, old[i], new_range, fresh[i], r.used))
            r.translated_offsets.push_back(static_cast<std::uint32_t>(r.first + old[i].start));
    }
    r.translated = r.translated_offsets.size();
}

} // namespace

// The comments of `block` that name messages of other blocks are those
// `elsewhere` flags; `arrivals` are the messages of this block that the
// comments of others name. `old` are the messages of `old_range`.
namespace {

// The pairing of a block's old messages with its new ones by its marks.
struct mark_pairing {
    const plan_block& block;
    std::span<const std::uint8_t> old_range, new_range;
    const std::vector<message_span>& old;
    const std::vector<message_span>& fresh;
    block_report& r;
    std::vector<flag>& taken;
    std::vector<flag>& changed;
    message_namer namer;
    std::size_t next_fresh = 0; // the new message after the last one paired

    std::uint32_t offset_of(std::size_t k) const { return static_cast<std::uint32_t>(block.first + old[k].start); }
    fate_report* fate(message_fate f, std::size_t k, std::uint32_t count = 1)
    {
        r.fates.push_back({f, offset_of(k), count, offset_of(k + count - 1)});
        for (std::size_t i = 0; i < count; ++i)
            changed[k + i] = true;
        return &r.fates.back();
    }

    // The marks in turn, but for those `elsewhere` flags (may be null).
    // Out of line, so that its loop keeps its state in registers.
    [[gnu::noinline]] void run(const flag* elsewhere)
    {
        const plan_mark* const marks = block.marks.data();
        const std::size_t mark_count = block.marks.size();
        const message_span* const was = old.data();
        const message_span* const now = fresh.data();
        const std::size_t old_count = old.size(), new_count = fresh.size();
        flag* const named_already = taken.data();
        flag* const differs = changed.data();
        const std::uint32_t first = block.first;
        const std::size_t written = block.bytes.size();
        const std::uint8_t* const old_bytes = old_range.data();
        const std::uint8_t* const new_bytes = new_range.data();
        std::size_t k = namer.next(), f = next_fresh;
        for (std::size_t j = 0; j < mark_count; ++j) {
            if (elsewhere && elsewhere[j])
                continue; // a message of another block: reported there
            const plan_mark& m = marks[j];
            // Most comments: one that names the next old message alone,
            // whose text is the next new message, whole, as pair() finds.
            const std::size_t end = j + 1 < mark_count ? marks[j + 1].at : written;
            if (m.count == 1 && !m.moved && m.offset >= first && k < old_count && was[k].start == m.offset - first &&
                !named_already[k] && m.at < end) {
                if (f < new_count && now[f].start == m.at && (f + 1 == new_count || now[f + 1].start >= end)) {
                    named_already[k] = true;
                    if (was[k].start != now[f].start)
                        r.moved.push_back({first + was[k].start, first + now[f].start, static_cast<std::uint32_t>(k)});
                    differs[k] = !same_bytes(old_bytes, was[k], new_bytes, now[f], written);
                    if (now[f].end > end)
                        runs_on(j, k);
                    ++k;
                    ++f;
                    continue;
                }
                // Its text starts inside the new message before: the one
                // before runs on into it (reported there), and it changed.
                if ((f == new_count || now[f].start > m.at) && (f == 0 || now[f - 1].start < m.at)) {
                    named_already[k] = true;
                    differs[k] = true;
                    ++k;
                    continue;
                }
                if (split_or_after(j, end, k, f)) {
                    ++k;
                    continue;
                }
            }
            next_fresh = f;
            namer.named_before(k);
            pair(j, end);
            k = namer.next();
            f = next_fresh;
        }
        next_fresh = f;
        namer.named_before(k);
    }

    // Mark `j`, whose text ends at `end`, naming old message `k` alone, the
    // next: where new messages start inside the text before it (a few at
    // most), and where its text holds more than one new message, as pair()
    // finds them; false, with nothing done, for any other. `f` is the next
    // new message, moved past those it pairs.
    [[gnu::noinline]] bool split_or_after(std::size_t j, std::size_t end, std::size_t k, std::size_t& f)
    {
        const plan_mark& m = block.marks[j];
        const message_span* const now = fresh.data();
        const std::size_t new_count = fresh.size();
        std::size_t g = f;
        while (g < new_count && g < f + 4 && now[g].start < m.at)
            ++g;
        if (g < new_count && now[g].start < m.at)
            return false;
        if (g == new_count || now[g].start != m.at) {
            if (g > 0 && now[g - 1].start >= m.at)
                return false;
            // Inside the new message before: changed.
            taken[k] = true;
            changed[k] = true;
            f = g;
            return true;
        }
        std::size_t parts = 1;
        while (g + parts < new_count && now[g + parts].start < end)
            ++parts;
        taken[k] = true;
        if (parts > 1) {
            fate(message_fate::split, k)->parts = static_cast<std::uint32_t>(parts);
        } else {
            if (old[k].start != now[g].start)
                r.moved.push_back({offset_of(k), static_cast<std::uint32_t>(block.first + now[g].start),
                                   static_cast<std::uint32_t>(k)});
            changed[k] = !same_bytes(old_range, old[k], new_range, now[g], block.bytes.size());
        }
        f = g + parts;
        if (now[f - 1].end > end)
            runs_on(j, k);
        return true;
    }

    // The message that ends past the text of mark `j`, old message `k`.
    [[gnu::noinline]] void runs_on(std::size_t j, std::size_t k)
    {
        if (const plan_mark* next = next_with_text(block, j))
            fate(message_fate::runs_on, k)->into = next->offset;
    }

    // Mark `j`, whose text ends at `end`.
    [[gnu::noinline]] void pair(std::size_t j, std::size_t end)
    {
        const named n{j, namer.name(j)};
        if (n.first == old.size())
            return;
        const plan_mark& m = block.marks[j];
        if (m.moved) {
            // The relocation reports where it went; whether it changed is
            // told by the text that moved. A comment with no text there is
            // a message deleted among those that moved.
            std::string_view text = block.moved_text(n.mark);
            if (text.empty())
                fate(message_fate::gone, n.first, m.count);
            else
                changed[n.first] = m.count != 1 || !same_text(old_range, old[n.first], text);
            return;
        }
        if (m.at >= end) {
            fate(message_fate::gone, n.first, m.count);
            return;
        }
        // Text that the message before runs on into is reported there.
        std::size_t f = first_from(fresh, m.at, next_fresh);
        if (f == fresh.size() || fresh[f].start != m.at) {
            next_fresh = f;
            for (std::size_t i = 0; i < m.count; ++i)
                changed[n.first + i] = true;
            return;
        }
        std::size_t parts = 0;
        while (f + parts < fresh.size() && fresh[f + parts].start < end)
            ++parts;
        const message_span& last_part = fresh[f + parts - 1];
        next_fresh = f + parts;
        std::size_t paired = std::min<std::size_t>(parts, m.count);
        if (m.count == 1 && parts > 1) {
            fate(message_fate::split, n.first)->parts = static_cast<std::uint32_t>(parts);
        } else {
            for (std::size_t i = 0; i < paired; ++i) {
                std::size_t k = n.first + i;
                if (old[k].start != fresh[f + i].start)
                    r.moved.push_back({offset_of(k), static_cast<std::uint32_t>(block.first + fresh[f + i].start),
                                       static_cast<std::uint32_t>(k)});
                changed[k] = !same_bytes(old_range, old[k], new_range, fresh[f + i], block.bytes.size());
            }
            if (parts < m.count)
                fate(message_fate::gone, n.first + parts, static_cast<std::uint32_t>(m.count - parts));
            else if (parts > m.count)
                fate(message_fate::split, n.first + m.count - 1)->parts =
                    static_cast<std::uint32_t>(parts - m.count + 1);
        }
        if (last_part.end > end)
            runs_on(j, n.first + paired - (paired > 0));
    }
};

} // namespace

// The comments of `block` that name messages of other blocks are those
// `elsewhere` flags; `arrivals` are the messages of this block that the
// comments of others name. `old` are the messages of `old_range`.
static block_report pair_block(const plan_block& block, std::span<const std::uint8_t> old_range,
                               const std::vector<message_span>& old, std::span<const std::uint8_t> new_range,
                               const std::vector<flag>* elsewhere, std::span<const arrival> arrivals)
{
    block_report r;
    r.line = block.line;
    r.source = block.source;
    r.first = block.first;
    r.last = block.last;
    r.used = block.bytes.size();
    // Bytes the same, messages the same: a block whose text did not change
    // is not walked, nor its messages copied.
    const std::size_t same = common_prefix(old_range, new_range);
    std::vector<message_span> walked;
    if (same != old_range.size() || same != new_range.size())
        walked = messages_in(new_range, same, old_range, old);
    const std::vector<message_span>& fresh = same == old_range.size() && same == new_range.size() ? old : walked;
    r.old_messages = old.size();
    r.new_messages = fresh.size();
    if (block.marks.empty()) {
        for (const message_span& o : old)
            r.with_text += has_text(old_range, o);
        pair_by_counting(old_range, old, new_range, fresh, r);
        return r;
    }
    r.by_comments = true;
    std::vector<flag> taken(old.size());
    std::vector<flag> changed(old.size());
    mark_pairing pairing{block, old_range, new_range, old, fresh, r, taken, changed,
                         message_namer(block, old_range, old, taken, r.unknown_comments)};
    for (const arrival& a : arrivals) {
        std::size_t k = starting_at(old, a.offset - block.first);
        for (std::uint32_t i = 0; i < a.count && k + i < old.size(); ++i) {
            taken[k + i] = true;
            r.moved.push_back({pairing.offset_of(k + i), a.new_offset + i, static_cast<std::uint32_t>(k + i)});
        }
        if (a.count == 1 && k < old.size()) {
            changed[k] = !same_text(old_range, old[k], a.text);
        }
    }
    pairing.run(elsewhere ? elsewhere->data() : nullptr);
    // Old messages no comment names, in runs.
    for (std::size_t k = 0; k < old.size();) {
        if (taken[k]) {
            // Most are named: on to the next that is not.
            const void* next = std::memchr(taken.data() + k, 0, old.size() - k);
            k = next ? static_cast<std::size_t>(static_cast<const flag*>(next) - taken.data()) : old.size();
            continue;
        }
        std::size_t n = 1;
        while (k + n < old.size() && !taken[k + n])
            ++n;
        // What became of their text the script does not tell: not counted
        // as translated.
        r.fates.push_back({message_fate::unnamed, pairing.offset_of(k), static_cast<std::uint32_t>(n),
                           pairing.offset_of(k + n - 1)});
        k += n;
    }
    for (std::size_t k = 0; k < old.size(); ++k) {
        const bool text = has_text(old_range, old[k]);
        r.with_text += text;
        if (changed[k] && text)
            r.translated_offsets.push_back(pairing.offset_of(k));
    }
    r.translated = r.translated_offsets.size();
    // Mostly in order already: the comments name their messages in order.
    auto by_offset = [](const auto& a, const auto& b) { return a.old_offset < b.old_offset; };
    if (!std::is_sorted(r.moved.begin(), r.moved.end(), by_offset))
        std::stable_sort(r.moved.begin(), r.moved.end(), by_offset);
    auto fate_order = [](const fate_report& a, const fate_report& b) { return a.offset < b.offset; };
    if (!std::is_sorted(r.fates.begin(), r.fates.end(), fate_order))
        std::stable_sort(r.fates.begin(), r.fates.end(), fate_order);
    return r;
}

block_report pair_messages(const plan_block& block, std::span<const std::uint8_t> old_range,
                           std::span<const std::uint8_t> new_range)
{
    return pair_block(block, old_range, messages_in(old_range), new_range, nullptr, {});
}

std::vector<block_report> pair_plan(const insert_plan& plan, std::size_t count,
                                    std::span<const std::uint8_t> old_image,
                                    std::span<const std::uint8_t> new_image)
{
    auto old_range = [&](const plan_block& b) { return old_image.subspan(b.first, b.room()); };
    std::vector<std::vector<message_span>> old(count);
    for (std::size_t i = 0; i < count; ++i)
        if (plan.blocks[i].placed)
            old[i] = messages_in(old_range(plan.blocks[i]));
    // The block, other than `j`, whose original has a message start at
    // `offset`; count when there is none.
    auto holder = [&](std::size_t j, std::uint32_t offset) {
        for (std::size_t i = 0; i < count; ++i) {
            const plan_block& b = plan.blocks[i];
            if (i != j && b.placed && offset >= b.first && offset <= b.last &&
                starting_at(old[i], offset - b.first) < old[i].size())
                return i;
        }
        return count;
    };
    std::vector<std::vector<flag>> elsewhere(count);
    std::vector<std::vector<arrival>> arrivals(count);
    for (std::size_t j = 0; j < count; ++j) {
        const plan_block& b = plan.blocks[j];
        if (!b.placed)
            continue;
        elsewhere[j].assign(b.marks.size(), false);
        // Most marks name a message of their own block.
        const plan_mark* const marks = b.marks.data();
        const std::size_t mark_count = b.marks.size();
        const std::uint32_t first = b.first, last = b.last;
        for (std::size_t k = 0; k < mark_count; ++k) {
            const plan_mark& m = marks[k];
            if (m.moved || (m.offset >= first && m.offset <= last))
                continue;
            std::size_t i = holder(j, m.offset);
            if (i == count)
                continue;
            elsewhere[j][k] = true;
            std::size_t end = span_end(b, k);
            arrivals[i].push_back({m.offset, m.count, static_cast<std::uint32_t>(b.first + m.at),
                                   std::string_view(b.bytes).substr(std::min(m.at, end), end - std::min(m.at, end))});
        }
    }
    std::vector<block_report> reports;
    for (std::size_t i = 0; i < count; ++i) {
        const plan_block& b = plan.blocks[i];
        if (b.placed)
            reports.push_back(pair_block(b, old_range(b), old[i], new_image.subspan(b.first, b.room()),
                                         &elsewhere[i], arrivals[i]));
    }
    return reports;
}

std::vector<line_growth> growth_of(const plan_block& block, std::span<const std::uint8_t> old_range)
{
    std::vector<line_growth> grown;
    if (block.marks.empty())
        return grown;
    const std::vector<message_span> old = messages_in(old_range);
    std::vector<flag> taken;
    std::vector<unsigned> unknown;
    for (const named& n : named_messages(block, old_range, old, taken, unknown)) {
        const plan_mark& m = block.marks[n.mark];
        if (m.moved)
            continue;
        std::size_t now = span_end(block, n.mark) - std::min(m.at, span_end(block, n.mark)) + m.unstored;
        std::size_t before = old[n.first + m.count - 1].end - old[n.first].start;
        if (now <= before)
            continue;
        auto text = std::find_if(block.texts.begin(), block.texts.end(),
                                 [&](const plan_text& t) { return t.end > m.at; });
        grown.push_back({text == block.texts.end() ? m.line : text->line, now - before});
    }
    return grown;
}

std::vector<moved_run> moved_runs(std::span<const moved_message> moved)
{
    std::vector<moved_run> runs;
    for (std::size_t i = 0; i < moved.size(); ++i) {
        const moved_message& m = moved[i];
        std::int64_t by = std::int64_t{m.new_offset} - m.old_offset;
        if (!runs.empty() && runs.back().by == by && i > 0 && moved[i - 1].ordinal + 1 == m.ordinal) {
            runs.back().old_last = m.old_offset;
            ++runs.back().count;
        } else {
            runs.push_back({m.old_offset, m.old_offset, by, 1});
        }
    }
    return runs;
}
