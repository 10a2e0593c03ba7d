#pragma once
// The command line: long options before the ROM path, then the path.
//
// Options are matched by their whole name, as `--name` or `--name=value`;
// `--` ends them. Any other argument before the ROM path that starts with
// `-` is an error, which names the nearest option when one is close. The
// first argument that is not an option is the ROM path; the listing
// ignores the arguments after it (they are kept, for a warning), and for
// any other job they are an error. An option that takes a value is given
// once, unless its row makes it repeatable (--range).
//
// The line selects exactly one job. --help, and after it --version, win
// over everything else before the ROM path, a bad value included.
// Otherwise --insert selects the insertion, --export-table the table export,
// --script the script, --po the PO template, and any other line the
// listing, or the usage line when it names no ROM. Every other option given must belong to the selected
// job: the listing takes --utf8, --offsets, --range and --table or
// --text-table; the export takes --table or --text-table and no ROM path;
// the script takes --range, --pointers, --no-original, --columns=N and
// --table or --text-table, and a ROM path; the PO template takes --range
// and --table or --text-table, and a ROM path; the insertion takes
// --output, --patch, --columns (N or auto), --wrap, --wrap-codes (with
// --wrap only) and a ROM path,
// and for a PO file (FILE.po or FILE.pot) --table or --text-table and
// --pointers. A range runs forwards (FIRST at most LAST), and the script's
// ranges do not overlap.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The largest Game Boy Advance ROM: --grow makes no image larger.
inline constexpr std::uint32_t max_rom_size = 32u << 20;

struct rom_range {
    std::uint32_t first;
    std::uint32_t last;
};

enum class job {
    usage,        // a listing without a ROM path: the usage line
    listing,
    export_table,
    insert,
    script,
    po,
    help,
    version,
};

struct command_line {
    job selected = job::usage;
    bool utf8 = false;
    bool offsets = false;
    bool pointers = false; // script: #WRITE lines for the pointers to its messages
    bool originals = true; // script: each message's original lines as comments
    std::size_t columns = 0; // script, insert: warn of visible lines wider than this; 0: none
    bool columns_learned = false; // insert, --columns=auto: than each block's learned box
    bool wrap = false;            // insert: wrap the translated text into the box
    std::size_t wrap_columns = 0; // 0: --wrap=auto, each block's learned box
    std::size_t wrap_lines = 0;   // lines a box; 0: any
    std::string wrap_line_code{"\xFF\x00", 2}; // the codes a break and a page break write
    std::string wrap_page_code{"\xFF\x0A", 2};
    const char* table_path = "tovak.tbl";
    const char* text_table_path = nullptr; // set: read it instead of table_path
    std::vector<rom_range> ranges; // empty: the fixed sections
    std::vector<const char*> insert_scripts; // read in order into one insertion
    const char* output_path = nullptr; // insert: the new image
    const char* patch_path = nullptr;  // insert: a patch from ROM to the new image
    std::vector<rom_range> free_ranges; // insert: where text that does not fit may go
    std::optional<std::uint32_t> grow_size; // insert: the new image's size
    const char* laid_script_path = nullptr; // insert: the script as laid down
    bool verbose = false; // insert: every message and pointer in the report
    const char* rom_path = nullptr;
    std::vector<const char*> ignored; // the arguments after the ROM path
};

// Fills `line` from the arguments after the program name. Returns the
// message for the first bad option, or nothing when the line is good; in
// both cases `line.selected` is the job the line asks for.
std::optional<std::string> parse_command_line(int argc, char** argv, command_line& line);

// Whether --insert names a PO file rather than a script: by its ending.
bool is_po_path(const char* path);

// The files the selected job reads, as the command line names them: the
// ROM image, the table (for --insert only with a PO file), the scripts of
// --insert. The tables a script loads are known only once it is read.
std::vector<const char*> input_paths(const command_line& line);

// Reads "FIRST:LAST", each offset hexadecimal with 0x or decimal.
std::optional<rom_range> parse_range(const std::string& text);
