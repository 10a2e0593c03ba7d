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
//
// A script's messages (model_message::script_lines) go in as Atlas puts
// them: each line encoded on its own with the table in use, a plan_text
// for each, a plan_mark for each named message (`unchanged` when its lines
// are its original's), and a #WRITE to where the next text goes. Past its
// room by a little (and by the free room it could move to), a block's text
// is no longer encoded but counted (plan_block::cut).

#include "compiled_table.hpp"
#include "fault.hpp"
#include "insert_faults.hpp"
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
    // Adds a script's messages to `plan` as blocks and writes of `source`,
    // for an image of `image_size` bytes; the faults of its lines go to
    // `faults` (a line that is no UTF-8 to `reading`), naming `path`. Text
    // is encoded up to a little past a block's room and `free_room`
    // further.
    translation_planner(insert_plan& plan, std::size_t image_size, std::string path, insert_faults& faults,
                        std::size_t free_room, std::size_t source);

    // Opens the block of `b`'s range (its messages and pointers are not
    // looked at), at `b.place`.
    void open_block(const model_block& b);
    // The table the script lines after it are encoded with.
    void use_table(const std::shared_ptr<const compiled_table>& table);
    // The next message of a script, or the next part of the last one
    // (model_message::continued); its lines are needed only for the call.
    void add_lines(const model_message& m);
    // The next message of the open block; its texts are needed only for
    // the call.
    void add_message(const model_message& m);
    // `count` empty messages (a line end code each) in a row from `offset`
    // on, at `place`.
    void add_empty(std::uint32_t offset, std::uint32_t count, source_place place);
    // A pointer to the message last added, or to one of the empty messages
    // last added; or, model_pointer::to_next_text, to where the open
    // block's next text goes.
    void add_pointer(const model_pointer& p);

private:
    void add_text(plan_block& b, unsigned line);
    void add_translation(plan_block& b, const model_message& m);
    // A script's line past the block's limit, or once the faults are full.
    void add_line(plan_block& b, const model_line& l);
    // A line whose codes the table did not read whole (`encoded` false),
    // or with a `<` it did not take as a tag, or past the limit: encoded
    // again, its faults said, or counted, from `start` in the block's bytes.
    void finish_line(plan_block& b, const model_line& l, std::size_t start, std::size_t limit, bool encoded,
                     bool other_angle);
    // Room for the codes of a line of `text_size` bytes.
    void grow(plan_block& b, std::size_t text_size, std::size_t limit);
    // Counts into `b.unstored` (and its last mark's) the bytes of `text`
    // past the `stored` that `b.bytes` holds of it.
    void count_unstored(plan_block& b, std::string_view text, std::size_t stored);

    insert_plan& plan_;
    std::span<const std::uint8_t> image_;
    std::shared_ptr<const compiled_table> table_;
    std::string path_;
    std::vector<fault>* faults_ = nullptr;
    // A script's: where its lines' faults go, the image's size, the free
    // room, the source of its blocks and writes, and the matcher in use.
    insert_faults* line_faults_ = nullptr;
    std::size_t image_size_ = 0;
    std::size_t free_room_ = 0;
    std::size_t source_ = 0;
    const table_matcher* matcher_ = nullptr;
    std::size_t limit_ = 0; // the open block's: past it, a script's text is counted, not kept
    bool empty_run_ = false; // the block's last mark is a run of empty messages
    std::string whole_, part_, joined_;
    std::vector<std::pair<std::string, unsigned>> pieces_; // a translation's lines, in script text, and their lines
    std::vector<encode_failure> failures_;
};

// The plan of the whole of `t`, as translation_planner makes it, for a
// model held whole as a PO file's reader makes it (its messages' texts are
// no script lines, its pointers lead to messages).
void plan_from_translation(const translation& t, std::span<const std::uint8_t> image,
                           std::shared_ptr<const compiled_table> table, const std::string& path, insert_plan& plan,
                           std::vector<fault>& faults);
