// A small display module for tests: regions are lists of rectangles, served through the display
// dispatch table, so every region path of the library runs for real.
#pragma once

#include <vector>

#include "orvakit.h"

namespace test_support {

// Installs the module's entry points in the process-wide table; Uninstall empties it again.
// Tests that install it should uninstall it at the end (the table is shared by the process).
void InstallRegionModule();
void UninstallRegionModule();

// Gives the bitmap a region made of these rectangles (replacing any region it had).
void SetRectRegion(BitmapHandle *bitmap, const std::vector<Z_RECT> &rects);

// The rectangles of a bitmap's region (empty when it has none).
std::vector<Z_RECT> RegionRects(const BitmapHandle *bitmap);

// Whether pixel (row, col) lies inside the bitmap's region.
bool InRegion(const BitmapHandle *bitmap, int row, int col);

// Number of region objects alive (made by this module and not yet destroyed).
int LiveRegionObjects();

// RAII installation for one test.
class ScopedRegionModule {
public:
    ScopedRegionModule() { InstallRegionModule(); }
    ~ScopedRegionModule() { UninstallRegionModule(); }
    ScopedRegionModule(const ScopedRegionModule &) = delete;
    ScopedRegionModule &operator=(const ScopedRegionModule &) = delete;
};

}  // namespace test_support
