#pragma once
// Writes a character table as a text table file of the kind that general
// table-based dumpers and hex editors read: UTF-8 `hex=text` lines.

#include "char_table.hpp"

#include <cstdio>

// `table` must already hold UTF-8 entries. Empty entries are left out; the
// codes with fixed meanings (line ends, the ideographic space, silent pairs
// and escapes) are written as the format's end and control-code entries.
void export_table(const char_table& table, std::FILE* out);
