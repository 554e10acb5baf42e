// orva's picture commands: each reads IN (or draws the sample), calls one family of the library
// and writes OUT.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli.h"
#include "commands.h"
#include "picture.h"

namespace orva {
namespace {

// One row of an option table: the word typed on the command line and the library constant it
// stands for.
struct Named {
    const char *name;
    uint32_t value;
};

// The values are plain method codes, not flag bits. run_colors shifts the chosen one into place
// with Z_COLORRES_DITHER_SHIFT before it joins the other flags.
const Named kDitherNames[] = {
    {"none", Z_DITHER_NONE},           {"floyd", Z_DITHER_FLOYD_STEINBERG},
    {"stucki", Z_DITHER_STUCKI},       {"burkes", Z_DITHER_BURKES},
    {"sierra", Z_DITHER_SIERRA},       {"stevenson", Z_DITHER_STEVENSON_ARCE},
    {"jarvis", Z_DITHER_JARVIS},       {"ordered", Z_DITHER_ORDERED},
    {"clustered", Z_DITHER_CLUSTERED},
};

// run_view also takes the numbers 1 to 8 in place of these words, and tries the number first.
const Named kViewNames[] = {
    {"top-left", Z_VIEW_TOP_LEFT},         {"top-right", Z_VIEW_TOP_RIGHT},
    {"bottom-right", Z_VIEW_BOTTOM_RIGHT}, {"bottom-left", Z_VIEW_BOTTOM_LEFT},
    {"left-top", Z_VIEW_LEFT_TOP},         {"right-top", Z_VIEW_RIGHT_TOP},
    {"right-bottom", Z_VIEW_RIGHT_BOTTOM}, {"left-bottom", Z_VIEW_LEFT_BOTTOM},
};

// These values are ORed directly into the flag word in run_combine, so unlike the dithering codes
// they need no shift.
const Named kCombineOps[] = {
    {"and", Z_CB_OP_AND},
    {"or", Z_CB_OP_OR},
    {"xor", Z_CB_OP_XOR},
    {"add", Z_CB_OP_ADD},
    {"subtract", Z_CB_OP_SUBTRACT_SRC},
    {"multiply", Z_CB_OP_MULTIPLY},
    {"average", Z_CB_OP_AVERAGE},
    {"min", Z_CB_OP_MINIMUM},
    {"max", Z_CB_OP_MAXIMUM},
};

// Linear search by exact, case-sensitive match. The array is taken by reference so that N is
// deduced, and a row added to a table is found without a count to update. On a miss *out keeps its
// old value, so callers must test the result before using it.
template <size_t N>
bool lookup(const Named (&table)[N], const std::string &name, uint32_t *out) {
    for (const Named &n : table) {
        if (name == n.name) {
            *out = n.value;
            return true;
        }
    }
    return false;
}

// The [IN] OUT pair of a picture command; false (after the usage error) when it is not usable.
struct InOut {
    // An empty in means that no input file was named; open_input gets it in that form.
    std::string in, out;
};

// Fills io from the positional arguments and checks the output name before a picture is opened, so
// a bad name costs no work. Both paths that return false set *code first, which is why callers can
// leave their code variable uninitialised and return it directly.
bool in_out(const Command &cmd, const Options &opts, InOut *io, int *code) {
    const auto &p = opts.positional();
    if (p.empty()) {
        *code = usage_error(cmd, "an output file is needed");
        return false;
    }
    // With a single argument that argument is OUT, and with two they are IN and OUT. Taking back()
    // for OUT covers both cases. The limit of two is the last argument each command gives to
    // Options.
    io->in = p.size() == 2 ? p[0] : "";
    io->out = p.back();
    // The test is on the format being available in this build, not just on a known ending. The
    // message is put together from the same test, so it offers only endings that would be
    // accepted, with .bmp as the fixed one.
    if (!format_available(format_of_name(io->out))) {
        *code = usage_error(cmd, io->out + ": the output must end in .bmp" +
                                     std::string(format_available(Format::Png) ? ", .png" : "") +
                                     (format_available(Format::Jpeg) ? ", .jpg" : "") +
                                     (format_available(Format::Tiff) ? ", .tif" : ""));
        return false;
    }
    return true;
}

// Z_COLOR (0x00BBGGRR) from "RRGGBB".
bool parse_color(const std::string &text, Z_COLOR *out) {
    // The length is checked first, so short forms such as "fff" are refused and the value cannot
    // exceed 0xFFFFFF.
    if (text.size() != 6) return false;
    char *end = nullptr;
    // Red and blue trade places while green stays in the middle byte. For "ff8000", v is 0xFF8000:
    // red 0xFF moves to the low byte, green stays as 0x8000 and blue 0 goes to the top, giving
    // 0x000080FF.
    const unsigned long v = std::strtoul(text.c_str(), &end, 16);
    // strtoul stops at the first character that is not a hex digit, so anything but the terminator
    // here means that part of the text was not read.
    if (*end != 0) return false;
    *out = ((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16);
    return true;
}

// Hundredths of a degree from "12.5".
bool parse_angle(const std::string &text, double limit, int32_t *out) {
    double deg;
    if (!parse_double(text, &deg) || std::fabs(deg) > limit) return false;
    *out = static_cast<int32_t>(std::lround(deg * 100.0));
    return true;
}

// Runs one library call under the progress bar; on success writes OUT.
template <typename Call>
int apply(const char *label, Picture &pic, const std::string &out, Call call) {
    Z_STATUS s;
    {
        // The inner block ends the bar's life before an error is reported or the output is
        // written, so neither happens while the bar still exists.
        ProgressBar bar(label);
        s = call();
    }
    // A failed call returns here, so OUT is not written from a picture that was only partly
    // processed.
    if (s != Z_SUCCESS) return fail(label, s);
    return write_output(*pic, out) ? kExitOk : kExitFailure;
}

// Both pictures in 24-bit BGR, the layout combine and warp need to share.
Z_STATUS to_bgr24(Picture &pic) {
    // Depth and order must both match. A 24-bit picture in another colour order still goes through
    // the conversion.
    if (pic->BitsPerPixel == 24 && pic->Order == Z_ORDER_BGR) return Z_SUCCESS;
    // The same handle is source and destination, so the picture is converted in place and the
    // caller's Picture stays the one to use.
    return Z_ColorResBitmap(pic.get(), pic.get(), Z_BITMAPHANDLE_SIZE, 24, Z_COLORRES_ORDER_BGR,
                            nullptr, nullptr, 0, nullptr, nullptr);
}

}  // namespace

// Chooses between two library calls: --gray goes to Z_GrayScaleBitmap, anything else to
// Z_ColorResBitmap with a fixed palette. Options are checked in full before the input is opened.
int run_convert(const std::vector<std::string> &args) {
    Options opts(kConvert, args, {"--gray"}, {"--bits", "--order"}, 2);
    if (opts.stop()) return opts.exit_code();
    InOut io;
    int code;
    if (!in_out(kConvert, opts, &io, &code)) return code;
    // Zero means that --bits was not given. It is allowed only together with --gray, where the
    // depth then becomes 8.
    int32_t bits = 0;
    const bool gray = opts.has("--gray");
    if (opts.has("--bits") && !parse_int(opts.value("--bits"), 1, 64, &bits)) {
        return usage_error(kConvert, "--bits takes 1..8, 12, 16, 24, 32, 48 or 64");
    }
    if (!gray && bits == 0) return usage_error(kConvert, "give --bits N or --gray");
    uint32_t flags = Z_COLORRES_FIXED_PALETTE | Z_COLORRES_ORDER_BGR;
    const std::string order = opts.value("--order", "bgr");
    if (order == "rgb") {
        // This assigns rather than adds, because RGB is asked for by leaving out the BGR bit set
        // in the default flags.
        flags = Z_COLORRES_FIXED_PALETTE;
    } else if (order == "gray") {
        flags |= Z_COLORRES_ORDER_GRAY;
    } else if (order != "bgr") {
        return usage_error(kConvert, "--order takes bgr, rgb or gray");
    }
    Picture pic;
    if (!open_input(io.in, pic)) return kExitFailure;
    // The gray path uses only the depth; the flags built from --order take effect in the colour
    // path below.
    if (gray) {
        return apply("convert", pic, io.out,
                     [&] { return Z_GrayScaleBitmap(pic.get(), bits == 0 ? 8 : bits); });
    }
    return apply("convert", pic, io.out, [&] {
        return Z_ColorResBitmap(pic.get(), pic.get(), Z_BITMAPHANDLE_SIZE, bits, flags, nullptr,
                                nullptr, 0, nullptr, nullptr);
    });
}

// Reduces the picture to a palette of 1 to 8 bits per pixel, using the chosen palette kind and
// dithering method.
int run_colors(const std::vector<std::string> &args) {
    Options opts(kColors, args, {}, {"--bits", "--palette", "--colors", "--dither"}, 2);
    if (opts.stop()) return opts.exit_code();
    InOut io;
    int code;
    if (!in_out(kColors, opts, &io, &code)) return code;
    // A colors value of 0 is passed on when --colors is absent. The option itself starts at 1, so
    // the two cases cannot be confused.
    int32_t bits = 8, colors = 0;
    if (!parse_int(opts.value("--bits", "8"), 1, 8, &bits)) {
        return usage_error(kColors, "--bits takes 1..8");
    }
    // The upper limit depends on bits, so --bits has to be parsed first. With --bits 4 the limit
    // is 1 << 4 = 16, and --colors 17 is refused.
    if (opts.has("--colors") && !parse_int(opts.value("--colors"), 1, 1 << bits, &colors)) {
        return usage_error(kColors, "--colors takes 1.." + std::to_string(1 << bits));
    }
    uint32_t method = 0;
    // The default is in the table, so the lookup can fail only on a word the user typed, and the
    // message can quote the option.
    if (!lookup(kDitherNames, opts.value("--dither", "floyd"), &method)) {
        return usage_error(kColors, "unknown dithering method " + opts.value("--dither"));
    }
    const std::string kind = opts.value("--palette", "optimized");
    // Zero marks an unknown palette word. It must be tested before the dithering method is merged
    // in, since a nonzero method would hide it.
    uint32_t flags = kind == "optimized" ? Z_COLORRES_OPTIMIZED_PALETTE
                     : kind == "fixed"   ? Z_COLORRES_FIXED_PALETTE
                     : kind == "cube"    ? Z_COLORRES_CUBE_PALETTE
                                         : 0;
    if (flags == 0) return usage_error(kColors, "--palette takes optimized, fixed or cube");
    flags |= method << Z_COLORRES_DITHER_SHIFT;
    Picture pic;
    if (!open_input(io.in, pic)) return kExitFailure;
    const int code_out = apply("colors", pic, io.out, [&] {
        return Z_ColorResBitmap(pic.get(), pic.get(), Z_BITMAPHANDLE_SIZE, bits, flags, nullptr,
                                nullptr, static_cast<uint32_t>(colors), nullptr, nullptr);
    });
    // The conversion is done in place, so pic->Colors now describes the new palette. The count is
    // printed only after OUT was written successfully.
    if (code_out == kExitOk && !quiet())
        std::printf("palette of %" PRIu32 " colours\n", pic->Colors);
    return code_out;
}

// Takes the new size either directly or as a percentage. The percentage can be turned into pixels
// only once the picture is open, so that step comes after open_input.
int run_resize(const std::vector<std::string> &args) {
    Options opts(kResize, args, {}, {"--size", "--percent", "--method"}, 2);
    if (opts.stop()) return opts.exit_code();
    InOut io;
    int code;
    if (!in_out(kResize, opts, &io, &code)) return code;
    // Equal answers mean both options or neither, and this one test refuses both cases.
    if (opts.has("--size") == opts.has("--percent")) {
        return usage_error(kResize, "give one of --size WxH and --percent P");
    }
    int32_t w = 0, h = 0;
    double percent = 0;
    if (opts.has("--size")) {
        const std::string size = opts.value("--size");
        // The text is split at the first x: "320x240" gives 320 and 240. One side may be 0, as in
        // "320x0", and is handed to the library that way, but "0x0" is refused.
        const size_t x = size.find('x');
        if (x == std::string::npos || !parse_int(size.substr(0, x), 0, INT32_MAX, &w) ||
            !parse_int(size.substr(x + 1), 0, INT32_MAX, &h) || (w == 0 && h == 0)) {
            return usage_error(kResize, "--size takes WxH, e.g. 320x240 or 320x0");
        }
    } else if (!parse_double(opts.value("--percent"), &percent) || percent <= 0 ||
               percent > 10000) {
        return usage_error(kResize, "--percent takes a number above 0");
    }
    const std::string method = opts.value("--method", "average");
    // 0xFF serves as the mark for an unknown method, so a method added here must not have that
    // value.
    const uint32_t flags = method == "nearest"      ? Z_SIZE_NEAREST
                           : method == "average"    ? Z_SIZE_AVERAGE
                           : method == "spline"     ? Z_SIZE_SPLINE
                           : method == "keep-black" ? Z_SIZE_KEEP_BLACK
                                                    : 0xFFu;
    if (flags == 0xFFu) return usage_error(kResize, "unknown method " + method);
    Picture pic;
    if (!open_input(io.in, pic)) return kExitFailure;
    // percent is still 0 when --size was used, and --percent accepts only values above 0, so this
    // tells the two forms apart.
    if (percent > 0) {
        // Each side is rounded by itself and kept at 1 or more. At 50 percent a width of 641 gives
        // 320.5 and so 321; at 1 percent a width of 30 gives 0.3, which rounds to 0 and is raised
        // to 1.
        w = static_cast<int32_t>(std::max(1.0, std::round(pic->Width * percent / 100.0)));
        h = static_cast<int32_t>(std::max(1.0, std::round(pic->Height * percent / 100.0)));
    }
    return apply("resize", pic, io.out, [&] { return Z_SizeBitmap(pic.get(), w, h, flags); });
}

// Rotates by any angle, passed to the library in hundredths of a degree, with white as the default
// fill.
int run_rotate(const std::vector<std::string> &args) {
    Options opts(kRotate, args, {"--grow"}, {"--angle", "--interp", "--fill"}, 2);
    if (opts.stop()) return opts.exit_code();
    InOut io;
    int code;
    if (!in_out(kRotate, opts, &io, &code)) return code;
    int32_t angle = 0;
    // The limit of a million degrees becomes 100,000,000 hundredths, which still fits in an
    // int32_t.
    if (!parse_angle(opts.value("--angle"), 1e6, &angle)) {
        return usage_error(kRotate, "--angle DEG is needed, e.g. --angle 12.5");
    }
    uint32_t flags = opts.has("--grow") ? Z_ROTATE_GROW : 0;
    const std::string interp = opts.value("--interp", "linear");
    if (interp == "linear") {
        flags |= Z_ROTATE_LINEAR;
    } else if (interp == "cubic") {
        // Nearest has no branch of its own that sets a bit: it is what remains when neither the
        // linear nor the cubic flag is added.
        flags |= Z_ROTATE_CUBIC;
    } else if (interp != "nearest") {
        return usage_error(kRotate, "--interp takes nearest, linear or cubic");
    }
    Z_COLOR fill = 0;
    if (!parse_color(opts.value("--fill", "ffffff"), &fill)) {
        return usage_error(kRotate, "--fill takes a colour RRGGBB, e.g. ff8000");
    }
    Picture pic;
    if (!open_input(io.in, pic)) return kExitFailure;
    return apply("rotate", pic, io.out,
                 [&] { return Z_RotateBitmap(pic.get(), angle, flags, fill); });
}

int run_flip(const std::vector<std::string> &args) {
    Options opts(kFlip, args, {}, {}, 2);
    if (opts.stop()) return opts.exit_code();
    InOut io;
    int code;
    if (!in_out(kFlip, opts, &io, &code)) return code;
    Picture pic;
    if (!open_input(io.in, pic)) return kExitFailure;
    return apply("flip", pic, io.out, [&] { return Z_FlipBitmap(pic.get()); });
}

int run_reverse(const std::vector<std::string> &args) {
    Options opts(kReverse, args, {}, {}, 2);
    if (opts.stop()) return opts.exit_code();
    InOut io;
    int code;
    if (!in_out(kReverse, opts, &io, &code)) return code;
    Picture pic;
    if (!open_input(io.in, pic)) return kExitFailure;
    return apply("reverse", pic, io.out, [&] { return Z_ReverseBitmap(pic.get()); });
}

// Turns by quarter steps. The angle is compared as text, so only these exact spellings pass;
// "90.0" does not.
int run_turn(const std::vector<std::string> &args) {
    Options opts(kTurn, args, {}, {"--angle"}, 2);
    if (opts.stop()) return opts.exit_code();
    InOut io;
    int code;
    if (!in_out(kTurn, opts, &io, &code)) return code;
    const std::string angle = opts.value("--angle", "90");
    if (angle != "90" && angle != "180" && angle != "270") {
        return usage_error(kTurn, "--angle takes 90, 180 or 270");
    }
    Picture pic;
    if (!open_input(io.in, pic)) return kExitFailure;
    return apply("turn", pic, io.out, [&] {
        // For a quarter turn the second argument gives the direction, 1 for 90 and 0 for 270.
        if (angle != "180") return Z_RotateBitmap90(pic.get(), angle == "90" ? 1 : 0, 0, 100);
        // A half turn is made of two mirrorings, one along each axis: in a picture 4 wide and 3
        // high, the pixel at 0,0 ends at 3,2. If the first step fails its status is returned and
        // the second is not run.
        const Z_STATUS s = Z_FlipBitmap(pic.get());
        return s == Z_SUCCESS ? Z_ReverseBitmap(pic.get()) : s;
    });
}

int run_shear(const std::vector<std::string> &args) {
    Options opts(kShear, args, {"--vertical"}, {"--angle", "--fill"}, 2);
    if (opts.stop()) return opts.exit_code();
    InOut io;
    int code;
    if (!in_out(kShear, opts, &io, &code)) return code;
    int32_t angle = 0;
    // The limit stays just under 90 degrees, where the tangent, and with it the shift of a shear,
    // grows without bound.
    if (!parse_angle(opts.value("--angle"), 89.99, &angle)) {
        return usage_error(kShear, "--angle DEG is needed, -89.99..89.99");
    }
    Z_COLOR fill = 0;
    if (!parse_color(opts.value("--fill", "ffffff"), &fill)) {
        return usage_error(kShear, "--fill takes a colour RRGGBB, e.g. ff8000");
    }
    Picture pic;
    if (!open_input(io.in, pic)) return kExitFailure;
    return apply("shear", pic, io.out, [&] {
        // The flag asks for a horizontal shear when it is 1, so --vertical maps to 0.
        return Z_ShearBitmap(pic.get(), angle, opts.has("--vertical") ? 0 : 1, fill);
    });
}

int run_crop(const std::vector<std::string> &args) {
    Options opts(kCrop, args, {}, {"--rect"}, 2);
    if (opts.stop()) return opts.exit_code();
    InOut io;
    int code;
    if (!in_out(kCrop, opts, &io, &code)) return code;
    int32_t r[4];
    // r has no values until parse_list succeeds, and the || order keeps the size tests from
    // reading it before then. Width and height must be at least 1; X and Y are passed on as given.
    if (!parse_list(opts.value("--rect"), 4, r) || r[2] < 1 || r[3] < 1) {
        return usage_error(kCrop, "--rect X,Y,W,H is needed, e.g. --rect 10,10,200,100");
    }
    Picture pic;
    if (!open_input(io.in, pic)) return kExitFailure;
    return apply("crop", pic, io.out,
                 [&] { return Z_TrimBitmap(pic.get(), r[0], r[1], r[2], r[3]); });
}

// Offers two different operations on the view perspective. --to has the library change the picture
// to the wanted view, while --set only relabels it by overwriting the field and leaves the pixel
// data as it is.
int run_view(const std::vector<std::string> &args) {
    Options opts(kView, args, {}, {"--to", "--set"}, 2);
    if (opts.stop()) return opts.exit_code();
    InOut io;
    int code;
    if (!in_out(kView, opts, &io, &code)) return code;
    if (opts.has("--to") == opts.has("--set"))
        return usage_error(kView, "give one of --to and --set");
    const std::string text = opts.value(opts.has("--to") ? "--to" : "--set");
    uint32_t view = 0;
    int32_t number = 0;
    // A number from 1 to 8 is used directly. Other text, including a number outside that range
    // such as 9, goes to the name table and is refused there if it matches no row.
    if (parse_int(text, 1, 8, &number)) {
        view = static_cast<uint32_t>(number);
    } else if (!lookup(kViewNames, text, &view)) {
        return usage_error(kView, "unknown view perspective " + text);
    }
    Picture pic;
    if (!open_input(io.in, pic)) return kExitFailure;
    if (opts.has("--set")) {
        // Views 5 and up show the stored rows as columns. Going from 1 to 6 crosses that line, so
        // the displayed width and height trade places; going from 5 to 8 does not. The old value
        // is needed, so this comes before the assignment.
        const bool transposed = (pic->ViewPerspective >= 5) != (view >= 5);
        pic->ViewPerspective = view;
        if (!quiet() && transposed)
            std::printf("the displayed picture now has its sides exchanged\n");
        return write_output(*pic, io.out) ? kExitOk : kExitFailure;
    }
    return apply("view", pic, io.out, [&] {
        return Z_ChangeBitmapViewPerspective(nullptr, pic.get(), Z_BITMAPHANDLE_SIZE,
                                             static_cast<int32_t>(view));
    });
}

// Merges the --with picture into the input at X,Y using one operation from kCombineOps. The input
// is the destination and is what gets written.
int run_combine(const std::vector<std::string> &args) {
    Options opts(kCombine, args, {}, {"--with", "--at", "--op"}, 2);
    if (opts.stop()) return opts.exit_code();
    InOut io;
    int code;
    if (!in_out(kCombine, opts, &io, &code)) return code;
    if (!opts.has("--with")) return usage_error(kCombine, "--with FILE is needed");
    // Without --at the second picture goes to 0,0.
    int32_t at[2] = {0, 0};
    if (opts.has("--at") && !parse_list(opts.value("--at"), 2, at)) {
        return usage_error(kCombine, "--at takes X,Y");
    }
    uint32_t op = 0;
    if (!lookup(kCombineOps, opts.value("--op", "average"), &op)) {
        return usage_error(kCombine, "unknown operation " + opts.value("--op"));
    }
    Picture pic, src;
    if (!open_input(io.in, pic) || !open_input(opts.value("--with"), src)) return kExitFailure;
    // Both pictures must be converted before the combine call. The output is therefore 24-bit BGR,
    // whatever depth the input had.
    Z_STATUS s = to_bgr24(pic);
    if (s == Z_SUCCESS) s = to_bgr24(src);
    if (s != Z_SUCCESS) return fail("combine", s);
    return apply("combine", pic, io.out, [&] {
        return Z_CombineBitmap(pic.get(), at[0], at[1], src->Width, src->Height, src.get(), 0, 0,
                               Z_CB_SRC_NORMAL | Z_CB_DST_NORMAL | op | Z_CB_RES_NORMAL);
    });
}

// Draws the --with picture into a four-cornered area of the input. The corners come from --points,
// or from a default shape derived from the size of the input.
int run_warp(const std::vector<std::string> &args) {
    Options opts(kWarp, args, {"--bilinear"}, {"--with", "--points"}, 2);
    if (opts.stop()) return opts.exit_code();
    InOut io;
    int code;
    if (!in_out(kWarp, opts, &io, &code)) return code;
    if (!opts.has("--with")) return usage_error(kWarp, "--with FILE is needed");
    // Left unset here: either --points fills it now, or the default below does once the picture
    // size is known.
    int32_t points[8];
    if (opts.has("--points") && !parse_list(opts.value("--points"), 8, points)) {
        return usage_error(kWarp, "--points takes eight numbers X0,Y0,...,X3,Y3");
    }
    Picture pic, src;
    if (!open_input(io.in, pic) || !open_input(opts.value("--with"), src)) return kExitFailure;
    if (!opts.has("--points")) {
        // From view 5 on, the stored width is the displayed height, so the sides are exchanged to
        // place the default corners in the picture as it is seen.
        const int32_t w = pic->ViewPerspective >= 5 ? pic->Height : pic->Width;
        const int32_t h = pic->ViewPerspective >= 5 ? pic->Width : pic->Height;
        // The corners run around the shape as X,Y pairs and form a trapezoid. A picture of 100 by
        // 50 gives 30,10 then 70,10 then 90,40 and 10,40, so one edge is 40 wide and the opposite
        // one 80.
        const int32_t p[8] = {w * 3 / 10, h / 5,     w * 7 / 10, h / 5,
                              w * 9 / 10, h * 4 / 5, w / 10,     h * 4 / 5};
        std::memcpy(points, p, sizeof points);
    }
    Z_STATUS s = to_bgr24(pic);
    if (s == Z_SUCCESS) s = to_bgr24(src);
    if (s != Z_SUCCESS) return fail("warp", s);
    // The whole source is used, measured in its displayed orientation like the default corners
    // above.
    const int32_t sw = src->ViewPerspective >= 5 ? src->Height : src->Width;
    const int32_t sh = src->ViewPerspective >= 5 ? src->Width : src->Height;
    return apply("warp", pic, io.out, [&] {
        return Z_CombineBitmapWarp(pic.get(), points, src.get(), 0, 0, sw, sh,
                                   opts.has("--bilinear") ? 1u : 0u);
    });
}

// Works in two directions. With --mask it sets the input's alpha from the mask and writes the
// input; without it, the alpha is taken out into a picture of its own and that picture is written.
int run_alpha(const std::vector<std::string> &args) {
    Options opts(kAlpha, args, {}, {"--mask"}, 2);
    if (opts.stop()) return opts.exit_code();
    InOut io;
    int code;
    if (!in_out(kAlpha, opts, &io, &code)) return code;
    Picture pic;
    if (!open_input(io.in, pic)) return kExitFailure;
    if (opts.has("--mask")) {
        Picture mask;
        if (!open_input(opts.value("--mask"), mask)) return kExitFailure;
        return apply("alpha", pic, io.out, [&] { return Z_SetBitmapAlpha(pic.get(), mask.get()); });
    }
    Picture alpha;
    Z_STATUS s;
    {
        // This path follows the same steps as apply but is spelled out, because the new picture
        // has to be adopted between the library call and the write.
        ProgressBar bar("alpha");
        s = Z_GetBitmapAlpha(pic.get(), alpha.get(), Z_BITMAPHANDLE_SIZE);
    }
    if (s != Z_SUCCESS) return fail("alpha", s);
    // Reached only after success, so a handle from a failed call is never adopted.
    alpha.adopt();
    return write_output(*alpha, io.out) ? kExitOk : kExitFailure;
}

int run_scramble(const std::vector<std::string> &args) {
    Options opts(kScramble, args, {"--inverse"}, {"--key", "--rect"}, 2);
    if (opts.stop()) return opts.exit_code();
    InOut io;
    int code;
    if (!in_out(kScramble, opts, &io, &code)) return code;
    char *end = nullptr;
    const std::string key_text = opts.value("--key");
    // The key is parsed in a wider type so that values past 32 bits can be seen and refused:
    // 4294967296 fails the range test instead of wrapping to 0. Input too long even for that type
    // yields the type's maximum, which fails the same test.
    const unsigned long long key = std::strtoull(key_text.c_str(), &end, 10);
    // The empty test is needed on its own. For empty text strtoull returns 0 and end already
    // points at the terminator, so a missing key would otherwise pass as key 0.
    if (key_text.empty() || *end != 0 || key > UINT32_MAX) {
        return usage_error(kScramble, "--key K is needed, 0..4294967295");
    }
    int32_t r[4] = {0, 0, 0, 0};
    if (opts.has("--rect") && !parse_list(opts.value("--rect"), 4, r)) {
        return usage_error(kScramble, "--rect takes X,Y,W,H");
    }
    Picture pic;
    if (!open_input(io.in, pic)) return kExitFailure;
    // The default area is the whole picture in its displayed orientation, starting at 0,0. It has
    // to wait until the picture is open, since the size and view come from there.
    if (!opts.has("--rect")) {
        r[2] = pic->ViewPerspective >= 5 ? pic->Height : pic->Width;
        r[3] = pic->ViewPerspective >= 5 ? pic->Width : pic->Height;
    }
    const uint32_t flags = opts.has("--inverse") ? Z_SCRAMBLE_INVERSE : Z_SCRAMBLE_FORWARD;
    return apply("scramble", pic, io.out, [&] {
        return Z_ScrambleBitmap(pic.get(), r[0], r[1], r[2], r[3], static_cast<uint32_t>(key),
                                flags);
    });
}

}  // namespace orva
