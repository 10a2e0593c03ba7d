#pragma once
// Where the text of a block that does not fit its range goes: out of the
// block into free ranges, a chain of messages at a time.
//
// A chain starts at a message that a pointer leads to and takes the
// messages after it up to the next such message, so that a message the game
// reaches by reading on from the one before stays right after it. Chains
// leave a block from its end backwards until the rest fits; the text before
// the block's first chain never moves, since nothing would lead the game to
// its new place. The chains that leave are laid in block order, each at the
// first place in the free ranges (taken in their order) where it fits; the
// chains in one range lie end to end from its start.
//
// A block's last message may have no line end code of its own: in the block,
// the free room after it ends it. Moved, it is given one, a byte more.

#include "insert_faults.hpp"
#include "insert_plan.hpp"
#include "laid_script.hpp"
#include "message_pairing.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct free_range {
    std::uint32_t first;
    std::uint32_t last; // inclusive
};

// One block's text, as encoded.
struct text_block {
    std::size_t room = 0;                  // bytes in its range
    std::size_t used = 0;                  // bytes of its text
    std::vector<std::size_t> chain_starts; // ascending, each below `used`
    bool ends_open = false;                // its last message has no line end code
};

struct moved_chain {
    std::size_t block = 0;
    std::size_t begin = 0, end = 0; // its bytes in the block's text
    bool terminated = false;        // a line end code laid after it
    std::size_t range = 0;          // the free range it went to
    std::uint32_t address = 0;      // where its first byte went

    std::size_t size() const { return end - begin + terminated; }
};

struct relocation_failure {
    enum class reason {
        no_chain, // the text before the block's first chain alone is too much
        no_room,  // a chain fits in no free range
    };
    std::size_t block = 0;
    reason why = reason::no_chain;
    std::size_t over = 0;      // bytes of text past the block's room
    std::size_t needed = 0;    // bytes the block's chains need moved
    std::size_t available = 0; // bytes of free room left for them
};

struct relocation_plan {
    std::vector<std::size_t> kept;     // by block: bytes of text that stay
    std::vector<moved_chain> chains;   // in block order, then in their order in the block
    std::vector<std::size_t> range_used; // by free range: bytes laid into it
    std::vector<relocation_failure> failures; // by block; the plan holds when there is none
};

// Plans every block of `blocks` that does not fit; `ranges` lie apart.
// A block that fails lays nothing, and the others are still planned, so
// that every failure is named.
relocation_plan plan_relocation(std::span<const text_block> blocks, std::span<const free_range> ranges);

// A chain of messages that left its block for free space.
struct chain_report {
    std::size_t block = 0;           // into insertion::blocks
    std::uint32_t first_message = 0; // the offsets its first and last message had, as the
    std::uint32_t last_message = 0;  // offset comments name them (without: paired by count)
    std::size_t messages = 0;
    std::uint32_t address = 0; // where it went
    // Its old messages, each where it went, paired as the block's report
    // pairs those that stay (a split one left out), by old offset.
    std::vector<moved_message> moved;
};

struct free_range_report {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::size_t used = 0; // bytes laid from its start
};

// What relocate_plan moved, for the report and for the laid-down script,
// and where the laid-down script must clear old bytes.
struct relocation_result {
    std::vector<chain_report> chains;       // in block order
    std::vector<free_range_report> ranges;  // every free range given, in its order
    std::vector<laid_chain> laid_chains;    // the chains' lines in the script
    std::vector<laid_range> laid_ranges;    // the free ranges that took text
    std::vector<laid_fill> laid_fills;      // the blocks whose text ends before their old bytes
    std::vector<wrapped_line> laid_wraps;   // the source lines that --wrap changed
};

// Between reading and checking, with free ranges: adds to `faults` each
// free range that reaches past the image of `image_size` bytes, overlaps
// another, a placed block or the word of a #WRITE.
void check_free_ranges(const insert_plan& plan, std::span<const free_range> ranges,
                       const std::string& script_path, std::size_t image_size, insert_faults& faults);

// Then moves the chains of every block whose text does not fit its range
// into `ranges` (see plan_relocation): each free range that takes text
// becomes a block of the plan, from its first byte to the last one laid,
// the #WRITEs of the moved text follow it, and the blocks it left keep the
// rest. `old_image` gives the moved messages' old offsets for the report.
// When a block's chains cannot move, the plan is left as it was (so that
// check_plan names the lines past its range) and `failures` says why, as
// "SCRIPT:LINE: ...".
void relocate_plan(insert_plan& plan, std::span<const free_range> ranges, const std::string& script_path,
                   std::span<const std::uint8_t> old_image, relocation_result& result,
                   std::vector<fault>& failures);
