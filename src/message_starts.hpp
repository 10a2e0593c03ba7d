#pragma once
// Where the messages of a ROM range start, as a script gives them: the
// range's first code and every code after one that ends a line (the line
// end code 0x00, the escapes FF00 and FF0A), less the run of line end codes
// that ends the range, which a script leaves out as free room. The script
// writer starts a line with its offset comment at each of these; they are
// the offsets a pointer may hold.
//
// The walk is the code reader's, with the codes between line ends skipped
// by table lookups alone: it runs over the whole range before the script
// is written, so it must cost little more than reading the bytes.

#include "code_reader.hpp"

#include <cstdint>
#include <cstdio>
#include <vector>

// Appends the message starts of `first` to `last` (inclusive) of `image`,
// in increasing order, to `starts`. A code that starts inside the range and
// goes on past the image's end still starts a message. Returns where
// reading stopped when the image ended or failed before `last`.
decode_result find_message_starts(std::FILE* image, std::uint32_t first, std::uint32_t last,
                                  std::vector<std::uint32_t>& starts);
