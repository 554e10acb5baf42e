// orva's option parsing, usage and failure messages.
#include "cli.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "orvakit.h"

namespace orva {

namespace {

// Set by the Options constructor and read through quiet(). Nothing turns it off again, so it holds
// for the rest of the process.
bool g_quiet = false;

// "-5" or "-0.5" is a value (a negative angle), not an option.
bool numeric(const std::string &a) {
    // Looks only at the first character after the dash: -5, -.5 and even -5abc count as values. An
    // option starting with a digit could therefore never be matched as one.
    return a.size() > 1 && a[0] == '-' &&
           (std::isdigit(static_cast<unsigned char>(a[1])) || a[1] == '.');
}

}  // namespace

bool quiet() {
    return g_quiet;
}

// Accepts the text only if strtoll consumes all of it: 12abc stops at a and is refused. Parsing in
// 64 bits lets the range check come before the narrowing cast, so 4294967297 is refused instead of
// turning into 1. On failure *out is left untouched.
bool parse_int(const std::string &text, int32_t lo, int32_t hi, int32_t *out) {
    if (text.empty()) return false;
    char *end = nullptr;
    // strtoll reports overflow through errno but does not clear it on success, so a leftover value
    // would refuse good numbers.
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != 0 || v < lo || v > hi) return false;
    *out = static_cast<int32_t>(v);
    return true;
}

// Items are written to out as they parse, so a failure at the third leaves the first two already
// stored.
bool parse_list(const std::string &text, size_t count, int32_t *out) {
    size_t start = 0;
    for (size_t i = 0; i < count; ++i) {
        const size_t comma = text.find(',', start);
        const bool last = i + 1 == count;
        // A comma must follow each item but the last. With count 3, 1,2 fails at the second item
        // for want of a comma; with count 2, 1,2,3 fails there because one remains.
        if (last != (comma == std::string::npos)) return false;
        const std::string part = text.substr(start, last ? std::string::npos : comma - start);
        if (!parse_int(part, INT32_MIN, INT32_MAX, &out[i])) return false;
        // After the last item comma is npos and this wraps to 0, a value no longer used because
        // the loop ends.
        start = comma + 1;
    }
    return true;
}

// Unlike parse_int, this writes *out before judging the text, so callers must not use it after
// false.
bool parse_double(const std::string &text, double *out) {
    if (text.empty()) return false;
    char *end = nullptr;
    errno = 0;
    *out = std::strtod(text.c_str(), &end);
    // strtod reads inf and nan without an error, hence the separate finiteness test.
    return errno == 0 && *end == 0 && std::isfinite(*out);
}

// Walks the arguments once, left to right, and ends at the first help request or error, so --help
// after an unknown option is not reached. What was gathered by then stays in given_ and
// positional_; callers need to test stop() before using either.
Options::Options(const Command &cmd, const std::vector<std::string> &args,
                 std::vector<std::string> flags, std::vector<std::string> valued,
                 size_t max_positional) {
    auto declared = [](const std::vector<std::string> &list, const std::string &name) {
        return std::find(list.begin(), list.end(), name) != list.end();
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (a == "-h" || a == "--help") {
            print_usage(cmd, false);
            stop_ = true;
            return;
        }
        // Handled before the declared lists, so commands need not declare it. It is not put in
        // given_, so has() answers false for it.
        if (a == "--quiet") {
            g_quiet = true;
        } else if (a.size() > 1 && a[0] == '-' && a != "-" && !numeric(a)) {
            if (declared(flags, a)) {
                given_.emplace_back(a, "");
            } else if (declared(valued, a)) {
                if (i + 1 >= args.size()) {
                    stop_ = true;
                    exit_code_ = usage_error(cmd, a + " needs a value");
                    return;
                }
                // The next argument is taken whatever it looks like, so --angle -30 works, and
                // --out --help makes --help the folder name.
                given_.emplace_back(a, args[++i]);
            } else {
                stop_ = true;
                exit_code_ = usage_error(cmd, "unknown option " + a);
                return;
            }
        } else {
            if (positional_.size() >= max_positional) {
                stop_ = true;
                exit_code_ = usage_error(cmd, "unexpected argument " + a);
                return;
            }
            positional_.push_back(a);
        }
    }
}

bool Options::has(const std::string &name) const {
    return std::any_of(given_.begin(), given_.end(),
                       [&](const auto &kv) { return kv.first == name; });
}

std::string Options::value(const std::string &name, const std::string &fallback) const {
    // Searched from the back so that the last of repeated options wins: --bits 4 --bits 8 gives 8.
    // A flag was stored with an empty string, so asking for its value gives that, not the
    // fallback.
    for (auto it = given_.rbegin(); it != given_.rend(); ++it) {
        if (it->first == name) return it->second;
    }
    return fallback;
}

void print_usage(const Command &cmd, bool to_stderr) {
    std::FILE *out = to_stderr ? stderr : stdout;
    std::fprintf(out, "usage: orva %s\n", cmd.usage);
}

int usage_error(const Command &cmd, const std::string &message) {
    std::fprintf(stderr, "orva %s: %s\n", cmd.name, message.c_str());
    print_usage(cmd, true);
    return kExitUsage;
}

int fail(const std::string &what, int32_t status) {
    std::fprintf(stderr, "orva: %s: %s (%d): %s\n", what.c_str(), status_name(status), status,
                 status_text(status));
    return status == kStopped ? kExitStopped : kExitFailure;
}

int fail(const std::string &message) {
    std::fprintf(stderr, "orva: %s\n", message.c_str());
    return kExitFailure;
}

namespace {

struct StatusInfo {
    int32_t code;
    const char *name;
    const char *text;
};

const StatusInfo kStatuses[] = {
    {Z_SUCCESS, "Z_SUCCESS", "the call succeeded"},
    {Z_ERR_NO_MEMORY, "Z_ERR_NO_MEMORY", "not enough memory"},
    {Z_ERR_NO_BITMAP, "Z_ERR_NO_BITMAP", "no bitmap, or the bitmap holds no pixels"},
    {Z_ERR_CODEC_FAILED, "Z_ERR_CODEC_FAILED", "the codec could not compress or decompress"},
    {Z_ERR_FILE_SEEK, "Z_ERR_FILE_SEEK", "a file position could not be set"},
    {Z_ERR_FILE_WRITE, "Z_ERR_FILE_WRITE", "a file could not be written"},
    {Z_ERR_FILE_READ, "Z_ERR_FILE_READ", "a file could not be read"},
    {Z_ERR_OUT_OF_RANGE, "Z_ERR_OUT_OF_RANGE", "a value is out of range"},
    {Z_ERR_INVALID_PARAMETER, "Z_ERR_INVALID_PARAMETER", "an argument is not valid"},
    {Z_ERR_INVALID_FORMAT, "Z_ERR_INVALID_FORMAT", "the data is not in a supported format"},
    {Z_ERR_INVALID_BPP, "Z_ERR_INVALID_BPP", "the bits per pixel are not supported here"},
    {Z_ERR_NOT_INITIALIZED, "Z_ERR_NOT_INITIALIZED", "a service is not initialised"},
    {Z_ERR_CORRUPT_DATA, "Z_ERR_CORRUPT_DATA", "the data is damaged"},
    {Z_ERR_TEMP_FILE, "Z_ERR_TEMP_FILE", "a temporary file could not be made"},
    {Z_ERR_HOTKEY, "Z_ERR_HOTKEY", "the hot key could not be registered"},
    {Z_ERR_HOTKEY_WINDOW, "Z_ERR_HOTKEY_WINDOW", "there is no window for hot keys"},
    {Z_ERR_CODEC_MODULE, "Z_ERR_CODEC_MODULE", "the continuous-tone codec module is missing"},
    {Z_ERR_FAX_CODEC_MODULE, "Z_ERR_FAX_CODEC_MODULE", "the bitonal codec module is missing"},
    {Z_ERR_BAD_STRUCT_SIZE, "Z_ERR_BAD_STRUCT_SIZE", "a record carries the wrong size"},
    {Z_ERR_INVALID_BITMAP, "Z_ERR_INVALID_BITMAP", "the bitmap is not valid for this call"},
    {Z_ERR_NO_OVERLAY, "Z_ERR_NO_OVERLAY", "there is no such overlay"},
    {Z_ERR_OVERLAY_UPDATE, "Z_ERR_OVERLAY_UPDATE", "the overlay could not be updated"},
    {Z_ERR_TOO_LARGE, "Z_ERR_TOO_LARGE", "the picture is too large"},
    {Z_ERR_SIGNED_DATA, "Z_ERR_SIGNED_DATA", "signed data is not supported here"},
};

const StatusInfo *find_status(int32_t status) {
    for (const StatusInfo &s : kStatuses) {
        if (s.code == status) return &s;
    }
    return nullptr;
}

}  // namespace

const char *status_name(int32_t status) {
    const StatusInfo *s = find_status(status);
    if (status == kStopped) return "stopped";
    return s != nullptr ? s->name : "Z_ERR_UNKNOWN";
}

const char *status_text(int32_t status) {
    const StatusInfo *s = find_status(status);
    if (status == kStopped) return "interrupted (Ctrl-C)";
    return s != nullptr ? s->text : "an unknown failure";
}

const char *kind_of(uint32_t memory_type) {
    switch (memory_type) {
        case Z_MEM_CONVENTIONAL:
            return "conventional";
        case Z_MEM_TILED:
            return "tiled";
        case Z_MEM_DISK:
            return "disk";
        case Z_MEM_COMPRESSED:
            return "compressed";
        case Z_MEM_SUPER_COMPRESSED:
            return "super-compressed";
        default:
            return "other";
    }
}

// Makes at most one level: for a/b with a missing, mkdir fails and its message is returned. *error
// is written only when the result is false.
bool ensure_folder(const std::string &path, std::string *error) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // Only a missing path leads to mkdir; other stat failures are reported as they are. Either
        // way errno comes from the call that failed last, which is the one the message describes.
        if (errno != ENOENT || ::mkdir(path.c_str(), 0777) != 0) {
            *error = path + ": " + std::strerror(errno);
            return false;
        }
    } else if (!S_ISDIR(st.st_mode)) {
        *error = path + ": not a folder";
        return false;
    }
    // Also reached for a folder just made, since the umask can take away write permission asked
    // for with 0777.
    if (::access(path.c_str(), W_OK) != 0) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace orva
