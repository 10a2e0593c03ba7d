// zividuvu: writes the message text of a Tovakia ROM image as a Shift-JIS
// listing, or its character table as a text table. This file only reads the
// command line and runs the job it names.

#include "exit_status.hpp"
#include "export_job.hpp"
#include "file_io.hpp"
#include "listing.hpp"
#include "options.hpp"
#include "report.hpp"
#include "texts.hpp"

#include <cstdio>

namespace {

int run(int argc, char** argv)
{
    command_line line;
    if (auto error = parse_command_line(argc, argv, line)) {
        write_title();
        report_failure(*error);
        return exit_failure;
    }
    switch (line.selected) {
    case job::usage:
        write_title();
        std::fputs(usage_text, stdout);
        return exit_ok;
    case job::listing:
        return write_listing(line);
    case job::export_table:
        return write_exported_table(line);
    case job::help:
        std::fputs(help_text, stdout);
        return exit_ok;
    case job::version:
        std::fputs(version_text, stdout);
        return exit_ok;
    }
    return exit_failure;
}

} // namespace

int main(int argc, char** argv)
{
    return finish_output(run(argc, argv));
}
