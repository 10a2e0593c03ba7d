#pragma once
// The messages of the ranges as a PO file holds them, for the template
// and for reading a translated PO file back against the image: each a
// model_message, as script_out::collecting hands them on.
//
// An entry is a message with text: its msgctxt the message's offset (six
// hex digits or more), its msgid the message's script text with each "\n"
// of the script a line break, and a line break after the last message of a
// range too when a line end code ends it (the script counts that one into
// the free room). Empty messages and the free room have no entry. The
// header's field X-Zividuvu-Ranges records the ranges, so that an insert
// dumps the same messages again.

#include "file_io.hpp"
#include "hex.hpp"
#include "options.hpp"
#include "script_dump.hpp"
#include "script_writer.hpp"
#include "translation.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

inline constexpr char ranges_field[] = "X-Zividuvu-Ranges";

inline std::string hex6(std::uint64_t n) { return hex_text(n, 6); }

// The script's "\n" (the line end codes' text) as a line break, and back.
std::string po_text(std::string_view script);
std::string script_text(std::string_view po);

// The msgid of a message: with a line break for a line end that the script
// counts into the free room.
std::string message_id(const model_message& m);

// A message with text has an entry; an empty one (its line end code
// alone) has none.
inline bool has_text(const model_message& m) { return !m.original.empty(); }

// Writes `offset` as put_hex(out, offset, 6) does, and returns how many
// digits; it may write up to eight.
std::size_t put_offset(char* out, std::uint32_t offset);

// The bytes put_msgid may write for `m`, at most: it may write past the
// end it returns, up to there.
inline std::size_t msgid_room(const model_message& m) { return 5 * m.original.size() + 64; }
// Writes the msgid line(s) of `m` at `out`, byte for byte as
// append_po_string(out, "msgid", message_id(m)) does, straight from the
// script's text: the runs between the bytes that need more than a copy
// are copied whole. Returns the end of what it wrote.
char* put_msgid(char* out, const model_message& m);

// The ROM and the table, as a PO job needs them.
struct dump {
    input_file rom;
    std::unique_ptr<script_table> table;
    std::string text_table; // the file of --text-table, as it was read; empty without
};

// Opens the ROM and loads the table of `line` into `d`. Returns false
// after reporting why it could not.
// `template_job`: for the PO template, which warns of a header that does
// not check; an insertion checks the image itself.
bool open_dump(const command_line& line, dump& d, bool template_job);
