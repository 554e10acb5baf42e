// orva: a command-line front end to the library, over its public interface only.
//
//   orva [--version] [--help] COMMAND [ARGS...]     (see cli.h for the conventions)
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli.h"
#include "commands.h"
#include "orvakit.h"
#include "picture.h"

namespace {

// Picks the command named by the first argument and runs it with the arguments after it. One table
// serves both the help listing and the lookup, so an entry added here appears in both, in this
// order. Help and version requests are answered before the lookup.
const orva::Command *const kCommands[] = {
    &orva::kDemo,   &orva::kSample,   &orva::kInfo,    &orva::kConvert, &orva::kColors,
    &orva::kResize, &orva::kRotate,   &orva::kFlip,    &orva::kReverse, &orva::kTurn,
    &orva::kShear,  &orva::kCrop,     &orva::kView,    &orva::kCombine, &orva::kWarp,
    &orva::kAlpha,  &orva::kScramble, &orva::kStorage,
};

// The caller picks the stream: stdout when help was asked for, stderr when it accompanies a usage
// error.
void print_overview(std::FILE *out) {
    std::fprintf(out, "usage: orva [--version] [--help] COMMAND [ARGS...]\n\ncommands:\n");
    for (const orva::Command *c : kCommands) std::fprintf(out, "  %-10s %s\n", c->name, c->summary);
    std::fprintf(out,
                 "\n'orva COMMAND --help' describes one command; every command takes --quiet.\n");
}

int print_version() {
    VersionInfo v;
    // Without a version record the tool still prints its own version and formats, and reports
    // success.
    if (Z_VersionInfo(&v, Z_VERSIONINFO_SIZE) != Z_SUCCESS) {
        std::printf("orva %s\npicture formats: %s\n", ORVA_VERSION, orva::formats().c_str());
        return orva::kExitOk;
    }
    std::printf("orva %s (library %u.%u)\npicture formats: %s\n", ORVA_VERSION, v.MajorVersion,
                v.MinorVersion, orva::formats().c_str());
    return orva::kExitOk;
}

}  // namespace

int main(int argc, char **argv) {
    // Has to come first, because argv[1] is a null pointer when no argument is given and cannot
    // initialise a std::string.
    if (argc < 2) {
        print_overview(stderr);
        return orva::kExitUsage;
    }
    const std::string first = argv[1];
    if (first == "-h" || first == "--help" || first == "help") {
        print_overview(stdout);
        return orva::kExitOk;
    }
    if (first == "--version") return argc == 2 ? print_version() : orva::kExitUsage;
    // For "orva info a.bmp" this holds just "a.bmp"; with argc == 2 the range is empty.
    const std::vector<std::string> args(argv + 2, argv + argc);
    orva::install_interrupt_handler();
    for (const orva::Command *c : kCommands) {
        if (first == c->name) return c->run(args);
    }
    std::fprintf(stderr, "orva: unknown command '%s'\n\n", first.c_str());
    print_overview(stderr);
    return orva::kExitUsage;
}
