/*
 * Finds blocks and pointer words that leave the image, share bytes or hold more text than fits,
 * and adds a fault for each breach while the plan stays unchanged. The checks keep no state
 * between them, so one that finds faults does not stop the next. A block's last offset is its last
 * byte, not one past it, and a pointer word is four bytes. The overlap checks sort pointers to the
 * plan's own blocks or writes by offset, which spares comparing each pair.
 */
#include "plan_checks.hpp"
#include "hex.hpp"
#include "insert_faults.hpp"
#include "message_pairing.hpp"
#include "number_text.hpp"

#include <algorithm>
#include <vector>

namespace {

// The reference points into the plan or at the view's script path, so it is good only while those
// live.
const std::string& path_of(const plan_view& v, std::size_t source)
{
    return source < v.plan.sources.size() ? v.plan.sources[source] : v.script_path;
}

std::string range_text(const plan_block& b) { return hex_offset(b.first) + "-" + hex_offset(b.last); }

// The placed blocks by their first offset, each with the block of the
// greatest last offset among it and those before it (its reach).
struct block_order {
    std::vector<const plan_block*> order, reach;

    // The lists point into `plan.blocks`, so that vector must not change while this object is
    // used.
    explicit block_order(const insert_plan& plan)
    {
        for (const plan_block& b : plan.blocks)
            if (b.placed)
                order.push_back(&b);
        // Stable, so blocks with the same first offset stay in plan order and the faults come out
        // in the same order each time.
        std::stable_sort(order.begin(), order.end(),
                         [](const plan_block* a, const plan_block* b) { return a->first < b->first; });
        reach.resize(order.size());
        // Blocks 0x10-0x50, 0x20-0x30 and 0x60-0x70 get the first, the first and the third as
        // their reach: a short block does not hide a longer one before it.
        for (std::size_t i = 0; i < order.size(); ++i)
            reach[i] = i > 0 && reach[i - 1]->last >= order[i]->last ? reach[i - 1] : order[i];
    }
};

} // namespace

void check_blocks_in_image(const plan_view& v, insert_faults& faults)
{
    // The last offset is inclusive: in an image of 0x100 bytes a block may end at 0xFF, not at
    // 0x100.
    for (const plan_block& b : v.plan.blocks)
        if (b.placed && (b.last < b.first || b.last >= v.image_size))
            faults.add(fault_at(path_of(v, b.source), b.line,
                                "the block " + range_text(b) + " does not lie in the image (" +
                                    counted(v.image_size, "byte", "bytes") + ")"));
}

void check_writes_in_image(const plan_view& v, insert_faults& faults)
{
    // The sum is made in 64 bits, so a location near the top of 32 bits cannot wrap to a small one
    // and pass. In 0x100 bytes the last good location is 0xFC.
    for (const plan_write& w : v.plan.writes)
        if (std::uint64_t{w.location} + 4 > v.image_size)
            faults.add(fault_at(path_of(v, w.source), w.line,
                                "the pointer at " + hex_offset(w.location) + " lies outside the image (" +
                                    counted(v.image_size, "byte", "bytes") + ")"));
}

void check_writes_outside_blocks(const plan_view& v, insert_faults& faults)
{
    // A word lies inside a block when the reach of the last block starting
    // at or before its last byte reaches its first.
    block_order blocks(v.plan);
    for (const plan_write& w : v.plan.writes) {
        // Finds the first block starting after the word's last byte. A word at 0x4E ends at 0x51,
        // so a block starting at 0x51 still counts and one at 0x52 does not.
        auto after = std::upper_bound(blocks.order.begin(), blocks.order.end(), std::uint64_t{w.location} + 3,
                                      [](std::uint64_t end, const plan_block* b) { return end < b->first; });
        if (after == blocks.order.begin())
            continue;
        // If the furthest reaching of these blocks ends before the word, so do the others; one
        // look is enough, and one block is named even if several hold the word.
        const plan_block& b = *blocks.reach[static_cast<std::size_t>(after - blocks.order.begin()) - 1];
        if (b.last >= w.location) {
            fault f = fault_at(path_of(v, w.source), w.line,
                               "the pointer at " + hex_offset(w.location) + " lies inside the block " +
                                   range_text(b) + " of ");
            f.name(path_of(v, b.source), b.line);
            f += ", whose text the script writes";
            faults.add(std::move(f));
        }
    }
}

void check_writes_apart(const plan_view& v, insert_faults& faults)
{
    std::vector<const plan_write*> writes;
    for (const plan_write& w : v.plan.writes)
        writes.push_back(&w);
    std::stable_sort(writes.begin(), writes.end(),
                     [](const plan_write* a, const plan_write* b) { return a->location < b->location; });
    // Neighbours are enough because the words are equally long: if two overlap, those sorted
    // between them overlap their neighbours too. Three writes of one word give two faults.
    for (std::size_t i = 1; i < writes.size(); ++i) {
        const plan_write* a = writes[i - 1];
        const plan_write* b = writes[i];
        if (b->location >= std::uint64_t{a->location} + 4)
            continue;
        // The sort was by location, so the pair is put back in script order here, with `b` the
        // later one that takes the fault.
        if (a->source != b->source ? a->source > b->source : a->line > b->line)
            std::swap(a, b);
        fault f = fault_at(path_of(v, b->source), b->line, "the pointer at " + hex_offset(b->location));
        if (b->location == a->location) {
            f += " is written by ";
            f.name(path_of(v, a->source), a->line);
            f += " too: the word holds one address, and the text after ";
            f.name(path_of(v, a->source), a->line);
            f += " would lose its pointer";
        } else {
            f += " overlaps the pointer at " + hex_offset(a->location) + " of ";
            f.name(path_of(v, a->source), a->line);
            f += ": the two words share a byte, and neither would hold its value";
        }
        faults.add(std::move(f));
    }
}

void check_blocks_fit(const plan_view& v, insert_faults& faults)
{
    for (const plan_block& b : v.plan.blocks) {
        std::size_t room = b.room();
        if (!b.placed || b.bytes.size() <= room)
            continue;
        // Falls back to the block's own line if no text ends past the room.
        auto past = std::find_if(b.texts.begin(), b.texts.end(), [&](const plan_text& t) { return t.end > room; });
        unsigned past_line = past == b.texts.end() ? b.line : past->line;
        bool bounded = b.last != v.image_size - 1;
        std::string its_room = grouped(room) + (bounded ? "" : " up to the image's end");
        // A block not encoded to its end counted the bytes it did not keep.
        const std::size_t takes = b.bytes.size() + b.unstored;
        const std::string& path = path_of(v, b.source);
        fault f = fault_at(path, b.line,
                           "the text of the block " + range_text(b) + " takes " + counted(takes, "byte", "bytes") +
                               ", " + grouped(takes - room) + " more than its " + its_room);
        std::vector<line_growth> grown;
        // Keeps the subspan inside the old image. With no old image, or one too short, `grown`
        // stays empty and the first line past the room is named instead.
        if (b.last < v.old_image.size())
            grown = growth_of(b, v.old_image.subspan(b.first, room));
        if (grown.empty()) {
            f += "; ";
            f.name(path, past_line);
            f += " is the first past it";
        }
        // Every message that grew it, against the original.
        for (std::size_t i = 0; i < grown.size(); ++i) {
            // The unit is written once, as in "; it grew at A: +12 bytes; B: +3".
            f += i ? "; " : "; it grew at ";
            f.name(path, grown[i].line);
            f += ": +" + (i ? grouped(grown[i].bytes) : counted(grown[i].bytes, "byte", "bytes"));
        }
        f.kind = fault_kind::block_overflow;
        faults.add(std::move(f));
    }
}

void check_blocks_apart(const plan_view& v, insert_faults& faults)
{
    // Each block against the one before it that reaches furthest.
    block_order blocks(v.plan);
    // With 0x10-0x50, 0x20-0x30 and 0x40-0x48 the third is clear of the second but inside the
    // first, which comparing sorted neighbours alone would miss.
    for (std::size_t i = 1; i < blocks.order.size(); ++i) {
        const plan_block* before = blocks.reach[i - 1];
        const plan_block* after = blocks.order[i];
        if (after->first > before->last)
            continue;
        if (before->source != after->source ? before->source > after->source : before->line > after->line)
            std::swap(before, after);
        fault f = fault_at(path_of(v, after->source), after->line,
                           "the block " + range_text(*after) + " overlaps the block " + range_text(*before) + " of ");
        f.name(path_of(v, before->source), before->line);
        f += ": the fill of one would erase the text of the other";
        faults.add(std::move(f));
    }
}
