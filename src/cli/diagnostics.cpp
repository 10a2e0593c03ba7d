#include "diagnostics.hpp"
#include "fault.hpp"
#include "file_io.hpp"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr char prefix[] = "zividuvu: ";

// A line that already names the tool is not prefixed twice.
std::string prefixed(const std::string& line)
{
    return line.rfind(prefix, 0) == 0 ? line : prefix + line;
}

bool failures_on_standard_output = true;

// One whole line: a byte of it that is a control character (a zero byte
// among them) is shown as \xNN, so that it neither cuts the line nor
// starts another.
void put_line(const std::string& line, std::FILE* out)
{
    std::string shown = printable(line, true) + '\n';
    write_block(shown.data(), shown.size(), out);
}

} // namespace

void keep_failures_off_standard_output() { failures_on_standard_output = false; }

namespace {

// Where report_failure puts a line now: standard output, standard error
// (prefixed), or both.
struct failure_streams {
    bool output, error;
};

failure_streams failure_streams_now()
{
    bool output_barred = stream_barred(stdout), error_barred = stream_barred(stderr);
    if (output_barred || error_barred)
        return {!output_barred, !error_barred};
    if (!failures_on_standard_output)
        return {false, true};
    // Where both streams reach one file or pipe, the copy would show the
    // line twice.
    return {true, !is_terminal(stdout) && !standard_error_is_output()};
}

} // namespace

void report_failure(const std::string& line)
{
    failure_streams to = failure_streams_now();
    if (to.output)
        put_line(line, stdout);
    if (to.error)
        put_line(prefixed(line), stderr);
}

void report_failure_with_reason(const std::string& line, const std::string& reason)
{
    report_failure(line);
    warn(reason);
}

failure_bytes failure_bytes_of(const std::string& line)
{
    failure_streams to = failure_streams_now();
    failure_bytes b;
    if (to.output)
        b.to_output = printable(line, true) + '\n';
    if (to.error)
        b.to_error = printable(prefixed(line), true) + '\n';
    return b;
}

void report_failure_after_text(const std::string& line)
{
    if (failure_streams_now().output)
        std::fputc('\n', stdout);
    report_failure(line);
}

namespace {

// Whether the file at `path` holds nothing: an input that is standard
// output and is empty before the run wrote a byte was emptied by the
// shell's `>`.
bool is_empty_file(const char* path)
{
    input_file f(open_file(path, "rb"));
    return f && std::fgetc(f.get()) == EOF && !std::ferror(f.get());
}

} // namespace

void report_input_is_output(const char* path)
{
    std::string line = prefix + display_text(path) + ": input file is output file";
    if (is_empty_file(path))
        line += "; the shell emptied it for the redirection before zividuvu started, so it must come back "
                "from a copy (redirect to another name)";
    report_failure(line);
}

namespace {

bool holding = false;
std::vector<std::string> held;

} // namespace

void warn(const std::string& line)
{
    if (holding)
        held.push_back(prefixed(line));
    else if (!stream_barred(stderr)) {
        // What the report printed so far goes first, so that where both
        // streams reach one file the warning stands between whole lines.
        if (!stream_barred(stdout))
            std::fflush(stdout);
        put_line(prefixed(line), stderr);
    }
}

warnings_held::warnings_held() { holding = true; }

warnings_held::~warnings_held() { release(); }

void warnings_held::release()
{
    holding = false;
    for (const std::string& line : held)
        warn(line);
    held.clear();
}
