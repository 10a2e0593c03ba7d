#include "report.hpp"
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

void report_input_is_output(const char* path)
{
    report_failure(prefix + display_text(path) + ": input file is output file");
}

void warn(const std::string& line)
{
    put_line(prefixed(line), stderr);
}
