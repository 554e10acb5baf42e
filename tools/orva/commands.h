// orva's subcommands: one entry in kCommands (main.cpp) and one run_<name> function each.
#pragma once

#include <string>
#include <vector>

#include "cli.h"

namespace orva {

int run_sample(const std::vector<std::string> &args);
int run_info(const std::vector<std::string> &args);

inline constexpr Command kSample = {
    "sample", "the built-in sample picture through the library's main operations",
    "sample [--out DIR]\n"
    "  Draws the built-in 640 x 480 sample picture and takes it through conversion, gray scale,\n"
    "  palettes, black and white, run-length compression, copies, fills and every storage kind.\n"
    "  --out DIR  also write the pictures as BMP files into DIR (made when missing)",
    run_sample};

inline constexpr Command kInfo = {
    "info", "the version record and a round trip through every storage kind",
    "info\n"
    "  Prints the library's version record, then allocates, fills, reads back and frees a\n"
    "  bitmap in each storage kind.",
    run_info};

}  // namespace orva
