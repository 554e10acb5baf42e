// The countdown behind alloc_fault(), in the static twin only.
#include "platform/alloc_fault.h"

#if defined(ORVA_STATIC_INTERNAL)

namespace z::platform {

namespace {

struct Countdown {
    uint64_t armed_at = 0;  // 0: disarmed
    uint64_t counted = 0;
    bool fired = false;
};

thread_local Countdown t_countdown;

}  // namespace

bool alloc_fault() {
    Countdown &c = t_countdown;
    if (c.armed_at == 0 || c.fired) return false;
    if (++c.counted != c.armed_at) return false;
    c.fired = true;
    return true;
}

void arm_alloc_fault(uint64_t n) {
    t_countdown = Countdown{n, 0, false};
}

uint64_t alloc_fault_count() {
    return t_countdown.counted;
}

bool alloc_fault_fired() {
    return t_countdown.fired;
}

}  // namespace z::platform

#endif
