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

#include "code_widths.hpp"
#include "fault.hpp"
#include "insert_plan.hpp"
#include "inserter.hpp"
#include "laid_script.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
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

// The widths of each table the blocks use, made once for all the stages.
class widths_by_table {
public:
    // Those of `block`'s table; none for a block without one.
    const code_widths* of(const plan_block& block);

private:
    std::map<const compiled_table*, std::unique_ptr<code_widths>> widths_;
};

// For each block of `plan`, the columns of the widest visible line of the
// original text in its range of `old_image`, by the block's table: the box
// the game shows there. 0 for a block not placed or without a table.
std::vector<std::size_t> learned_boxes(const insert_plan& plan, std::span<const std::uint8_t> old_image,
                                       widths_by_table& tables);

// A run of a block's bytes, [first, last).
struct byte_run {
    std::size_t first, last;
};

// The runs of `block`'s bytes that are translated text, in order; each
// starts where a message starts.
std::vector<byte_run> translated_runs(const plan_block& block, std::span<const std::uint8_t> old_image);

// Wraps the translated text of every placed block of `plan` into its box
// (text_wrap.hpp): the rule's columns, or where it gives none the block's
// entry of `learned` (learned_boxes, made before the wrap), moving the
// offsets into the block's bytes (its lines, its comments, the writes to
// it) with its codes. A word wider than the box is a fault of the line it
// is on; that block is left as it was. `wrapped` gets each source line
// whose codes changed, for the laid-down script.
void wrap_plan(insert_plan& plan, std::span<const std::uint8_t> old_image, const box_rule& rule,
               std::span<const std::size_t> learned, widths_by_table& tables, const std::string& script_path,
               insert_faults& faults, std::vector<wrapped_line>& wrapped);

// Warns of each visible line of translated text in a placed block wider
// than `columns` (0: the block's entry of `learned`), by the line it starts
// on: "SCRIPT:LINE: the text is W columns wide, more than N".
void measure_plan(const insert_plan& plan, std::span<const std::uint8_t> old_image, std::size_t columns,
                  std::span<const std::size_t> learned, widths_by_table& tables, const std::string& script_path,
                  std::vector<fault>& warnings);
