// The seam between the quarter and half turns and the overlay rotation of the arbitrary-angle
// rotation.
#pragma once

#include <cstdint>

#include "orvakit/types.h"
#include "platform/status.h"

namespace z::geometry {

// Turns the overlays of `bm` that follow it by `angle` (hundredths of a degree: 9000, 18000 or
// 27000, clockwise on the display) about the centre of the old displayed picture (old_width and
// old_height are its stored sides), moved to the centre of the new one. `bm` already has its
// turned geometry. No overlay set: Z_SUCCESS.
[[nodiscard]] Status turn_overlays(BitmapHandle &bm, int32_t angle, int32_t old_width,
                                   int32_t old_height);

// Takes a record's overlay set away for a scope (so that the turns inside leave it alone) and
// gives it back on every exit, also after the record was replaced by a turned one.
class OverlaysAside {
public:
    explicit OverlaysAside(BitmapHandle &bm) : bm_(bm), set_(bm.Overlays) { bm.Overlays = nullptr; }
    ~OverlaysAside() { bm_.Overlays = set_; }
    OverlaysAside(const OverlaysAside &) = delete;
    OverlaysAside &operator=(const OverlaysAside &) = delete;
    OverlaySet *set() const { return set_; }

private:
    BitmapHandle &bm_;
    OverlaySet *set_;
};

}  // namespace z::geometry
