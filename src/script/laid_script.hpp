#pragma once
// The script as an insertion with moved chains laid it down: the same
// script, with each moved chain's lines (its comments, #WRITE lines and
// text) taken out of its block and put under one #JMP per free range,
// $FIRST to the last byte laid there, so that inserting it, by zividuvu or
// Atlas, gives the same image with nothing left to move.
//
// Commands other than #WRITE in a chain's lines stay where they were, so
// that the tables and variables after them are as before; the moved text is
// preceded by an #ACTIVETBL wherever the table active at it differs. A
// chain that was given a line end code has it as <$00> after its last text.
//
// Atlas leaves a range's bytes past its text as they were, where zividuvu
// sets them to 0x00: where a block's text now ends before the old bytes of
// its range did, the laid-down script writes those 0x00 bytes itself, as
// lines of <$00> after the block's last text line.
//
// Text that the insertion wrapped into its box is laid down as wrapped:
// each line the wrap changed is written with the codes it now gives, so
// that the script inserts to the same image without --wrap.

#include "compiled_table.hpp"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct laid_chain {
    std::size_t range = 0;                  // into the laid ranges
    unsigned first_line = 0, last_line = 0; // its lines in the script, inclusive
    bool terminated = false;
};

struct laid_range {
    std::uint32_t first = 0;
    std::uint32_t last = 0; // the last byte laid into it
};

// A block's text that ends `bytes` before the old bytes of its range did,
// at `offset` in the image.
struct laid_fill {
    unsigned after_line = 0; // the block's last text line, or its #JMP
    std::size_t bytes = 0;
    std::uint32_t offset = 0;
};

// One change the wrap made to a source line: the bytes [first, last) of
// its codes (from the line's first) replaced by `put`, a break or nothing.
struct wrap_edit {
    std::size_t first = 0, last = 0;
    std::string put;
};

// A source line whose codes the wrap changed, and the table it was read
// with (the first of its block's).
struct wrapped_line {
    std::size_t source = 0; // of the plan
    unsigned line = 0;
    std::string old_codes, new_codes;
    std::vector<wrap_edit> edits; // in old_codes, in order, apart
    std::shared_ptr<const compiled_table> table;
};

// The text of `line` of `script` that gives the line's new codes, where
// its script lines end after each code that ends a line as the script
// writer ends them: the line's own text with each edit's bytes written as
// the table's text for them (or as raw <$XX> forms), or, where the table
// does not read the line to its old codes, every new code in raw forms.
// Lines end in LF; the last has no line end.
std::string wrapped_text(std::string_view line, const wrapped_line& wrapped);

// A line of the script written with another text, which may hold line ends.
struct laid_line {
    unsigned line = 0;
    std::string text;
};

// `chains` and `fills` in the order of their lines, which do not overlap; each range
// holds at least one of them; `lines` in the order of their lines, each
// written in place of its line. Lines end in LF.
std::string write_laid_script(std::string_view script, std::span<const laid_chain> chains,
                              std::span<const laid_range> ranges, std::span<const laid_fill> fills = {},
                              std::span<const laid_line> lines = {});

// The lines of `wrapped` from source `source` with their new text.
std::vector<laid_line> wrapped_lines(std::string_view script, std::size_t source,
                                     std::span<const wrapped_line> wrapped);

class script_table;
struct insert_plan;
struct chain_report;

// The script of `plan` as an insertion laid it down (wrapped, its chains
// moved), for a plan that no script was read into (a PO file's): each
// placed block's #JMP, its offset comments, a #WRITE above the text each
// pointer leads to, and its codes as `table` writes them (the table export,
// loaded as `table_file`), each line checked to read back to its codes and
// else written in raw forms. The offset comments of a moved chain's
// messages (`chains`, as relocate_plan reports them) go with its text.
// Where a block's text ends before the old bytes of its range did, its
// 0x00 bytes follow as lines of <$00>, for Atlas. Lines end in LF.
std::string write_plan_script(const insert_plan& plan, std::span<const std::uint8_t> old_image,
                              const script_table& table, std::string_view table_file,
                              std::span<const chain_report> chains);
