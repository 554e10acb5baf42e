// orva's subcommands: one entry in kCommands (main.cpp) and one run_<name> function each.
// Picture commands take `[IN] OUT`: with one file name it is the output and the input is the
// built-in sample picture; the output's format follows its extension.
#pragma once

#include <string>
#include <vector>

#include "cli.h"

namespace orva {

// The functions are declared ahead of the constants because each constant's initialiser takes the
// address of its function.
int run_sample(const std::vector<std::string> &args);
int run_info(const std::vector<std::string> &args);
// Not a command of its own: it has no Command constant and takes one path instead of an argument
// list.
int describe(const std::string &path);  // info FILE
int run_convert(const std::vector<std::string> &args);
int run_colors(const std::vector<std::string> &args);
int run_resize(const std::vector<std::string> &args);
int run_rotate(const std::vector<std::string> &args);
int run_flip(const std::vector<std::string> &args);
int run_reverse(const std::vector<std::string> &args);
int run_turn(const std::vector<std::string> &args);
int run_shear(const std::vector<std::string> &args);
int run_crop(const std::vector<std::string> &args);
int run_view(const std::vector<std::string> &args);
int run_combine(const std::vector<std::string> &args);
int run_warp(const std::vector<std::string> &args);
int run_alpha(const std::vector<std::string> &args);
int run_scramble(const std::vector<std::string> &args);
int run_storage(const std::vector<std::string> &args);
int run_demo(const std::vector<std::string> &args);

// Pasted onto the end of a usage string by literal concatenation, so the text before it must end
// in a newline. It has none at its own end, since print_usage adds the last one.
#define ORVA_IN_OUT                                                                 \
    "  IN   a BMP, PNG, JPEG or TIFF file (default: the built-in sample picture)\n" \
    "  OUT  the result; .bmp, .png, .jpg or .tif (see 'orva --version' for this build's formats)"

// print_usage puts only "usage: orva " in front, so each usage text starts by repeating the
// command name. The single file name here is the input, unlike in the [IN] OUT commands, and the
// results go to a folder.
inline constexpr Command kDemo = {
    "demo", "a tour of the library on the sample picture or a file, written as PNG files",
    "demo [FILE] [--out DIR] [--quiet]\n"
    "  Rotates, resizes, reduces to optimized palettes, makes a 1-bit page (dithered, run-length\n"
    "  compressed, turned) and combines pictures, printing one line per step with its time and\n"
    "  the file it wrote.\n"
    "  FILE       the picture to start from (default: the built-in sample picture)\n"
    "  --out DIR  the output folder (default: orva-demo, made when missing)",
    run_demo};

inline constexpr Command kSample = {
    "sample", "the built-in sample picture through the library's main operations",
    "sample [--out DIR]\n"
    "  Draws the built-in 640 x 480 sample picture and takes it through conversion, gray scale,\n"
    "  palettes, black and white, run-length compression, copies, fills and every storage kind.\n"
    "  --out DIR  also write the pictures as BMP files into DIR (made when missing)",
    run_sample};

inline constexpr Command kInfo = {
    "info", "what a picture file holds; without one, a round trip through every storage kind",
    "info [FILE]\n"
    "  With FILE: its size, depth, colour order, palette, view perspective, resolution and\n"
    "  storage. Without: the library's version record, then a bitmap allocated, filled, read\n"
    "  back and freed in each storage kind.",
    run_info};

// --bits has two ranges: alone it is the target depth, up to 64 bits; with --gray it is limited to
// 8, 12 or 16 and may be left out.
inline constexpr Command kConvert = {
    "convert", "change depth and colour order, or make gray levels",
    "convert [IN] OUT (--bits N [--order bgr|rgb|gray] | --gray [--bits 8|12|16])\n"
    "  --bits N   1..8 (fixed palette, nearest colour), 12, 16, 24, 32, 48 or 64 bits\n"
    "  --order    colour order above 8 bits (default bgr; gray for 12 and 16 bits)\n"
    "  --gray     gray levels of 8 (default), 12 or 16 bits\n" ORVA_IN_OUT,
    run_convert};

// The limit of --colors depends on --bits: 4 bits allow 1 to 16 entries, 8 bits 1 to 256.
inline constexpr Command kColors = {
    "colors", "reduce to a palette: optimized, fixed or cube, with a dithering method",
    "colors [IN] OUT [--bits N] [--palette optimized|fixed|cube] [--colors N] [--dither METHOD]\n"
    "  --bits N     1..8 (default 8)\n"
    "  --palette    optimized (default, computed for the picture), fixed, cube (8 bits)\n"
    "  --colors N   palette entries, 1..2^bits (default 2^bits)\n"
    "  --dither     none, floyd (default), stucki, burkes, sierra, stevenson, jarvis, ordered,\n"
    "               clustered\n" ORVA_IN_OUT,
    run_colors};

// For the 640 x 480 sample, --size 320x0, --size 0x240 and --percent 50 all ask for 320 x 240.
inline constexpr Command kResize = {
    "resize", "new width and height, by size or percentage",
    "resize [IN] OUT (--size WxH | --percent P) [--method nearest|average|spline|keep-black]\n"
    "  --size WxH   new size; W or H 0 keeps the aspect ratio\n"
    "  --percent P  both sides scaled by P percent\n"
    "  --method     default average (box filter shrinking, linear growing)\n" ORVA_IN_OUT,
    run_resize};

// With --grow the 640 x 480 sample turned by 45 degrees needs about 792 x 792 pixels, as (640 +
// 480) x 0.7071 is roughly 792. --fill is hexadecimal, which parse_int cannot read because it
// parses in base 10.
inline constexpr Command kRotate = {
    "rotate", "turn by any angle",
    "rotate [IN] OUT --angle DEG [--grow] [--interp nearest|linear|cubic] [--fill RRGGBB]\n"
    "  --angle DEG  degrees clockwise (hundredths are kept), e.g. 12.5 or -30\n"
    "  --grow       enlarge the picture to hold all of the turned picture\n"
    "  --interp     default linear\n"
    "  --fill       colour of the uncovered corners, hex (default ffffff)\n" ORVA_IN_OUT,
    run_rotate};

// In a picture of H rows, row r goes to H - 1 - r and columns stay. Followed by reverse, it equals
// turn --angle 180.
inline constexpr Command kFlip = {"flip", "turn upside down (rows in reverse order)",
                                  "flip [IN] OUT\n" ORVA_IN_OUT, run_flip};

inline constexpr Command kReverse = {"reverse", "mirror left to right",
                                     "reverse [IN] OUT\n" ORVA_IN_OUT, run_reverse};

// 90 and 270 swap the sides, so the 640 x 480 sample becomes 480 x 640; 180 keeps them.
inline constexpr Command kTurn = {"turn", "quarter and half turns, without resampling",
                                  "turn [IN] OUT [--angle 90|180|270]\n"
                                  "  --angle  degrees clockwise (default 90)\n" ORVA_IN_OUT,
                                  run_turn};

// The shift from row to row is the tangent of the angle, which has no finite value at 90 degrees;
// hence the limits. At 45 degrees each row moves one pixel further than the one before.
inline constexpr Command kShear = {
    "shear", "slant rows sideways or columns up and down",
    "shear [IN] OUT --angle DEG [--vertical] [--fill RRGGBB]\n"
    "  --angle DEG  -89.99..89.99; positive moves later rows to the right\n"
    "  --vertical   move columns instead of rows\n"
    "  --fill       colour of the uncovered triangles, hex (default ffffff)\n" ORVA_IN_OUT,
    run_shear};

// The last two numbers are a width and a height, not the right and bottom edges a Z_RECT holds:
// 10,20,300,200 keeps columns 10 to 309 and rows 20 to 219.
inline constexpr Command kCrop = {
    "crop", "keep a rectangle",
    "crop [IN] OUT --rect X,Y,W,H\n"
    "  --rect  the rectangle to keep, in displayed pixels\n" ORVA_IN_OUT,
    run_crop};

// The names stand in the order of the numbers 1 to 8, which is also the order of TIFF's
// orientation values. From 5 on, stored rows are displayed as columns, so width and height trade
// places.
inline constexpr Command kView = {
    "view", "view perspective: store the picture another way, or show it another way",
    "view [IN] OUT (--to P | --set P)\n"
    "  P       1..8 or top-left, top-right, bottom-right, bottom-left, left-top, right-top,\n"
    "          right-bottom, left-bottom\n"
    "  --to    move the pixels so the same picture is stored in perspective P (a TIFF keeps\n"
    "          it as its orientation)\n"
    "  --set   only relabel the stored rows as perspective P (the picture shows "
    "turned)\n" ORVA_IN_OUT,
    run_view};

// The second picture is an option value and does not count as a positional: combine out.png --with
// b.png still uses the sample as IN.
inline constexpr Command kCombine = {
    "combine", "combine a second picture into the first, pixel by pixel",
    "combine [IN] OUT --with FILE [--at X,Y] [--op OP]\n"
    "  --with FILE  the source picture\n"
    "  --at X,Y     where its top-left corner lands (default 0,0)\n"
    "  --op         and, or, xor, add, subtract, multiply, average (default), min, "
    "max\n" ORVA_IN_OUT,
    run_combine};

// The corners run clockwise from the top-left, not in reading order; exchanging the last two pairs
// would make the sides cross.
inline constexpr Command kWarp = {
    "warp", "paint a second picture into a quadrilateral of the first",
    "warp [IN] OUT --with FILE [--points X0,Y0,X1,Y1,X2,Y2,X3,Y3] [--bilinear]\n"
    "  --with FILE  the source picture\n"
    "  --points     the corners receiving its top-left, top-right, bottom-right and bottom-left\n"
    "               corners (default: a trapezoid in the middle of IN)\n"
    "  --bilinear   interpolate instead of taking the nearest pixel\n" ORVA_IN_OUT,
    run_warp};

// With --mask, OUT needs a format that can hold alpha, which JPEG cannot.
inline constexpr Command kAlpha = {
    "alpha", "extract the alpha channel, or set it from a mask",
    "alpha [IN] OUT [--mask FILE]\n"
    "  without --mask  OUT is the alpha channel as 8-bit gray\n"
    "  --mask FILE     OUT is IN with its alpha set from the mask's gray levels\n" ORVA_IN_OUT,
    run_alpha};

// Restoring needs the same key and rectangle as scrambling, and a lossless file in between, so not
// JPEG. Keys cover the whole unsigned 32-bit range; those above 2147483647 do not fit the int32_t
// that parse_int delivers.
inline constexpr Command kScramble = {"scramble",
                                      "permute the pixels of a rectangle by a key, or restore them",
                                      "scramble [IN] OUT --key K [--rect X,Y,W,H] [--inverse]\n"
                                      "  --key K     0..4294967295\n"
                                      "  --rect      the rectangle (default the whole picture)\n"
                                      "  --inverse   restore a scrambled rectangle\n" ORVA_IN_OUT,
                                      run_scramble};

// A single file name is the input here: storage a.png reads a.png, while flip a.png writes it.
// That is why the IN line is spelled out instead of using ORVA_IN_OUT, which also describes OUT.
inline constexpr Command kStorage = {
    "storage", "the picture in each storage kind, with the memory each uses",
    "storage [IN]\n"
    "  Copies the picture into conventional, tiled, disk and codec-strip storage, and its 1-bit\n"
    "  form into run-length-compressed storage; reports the bytes each holds and checks that\n"
    "  the pixels read back unchanged.\n"
    "  IN   a BMP, PNG, JPEG or TIFF file (default: the built-in sample picture)",
    run_storage};

#undef ORVA_IN_OUT

}  // namespace orva
