#pragma once
// The ROM image as the jobs that read it in ranges open it.

#include "file_io.hpp"

#include <cstdint>
#include <cstdio>
#include <span>

// Opens the ROM image at `path` for reading. When it cannot be opened, or
// is the file standard output writes to, reports why and returns nothing.
input_file open_rom(const char* path);

// Warns once when the image's header check byte does not match its
// header; an image too short to hold a header is not checked. The first
// overload reads the open image's first bytes and leaves it at its start.
void warn_of_header(std::FILE* rom, const char* path);
void warn_of_header(std::span<const std::uint8_t> image, const char* path);
