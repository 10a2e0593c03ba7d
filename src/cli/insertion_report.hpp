#pragma once
// The report of an insertion that succeeded, on standard output: each
// block, the free ranges text moved to, the pointers rewritten, the
// counts; its warnings on standard error.

#include "inserter.hpp"
#include "po_source.hpp"

#include <cstddef>

void write_report(const insertion& result);

// A PO file's counts, and its lines in the report in place of the
// script's, for the insertion's source `source`.
void report_po(const po_script& po, const char* path, insertion& result, std::size_t source);
