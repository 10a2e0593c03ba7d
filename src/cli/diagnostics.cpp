#include "diagnostics.hpp"
#include "fault.hpp"
#include "file_io.hpp"

#include <cstdio>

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

void report_failure(const std::string& line)
{
    if (!failures_on_standard_output) {
        warn(line);
        return;
    }
    put_line(line, stdout);
    // Where both streams reach one file or pipe, the copy would show the
    // line twice.
    if (!is_terminal(stdout) && !standard_error_is_output())
        warn(line);
}

void report_failure_with_reason(const std::string& line, const std::string& reason)
{
    report_failure(line);
    std::fflush(stdout);
    warn(reason);
}

failure_bytes failure_bytes_of(const std::string& line)
{
    failure_bytes b;
    if (failures_on_standard_output)
        b.to_output = printable(line, true) + '\n';
    if (!failures_on_standard_output || (!is_terminal(stdout) && !standard_error_is_output()))
        b.to_error = printable(prefixed(line), true) + '\n';
    return b;
}

void report_failure_after_text(const std::string& line)
{
    if (failures_on_standard_output)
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

void warn(const std::string& line)
{
    put_line(prefixed(line), stderr);
}
