#pragma once
// The checks of a whole plan that check_plan makes, in its order, each a
// rule of its own. Each adds to `faults` what breaks its rule, named at
// the line of the block or #WRITE in its source (in `script_path` for a
// plan without sources), and changes nothing.

#include "fault.hpp"
#include "insert_plan.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

struct insert_faults;

// What the checks look at.
struct plan_view {
    const insert_plan& plan;
    const std::string& script_path;
    std::size_t image_size = 0;
    std::span<const std::uint8_t> old_image = {}; // empty: not known
};

// Every placed block runs forwards and lies in the image: what a plan that
// did not come from the script reader might break.
void check_blocks_in_image(const plan_view& v, insert_faults& faults);

// Every #WRITE's word lies in the image.
void check_writes_in_image(const plan_view& v, insert_faults& faults);

// No #WRITE's word shares a byte with a placed block, whose text the
// script writes.
void check_writes_outside_blocks(const plan_view& v, insert_faults& faults);

// No two #WRITEs share a byte, and none writes a word another writes: the
// later write would change the earlier one's value. Named at the later.
void check_writes_apart(const plan_view& v, insert_faults& faults);

// Every placed block's text fits its range; given the image, the fault
// names each message that grew against the original, else the first line
// past the room.
void check_blocks_fit(const plan_view& v, insert_faults& faults);

// No two placed blocks share a byte: the fill of one would erase the text
// of the other. Named at the one that comes later in the scripts.
void check_blocks_apart(const plan_view& v, insert_faults& faults);
