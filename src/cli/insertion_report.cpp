#include "insertion_report.hpp"
#include "diagnostics.hpp"
#include "file_io.hpp"
#include "hex.hpp"
#include "image_digest.hpp"
#include "number_text.hpp"
#include "po_source.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

void write_chain_report(const chain_report& c)
{
    if (c.messages == 1)
        std::printf("  message %s moved to free space at %s\n", hex_offset(c.first_message).c_str(),
                    hex_offset(c.address).c_str());
    else
        std::printf("  messages %s to %s (%s) moved to free space at %s\n", hex_offset(c.first_message).c_str(),
                    hex_offset(c.last_message).c_str(), grouped(c.messages).c_str(), hex_offset(c.address).c_str());
}

std::string signed_text(std::int64_t n)
{
    std::string text(1, n < 0 ? '-' : '+');
    text += grouped(static_cast<std::uint64_t>(n < 0 ? -n : n));
    return text;
}

// "message 0x1F7E76" or "messages 0x1F7E76 to 0x1F7E7A (2)".
std::string messages_text(std::uint32_t first, std::uint32_t last, std::uint64_t count)
{
    if (count == 1)
        return "message " + hex_offset(first);
    return "messages " + hex_offset(first) + " to " + hex_offset(last) + " (" + grouped(count) + ")";
}

std::string moved_text(const moved_run& m)
{
    if (m.count == 1)
        return messages_text(m.old_first, m.old_last, 1) + " moved to " +
               hex_offset(static_cast<std::uint32_t>(m.old_first + m.by));
    return messages_text(m.old_first, m.old_last, m.count) + " moved by " + signed_text(m.by);
}

std::string fate_text(const fate_report& f)
{
    std::string who = messages_text(f.offset, f.last, f.count);
    bool one = f.count == 1;
    switch (f.fate) {
    case message_fate::gone:
        return who + (one ? " is gone: its comment has no text line" : " are gone: their comment has no text line");
    case message_fate::runs_on:
        return who + " now runs on into " + hex_offset(f.into) + ": its line end is lost";
    case message_fate::split:
        return who + " now holds " + std::to_string(f.parts) + " messages";
    case message_fate::unnamed:
        return who + (one ? " has no offset comment" : " have no offset comment");
    }
    return who;
}

std::string translated_text(std::size_t translated, std::size_t with_text)
{
    return grouped(translated) + " of " + grouped(with_text) + " messages translated";
}

// "line 6", or "menus.txt line 6" when the insertion has several scripts.
std::string line_text(const insertion& result, std::size_t source, unsigned line)
{
    return (result.sources.size() > 1 ? result.sources[source] + " " : std::string()) + "line " +
           std::to_string(line);
}

std::string lines_text(const insertion& result, std::size_t source, unsigned first, unsigned last)
{
    return (result.sources.size() > 1 ? result.sources[source] + " " : std::string()) + "lines " +
           std::to_string(first) + " to " + std::to_string(last);
}

void write_block_report(const insertion& result, const block_report& b)
{
    std::printf("%s-%s (%s): %s bytes used, %s free; %s\n", hex_offset(b.first).c_str(),
                hex_offset(b.last).c_str(), line_text(result, b.source, b.line).c_str(), grouped(b.used).c_str(),
                grouped(std::size_t{b.last} - b.first + 1 - b.used).c_str(),
                translated_text(b.translated, b.with_text).c_str());
    if (b.box)
        std::printf("  box: %zu columns%s%s\n", b.box,
                    b.box_lines ? (", " + std::to_string(b.box_lines) + " lines").c_str() : "",
                    b.box_learned ? ", learned from the original" : "");
    if (b.new_messages != b.old_messages)
        std::printf("  %s messages, %s before\n", grouped(b.new_messages).c_str(), grouped(b.old_messages).c_str());
    // Moves and other fates, by old offset.
    std::vector<moved_run> moved = moved_runs(b.moved);
    std::size_t f = 0;
    for (const moved_run& m : moved) {
        for (; f < b.fates.size() && b.fates[f].offset < m.old_first; ++f)
            std::printf("  %s\n", fate_text(b.fates[f]).c_str());
        std::printf("  %s\n", moved_text(m).c_str());
    }
    for (; f < b.fates.size(); ++f)
        std::printf("  %s\n", fate_text(b.fates[f]).c_str());
}

// Warnings that say how far the report can be trusted: comments that name
// no message, and scripts paired by counting.
void warn_of_pairing(const insertion& result)
{
    std::vector<bool> counted(result.sources.size());
    // Said once for each script: where many name nothing, the image is
    // not the one the script was made from.
    std::vector<std::size_t> unknown(result.sources.size());
    std::vector<unsigned> first_unknown(result.sources.size());
    for (const block_report& b : result.blocks)
        for (unsigned line : b.unknown_comments)
            if (unknown[b.source]++ == 0 || line < first_unknown[b.source])
                first_unknown[b.source] = line;
    for (std::size_t s = 0; s < result.sources.size(); ++s) {
        if (unknown[s] == 1)
            warn(result.sources[s] + ":" + std::to_string(first_unknown[s]) +
                 ": this offset comment names no message start of the original, so it pairs nothing");
        else if (unknown[s] > 1)
            warn(result.sources[s] + ":" + std::to_string(first_unknown[s]) + ": this offset comment and " +
                 grouped(unknown[s] - 1) + " more name no message start of the original, so they pair " +
                 "nothing: the image may not be the one the script was made from");
    }
    for (const block_report& b : result.blocks) {
        if (!b.by_comments && !counted[b.source]) {
            counted[b.source] = true;
            warn(result.sources[b.source] + ": no offset comments in a block, so its messages are paired by "
                                            "counting, which a joined or deleted message throws off");
        }
    }
}

// Moved messages that no pointer follows: the game would look for them
// where they were. Only worth saying when the script writes pointers.
void warn_of_unfollowed(const insertion& result)
{
    if (result.pointers.empty())
        return;
    std::vector<std::uint32_t> targets;
    for (const pointer_report& p : result.pointers)
        targets.push_back(p.target);
    std::sort(targets.begin(), targets.end());
    for (const block_report& b : result.blocks) {
        std::vector<moved_message> lost;
        for (const moved_message& m : b.moved)
            if (!std::binary_search(targets.begin(), targets.end(), m.new_offset))
                lost.push_back(m);
        for (const moved_run& m : moved_runs(lost))
            warn(moved_text(m) + (m.count == 1 ? " and no pointer was rewritten to it"
                                               : " and no pointer was rewritten to them"));
    }
}

void write_totals(const insertion& result)
{
    if (result.sources.size() > 1)
        for (std::size_t s = 0; s < result.sources.size(); ++s) {
            std::size_t translated = 0, with_text = 0;
            for (const block_report& b : result.blocks)
                if (b.source == s) {
                    translated += b.translated;
                    with_text += b.with_text;
                }
            std::printf("%s: %s\n", result.sources[s].c_str(), translated_text(translated, with_text).c_str());
        }
    std::size_t translated = 0, with_text = 0;
    for (const block_report& b : result.blocks) {
        translated += b.translated;
        with_text += b.with_text;
    }
    std::printf("%s%s\n", result.sources.size() > 1 ? "in all: " : "", translated_text(translated, with_text).c_str());
}

} // namespace

// The report of an insertion that succeeded: each block, the free ranges
// text moved to, the pointers rewritten, the counts; warnings on standard
// error.
void write_report(const insertion& result)
{
    const relocation_result& moved = result.relocation;
    for (std::size_t i = 0, c = 0; i < result.blocks.size(); ++i) {
        write_block_report(result, result.blocks[i]);
        for (; c < moved.chains.size() && moved.chains[c].block == i; ++c)
            write_chain_report(moved.chains[c]);
    }
    for (const free_range_report& r : moved.ranges)
        std::printf("%s-%s: %s bytes used, %s free\n", hex_offset(r.first).c_str(), hex_offset(r.last).c_str(),
                    grouped(r.used).c_str(), grouped(std::size_t{r.last} - r.first + 1 - r.used).c_str());
    // A pointer that already held its message's address is only counted:
    // on a whole game's script they are thousands, and say nothing new.
    // A run of three or more pointers whose values all change by the same
    // amount, as after one edit early in a block, is one line.
    std::size_t unchanged = 0;
    const std::vector<pointer_report>& all = result.pointers;
    auto shift = [](const pointer_report& p) { return std::int64_t{p.new_value} - std::int64_t{p.old_value}; };
    for (std::size_t i = 0; i < all.size();) {
        const pointer_report& p = all[i];
        if (p.old_value == p.new_value) {
            ++unchanged;
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        while (end < all.size() && all[end].source == p.source && shift(all[end]) == shift(p))
            ++end;
        if (end - i < 3) {
            for (; i < end; ++i)
                std::printf("pointer at %s (%s): %.8lX -> %.8lX\n", hex_offset(all[i].location).c_str(),
                            line_text(result, all[i].source, all[i].line).c_str(),
                            static_cast<unsigned long>(all[i].old_value), static_cast<unsigned long>(all[i].new_value));
            continue;
        }
        std::printf("pointers at %s to %s (%s; %s): each %s, the first %.8lX -> %.8lX\n",
                    hex_offset(p.location).c_str(), hex_offset(all[end - 1].location).c_str(),
                    grouped(end - i).c_str(), lines_text(result, p.source, p.line, all[end - 1].line).c_str(),
                    signed_text(shift(p)).c_str(), static_cast<unsigned long>(p.old_value),
                    static_cast<unsigned long>(p.new_value));
        i = end;
    }
    if (unchanged)
        std::printf("%s pointer%s unchanged\n", grouped(unchanged).c_str(), unchanged == 1 ? "" : "s");
    write_totals(result);
    warn_of_pairing(result);
    warn_of_unfollowed(result);
}

// A PO file's counts, and its lines in the report in place of the
// script's.
void report_po(const po_script& po, const char* path, insertion& result, std::size_t source)
{
    for (block_report& b : result.blocks)
        if (b.source == source) {
            b.line = po_line_of(po, b.line);
            for (unsigned& l : b.unknown_comments)
                l = po_line_of(po, l);
        }
    for (pointer_report& p : result.pointers)
        if (p.source == source)
            p.line = po_line_of(po, p.line);
    std::printf("%s: %s entr%s translated, %s fuzzy (kept as they were), %s untranslated\n", path,
                grouped(po.translated).c_str(), po.translated == 1 ? "y" : "ies", grouped(po.fuzzy).c_str(),
                grouped(po.untranslated).c_str());
}

void write_digests(const command_line& line, const image_digest& before, const image_digest& after)
{
    std::printf("clean image (%s): CRC-32 %08lX, SHA-1 %s\n", display_text(line.rom_path).c_str(),
                static_cast<unsigned long>(before.crc), hex_digest(before.sha).c_str());
    std::printf("patched image%s%s%s: CRC-32 %08lX, SHA-1 %s\n", line.output_path ? " (" : "",
                line.output_path ? display_text(line.output_path).c_str() : "", line.output_path ? ")" : "",
                static_cast<unsigned long>(after.crc), hex_digest(after.sha).c_str());
}
