#pragma once
// The PO job: the messages as a gettext PO template on standard output,
// an entry for each message with text (po_dump.hpp), and a header that
// records the ranges.

#include "options.hpp"

// --po: the template on standard output. Returns the exit status.
int write_po(const command_line& line);
