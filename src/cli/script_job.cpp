#include "script_job.hpp"
#include "char_table.hpp"
#include "exit_status.hpp"
#include "file_io.hpp"
#include "job_table.hpp"
#include "rom_file.hpp"
#include "script_dump.hpp"
#include "script_writer.hpp"

#include <cstdio>
#include <memory>

int write_script(const command_line& line)
{
    input_file rom = open_rom(line.rom_path);
    if (!rom)
        return exit_failure;
    // Static: a table of 12 KiB is better kept off the stack.
    static char_table chars;
    if (!load_job_table(line, table_use::utf8_exact, chars))
        return exit_failure;
    warn_of_header(rom.get(), line.rom_path);
    auto table = std::make_unique<script_table>(chars);
    script_out out(stdout);
    std::uint64_t first_line = 1 + write_script_header(out);
    if (line.pointers)
        first_line += write_pointer_header(out);
    script_form form{line.originals, line.columns};
    return dump_ranges(rom.get(), *table, line, script_ranges(line.ranges), form, first_line, out) ? exit_ok
                                                                                                     : exit_failure;
}
