#pragma once
// The plan of an insertion made from a translation (the model), whatever
// file held it: a block for each of its blocks, laid down as a script of
// the same messages would be.
//
// A message that is not translated goes in as the original's codes, taken
// from the image, not encoded again; a translated one as its text encoded
// through the table, a plan_text for each of its lines that encode, on
// their own, to the bytes of the whole text (else one, at its translation's
// place), so that a fault or a warning names the line of the source. Each
// message gets a plan_mark at its offset (`unchanged` when it keeps the
// original's codes), a run of empty messages one for the run, split where
// a pointer leads inside it; each pointer a plan_write to its message's
// start, in the order given. Lines are the source's own: a fault names
// FILE:LINE of the translation file.

#include "compiled_table.hpp"
#include "fault.hpp"
#include "insert_plan.hpp"
#include "script_reader.hpp"
#include "translation.hpp"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

// Builds a plan from messages handed on one at a time, in the image's
// order, each block's after its block: no model is held whole.
class translation_planner {
public:
    // Adds to `plan` (blocks and writes of source 0), for the image
    // `image`, encoding with `table`; the faults of the translated texts
    // (a false tag, text no entry matches) go to `faults`, naming `path`.
    translation_planner(insert_plan& plan, std::span<const std::uint8_t> image,
                        std::shared_ptr<const compiled_table> table, std::string path, std::vector<fault>& faults);

    // Opens the block of `b`'s range (its messages and pointers are not
    // looked at), at `b.place`.
    void open_block(const model_block& b);
    // The next message of the open block; its texts are needed only for
    // the call.
    void add_message(const model_message& m);
    // `count` empty messages (a line end code each) in a row from `offset`
    // on, at `place`.
    void add_empty(std::uint32_t offset, std::uint32_t count, source_place place);
    // A pointer to the message last added, or to one of the empty messages
    // last added.
    void add_pointer(const model_pointer& p);

private:
    void add_text(plan_block& b, unsigned line);
    void add_translation(plan_block& b, const model_message& m);

    insert_plan& plan_;
    std::span<const std::uint8_t> image_;
    std::shared_ptr<const compiled_table> table_;
    std::string path_;
    std::vector<fault>& faults_;
    bool empty_run_ = false; // the block's last mark is a run of empty messages
    std::string whole_, part_, joined_;
    std::vector<std::pair<std::string, unsigned>> pieces_; // a translation's lines, in script text, and their lines
    std::vector<encode_failure> failures_;
};

// The plan of the whole of `t`, as translation_planner makes it.
void plan_from_translation(const translation& t, std::span<const std::uint8_t> image,
                           std::shared_ptr<const compiled_table> table, const std::string& path, insert_plan& plan,
                           std::vector<fault>& faults);
