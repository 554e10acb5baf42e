/*
 * orvakit: the run-length form of 1-bit rows.
 */
#ifndef ORVAKIT_RUNS_H
#define ORVAKIT_RUNS_H

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif /* ORVAKIT_RUNS_H */
