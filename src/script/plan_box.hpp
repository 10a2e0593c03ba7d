#pragma once
// The box of each block (the columns a line of the game's text may take,
// and its lines), and the two stages that use it between reading a plan
// and checking it: wrapping the translated text into the box, and
// measuring it.
//
// Translated text is what the translation changed: a block with offset
// comments (plan_block::marks) pairs the text after each comment with the
// original message(s) it names, a block without them pairs its n-th
// message with the original's n-th. Text whose bytes are the original's
// (a missing line end code at the block's end aside) is untranslated and
// never touched nor measured; any other is translated, all messages of it.
//
// A block's widths come from the table its first text line was encoded
// with (plan_block::table); a block without one has no text to wrap.

#include "fault.hpp"
#include "insert_plan.hpp"
#include "inserter.hpp"
#include "laid_script.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// How every block's box is found.
struct box_rule {
    std::size_t columns = 0; // 0: each block's own, learned from its original text
    std::size_t lines = 0;   // lines a box; 0: any number
    std::string line_break{"\xFF\x00", 2};
    std::string page_break{"\xFF\x0A", 2};
};

// The columns of the widest visible line of the original text in `block`'s
// range of `old_image`, by the block's table: the box the game shows there.
std::size_t learned_box(const plan_block& block, std::span<const std::uint8_t> old_image);

// A run of a block's bytes, [first, last).
struct byte_run {
    std::size_t first, last;
};

// The runs of `block`'s bytes that are translated text, in order; each
// starts where a message starts.
std::vector<byte_run> translated_runs(const plan_block& block, std::span<const std::uint8_t> old_image);

// Wraps the translated text of every placed block of `plan` into its box
// (text_wrap.hpp), moving the offsets into the block's bytes (its lines,
// its comments, the writes to it) with its codes. A word wider than the
// box is a fault of the line it is on; that block is left as it was.
// `boxes` gets each block's box columns, 0 for a block without a table;
// `wrapped` each source line whose codes changed, for the laid-down script.
void wrap_plan(insert_plan& plan, std::span<const std::uint8_t> old_image, const box_rule& rule,
               const std::string& script_path, insert_faults& faults, std::vector<std::size_t>& boxes,
               std::vector<wrapped_line>& wrapped);

// Warns of each visible line of translated text in a placed block wider
// than `columns` (0: the block's learned box), by the line it starts on:
// "SCRIPT:LINE: the text is W columns wide, more than N".
void measure_plan(const insert_plan& plan, std::span<const std::uint8_t> old_image, std::size_t columns,
                  const std::string& script_path, std::vector<fault>& warnings);
