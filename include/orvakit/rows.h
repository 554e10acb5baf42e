/*
 * orvakit: row access over every storage kind, and the run-length form of 1-bit rows.
 */
#ifndef ORVAKIT_ROWS_H
#define ORVAKIT_ROWS_H

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif /* ORVAKIT_ROWS_H */
