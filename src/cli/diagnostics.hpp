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
//
// A standard stream that writes to an input (`>> tovak.gba`, `1<> s.txt`,
// `2>> tovak.tbl`) is barred: from then on nothing goes to it, so that the
// file stays as the shell left it, and failures go to the other stream
// alone, whichever job runs; with both barred, the status alone tells.

#include <cstdio>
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

// Warnings held back while a job's inputs are still being found (the
// tables a script loads): one written before standard error is found to
// write to such an input would be in it. They are written, in order, when
// released, unless standard error has been barred meanwhile.
class warnings_held {
public:
    warnings_held();
    ~warnings_held();
    warnings_held(const warnings_held&) = delete;
    warnings_held& operator=(const warnings_held&) = delete;
    void release();
};
