/*
 * Prints failure messages through C stdio's buffer.
 */
#include "report.hpp"

#include <cstdio>

void report_failure(const std::string& line)
{
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
}

void report_failure_after_text(const std::string& line)
{
    // Leaves an empty line where the last one was already ended.
    std::fputc('\n', stdout);
    report_failure(line);
}
