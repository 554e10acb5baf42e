/*
 * orvakit: the kernel library of an imaging toolkit, as plain C exports.
 *
 * Include this header only; it brings in every family:
 *   orvakit/types.h     records, status codes, flags
 *   orvakit/platform.h  per-thread settings, thread slots, heap, blocks, objects, files
 *   orvakit/store.h     record set-up, allocation, locking, release
 *   orvakit/rows.h      rows, segments, pixel bytes
 *   orvakit/runs.h      run-length rows
 *   orvakit/color.h     palettes, gray windows, conversion
 *   orvakit/pixels.h    colour values, single pixels
 *   orvakit/reduce.h    dithering, colour resolution, optimized palettes
 *   orvakit/geometry.h  view perspectives, flips, turns, rotation, resizing, shear
 *   orvakit/composite.h fill and clear through region masks
 *   orvakit/interop.h   display dispatch, version
 *   orvakit/lists.h     bitmap lists
 *   orvakit/analysis.h  gray-scale conversion, negative-pixel clearing, colour counting
 */
#ifndef ORVAKIT_H
#define ORVAKIT_H

#include "orvakit/types.h"
#include "orvakit/platform.h"
#include "orvakit/store.h"
#include "orvakit/rows.h"
#include "orvakit/runs.h"
#include "orvakit/color.h"
#include "orvakit/pixels.h"
#include "orvakit/reduce.h"
#include "orvakit/geometry.h"
#include "orvakit/composite.h"
#include "orvakit/interop.h"
#include "orvakit/lists.h"
#include "orvakit/analysis.h"

#endif /* ORVAKIT_H */
