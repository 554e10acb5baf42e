// The reduction of combine codes to truth tables.
#include "composite/combine_plan.h"

namespace z::composite {
namespace {

// Turns a packed code of 4-bit fields into a CombinePlan by running the operation once on
// constants that hold every source and destination bit pairing. The low four bits of the answer
// are the truth table, and they also show which operands matter. The plan stays non-bitwise only
// where the table can't stand in for multi-bit arithmetic.
constexpr uint32_t kSourceValues[4] = {0xCC, 0x33, 0x00, 0xFF};
// With source 1100 and destination 1010, bit 3 is s=1,d=1 and bit 0 is s=0,d=0, the order
// CombinePlan::table uses.
constexpr uint32_t kDestinationValues[4] = {0xAA, 0x55, 0x00, 0xFF};

uint32_t table_of(CombineOp op, uint32_t s, uint32_t d) {
    switch (op) {
        case CombineOp::And:
            return d & s;
        case CombineOp::Or:
            return d | s;
        case CombineOp::Xor:
            return d ^ s;
        case CombineOp::Add:
            return d | s;
        case CombineOp::SubtractSrc:
            return d & ~s;
        case CombineOp::SubtractDst:
            return ~d & s;
        case CombineOp::Multiply:
            return d & s;
        case CombineOp::DivideSrc:
            return d;
        case CombineOp::DivideDst:
            return s;
        case CombineOp::Average:
            return d | s;
        case CombineOp::Minimum:
            return d & s;
        case CombineOp::Maximum:
            return d | s;
    }
    return 0;
}

}  // namespace

bool valid_combine_flags(uint32_t flags) {
    return (flags & 0xFFFF0000u) == 0 && (flags & 0xF) <= 3 && ((flags >> 4) & 0xF) <= 3 &&
           ((flags >> 8) & 0xF) <= 0xB && ((flags >> 12) & 0xF) <= 3;
}

// Flags must have passed valid_combine_flags, since selectors 4 to 15 would index past the
// four-entry arrays.
CombinePlan reduce_combine(uint32_t flags, bool one_bit) {
    const uint32_t src_sel = flags & 0xF, dst_sel = (flags >> 4) & 0xF;
    const uint32_t result = (flags >> 12) & 0xF;
    CombinePlan plan;
    plan.op = static_cast<CombineOp>((flags >> 8) & 0xF);

    // Example: flags 0x0101 give Or with an inverted source, 0x33 | 0xAA = 0xBB, so the table is
    // 11.
    uint32_t t = table_of(plan.op, kSourceValues[src_sel], kDestinationValues[dst_sel]);
    if (result == 1) t = ~t;
    if (result == 2) t = 0;
    if (result == 3) t = 0xFF;
    plan.table = static_cast<uint8_t>(t & 15);

    const bool divide = plan.op == CombineOp::DivideSrc || plan.op == CombineOp::DivideDst;
    plan.bitwise = one_bit || plan.op == CombineOp::And || plan.op == CombineOp::Or ||
                   plan.op == CombineOp::Xor;
    switch (plan.table) {
        case 0:
        case 15:
            plan.bitwise = true;
            break;
        case 3:
        case 12:
            plan.needs_source = true;
            // A division's table names one operand, but multi-bit division reads both.
            if (!one_bit && divide) {
                plan.needs_destination = true;
            } else {
                plan.bitwise = true;
            }
            break;
        case 5:
        case 10:
            plan.needs_destination = true;
            if (!one_bit && divide) {
                plan.needs_source = true;
            } else {
                plan.bitwise = true;
            }
            break;
        default:
            plan.needs_source = plan.needs_destination = true;
            break;
    }
    // Bitwise plans leave these false because the table already contains the inversions.
    if (!plan.bitwise) {
        plan.invert_source = src_sel == 1;
        plan.invert_destination = dst_sel == 1;
        plan.invert_result = result == 1;
    }
    return plan;
}

}  // namespace z::composite
