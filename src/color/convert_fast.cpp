#include "color/convert.h"

namespace z::color {

bool convert_fast(const ConvertPlan &plan) { return false; }

}  // namespace z::color
