#pragma once
// The script job: the ranges of the section plan (or of --range, in their
// order) as a UTF-8 Atlas script on standard output, with no title
// (script_dump.hpp).

#include "options.hpp"

int write_script(const command_line& line);
