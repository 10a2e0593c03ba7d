#pragma once
// A translation, whatever file holds it: the blocks of the image that a
// translator works on, each with its messages (the original's codes and
// text beside the translator's text) and the pointers that lead to them.
// The readers of translation files make it, the writers write it, and the
// inserter's plan is made from it.
//
// A message is named by its offset in the original image. Its original
// codes are the image's `size` bytes there; its original text and its
// translation are in the form a translator types: each code as the text of
// its table entry, or raw as <$XX>, and the line end code as a line break
// (a script writes that one as "\n"). Where a reader holds the file's
// bytes for as long as the model lives, the texts may be views into them;
// a reader that hands its messages on one by one (translation_planner)
// need keep them only for the call.

#include <cstdint>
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

struct model_message {
    std::uint32_t offset = 0; // in the original image
    // Of its original codes, in bytes; a line end code that is the first
    // byte of its range's free room (where the range's run of 0x00 starts)
    // is left out, as a script leaves it out.
    std::uint32_t size = 0;
    std::string_view original; // its original text; may be empty when only the codes are known
    std::string_view translation; // the translator's text: used only when `translated`
    message_state state = message_state::untranslated;
    source_place place; // where the source names the message (a PO file: its msgctxt)
    source_place translation_place; // where its translation starts (a PO file: its msgstr)
    // Where each of the source's lines of `translation` starts in it, and
    // that line, in order, the first at 0. Empty: all of it at
    // `translation_place`.
    std::vector<std::pair<std::uint32_t, unsigned>> lines{};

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
};

struct model_block {
    std::uint32_t first = 0, last = 0; // inclusive
    std::string heading;               // UTF-8; empty for a range given by its offsets
    std::vector<model_message> messages; // in the image's order
    std::vector<model_pointer> pointers; // in the source's order
    source_place place;                  // where the source names the block
};

struct translation {
    std::vector<std::string> files; // by source_place::file
    std::vector<model_block> blocks;
};
