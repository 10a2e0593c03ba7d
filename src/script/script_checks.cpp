/*
 * Compares an insertion plan with the script text and the image as it was before insertion, and
 * turns what does not agree into faults or warnings tied to script lines. check_unchanged_text
 * finds text that should encode to the image's own bytes but does not, and asks origin_difference
 * for the reason. check_cut_short looks for signs that the script's end is missing, first in its
 * raw characters, then block by block in the plan. warn_of_splits works from the block reports and
 * looks for messages that no write leads to. The plan is only read, and its marks, writes and
 * texts must already be in order, since neighbours and binary searches are relied on.
 */
#include "script_checks.hpp"
#include "byte_code.hpp"
#include "crc32.hpp"
#include "hex.hpp"
#include "inserter.hpp"
#include "message_starts.hpp"
#include "number_text.hpp"

#include <algorithm>
#include <climits>
#include <cstring>

// The result has three states: no value when nothing is recorded about the source's origin, an
// empty string when no difference was found, and otherwise the differences as text. A caller must
// therefore test for emptiness as well as for a value.
std::optional<std::string> origin_difference(const insert_plan& plan, std::size_t source,
                                             std::span<const std::uint8_t> image)
{
    if (source >= plan.origins.size() || !plan.origins[source].said)
        return std::nullopt;
    const plan_origin& o = plan.origins[source];
    auto crc_text = [](std::uint32_t found, std::uint32_t said) {
        return " (its CRC-32 is " + hex_text(found, 8) + ", the script's header says " + hex_text(said, 8) + ")";
    };
    std::string what;
    // Searched from the back, so that when a table name occurs more than once the last entry
    // decides. A name that is not found adds nothing to the text.
    for (auto t = o.tables.rbegin(); t != o.tables.rend(); ++t)
        if (t->first == o.origin.table) {
            if (t->second != o.origin.table_crc)
                what = "the table " + o.origin.table + " is not the one the script was made with" +
                       crc_text(t->second, o.origin.table_crc);
            break;
        }
    std::size_t other = 0;
    for (const script_origin::range& r : o.origin.ranges) {
        // Both ends are inclusive, so a range whose last offset equals the image size is already
        // outside: in an image of 0x100 bytes, 0xFF is the last that passes. Ranges that fail here
        // are skipped without being counted as different, and subspan below depends on that.
        if (r.last < r.first || r.last >= image.size())
            continue;
        std::uint32_t crc = crc32(image.subspan(r.first, std::size_t{r.last} - r.first + 1));
        if (crc == r.crc)
            continue;
        // Only the first range that differs is written out with its checksums; the later ones are
        // just counted. With three different ranges the text names one and ends in ", nor are 2
        // other ranges".
        if (other++ == 0)
            what += (what.empty() ? "" : "; ") + std::string("the range ") + hex_offset(r.first) + "-" +
                    hex_offset(r.last) + " of the image is not the one the script was made from" +
                    crc_text(crc, r.crc);
    }
    if (other > 1)
        what += ", nor are " + grouped(other - 1) + (other == 2 ? " other range" : " other ranges");
    return what;
}

// Adds at most one fault for all the blocks from first_block on: it stands at the lowest line
// found and gives the total of text lines, because one wrong table or image can make very many
// lines differ.
void check_unchanged_text(const insert_plan& plan, std::size_t first_block, const std::string& script_path,
                          std::span<const std::uint8_t> old_image, insert_faults& faults)
{
    std::size_t lines = 0;
    unsigned first_line = 0;
    for (std::size_t i = first_block; i < plan.blocks.size(); ++i) {
        const plan_block& b = plan.blocks[i];
        if (!b.placed)
            continue;
        // A mark stores only where its text begins. It ends where the next mark begins, or at the
        // end of the block's bytes for the last one.
        auto end_of = [&](std::size_t k) { return k + 1 < b.marks.size() ? b.marks[k + 1].at : b.bytes.size(); };
        // Whether the codes of marks `from` to `to` (exclusive), laid end
        // to end, are the image's bytes from the first one's offset.
        auto as_image = [&](std::size_t from, std::size_t to) {
            const plan_mark& m = b.marks[from];
            std::size_t size = end_of(to - 1) - m.at;
            // The offset is tested before the subtraction, which is unsigned and would wrap for an
            // offset past the image. Only when both tests hold may memcmp read the bytes.
            return m.offset <= old_image.size() && size <= old_image.size() - m.offset &&
                   std::memcmp(b.bytes.data() + m.at, old_image.data() + m.offset, size) == 0;
        };
        // Unchanged marks in a row whose text lies where it lay before
        // are compared at once; only a run that differs, one by one.
        std::size_t block_lines = 0;
        unsigned block_first = 0;
        for (std::size_t k = 0; k < b.marks.size();) {
            if (!b.marks[k].unchanged) {
                ++k;
                continue;
            }
            std::size_t run = k + 1;
            // A run goes on while offset minus position stays the same. Marks at 0 and 5 with
            // offsets 0x100 and 0x105 both give 0x100 and share a run; one at 9 with offset 0x10A
            // gives 0x101 and starts the next. The difference is signed because a position may be
            // larger than its offset.
            while (run < b.marks.size() && b.marks[run].unchanged &&
                   std::int64_t{b.marks[run].offset} - std::int64_t(b.marks[run].at) ==
                       std::int64_t{b.marks[k].offset} - std::int64_t(b.marks[k].at))
                ++run;
            if (!as_image(k, run))
                for (std::size_t j = k; j < run; ++j)
                    if (!as_image(j, j + 1)) {
                        // The lowest line is kept, not the first one met, so the result does not
                        // depend on the marks' text lines ascending.
                        if (block_lines == 0 || b.marks[j].first_text < block_first)
                            block_first = b.marks[j].first_text;
                        block_lines += b.marks[j].lines;
                    }
            k = run;
        }
        // A range cleared to zeros (as for Atlas, which leaves a block's
        // rest as it was) holds no original to compare with.
        if (block_lines == 0 || (b.last < old_image.size() &&
                                 std::all_of(old_image.begin() + b.first, old_image.begin() + b.last + 1,
                                             [](std::uint8_t o) { return o == 0; })))
            continue;
        if (lines == 0 || block_first < first_line)
            first_line = block_first;
        lines += block_lines;
    }
    if (lines == 0)
        return;
    // No recorded origin and an origin without differences both lead to the general wording.
    // Indexing first_block is valid here, since lines above zero means that at least one block
    // from there on was compared.
    std::optional<std::string> differs = origin_difference(plan, plan.blocks[first_block].source, old_image);
    std::string why = differs && !differs->empty()
                          ? *differs
                          : "the table (or the image) is not the one the script was made with";
    faults.add(fault_at(script_path, first_line,
                          (lines == 1 ? std::string("this text line is as the original comment above it has it, "
                                                    "but encodes")
                                      : grouped(lines) + " text lines, this the first, are as the original "
                                                                "comments above them have them, but encode") +
                              " to other bytes than the image holds there: " + why));
}

namespace {

// Whether `script` ends inside a UTF-8 character: its last bytes begin one
// and hold fewer than it takes.
bool ends_inside_a_character(std::string_view script)
{
    // Steps back over continuation bytes to the byte that begins the last character. Three steps
    // are enough: a cut character has at most three of its four bytes, and if the last three are
    // all continuation bytes nothing is reported.
    for (std::size_t back = 1; back <= 3 && back <= script.size(); ++back) {
        auto b = static_cast<unsigned char>(script[script.size() - back]);
        if ((b & 0xC0) == 0x80)
            continue;
        // For a script ending in E3 81, the lead byte is found at back 2 and needs 3 bytes, so the
        // character is cut; with E3 81 82 it is found at back 3 and is whole. Bytes that cannot
        // begin a character get length 1 or fail the 0xF4 test, and so never count as cut.
        std::size_t length = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 1;
        return b <= 0xF4 && back < length;
    }
    return false;
}

// Whether the last line of `script`, which has no line end, stops inside a
// tag: a `<` with nothing after it but the start of a code (`$` and hex
// digits, or hex digits) and no `>`.
bool ends_inside_a_tag(std::string_view script)
{
    // Without any line end, find_last_of gives npos, and adding 1 wraps to 0, so the whole script
    // is the last line.
    std::string_view last = script.substr(script.find_last_of('\n') + 1);
    if (last.empty() || last.front() == '#')
        return false;
    std::size_t open = last.find_last_of('<');
    if (open == std::string_view::npos)
        return false;
    std::string_view rest = last.substr(open + 1);
    if (!rest.empty() && rest.front() == '$')
        rest.remove_prefix(1);
    // "<", "<$" and "<FF0" count as cut, since all_of holds for an empty rest. A closing ">" or
    // any other character that is not a hex digit makes it false, as do more than 8 digits, so
    // ordinary text after a "<" is not taken for a tag.
    return rest.size() <= 8 && std::all_of(rest.begin(), rest.end(), [](char c) { return hex_value(c) >= 0; });
}

} // namespace

// The two tests of the raw text exclude each other, so they add one fault at most, on the
// unfinished last line. The block tests run in any case, because a script can also be cut exactly
// at a line end.
void check_cut_short(const insert_plan& plan, std::size_t first_block, std::string_view script,
                     const std::string& script_path, std::span<const std::uint8_t> old_image, insert_faults& faults)
{
    if (!script.empty() && script.back() != '\n' && ends_inside_a_character(script))
        faults.add(fault_at(script_path, static_cast<unsigned>(std::count(script.begin(), script.end(), '\n') + 1),
                              "the script ends inside a character: it was cut short"));
    else if (!script.empty() && script.back() != '\n' && ends_inside_a_tag(script))
        faults.add(fault_at(script_path, static_cast<unsigned>(std::count(script.begin(), script.end(), '\n') + 1),
                              "the script ends inside a tag: it was cut short"));
    for (std::size_t i = first_block; i < plan.blocks.size(); ++i) {
        const plan_block& b = plan.blocks[i];
        if (!b.placed || b.marks.empty() || b.last >= old_image.size())
            continue;
        // A message whose text is gone but whose #WRITE is kept: its
        // pointer would lead to the text after it.
        // The block's writes, in the order of their lines.
        auto writes = std::equal_range(plan.writes.begin(), plan.writes.end(), plan_write{0, 0, i},
                                       [](const plan_write& x, const plan_write& y) { return x.block < y.block; });
        for (std::size_t k = 0; k < b.marks.size() && writes.first != writes.second; ++k) {
            const plan_mark& m = b.marks[k];
            std::size_t end = k + 1 < b.marks.size() ? b.marks[k + 1].at : b.bytes.size();
            // Only a mark with no bytes of its own and nothing counted in unstored is taken as a
            // message without text.
            if (end != m.at || m.unstored != 0)
                continue;
            // The last, if empty in the original, is the fill's line end.
            bool was_empty = m.offset < old_image.size() && old_image[m.offset] == 0x00;
            if (k + 1 == b.marks.size() && was_empty)
                continue;
            unsigned next_line = k + 1 < b.marks.size() ? b.marks[k + 1].line : UINT_MAX;
            auto w = std::upper_bound(writes.first, writes.second, m.line,
                                      [](unsigned line, const plan_write& x) { return line < x.line; });
            for (; w != writes.second && w->line < next_line; ++w)
            {
                fault f = fault_at(script_path, w->line, "the message " + hex_offset(m.offset) + " of ");
                f.name(script_path, m.line);
                f += " has no text, but its #WRITE is kept: its pointer would lead to what follows it";
                faults.add(std::move(f));
            }
        }
        // Offset comments that stop before the block's last messages: the
        // last comment in the range names the furthest message, and no
        // comment of the script names those after it.
        std::optional<std::uint64_t> last_named;
        for (const plan_mark& m : b.marks)
            if (m.offset >= b.first && m.offset <= b.last) {
                std::uint64_t end = std::min<std::uint64_t>(b.last, std::uint64_t{m.offset} + m.count - 1);
                // The ends must not go backwards. Ends of 0x120, 0x140 and 0x130 drop the value at
                // the third mark, and the block is passed over below, since with comments out of
                // order the last one says nothing about where the script stopped.
                last_named = last_named && *last_named > end ? std::optional<std::uint64_t>() : end;
                if (!last_named)
                    break;
            }
        if (!last_named)
            continue;
        const auto named = static_cast<std::uint32_t>(*last_named);
        // The walk starts at the last offset named, so start 0 is that message itself and only the
        // starts after it are collected as lacking.
        message_starts after(old_image.subspan(named, std::size_t{b.last} - named + 1));
        std::vector<std::uint32_t> lacking;
        for (std::size_t start = 0; after.next(start);)
            if (start > 0)
                lacking.push_back(static_cast<std::uint32_t>(named + start));
        if (lacking.empty())
            continue;
        std::vector<std::pair<std::uint32_t, std::uint64_t>> elsewhere; // the script's comments, as ranges
        // Every block from first_block on is gathered, placed or not, since a message lacking here
        // may be named in another block.
        for (std::size_t j = first_block; j < plan.blocks.size(); ++j)
            for (const plan_mark& m : plan.blocks[j].marks)
                elsewhere.push_back({m.offset, std::uint64_t{m.offset} + m.count});
        std::sort(elsewhere.begin(), elsewhere.end());
        std::erase_if(lacking, [&](std::uint32_t offset) {
            // UINT64_MAX as second value puts the search behind every range that begins at this
            // offset, so the one before the result begins at or before it. Its end is exclusive:
            // offset 0x200 with count 3 covers 0x202 but not 0x203.
            auto r = std::upper_bound(elsewhere.begin(), elsewhere.end(), std::pair<std::uint32_t, std::uint64_t>(
                                                                              offset, UINT64_MAX));
            return r != elsewhere.begin() && std::prev(r)->second > offset;
        });
        if (lacking.empty())
            continue;
        const std::size_t count = lacking.size();
        faults.add(fault_at(script_path, b.line,
                              "the offset comments of the block " + hex_offset(b.first) + "-" + hex_offset(b.last) + " stop at " + hex_offset(named) +
                                  ", before its last " +
                                  (count == 1 ? "message (" + hex_offset(lacking.front()) + ")"
                                              : grouped(count) + " messages (" + hex_offset(lacking.front()) +
                                                    " to " + hex_offset(lacking.back()) + ")") +
                                  ": the script was cut short"));
    }
}

// Warns only where a split leaves a message that nothing points to. Reports are matched to placed
// blocks by line, source and first offset, and a report or message without a match is passed over.
void warn_of_splits(const insert_plan& plan, std::span<const block_report> reports, const std::string& script_path,
                    std::vector<fault>& warnings)
{
    for (const block_report& r : reports) {
        auto block = std::find_if(plan.blocks.begin(), plan.blocks.end(), [&](const plan_block& b) {
            return b.placed && b.line == r.line && b.source == r.source && b.first == r.first;
        });
        if (block == plan.blocks.end())
            continue;
        const plan_block& b = *block;
        const std::size_t index = static_cast<std::size_t>(block - plan.blocks.begin());
        const std::string& path = b.source < plan.sources.size() ? plan.sources[b.source] : script_path;
        for (const fate_report& f : r.fates) {
            if (f.fate != message_fate::split)
                continue;
            auto m = std::find_if(b.marks.begin(), b.marks.end(),
                                  [&](const plan_mark& k) { return k.offset == f.offset && !k.moved; });
            if (m == b.marks.end())
                continue;
            std::size_t end = m + 1 == b.marks.end() ? b.bytes.size() : (m + 1)->at;
            const auto* p = reinterpret_cast<const std::uint8_t*>(b.bytes.data());
            for (std::size_t at = m->at; at < end;) {
                const auto [c, whole] = byte_code::code_in(p, at, end);
                if (!whole)
                    break;
                // The position moves past the code before the test, so it is where the next
                // message would start. At the end of the mark's text the line end is the message's
                // own and splits nothing.
                at += c.length;
                if (!byte_code::ends_message(c) || at == end)
                    continue;
                bool led_to = std::any_of(plan.writes.begin(), plan.writes.end(), [&](const plan_write& w) {
                    return w.block == index && w.at == at;
                });
                if (led_to)
                    continue;
                // Finds the first text that ends after the position. With texts ending at 12 and
                // 20 and a line end code that finishes at 12, it is the second, so the warning
                // names the line where the new message starts; past the last text, the block's
                // line is used.
                auto t = std::upper_bound(b.texts.begin(), b.texts.end(), at,
                                          [](std::size_t x, const plan_text& y) { return x < y.end; });
                unsigned line = t == b.texts.end() ? b.line : t->line;
                warnings.push_back(fault_at(path, line, "a line end splits the message " + hex_offset(f.offset) +
                                                              " here, and no #WRITE leads to the message it starts, "
                                                              "so the game would not show it (a line break in the "
                                                              "box is <FF00>\\n)"));
            }
        }
    }
}
