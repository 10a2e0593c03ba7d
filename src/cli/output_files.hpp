#pragma once
// The files an insertion writes: each checked against the files it reads
// and against the others before any work, then all replaced as one.

#include "options.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// A file the run reads or writes, by its role in a message.
struct role {
    const char* name;
    std::string path;
};

// An output that is an input, or the other output, would be lost or would
// destroy what it is made from: false after one line naming both roles.
bool outputs_stand_apart(const command_line& line, const std::vector<role>& inputs);

// An output of the run and its new content.
struct output_file {
    const char* path;
    std::span<const std::uint8_t> bytes;
};

// Replaces the outputs as one. Every destination is checked, and its new
// content written beside it and flushed to the disk, before the first is
// renamed into place: a folder that is missing or cannot be written, an
// output that is no regular file or is read-only, a full disk, each fails
// the run with every file as it was. Only a rename can fail later, and its
// line names the outputs already in place. Temporaries that killed runs
// left beside an output are named in a warning first. False after
// reporting the failure.
bool replace_outputs(const std::vector<output_file>& outputs);
