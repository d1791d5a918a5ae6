// Inside the platform: one colour channel of a TrueColor pixel, for the
// drawing layer (8-bit values to pixels) and the screen picture (back).
#pragma once
#include <cstdint>

namespace qplat::pixels {

struct Channel {
  unsigned long mask = 0;
  int shift = 0;
  unsigned long max = 0;
};

inline Channel channel_of(unsigned long mask) {
  Channel c;
  c.mask = mask;
  if (!mask) return c;
  while (!((mask >> c.shift) & 1)) ++c.shift;
  c.max = mask >> c.shift;
  return c;
}

inline unsigned long channel_value(const Channel& c, uint32_t v8) { return ((v8 * c.max + 127) / 255) << c.shift; }

inline uint8_t channel_byte(const Channel& c, unsigned long pixel) {
  return c.max ? static_cast<uint8_t>(((pixel & c.mask) >> c.shift) * 255 / c.max) : 0;
}

}  // namespace qplat::pixels
