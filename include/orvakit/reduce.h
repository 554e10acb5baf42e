/*
 * orvakit: colour reduction: the dithering engine, colour-resolution conversion of bitmaps and
 * lists, optimized palettes.
 */
#ifndef ORVAKIT_REDUCE_H
#define ORVAKIT_REDUCE_H

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Dithering engine ---------------------------------------------------------------------- */


/* ---- Colour-resolution conversion ---------------------------------------------------------- */


/* ---- Optimized palettes -------------------------------------------------------------------- */


#ifdef __cplusplus
}
#endif

#endif /* ORVAKIT_REDUCE_H */
