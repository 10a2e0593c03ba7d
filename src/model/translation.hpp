#pragma once
// A translation, whatever file holds it: the blocks of the image that a
// translator works on, each with its messages (the original's codes and
// text beside the translator's text) and the pointers that lead to them.
// The readers of translation files make it, the writers write it, and the
// inserter's plan is made from it.
//
// A message is named by its offset in the original image. Its original
// codes are the image's `size` bytes there; its translation is in the form
// a translator types: each code as the text of its table entry, or raw as
// <$XX>, and the line end code as a line break (a script writes that one
// as "\n", and so does the original text). Where a reader holds the file's
// bytes for as long as the model lives, the texts may be views into them;
// a reader that hands its messages on one by one (translation_planner),
// and the image's dump that hands them to a writer one by one
// (script_out::collecting), need keep them only for the call.
//
// An Atlas script says more than a PO file does, and its reader hands its
// messages on as they complete, in parts where a command stands between
// two lines: each text line is encoded on its own (a match never spans two
// lines) with the table active at it, text before a block's first offset
// comment belongs to no named message, and a #WRITE leads where the
// block's next text goes, which may be inside a message.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

enum class message_state : std::uint8_t { untranslated, translated, fuzzy };

// Where a part of the translation came from: a file of translation::files
// and its line (from 1; 0 when none applies).
struct source_place {
    std::uint32_t file = 0;
    unsigned line = 0;
};

// A text line of a script, encoded on its own with the table active at
// it: a reader hands a message's lines on before the table changes
// (translation_planner::use_table), so that a part's lines share one.
struct model_line {
    std::string_view text; // without its line end
    unsigned line = 0;
    // It and its message's lines before it are each as the original's
    // comment above them has it: text that looks like a tag but is none
    // goes in unremarked, as the script writer wrote it.
    bool as_original = false;
};

struct model_message {
    std::uint32_t offset = 0; // in the original image
    // Of its original codes, in bytes; a line end code that is the first
    // byte of its range's free room (where the range's run of 0x00 starts)
    // is left out, as a script leaves it out.
    std::uint32_t size = 0;
    bool ends_in_free_room = false; // its line end code is that first byte of the free room, left out
    // Its original text as a script's line writes it, its lines joined
    // (each line end code as the two characters \n); empty when only the
    // codes are known, and for a message that is its line end code alone.
    std::string_view original;
    std::string_view translation; // the translator's text: used only when `translated`
    message_state state = message_state::untranslated;
    source_place place; // where the source names the message (a PO file: its msgctxt)
    source_place translation_place; // where its translation starts (a PO file: its msgstr)
    // Where each of the source's lines of `translation` starts in it, and
    // that line, in order, the first at 0. Empty: all of it at
    // `translation_place`.
    std::vector<std::pair<std::uint32_t, unsigned>> lines{};

    // A script's message, whose text is `script_lines`, encoded whatever
    // its state: `untranslated` says that every line of it (`text_lines`
    // in all its parts, the first at `translation_place`) is as the
    // original's comment above it has it.
    std::span<const model_line> script_lines{};
    std::uint32_t count = 1; // of messages named: more than 1, a run of empty ones
    bool named = true;       // false: text before its block's first offset comment, paired by counting
    bool continued = false;  // the lines go on the message handed on before, after a command between them
    std::uint32_t text_lines = 0;

    bool translated() const { return state == message_state::translated; }
};

// A pointer that leads to a message's text: the 32-bit little-endian word
// at `location` holds the message's offset plus `offsetting`'s negation
// (a Game Boy Advance address for OFFSETTING $-8000000).
struct model_pointer {
    std::uint32_t location = 0;
    std::uint32_t target = 0; // the offset of the message it leads to
    std::int64_t offsetting = 0;
    source_place place;
    // A script's #WRITE: it leads where its block's next text goes (inside
    // a message, between two of its lines, or after it), not to `target`.
    bool to_next_text = false;
};

struct model_block {
    std::uint32_t first = 0, last = 0; // inclusive
    std::string heading;               // UTF-8; empty for a range given by its offsets
    std::vector<model_message> messages; // in the image's order
    std::vector<model_pointer> pointers; // in the source's order
    source_place place;                  // where the source names the block
    bool placed = true; // false: its range was refused; its text is read for its own faults only
};

struct translation {
    std::vector<std::string> files; // by source_place::file
    std::vector<model_block> blocks;
};
