// orva's command-line conventions, shared by every subcommand:
//   - options are `--name`, `--name VALUE` or `-x`; anything not declared is an error;
//   - usage errors print the subcommand's usage on stderr and exit 2;
//   - `-h` / `--help` print the usage on stdout and exit 0;
//   - failures print "orva: <what>: <status name> (<code>): <sentence>" on stderr and exit 1;
//   - paths are taken as given, relative to the caller's folder;
//   - every subcommand takes `--quiet` (no progress bar, no report lines; failures still print).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orva {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitStopped = 130;  // the operation was stopped by Ctrl-C

// The answer of orva's status callback after Ctrl-C: a positive value, no library code.
inline constexpr int32_t kStopped = 2;

// One subcommand: its name, a one-line summary, its usage text and its entry point.
struct Command {
    const char *name;
    const char *summary;
    const char *usage;  // the lines after "usage: orva ", without a trailing newline
    int (*run)(const std::vector<std::string> &args);
};

// Parses a number or a comma-separated list of `count` integers; false when malformed.
bool parse_int(const std::string &text, int32_t lo, int32_t hi, int32_t *out);
bool parse_list(const std::string &text, size_t count, int32_t *out);
bool parse_double(const std::string &text, double *out);

// Parses `args` against declared options. `flags` take no value, `valued` take one.
class Options {
public:
    Options(const Command &cmd, const std::vector<std::string> &args,
            std::vector<std::string> flags, std::vector<std::string> valued, size_t max_positional);

    // True when the call must end now (help shown, or a usage error), with exit_code().
    bool stop() const { return stop_; }
    int exit_code() const { return exit_code_; }
    bool has(const std::string &name) const;
    std::string value(const std::string &name, const std::string &fallback = "") const;
    const std::vector<std::string> &positional() const { return positional_; }

private:
    std::vector<std::pair<std::string, std::string>> given_;
    std::vector<std::string> positional_;
    bool stop_ = false;
    int exit_code_ = kExitOk;
};

// Prints "usage: orva ..." for `cmd` on stderr (usage errors) or stdout (help).
void print_usage(const Command &cmd, bool to_stderr);
// A usage error: the message and the usage on stderr; returns kExitUsage.
int usage_error(const Command &cmd, const std::string &message);
// A failed call: "orva: <what>: <name> (<status>): <sentence>" on stderr; returns kExitFailure
// (kExitStopped when the call was stopped by Ctrl-C).
int fail(const std::string &what, int32_t status);
// A failure that is not a library status; returns kExitFailure.
int fail(const std::string &message);

// The symbolic name and a plain sentence for a library status code.
const char *status_name(int32_t status);
const char *status_text(int32_t status);

// The name of a storage kind as Z_GetBitmapMemoryInfo reports it.
const char *kind_of(uint32_t memory_type);

// Whether --quiet was given.
bool quiet();

// True when the folder exists (or was made) and is writable.
bool ensure_folder(const std::string &path, std::string *error);

}  // namespace orva
