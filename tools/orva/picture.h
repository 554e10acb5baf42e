// Pictures for orva: an owning bitmap, file input and output, the built-in sample picture, and
// progress with cancellation through the library's status callback.
#pragma once

#include <cstdint>
#include <string>

#include "orvakit.h"

namespace orva {

// A bitmap record that frees its storage when it goes out of scope.
class Picture {
public:
    Picture() = default;
    ~Picture() { reset(); }
    Picture(const Picture &) = delete;
    Picture &operator=(const Picture &) = delete;

    BitmapHandle *get() { return &bm_; }
    BitmapHandle *operator->() { return &bm_; }
    BitmapHandle &operator*() { return bm_; }
    bool live() const { return live_; }
    // Marks the record as holding a bitmap (after a call that allocated it succeeded).
    void adopt() { live_ = true; }
    void reset();
    // Frees this picture and takes over `other`'s bitmap.
    void take(Picture &other);

private:
    BitmapHandle bm_{};
    bool live_ = false;
};

// The picture formats the tool reads and writes (those built in are listed by formats()).
enum class Format { Unknown, Bmp, Png, Jpeg, Tiff };

// The format an output name asks for, by its extension.
Format format_of_name(const std::string &path);
// True when this build reads and writes `format`.
bool format_available(Format format);
// The formats of this build, e.g. "BMP PNG JPEG TIFF".
std::string formats();

// Reads a picture file (format by its first bytes). On failure `detail` may name the cause.
int32_t load_picture(const std::string &path, Picture &out, std::string *detail);
// Writes a picture in the format of the file name's extension. PNG and JPEG get the displayed
// picture (view perspective applied); TIFF keeps the stored rows and writes the perspective as its
// orientation; BMP goes through the library's DIB writer.
int32_t save_picture(BitmapHandle &bm, const std::string &path, std::string *detail);

// Draws the built-in sample picture (640 x 480, 24 bits): gradients, a disc, a checkered field,
// text-like strokes and fine lines.
int32_t make_sample(Picture &out, int32_t width = 640, int32_t height = 480);

// A picture from a file, or the sample picture for an empty path. Prints the failure itself and
// returns false.
bool open_input(const std::string &path, Picture &out);
// Writes `bm` to `path`, printing "wrote PATH ..." unless quiet; prints the failure itself.
bool write_output(BitmapHandle &bm, const std::string &path);

// While alive: the thread's status callback draws a progress bar on stderr (only when stderr is a
// terminal and the tool is not quiet) and answers kStopped once Ctrl-C was pressed.
class ProgressBar {
public:
    explicit ProgressBar(const char *label);
    ~ProgressBar();
    ProgressBar(const ProgressBar &) = delete;
    ProgressBar &operator=(const ProgressBar &) = delete;

private:
    static Z_STATUS callback(int32_t percent, void *user_data);
    const char *label_;
    bool draw_;
    int32_t shown_ = -1;
    Z_STATUSCALLBACK old_ = nullptr;
    void *old_data_ = nullptr;
};

// Installs the Ctrl-C handler (a first Ctrl-C asks the running operation to stop).
void install_interrupt_handler();
bool interrupted();

}  // namespace orva
