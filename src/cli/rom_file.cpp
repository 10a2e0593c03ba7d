/*
 * Opens a ROM image for reading, refusing one that is also standard output, and compares its
 * header check byte with the value its header calls for; the stream overload reads just the header
 * and leaves the verdict to the span overload.
 */
#include "rom_file.hpp"
#include "diagnostics.hpp"
#include "rom_header.hpp"

#include <cstdio>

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
    if (stream_onto_input(rom.get())) {
        report_input_is_output(path);
        return nullptr;
    }
    return rom;
}

void warn_of_header(std::span<const std::uint8_t> image, const char* path)
{
    std::optional<std::uint8_t> needed = header_check_needed(image);
    // The order matters: the byte is indexed only once a needed value exists.
    if (!needed || image[header_check_offset] == *needed)
        return;
    char text[160];
    std::snprintf(text, sizeof text,
                  ": the header check byte at 0xBD is 0x%02X where the header asks for 0x%02X: a bad or edited "
                  "dump, whose patches apply to no other copy",
                  image[header_check_offset], *needed);
    warn(display_text(path) + text);
}

void warn_of_header(std::FILE* rom, const char* path)
{
    // ftell gives -1 on a pipe, where bytes read here could not be put back for the caller.
    if (std::ftell(rom) != 0) // not at its start, or a stream that cannot seek
        return;
    std::uint8_t header[header_size];
    std::size_t n = std::fread(header, 1, sizeof header, rom);
    // A short file sets end-of-file; fseek would clear that but not a read error, which later
    // reads would inherit.
    std::clearerr(rom);
    std::fseek(rom, 0, SEEK_SET);
    warn_of_header(std::span<const std::uint8_t>(header, n), path);
}
