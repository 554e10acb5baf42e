// The process-wide table of the two codec modules that codec-compressed storage uses, loaded by
// file name on first use and unloaded when the last bitmap that needs one is released.
//
//   index 0  continuous-tone rows (8 and 24 bits per pixel)  "NXZFQPK14NU.DLL"
//   index 1  bitonal rows (1 bit per pixel)                   "NXZFFAX14NU.DLL"
//
// One spin lock (an atomic counter) covers loading, resolving, counting and unloading; the entry
// points returned by acquire_codec_module stay valid until the matching release.
#pragma once

#include <cstdint>

#include "platform/status.h"

namespace z::store {

// Argument lists of the two entry points every codec module exports (both return 1 for success).
// fltSaveBuffer: rows (BytesPerLine apart), 40-byte strip header, output buffer, capacity in /
// compressed length out, option, 0, format, 0, 0.
using CodecSaveFn = int32_t (*)(const uint8_t *rows, const void *strip_info, uint8_t *out,
                                uint32_t *inout_length, int32_t option, int32_t zero1,
                                int32_t format, int32_t zero2, int32_t zero3);
// fltLoadBuffer: compressed data, its length, output rows, format, width, row count, bits per
// pixel, 0, 0. Fills every row of the strip.
using CodecLoadFn = int32_t (*)(const uint8_t *data, uint32_t length, uint8_t *rows, int32_t format,
                                int32_t width, int32_t row_count, int32_t bpp, int32_t zero1,
                                int32_t zero2);

constexpr uint32_t kContoneModule = 0;
constexpr uint32_t kBitonalModule = 1;
constexpr uint32_t kCodecModuleCount = 2;

struct CodecEntryPoints {
    CodecLoadFn load;
    CodecSaveFn save;
};

// Loads module `index` if no bitmap holds it yet, resolves both entry points and counts one more
// user. A module that cannot be loaded or lacks an entry point gives Z_ERR_CODEC_MODULE (index 0)
// or Z_ERR_FAX_CODEC_MODULE (index 1) and leaves the entry clear.
Status acquire_codec_module(uint32_t index, CodecEntryPoints *out_entry);

// The entry points of a module the caller holds (acquired and not yet released). Reads the table
// without the lock: a held entry does not change until its last release.
CodecEntryPoints held_codec_module(uint32_t index);

// Counts one user less; the last one unloads the module and clears its entry points.
void release_codec_module(uint32_t index);

// What the table holds for one module, for tests and diagnostics.
struct CodecModuleState {
    uint32_t references;  // bitmaps holding the module now
    bool loaded;          // a module handle is held
    uint32_t loads;       // successful loads since the process started
};
CodecModuleState codec_module_state(uint32_t index);

// Test hook: the file name module `index` is loaded by from now on (null restores the built-in
// name). A name that resolves to no file makes the module missing without touching the build
// folder. Takes effect at the next load; returns the name in force before the call.
const char *set_codec_module_file_name(uint32_t index, const char *file_name);

}  // namespace z::store
