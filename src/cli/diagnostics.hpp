#pragma once
// Failure messages and warnings.
//
// A failure is one line on standard output, where the listing has always
// carried it, so that a listing and its message stay together. When
// standard output is no terminal (a file, a pipe) the same line goes to
// standard error as well, prefixed with the tool's name, so that a run
// redirected into a file does not fail unseen; not when standard error
// goes to that file or pipe too, where the line would show twice. A warning goes to standard
// error only: the listing stays as it was.
//
// A job whose standard output is data (the script, the exported table, the
// PO template) writes its failures to standard error only, so that no
// message can end up in the file it makes and be read back as data.

#include <string>

// From now on, failures go to standard error only.
void keep_failures_off_standard_output();

void report_failure(const std::string& line);
// The bytes report_failure would write now to standard output and to
// standard error (either may be empty), for a failure that must be told
// where no stream may be used.
struct failure_bytes {
    std::string to_output, to_error;
};
failure_bytes failure_bytes_of(const std::string& line);

// A failure whose line is fixed (the listing's "table data not found."),
// then on standard error what is wrong, as a line of its own: after the
// failure, where both streams reach one file.
void report_failure_with_reason(const std::string& line, const std::string& reason);

// For a failure inside a range: the listing's last line may be open, so the
// message goes on a line of its own.
void report_failure_after_text(const std::string& line);

// `path` is refused as an input: it is the file standard output writes to,
// which the shell has emptied or which the run would write into.
void report_input_is_output(const char* path);

void warn(const std::string& line);
