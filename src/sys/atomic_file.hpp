#pragma once
// Replacing a file in one step. A reader of the path sees the old content or
// the new, never a part of either; a write that fails leaves the path as it
// was (absent if it was absent) and no temporary file behind it.
//
// Paths are UTF-8 on every system. A symbolic link at the path is followed:
// the file it names is replaced, in that file's folder, and the link stays.
// A path that names something other than a regular file (a folder, a
// device, a FIFO, a socket) is refused and left alone.
//
// The new content is written first to `.NAME.zividuvu-XXXXXX` in the
// folder of the file it replaces (a name that plain `ls` does not show).
// Should SIGINT, SIGTERM or SIGHUP end the run meanwhile (on Windows
// Ctrl+C, Ctrl+Break or the console's closing), that file is removed
// first; only a run killed outright leaves it. While it is there, a limit
// on the size of files fails the write ("File too large") instead of
// ending the run by SIGXFSZ.
//
// A file its owner may not write (mode 0444, on Windows the read-only
// attribute) is refused: "it is read-only", whoever runs the tool.

#include <cstdint>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Writes `bytes` to a new file in the folder of `path`, flushes it to the
// disk and renames it over `path`. A file that was there keeps its
// permission bits; a new one gets 0666 less the umask. Returns one line,
// "cannot write PATH: REASON", or nothing when the file was replaced.
std::optional<std::string> write_file_atomically(const std::string& path_utf8,
                                                 std::span<const std::uint8_t> bytes);

// The same in steps, for a writer that makes its content piece by piece
// or replaces several files as one: each started, written and flushed
// before the first is committed, so that any destination that cannot be
// written fails before a file is replaced. Up to `most_at_once` at a time.
// Each step returns the failure line, or nothing; after a failure the
// temporary is gone and every later step fails.
class file_replacement {
public:
    static constexpr int most_at_once = 8;

    file_replacement() = default;
    file_replacement(const file_replacement&) = delete;
    file_replacement& operator=(const file_replacement&) = delete;
    ~file_replacement(); // a temporary not yet renamed is removed

    // Finds the file `path` names and makes its temporary, which shows
    // that its folder is there and can be written.
    std::optional<std::string> start(const std::string& path_utf8);
    std::optional<std::string> write(std::span<const std::uint8_t> bytes);
    // Flushes the temporary to the disk and closes it.
    std::optional<std::string> flush();
    // Renames the temporary over the file, flushing it first if need be.
    std::optional<std::string> commit();

    // The temporary's name, while there is one.
    const std::string& temporary() const { return temporary_; }

private:
    std::optional<std::string> fail(const std::string& reason);
    void discard();

    std::string path_;      // as given, for messages
    std::string target_;    // the file replaced: the path, its links followed
    std::string temporary_; // empty: none
    std::intptr_t handle_ = -1;
    int slot_ = -1;         // the signal handlers' note of the temporary
    bool flushed_ = false;
    unsigned mode_ = 0;     // the permission bits the file gets
};

// The temporaries that runs killed outright (SIGKILL, a power cut) left
// beside the file `path` names, its links followed: `.NAME.zividuvu-` and
// six letters or digits, in that file's folder, by path. A run writing
// the same file at this moment has one there too.
std::vector<std::string> leftover_temporaries(const std::string& path_utf8);
