// Z_ConvertBuffer and Z_ConvertBufferExt: validate once, then the first conversion unit that
// applies (see convert.h for the order).
#include "color/convert.h"

namespace z::color {

// Each unit returns true only after it has converted the buffer, so the first true must end the
// chain: a second unit would read converted pixels as source. convert_general returns nothing and
// must stay last.
void run_conversion(const ConvertPlan &plan, bool use_fast_paths) {
    // A negative width that passed planning leaves the buffer untouched, and convert_buffer still
    // reports success.
    if (plan.width < 0) return;
    if (use_fast_paths && convert_fast(plan)) return;
    if (convert_index(plan)) return;
    if (convert_deep_gray(plan)) return;
    convert_general(plan);
}

Status convert_buffer(const ConvertArgs &args, bool use_fast_paths) {
    ConvertPlan plan;
    // The plan's fields have no initial values, so nothing may read them unless planning
    // succeeded.
    if (Status s = plan_conversion(args, &plan); s != Z_SUCCESS) return s;
    run_conversion(plan, use_fast_paths);
    return Z_SUCCESS;
}

}  // namespace z::color

extern "C" {

Z_STATUS Z_ConvertBufferExt(uint8_t *buffer, int32_t width, int32_t srcBits, int32_t dstBits,
                            int32_t srcOrder, int32_t dstOrder, const PaletteEntry *srcPalette,
                            const PaletteEntry *dstPalette, uint32_t flags, int32_t lowbit,
                            int32_t highbit) {
    // Filled by position: the neighbouring int32_t fields would accept swapped arguments without a
    // compile error.
    const z::color::ConvertArgs args{buffer,     width,      srcBits, dstBits, srcOrder, dstOrder,
                                     srcPalette, dstPalette, flags,   lowbit,  highbit};
    return z::color::convert_buffer(args);
}

Z_STATUS Z_ConvertBuffer(uint8_t *buffer, int32_t width, int32_t srcBits, int32_t dstBits,
                         int32_t srcOrder, int32_t dstOrder, const PaletteEntry *srcPalette,
                         const PaletteEntry *dstPalette) {
    // Gray flags follow from the orders alone; a gray source with a colour destination gives just
    // Z_CONVERT_SRC_GRAY.
    const uint32_t flags = (srcOrder == Z_ORDER_GRAY ? Z_CONVERT_SRC_GRAY : 0u) |
                           (dstOrder == Z_ORDER_GRAY ? Z_CONVERT_DST_GRAY : 0u);
    return Z_ConvertBufferExt(buffer, width, srcBits, dstBits, srcOrder, dstOrder, srcPalette,
                              dstPalette, flags, -1, -1);
}

}  // extern "C"
