/*
 * Moves blocks and strings one byte at a time through Read8 and Write8, so each address wraps at
 * kSize and reading the tick count calls onTickRead first.
 */
#include "platform/core/memory.h"

namespace platform {

void Memory::ReadBlock(uint32_t a, void* dst, uint32_t n) {
  auto* out = static_cast<uint8_t*>(dst);
  for (uint32_t i = 0; i < n; ++i) out[i] = Read8(a + i);
}

void Memory::WriteBlock(uint32_t a, const void* src, uint32_t n) {
  auto* in = static_cast<const uint8_t*>(src);
  for (uint32_t i = 0; i < n; ++i) Write8(a + i, in[i]);
}

std::string Memory::ReadString(uint32_t a, uint32_t n) {
  std::string s(n, '\0');
  ReadBlock(a, s.data(), n);
  return s;
}

void Memory::WriteAsciiz(uint32_t a, std::string_view s) {
  WriteBlock(a, s.data(), uint32_t(s.size()));
  Write8(a + uint32_t(s.size()), 0);
}

// With no NUL among the first max bytes, exactly those max bytes come back.
std::string Memory::ReadAsciiz(uint32_t a, uint32_t max) {
  std::string s;
  for (uint32_t i = 0; i < max; ++i) {
    uint8_t c = Read8(a + i);
    if (c == 0) break;
    s.push_back(char(c));
  }
  return s;
}

}  // namespace platform
