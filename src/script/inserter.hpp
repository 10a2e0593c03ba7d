#pragma once
// An Atlas script put into a copy of a ROM image, with the bytes Atlas 1.12
// writes for the same script and table, and refusals where Atlas would
// lose text or grow the image.
//
// Commands: #VAR(Name, TABLE), #ADDTBL("file", Name), #ACTIVETBL(Name),
// #JMP($X) and #JMP($X, $Y); and for pointers #VAR(Name, CUSTOMPOINTER),
// #CREATEPTR(Name, "LINEAR", OFFSETTING, 32) and #WRITE(Name, $LOCATION).
// Any other command is an error. A #JMP starts a
// block: the range X to Y (inclusive), or X to the image's last byte. The
// text lines after it are encoded one by one with the active table, as
// Atlas encodes them (a match never spans two lines), and laid down from X;
// the rest of the range is set to 0x00, the line end code, so that the
// room left is free room. A block whose text does not fit, a range that
// reaches past the image's end or runs backwards, and ranges that overlap
// are errors. A relative #ADDTBL path is taken from the script's folder.
//
// #WRITE writes, at LOCATION, the 32-bit little-endian value of the offset
// where the next text of its block goes, less the pointer's OFFSETTING, as
// Atlas does (OFFSETTING $-8000000 makes a Game Boy Advance address). A
// LOCATION must lie in the image and outside every block.
//
// A comment "// OFFSET" (see parse_offset_comment) inside a block names
// the message of the original whose text follows it, for the report.
//
// Nothing is changed unless the whole script is good: on any error the
// result holds no image.

#include "fault.hpp"
#include "compiled_table.hpp"
#include "insert_faults.hpp"
#include "insert_plan.hpp"
#include "message_pairing.hpp"
#include "laid_script.hpp"
#include "relocation.hpp"
#include "script_reader.hpp"
#include "table_matcher.hpp"
#include "text_table.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Reads the file at `path` into `content`; on failure returns false with
// `reason` set.
using file_reader =
    std::function<bool(const std::string& path, std::string& content, std::string& reason)>;


// A pointer a #WRITE rewrote.
struct pointer_report {
    unsigned line = 0; // of the #WRITE
    std::uint32_t location = 0;
    std::uint32_t old_value = 0;
    std::uint32_t new_value = 0;
    std::uint32_t target = 0; // the offset the text it points to starts at
    std::size_t source = 0;   // insertion::sources
};

struct insertion {
    std::vector<std::uint8_t> image; // the new image, as large as the old one
    std::vector<block_report> blocks;
    std::vector<pointer_report> pointers; // in the script's order
    std::vector<std::string> sources;     // the scripts, by block_report::source
    // By source, for a script whose offset comments name nothing: what
    // origin_difference says of it.
    std::vector<std::optional<std::string>> unlike_origin;
    relocation_result relocation;
};

// Stage 1: reads `script`, the bytes of the file `script_path`, into `plan`,
// after what it holds: its blocks and writes are added with `script_path`
// as their source, and its variables are its own. For an image of
// `image_size` bytes, reading tables through `read`. A command's own faults
// (a bad argument, an offset outside the image, text no table entry
// matches) are added to `faults` as "SCRIPT:LINE[:COLUMN]: what is wrong",
// a table's own faults as "TABLE:LINE: ..."; the plan is then incomplete.
// The script is read into the model of a translation (translation.hpp),
// message by message, and the plan made from it by translation_planner.
// A block's text is encoded up to a little past its room, and `free_room`
// further: what free space could take (so that moving it loses nothing).
void read_script_plan(std::string_view script, const std::string& script_path,
                      std::size_t image_size, const file_reader& read, insert_plan& plan,
                      insert_faults& faults, std::size_t free_room = 0, table_cache* tables = nullptr);

// Stage 2: adds to `faults` what is wrong with the placed blocks and the
// writes of `plan` taken together, for an image of `image_size` bytes.
// Changes nothing. A fault names its line in the block's source, or in
// `script_path` for a plan without sources. Given the image, a block too
// long for its range names each message that grew against the original.
void check_plan(const insert_plan& plan, const std::string& script_path, std::size_t image_size,
                insert_faults& faults, std::span<const std::uint8_t> old_image = {});


// Stage 3: the new image, a copy of `rom` with `plan` laid down; the
// pointers it rewrote go to `pointers`, in the plan's order. The plan must
// have passed check_plan.
std::vector<std::uint8_t> lay_down_plan(const insert_plan& plan, std::span<const std::uint8_t> rom,
                                        std::vector<pointer_report>& pointers);

// Stage 4, pair_plan (message_pairing.hpp): the report of each placed
// block, from the image before and after laying it down.

// One script of an insertion.
struct script_file {
    std::string_view text;
    std::string path;
    // A source that is no script, read into the blocks and writes of a
    // plan of its own (of source 0, its faults already said): moved into
    // the insertion's plan in the script's place. `text` is then unused.
    insert_plan* plan = nullptr;
};

struct box_rule;

struct insert_options {
    // Warn of visible lines of translated text wider than this (0: none),
    // or with `columns_learned`, than each block's learned box (plan_box.hpp).
    std::size_t columns = 0;
    std::span<const free_range> free; // where text that does not fit may move
    // Called with a script's index in `scripts` once it is read into the
    // plan: its text is not looked at again, and its memory may go.
    std::function<void(std::size_t)> read_done = {};
    table_cache* tables = nullptr; // kept across insertions when given
    bool columns_learned = false;
    // Given: the translated text wrapped into each block's box first.
    const box_rule* wrap = nullptr;
    // Given: the plan as it was laid down, moved there once the insertion
    // is done.
    insert_plan* laid_plan = nullptr;
};

// The four stages in a row: inserts `scripts`, read in order into one
// plan, into a copy of `rom`, moving text that does not fit into the free
// ranges when there are any. Every fault is added to `errors` as
// insert_faults::report_to adds them, each script's reading first, and
// every warning to `warnings`. Returns true, with `result` filled, when
// there was no fault.
bool insert_scripts(std::span<const script_file> scripts, std::span<const std::uint8_t> rom,
                    const file_reader& read, const insert_options& options, insertion& result,
                    std::vector<fault>& errors, std::vector<fault>& warnings);

// One script, its warnings dropped.
bool insert_script(std::string_view script, const std::string& script_path,
                   std::span<const std::uint8_t> rom, const file_reader& read, insertion& result,
                   std::vector<fault>& errors, std::span<const free_range> free = {},
                   table_cache* tables = nullptr);

// The path a script's #ADDTBL("table") names: `table` itself when it is
// absolute, else `table` in the folder of `script_path`.
std::string table_path_from_script(const std::string& script_path, const std::string& table);
