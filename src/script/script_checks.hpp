#pragma once
// What a script shows against the image and the table it was made with,
// each script once it is read, before any check of the whole plan: text
// left as its original that does not come back as it was, a script cut
// short, and, once the messages are compared, splits that no pointer
// leads into. Each names the line of the script it is found at.

#include "fault.hpp"
#include "insert_plan.hpp"
#include "message_pairing.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct insert_faults;

// What of `image` or the tables that the script `source` of `plan` loaded
// differs from what its origin comment says it was made from: the table,
// the first range of the image, and how many more ranges; empty when all
// agree, nothing when the script has no origin comment.
std::optional<std::string> origin_difference(const insert_plan& plan, std::size_t source,
                                             std::span<const std::uint8_t> image);

// After reading, given the image: adds to `faults` one fault, at the
// first line, when the text of marks that are plan_mark::unchanged (of the
// blocks from `first_block` on) encodes to other codes than `old_image`
// holds at their offsets, which counts their lines, and says by the
// script's origin comment which of the table and the image is another. A
// block whose range the image holds as zeros only (cleared, as for Atlas)
// is not looked at.
void check_unchanged_text(const insert_plan& plan, std::size_t first_block, const std::string& script_path,
                          std::span<const std::uint8_t> old_image, insert_faults& faults);

// Then: adds to `faults` what shows that `script` was cut short, or
// lost text: a last line that ends inside a UTF-8 character; a block (from
// `first_block` on) whose offset comments stop before its last messages in
// `old_image`, unless another comment of the script names them; a #WRITE
// kept under a comment that has no text line (but the block's last, where
// the original's message is empty: the fill ends it).
void check_cut_short(const insert_plan& plan, std::size_t first_block, std::string_view script,
                     const std::string& script_path, std::span<const std::uint8_t> old_image, insert_faults& faults);

// After comparing: adds to `warnings` each place where a line end code
// splits a message that `reports` name as split and no #WRITE of `plan`
// leads to the message it starts.
void warn_of_splits(const insert_plan& plan, std::span<const block_report> reports, const std::string& script_path,
                    std::vector<fault>& warnings);
