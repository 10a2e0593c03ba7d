#include "relocation.hpp"
#include "byte_code.hpp"
#include "fault.hpp"
#include "hex.hpp"
#include "message_starts.hpp"
#include "number_text.hpp"

#include <optional>
#include <string>
#include <string_view>

#include <algorithm>

namespace {

std::size_t range_size(const free_range& r) { return std::size_t{r.last} - r.first + 1; }

} // namespace

relocation_plan plan_relocation(std::span<const text_block> blocks, std::span<const free_range> ranges)
{
    relocation_plan plan;
    plan.range_used.assign(ranges.size(), 0);
    auto free_left = [&] {
        std::size_t left = 0;
        for (std::size_t r = 0; r < ranges.size(); ++r)
            left += range_size(ranges[r]) - plan.range_used[r];
        return left;
    };
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const text_block& b = blocks[i];
        plan.kept.push_back(b.used);
        if (b.used <= b.room)
            continue;
        relocation_failure failure{i, relocation_failure::reason::no_chain, b.used - b.room, 0, free_left()};
        // The first chain that stays out: the rest before it fits.
        auto cut = std::upper_bound(b.chain_starts.begin(), b.chain_starts.end(), b.room);
        if (cut == b.chain_starts.begin()) {
            failure.needed = b.chain_starts.empty() ? 0 : b.used - b.chain_starts.front() + b.ends_open;
            plan.failures.push_back(failure);
            continue;
        }
        --cut;
        const std::size_t first_chain = plan.chains.size();
        const std::vector<std::size_t> used_before = plan.range_used;
        bool laid = true;
        for (auto start = cut; start != b.chain_starts.end(); ++start) {
            moved_chain c;
            c.block = i;
            c.begin = *start;
            c.end = start + 1 == b.chain_starts.end() ? b.used : start[1];
            c.terminated = start + 1 == b.chain_starts.end() && b.ends_open;
            failure.needed += c.size();
            if (!laid)
                continue;
            std::size_t r = 0;
            while (r < ranges.size() && range_size(ranges[r]) - plan.range_used[r] < c.size())
                ++r;
            if (r == ranges.size()) {
                laid = false;
                continue;
            }
            c.range = r;
            c.address = static_cast<std::uint32_t>(ranges[r].first + plan.range_used[r]);
            plan.range_used[r] += c.size();
            plan.chains.push_back(c);
        }
        if (!laid) {
            plan.chains.resize(first_chain);
            plan.range_used = used_before;
            failure.why = relocation_failure::reason::no_room;
            plan.failures.push_back(failure);
            continue;
        }
        plan.kept.back() = *cut;
    }
    return plan;
}

namespace {

std::string range_name(std::uint32_t first, std::uint32_t last) { return hex_offset(first) + "-" + hex_offset(last); }

// Where the messages of a block's text start (every one, the empty ones at
// its end too), and whether its last code ends none.
struct message_bounds {
    std::vector<std::size_t> starts;
    bool ends_open = false;
};

message_bounds bounds_of(std::string_view text)
{
    message_bounds m;
    std::vector<message_span> spans;
    const std::size_t free_room =
        walk_messages({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, 0, spans);
    m.starts.reserve(spans.size() + (text.size() - free_room));
    for (const message_span& s : spans)
        m.starts.push_back(s.start);
    // A block's text has no free room: each line end code of the run that
    // ends it is an empty message, but for the first, which ends the last
    // message when there is one.
    for (std::size_t at = spans.empty() ? free_room : free_room + 1; at < text.size(); ++at)
        m.starts.push_back(at);
    m.ends_open = free_room == text.size() && !text.empty();
    return m;
}

// The old messages of the chain `c` that went to free space, each where
// it went, by old offset. `new_starts` are the block's messages before the
// move, from its first byte.
//
// Paired by the block's offset comments: a comment's text with the message
// it names, a run of empty ones with its messages in turn; a message split
// in two is left out, as the block's report leaves it. `first_ordinal`
// gives, for each comment, how many messages the comments before it name:
// the old index of its first message where the comments name every one
// in order, as the script writes them.
std::vector<moved_message> named_chain_messages(const plan_block& from, const moved_chain& c,
                                                const std::vector<std::size_t>& new_starts,
                                                const std::vector<std::uint32_t>& first_ordinal)
{
    std::vector<moved_message> moved;
    const std::vector<plan_mark>& marks = from.marks;
    auto k = static_cast<std::size_t>(
        std::lower_bound(marks.begin(), marks.end(), c.begin, [](const plan_mark& m, std::size_t at) { return m.at < at; }) -
        marks.begin());
    for (; k < marks.size() && marks[k].at < c.end; ++k) {
        const plan_mark& m = marks[k];
        const std::size_t end = std::min(k + 1 < marks.size() ? marks[k + 1].at : from.bytes.size(), c.end);
        auto first = std::lower_bound(new_starts.begin(), new_starts.end(), m.at);
        auto last = std::lower_bound(first, new_starts.end(), end);
        const auto parts = static_cast<std::size_t>(last - first);
        if (m.count == 1 && parts > 1)
            continue;
        for (std::size_t i = 0; i < parts && i < m.count; ++i)
            moved.push_back({m.offset + static_cast<std::uint32_t>(i),
                             static_cast<std::uint32_t>(c.address + (first[static_cast<std::ptrdiff_t>(i)] - c.begin)),
                             first_ordinal[k] + static_cast<std::uint32_t>(i)});
    }
    std::stable_sort(moved.begin(), moved.end(),
                     [](const moved_message& a, const moved_message& b) { return a.old_offset < b.old_offset; });
    return moved;
}

// The same for a block without offset comments, paired by count: its n-th
// message with the n-th of `old_starts` (the old image's), those past the
// old ones left out.
std::vector<moved_message> counted_chain_messages(const moved_chain& c, const std::vector<std::size_t>& new_starts,
                                                  const std::vector<std::uint32_t>& old_starts)
{
    std::vector<moved_message> moved;
    auto first = std::lower_bound(new_starts.begin(), new_starts.end(), c.begin);
    for (auto s = first; s != new_starts.end() && *s < c.end; ++s) {
        const auto index = static_cast<std::size_t>(s - new_starts.begin());
        if (index < old_starts.size())
            moved.push_back({old_starts[index], static_cast<std::uint32_t>(c.address + (*s - c.begin)),
                             static_cast<std::uint32_t>(index)});
    }
    return moved;
}

// The line of the text run that ends at `at` in `b`, or of its #JMP at 0.
unsigned line_before(const plan_block& b, std::size_t at)
{
    auto t = std::upper_bound(b.texts.begin(), b.texts.end(), at,
                              [](std::size_t n, const plan_text& x) { return n < x.end; });
    return t != b.texts.begin() && (t - 1)->end == at ? (t - 1)->line : b.line;
}

// The script a block or a write came from, by its source.
const std::string& source_path(const insert_plan& plan, std::size_t source, const std::string& script_path)
{
    return source < plan.sources.size() ? plan.sources[source] : script_path;
}

} // namespace

void check_free_ranges(const insert_plan& plan, std::span<const free_range> ranges,
                       const std::string& script_path, std::size_t image_size, insert_faults& faults)
{
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const free_range& r = ranges[i];
        std::string name = "the free range " + range_name(r.first, r.last);
        auto overlaps = [&](std::uint64_t first, std::uint64_t last) { return first <= r.last && last >= r.first; };
        if (r.last >= image_size)
        {
            fault f = file_fault("", name + " reaches past the end of the image (" +
                                         counted(image_size, "byte", "bytes") + ")");
            f.hint = fault_hint::grow_image;
            faults.add(std::move(f));
        }
        for (std::size_t j = 0; j < i; ++j)
            if (overlaps(ranges[j].first, ranges[j].last))
                faults.add(file_fault("", name + " overlaps the free range " + range_name(ranges[j].first, ranges[j].last)));
        for (const plan_block& b : plan.blocks)
            if (b.placed && overlaps(b.first, b.last))
                faults.add(fault_at(source_path(plan, b.source, script_path), b.line, "the block " + range_name(b.first, b.last) + " overlaps " + name));
        for (const plan_write& w : plan.writes)
            if (overlaps(w.location, std::uint64_t{w.location} + 3))
                faults.add(fault_at(source_path(plan, w.source, script_path), w.line, "the pointer at " + hex_offset(w.location) + " lies in " +
                                                               name + ": text moved there would overwrite it"));
    }
}

namespace {

struct named_messages {
    std::uint32_t first, last; // the old offsets of the first and the last
    std::size_t count;
};

// The old messages that the offset comments of `block` name for its text
// from `begin` to `end`: those whose text starts there, or else the one
// whose text it is part of. Nothing for a block without comments.
std::optional<named_messages> named_by_marks(const plan_block& block, std::size_t begin, std::size_t end)
{
    const std::vector<plan_mark>& marks = block.marks;
    if (marks.empty())
        return std::nullopt;
    auto first = std::lower_bound(marks.begin(), marks.end(), begin,
                                  [](const plan_mark& m, std::size_t at) { return m.at < at; });
    auto stop = std::lower_bound(first, marks.end(), end, [](const plan_mark& m, std::size_t at) { return m.at < at; });
    if (first == stop) {
        if (first == marks.begin())
            return std::nullopt;
        const plan_mark& m = *std::prev(first);
        return named_messages{m.offset, m.offset + m.count - 1, m.count};
    }
    // A comment with no text of its own (a deleted message) names nothing
    // that moved.
    named_messages n{0, 0, 0};
    for (auto m = first; m != stop; ++m) {
        std::size_t text_end = std::next(m) == marks.end() ? block.bytes.size() : std::next(m)->at;
        if (text_end == m->at)
            continue;
        if (n.count == 0)
            n.first = m->offset;
        n.count += m->count;
        n.last = m->offset + m->count - 1;
    }
    if (n.count == 0)
        return std::nullopt;
    return n;
}

} // namespace

void relocate_plan(insert_plan& plan, std::span<const free_range> ranges, const std::string& script_path,
                   std::span<const std::uint8_t> old_image, relocation_result& result,
                   std::vector<fault>& failures)
{
    result = {};
    const std::size_t block_count = plan.blocks.size();
    std::vector<text_block> blocks(block_count);
    std::vector<message_bounds> bounds(block_count);
    for (std::size_t i = 0; i < block_count; ++i) {
        const plan_block& b = plan.blocks[i];
        // Never laid down: check_plan says so. A block that fits needs no
        // message starts. One not encoded to its end is planned on what
        // was encoded, which alone is more than its room and all the free
        // room: its move fails, with what it needs at least.
        if (!b.placed)
            continue;
        blocks[i] = {b.room(), b.bytes.size(), {}, false};
        if (b.bytes.size() <= b.room())
            continue;
        bounds[i] = bounds_of(b.bytes);
        blocks[i].ends_open = bounds[i].ends_open;
    }
    for (const plan_write& w : plan.writes) {
        const std::vector<std::size_t>& starts = bounds[w.block].starts;
        if (!starts.empty() && std::binary_search(starts.begin(), starts.end(), w.at))
            blocks[w.block].chain_starts.push_back(w.at);
    }
    for (text_block& t : blocks) {
        std::sort(t.chain_starts.begin(), t.chain_starts.end());
        t.chain_starts.erase(std::unique(t.chain_starts.begin(), t.chain_starts.end()), t.chain_starts.end());
    }
    relocation_plan moves = plan_relocation(blocks, ranges);

    for (const relocation_failure& f : moves.failures) {
        const plan_block& b = plan.blocks[f.block];
        const std::string& path = source_path(plan, b.source, script_path);
        auto fail = [&](const std::string& what) { failures.push_back(fault_at(path, b.line, what)); };
        const text_block& t = blocks[f.block];
        if (t.chain_starts.empty()) {
            fail("no message of the block " + range_name(b.first, b.last) +
                               " has a #WRITE before it, so none can move to free space");
            continue;
        }
        unsigned first_line = line_before(b, t.chain_starts.front()) + 1;
        if (f.why == relocation_failure::reason::no_chain) {
            fault e = fault_at(path, b.line, "the text of the block " + range_name(b.first, b.last) + " before ");
            e.name(path, first_line);
            e += ", up to its first message with a #WRITE, takes " + counted(t.chain_starts.front(), "byte", "bytes") +
                 ", more than its " + grouped(t.room) +
                 ": nothing would lead the game to a message moved from there";
            failures.push_back(std::move(e));
            continue;
        }
        unsigned from_line = line_before(b, *--std::upper_bound(t.chain_starts.begin(), t.chain_starts.end(), t.room)) + 1;
        // The bytes a block not encoded to its end did not keep are its
        // last chain's, and tell whether a line end code closes it.
        const std::size_t needed =
            b.cut ? f.needed - t.ends_open + b.unstored + !b.unstored_ends_closed : f.needed;
        fault e = fault_at(path, b.line, "moving the messages of the block " + range_name(b.first, b.last) + " from ");
        e.name(path, from_line);
        e += " on needs " + counted(needed, "byte", "bytes") + " of free room; the free ranges have " +
             grouped(f.available) + " left" +
             (needed <= f.available ? ", in pieces too small for its chains" : "");
        failures.push_back(std::move(e));
    }
    if (!moves.failures.empty())
        return;

    // One block for each free range that takes text, laid from its start to
    // its last byte used, so that the rest of the range is left as it was.
    std::vector<std::size_t> range_block(ranges.size(), 0);
    for (std::size_t r = 0; r < ranges.size(); ++r) {
        std::size_t used = moves.range_used[r];
        result.ranges.push_back({ranges[r].first, ranges[r].last, used});
        if (used == 0)
            continue;
        range_block[r] = plan.blocks.size();
        plan_block b;
        b.first = ranges[r].first;
        b.last = static_cast<std::uint32_t>(ranges[r].first + used - 1);
        b.placed = true;
        result.laid_ranges.push_back({b.first, b.last});
        plan.blocks.push_back(std::move(b));
    }
    std::vector<std::size_t> laid_index(ranges.size(), 0);
    for (std::size_t r = 0, k = 0; r < ranges.size(); ++r)
        if (moves.range_used[r])
            laid_index[r] = k++;

    std::size_t old_starts_block = block_count; // the block whose old messages old_starts holds
    std::vector<std::uint32_t> old_starts;
    std::size_t ordinals_block = block_count; // the block whose comments first_ordinal counts
    std::vector<std::uint32_t> first_ordinal;
    std::vector<std::size_t> chain_offset(moves.chains.size()); // in its range's block
    for (std::size_t i = 0; i < moves.chains.size(); ++i) {
        const moved_chain& c = moves.chains[i];
        plan_block& from = plan.blocks[c.block];
        plan_block& to = plan.blocks[range_block[c.range]];
        const std::size_t offset = chain_offset[i] = to.bytes.size();
        to.bytes.append(from.bytes, c.begin, c.end - c.begin);
        auto t = std::upper_bound(from.texts.begin(), from.texts.end(), c.begin,
                                  [](std::size_t at, const plan_text& x) { return at < x.end; });
        for (; t != from.texts.end() && t->end <= c.end; ++t)
            to.texts.push_back({t->line, static_cast<std::uint32_t>(offset + t->end - c.begin)});
        if (c.terminated) {
            to.bytes.push_back('\0');
            to.texts.back().end += 1;
        }

        // The messages it holds, and their offsets before: named by the
        // offset comments of its text where the block has them, else
        // paired by count, where a message past the old ones (one the
        // translation added) is named by where it would have been.
        const std::vector<std::size_t>& starts = bounds[c.block].starts;
        if (auto named = named_by_marks(from, c.begin, c.end)) {
            if (c.block != ordinals_block) {
                ordinals_block = c.block;
                first_ordinal.assign(from.marks.size(), 0);
                for (std::size_t k = 1; k < from.marks.size(); ++k)
                    first_ordinal[k] = first_ordinal[k - 1] + from.marks[k - 1].count;
            }
            result.chains.push_back({c.block, named->first, named->last, named->count, c.address,
                                     named_chain_messages(from, c, starts, first_ordinal)});
        } else {
        std::size_t index = static_cast<std::size_t>(
            std::lower_bound(starts.begin(), starts.end(), c.begin) - starts.begin());
        std::size_t count = static_cast<std::size_t>(
            std::lower_bound(starts.begin(), starts.end(), c.end) - starts.begin()) - index;
        if (c.block != old_starts_block) {
            old_starts_block = c.block;
            old_starts.clear();
            message_starts old(old_image.subspan(from.first, from.room()));
            for (std::size_t s; old.next(s);)
                old_starts.push_back(static_cast<std::uint32_t>(from.first + s));
        }
        std::uint32_t first_old = index < old_starts.size() ? old_starts[index]
                                                           : static_cast<std::uint32_t>(from.first + c.begin);
        std::size_t last = index + (count ? count - 1 : 0);
        std::uint32_t last_old = index >= old_starts.size() ? static_cast<std::uint32_t>(from.first + starts[last])
                                 : last < old_starts.size() ? old_starts[last]
                                                            : old_starts.back();
        result.chains.push_back({c.block, first_old, last_old, count, c.address,
                                 counted_chain_messages(c, starts, old_starts)});
        }

        // Its lines: from the one after the text before it to its last
        // text line; the writes below may take a block's last chain further.
        bool last_in_block = i + 1 == moves.chains.size() || moves.chains[i + 1].block != c.block;
        unsigned last_line = last_in_block ? from.texts.back().line : line_before(from, moves.chains[i + 1].begin);
        result.laid_chains.push_back({laid_index[c.range], line_before(from, c.begin) + 1, last_line, c.terminated});
    }

    // Each #WRITE into moved text follows it to its chain: the last of the
    // block's chains that starts at or before it (one past the text goes
    // with the last chain).
    std::vector<std::size_t> first_chain(block_count, 0), chain_end(block_count, 0);
    for (std::size_t i = moves.chains.size(); i-- > 0;)
        first_chain[moves.chains[i].block] = i;
    for (std::size_t i = 0; i < moves.chains.size(); ++i)
        chain_end[moves.chains[i].block] = i + 1;
    for (plan_write& w : plan.writes) {
        if (w.block >= block_count || chain_end[w.block] == 0 || w.at < moves.kept[w.block])
            continue;
        auto begin = moves.chains.begin() + static_cast<std::ptrdiff_t>(first_chain[w.block]);
        auto end = moves.chains.begin() + static_cast<std::ptrdiff_t>(chain_end[w.block]);
        auto k = std::upper_bound(begin, end, w.at, [](std::size_t at, const moved_chain& c) { return at < c.begin; }) - 1;
        std::size_t n = static_cast<std::size_t>(k - moves.chains.begin());
        w.at = chain_offset[n] + (w.at - k->begin);
        w.block = range_block[k->range];
        result.laid_chains[n].last_line = std::max(result.laid_chains[n].last_line, w.line);
    }
    for (std::size_t i = 0; i < block_count; ++i) {
        plan_block& b = plan.blocks[i];
        if (!b.placed || moves.kept[i] == b.bytes.size())
            continue;
        // The offset comments of the moved text stay, marked, so that the
        // report does not take those messages for deleted ones.
        for (std::size_t k = 0; k < b.marks.size(); ++k) {
            plan_mark& m = b.marks[k];
            m.moved = m.at >= moves.kept[i] && m.at < b.bytes.size();
            if (m.moved) {
                std::size_t end = k + 1 < b.marks.size() ? b.marks[k + 1].at : b.bytes.size();
                b.moved.push_back({k, b.bytes.substr(m.at, end - m.at)});
            }
        }
        for (plan_mark& m : b.marks)
            m.at = std::min(m.at, moves.kept[i]);
        b.bytes.resize(moves.kept[i]);
        std::erase_if(b.texts, [&](const plan_text& t) { return t.end > moves.kept[i]; });
    }
}
