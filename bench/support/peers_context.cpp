// Compiled into every benchmark program: the run's context names the peers this program was built
// with, so a table without a peer column says why.
#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string peers() {
    std::string list;
#ifdef ORVA_HAVE_OPENCV
    list += "OpenCV ";
#endif
#ifdef ORVA_HAVE_LEPTONICA
    list += "Leptonica ";
#endif
#ifdef ORVA_HAVE_VIPS
    list += "libvips ";
#endif
    return list.empty() ? "none (install them with scripts/deps.sh --bench)" : list;
}

const bool kPeersReported = [] {
    benchmark::AddCustomContext("peers", peers());
    return true;
}();

}  // namespace
