#include "rom_file.hpp"
#include "diagnostics.hpp"

#include <string>

input_file open_rom(const char* path)
{
    input_file rom(open_file(path, "rb"));
    if (!rom) {
        // The listing's line is fixed; what is wrong goes on a line of its own.
        report_failure_with_reason("file " + display_text(path) + " not found.",
                                   display_text(path) + ": " + open_failure(path));
        return nullptr;
    }
    if (is_standard_output(rom.get())) {
        report_input_is_output(path);
        return nullptr;
    }
    return rom;
}
