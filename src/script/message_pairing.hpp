#pragma once
// The comparing stage of an insertion: what became of each message of a
// block, old against new.
//
// The source's offset comments (plan_block::marks) pair them: the text
// after the comment that names a message is that message's new text,
// whatever the translator joined, split or deleted around it. A comment
// that names no message start of the original is reported and pairs
// nothing. A block without comments is paired by counting, the n-th old
// message with the n-th new one, which goes wrong after a join or a
// deletion: the report says which way it paired.
//
// A message with text is any message but a lone line end code; it is
// translated when its bytes differ from the original's, or when it is
// gone, runs on into the next or is split; one that no comment names is
// not counted as translated. Empty messages are counted neither way.

#include "insert_plan.hpp"

#include <cstdint>
#include <span>
#include <vector>

// A message whose first code lies at another offset than before.
struct moved_message {
    std::uint32_t old_offset;
    std::uint32_t new_offset;
    std::uint32_t ordinal = 0; // among the block's old messages
};

// What else became of an old message.
enum class message_fate : std::uint8_t {
    gone,    // its comment has no text line
    runs_on, // its line end is lost: it runs on into the message `into`
    split,   // its text holds `parts` messages now
    unnamed, // no offset comment names it
};

struct fate_report {
    message_fate fate;
    std::uint32_t offset;    // the old offset of the first message
    std::uint32_t count = 1; // messages in a row that share the fate (gone, unnamed)
    std::uint32_t last = 0;  // the old offset of the last of them
    std::uint32_t into = 0;  // runs_on: the old offset of the next message
    std::uint32_t parts = 0; // split
};

struct block_report {
    unsigned line = 0; // of its #JMP
    std::size_t source = 0; // insert_plan::sources
    std::uint32_t first = 0;
    std::uint32_t last = 0; // inclusive
    std::size_t used = 0;   // bytes of text; the rest of the range is free
    // Messages (see message_starts) before the free room at the range's
    // end, in the old bytes and in the new.
    std::size_t old_messages = 0;
    std::size_t new_messages = 0;
    bool by_comments = false; // paired by offset comments, not by counting
    std::size_t with_text = 0;  // old messages with text
    std::size_t translated = 0; // of them, those that changed
    std::vector<std::uint32_t> translated_offsets; // their old offsets, in order
    std::vector<moved_message> moved; // by old offset
    std::vector<fate_report> fates;   // by old offset
    std::vector<unsigned> unknown_comments; // lines of comments that name no old message start
    // The box its translated text was wrapped into or measured against
    // (plan_box.hpp); 0: none was asked for.
    std::size_t box = 0;
    std::size_t box_lines = 0; // lines a box; 0: any
    bool box_learned = false;  // from the original text
};

// The report of `block`, whose range holds `old_range` before and
// `new_range` after laying it down. `new_range` may be the block's own
// bytes, before they are laid down, of any length.
block_report pair_messages(const plan_block& block, std::span<const std::uint8_t> old_range,
                           std::span<const std::uint8_t> new_range);

// The reports of the first `count` blocks of `plan` (the unplaced ones
// left out), from the image before and after laying it down. A comment may
// name a message of another block: its text moved there (a laid-down
// script does that, and so may a translator), and the message is reported
// as moved, not as unnamed in its block nor as a comment that names
// nothing in the other.
std::vector<block_report> pair_plan(const insert_plan& plan, std::size_t count,
                                    std::span<const std::uint8_t> old_image,
                                    std::span<const std::uint8_t> new_image);

// A line of the source that made a block longer than the original text.
struct line_growth {
    unsigned line;
    std::size_t bytes;
};

// The messages of `block` that grew against the original in `old_range`,
// each named by its first text line, in the source's order; nothing for a
// block without offset comments.
std::vector<line_growth> growth_of(const plan_block& block, std::span<const std::uint8_t> old_range);

// Moved messages in a row, each moved by the same amount.
struct moved_run {
    std::uint32_t old_first, old_last; // old offsets of the first and the last
    std::int64_t by;
    std::uint32_t count;
};

// `moved` (one block's, by old offset) as runs of messages next to each
// other among the old ones, each run moved by one amount.
std::vector<moved_run> moved_runs(std::span<const moved_message> moved);
