/*
 * orvakit: geometry: view perspectives, flip and reverse, quarter turns, rotation, resizing,
 * shear.
 *
 * Rows are numbered in storage order whatever the view perspective; angles are in hundredths of
 * a degree unless a declaration says otherwise. Operations that make new storage change the
 * caller's record only on success; flip, reverse and the half turn work in place.
 */
#ifndef ORVAKIT_GEOMETRY_H
#define ORVAKIT_GEOMETRY_H

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* View perspectives: where stored row 0 and stored column 0 are shown (the values of the
 * TIFF Orientation tag). Codes 5 to 8 are transposed: stored rows run across the display as
 * columns. */
#define Z_VIEW_TOP_LEFT 1
#define Z_VIEW_TOP_RIGHT 2
#define Z_VIEW_BOTTOM_RIGHT 3
#define Z_VIEW_BOTTOM_LEFT 4
#define Z_VIEW_LEFT_TOP 5
#define Z_VIEW_RIGHT_TOP 6
#define Z_VIEW_RIGHT_BOTTOM 7
#define Z_VIEW_LEFT_BOTTOM 8

/* ---- View perspective ---------------------------------------------------------------------- */


/* ---- Flip, reverse and line mirroring ------------------------------------------------------ */


/* ---- Quarter turns and buffer turns -------------------------------------------------------- */


/* ---- Rotation by any angle ----------------------------------------------------------------- */


/* ---- Shear --------------------------------------------------------------------------------- */


/* ---- Whole-bitmap resize ------------------------------------------------------------------- */


/* ---- Row-streaming resize ------------------------------------------------------------------ */


/* ---- Scan-line resizer --------------------------------------------------------------------- */


#ifdef __cplusplus
}
#endif

#endif /* ORVAKIT_GEOMETRY_H */
