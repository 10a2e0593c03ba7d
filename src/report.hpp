#pragma once
// Failure messages. Each is one line on standard output, where the listing
// has always carried it, so that a listing and its message stay together.

#include <string>

void report_failure(const std::string& line);

// For a failure inside a range: the listing's last line may be open, so the
// message goes on a line of its own.
void report_failure_after_text(const std::string& line);
