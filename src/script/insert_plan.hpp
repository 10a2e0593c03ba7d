#pragma once
// What an insertion writes, between reading its source and touching the
// image: blocks of encoded text, each with the range it goes into, and the
// pointers to rewrite. An insertion runs in four stages, each of which can
// be run, replaced or followed by another of its own:
//
//   1. reading     a script (read_script_plan) or any other source makes
//                  an insert_plan, through the model of a translation
//                  (translation_planner), and reports the faults of its
//                  own input;
//   2. checking    check_plan finds what no single command shows (text past
//                  a block's range, ranges that overlap, pointers inside a
//                  block, anything outside the image). It changes nothing:
//                  a run that only checks stops here;
//   3. laying down lay_down_plan copies the image, writes each block's
//                  text and fills its rest, then writes the pointers. Run
//                  only on a plan that check_plan passed, it cannot fail;
//   4. comparing   pair_plan pairs each block's old messages with its new
//                  ones for the report.
//
// The rules a plan keeps, whoever made it or changed it between two stages:
// - A block's `bytes` are the codes of its text, laid down from `first`;
//   the rest of the range, up to `last` (inclusive), is set to the line end
//   code 0x00, so that it reads as free room.
// - `texts` splits `bytes` by the source line each run of codes came from,
//   in order, so that a fault can name the line (the first past a block's
//   range). Every byte of `bytes` belongs to one of them.
// - `marks` are the source's offset comments inside the block, in order:
//   each names the message (or the run of empty messages) that started at
//   `offset` in the original image, whose text starts at `at` in `bytes`
//   and runs to the next mark's `at` (the last: to the end of `bytes`).
//   They pair the new messages with the old for the report, whatever the
//   translator joined, split or deleted; a block without marks is paired
//   by counting.
// - `source` names, in insert_plan::sources, the script a block or a write
//   came from, when a plan is read from several.
// - A block that is not `placed` had a bad range: its text was read only
//   for its own faults, and no stage after reading looks at it. A plan
//   with such a block is never laid down, since its reader reported the
//   fault.
// - A pointer write names a placed block and an offset into its `bytes`,
//   where the text it points to starts; it stores, at `location` in the
//   image, that text's offset in the image less `offsetting`, as 32 bits,
//   little-endian. Moving text to another place moves its writes with it.
//   Writes are made in the plan's order; check_plan refuses two whose
//   words share a byte, or lie at one location.

#include "compiled_table.hpp"

#include <algorithm>
#include <memory>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A run of a block's codes that came from one source line.
struct plan_text {
    unsigned line = 0;     // of the source
    std::uint32_t end = 0; // in the block's bytes (kept short of 4 GiB): the end of this run, and the start of the next
};

// An offset comment of the source: "// OFFSET" or "// OFFSET: N empty
// messages".
struct plan_mark {
    unsigned line = 0; // of the source
    std::uint32_t offset = 0;
    std::uint32_t count = 1; // of messages: a run's are empty, one byte each
    bool moved = false;      // its text moved to free space (plan_block::moved); `at` is then the block's end
    std::size_t at = 0;      // in the block's bytes
    std::size_t unstored = 0; // bytes of its text past a block's `bytes` (plan_block::cut), counted only
    // Its text lines are each as the original's comment above them has it
    // ("//TEXT"), `lines` of them from `first_text` on: its codes are those
    // the original image holds at `offset`, unless the table or the image
    // is another than the script was made with.
    bool unchanged = false;
    unsigned first_text = 0;
    unsigned lines = 0;
};

// The text that moved to free space with a block's mark, for the report.
struct plan_moved_text {
    std::size_t mark; // in plan_block::marks
    std::string text;
};

struct plan_block {
    unsigned line = 0; // of the source's #JMP
    std::uint32_t first = 0;
    std::uint32_t last = 0; // inclusive
    bool placed = false;
    std::string bytes;
    std::vector<plan_text> texts;
    std::vector<plan_mark> marks;
    std::size_t source = 0;
    // The text was not encoded whole: it takes `unstored` bytes more than
    // `bytes`, which already hold more than the room. Those are counted
    // and never kept, so that a text far too long takes no memory.
    bool cut = false;
    std::size_t unstored = 0;
    bool unstored_ends_closed = false; // the last code counted is a line end code
    std::vector<plan_moved_text> moved{}; // by mark, those of the marks that are `moved`
    // The table its first text line was encoded with: the code widths of
    // its box. None for a block without text.
    std::shared_ptr<const compiled_table> table{};

    std::size_t room() const { return std::size_t{last} - first + 1; }
    // The text that moved with mark `k`, one that is `moved`.
    std::string_view moved_text(std::size_t k) const
    {
        auto it = std::lower_bound(moved.begin(), moved.end(), k,
                                   [](const plan_moved_text& m, std::size_t mark) { return m.mark < mark; });
        return it != moved.end() && it->mark == k ? std::string_view(it->text) : std::string_view();
    }
};

struct plan_write {
    unsigned line = 0; // of the source's #WRITE
    std::uint32_t location = 0;
    std::size_t block = 0; // an index into insert_plan::blocks
    std::size_t at = 0;    // in that block's bytes
    std::int64_t offsetting = 0;
    std::size_t source = 0;

    std::uint32_t target(const std::vector<plan_block>& blocks) const
    {
        return static_cast<std::uint32_t>(blocks[block].first + at);
    }
    std::uint32_t value(const std::vector<plan_block>& blocks) const
    {
        return static_cast<std::uint32_t>(static_cast<std::int64_t>(target(blocks)) - offsetting);
    }
};

// What a script says it was made from: the comment "// CRC-32: TABLE
// XXXXXXXX, 0xFIRST-0xLAST XXXXXXXX, ..." that --script writes on the line
// before its first range, with the CRC-32 of the text table its #ADDTBL
// names and of each range of the image.
struct script_origin {
    struct range {
        std::uint32_t first = 0, last = 0; // inclusive
        std::uint32_t crc = 0;
    };
    std::string table;
    std::uint32_t table_crc = 0;
    std::vector<range> ranges;
};

// A source's origin comment, if it has one, and the tables it loaded.
struct plan_origin {
    bool said = false;
    script_origin origin;
    std::vector<std::pair<std::string, std::uint32_t>> tables; // each #ADDTBL's file as named, and the CRC-32 read
};

struct insert_plan {
    std::vector<plan_block> blocks; // in the source's order
    std::vector<plan_write> writes; // in the source's order
    std::vector<std::string> sources; // paths, by plan_block::source; may be empty
    std::vector<plan_origin> origins{}; // by source, beside `sources`
};
