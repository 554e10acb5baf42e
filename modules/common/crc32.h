// CRC-32 (reflected polynomial 0xEDB88320, initial and final value 0xFFFFFFFF), the checksum each
// compressed strip carries over its uncompressed rows.
#pragma once

#include <cstddef>
#include <cstdint>

namespace z::modules {

uint32_t crc32(const uint8_t *data, size_t size);

}  // namespace z::modules
