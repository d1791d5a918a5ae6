#include "platform/sound.h"

#include <chrono>
#include <cstring>

#include "platform/system.h"

namespace qplat {
namespace {

uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

bool usable(const WaveFormat& f) {
  return (f.format == 1 || f.format == 3 || f.format == 0xFFFE) && f.channels && f.sample_rate && f.byte_rate &&
         f.block_align && f.bits;
}

// The silent sink: nothing reaches a device, but a sound lasts as long as
// its data would take to play.
struct Sink {
  bool active = false;
  bool loop = false;
  std::chrono::steady_clock::time_point ends;
};

Sink& sink() {
  static Sink s;
  return s;
}

}  // namespace

bool wave_check(const uint8_t* data, size_t n, WaveFormat* format) {
  if (!data || n < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) return false;
  uint64_t riff_end = 8 + static_cast<uint64_t>(le32(data + 4));
  if (riff_end > n || riff_end < 12) return false;
  WaveFormat f;
  bool have_fmt = false, have_data = false;
  uint64_t pos = 12;
  while (pos + 8 <= riff_end) {
    const uint8_t* chunk = data + pos;
    uint64_t size = le32(chunk + 4);
    uint64_t body = pos + 8;
    if (body + size > riff_end) return false;
    if (std::memcmp(chunk, "fmt ", 4) == 0 && !have_fmt) {
      if (size < 16) return false;
      const uint8_t* b = data + body;
      f.format = le16(b);
      f.channels = le16(b + 2);
      f.sample_rate = le32(b + 4);
      f.byte_rate = le32(b + 8);
      f.block_align = le16(b + 12);
      f.bits = le16(b + 14);
      if (!usable(f)) return false;
      have_fmt = true;
    } else if (std::memcmp(chunk, "data", 4) == 0 && !have_data) {
      if (!have_fmt) return false;
      f.data_bytes = size;
      have_data = true;
    }
    pos = body + size + (size & 1);  // chunks are padded to even sizes
  }
  if (pos < riff_end || !have_data) return false;
  if (format) *format = f;
  return true;
}

bool sound_play(const uint8_t* data, size_t n, bool loop) {
  WaveFormat f;
  if (!wave_check(data, n, &f)) {
    set_last_error(ERR_INVALID_PARAMETER);
    return false;
  }
  Sink& s = sink();
  s.active = true;
  s.loop = loop;
  s.ends = std::chrono::steady_clock::now() +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(f.seconds()));
  return true;
}

void sound_stop() { sink().active = false; }

bool sound_playing() {
  Sink& s = sink();
  if (s.active && !s.loop && std::chrono::steady_clock::now() >= s.ends) s.active = false;
  return s.active;
}

}  // namespace qplat
