#pragma once
// The insertion run: the script put into a copy of the ROM image, written
// to --output, and the patch from the old image to the new to --patch.

#include "options.hpp"

// Writes nothing unless the whole script is good; each file it writes
// replaces its path in one step. Returns the exit status.
int write_insertion(const command_line& line);
