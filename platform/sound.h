// Wave sounds. The data is checked chunk by chunk; playing goes to a silent
// sink that keeps the sound's timing, so waits and loops behave as with a
// sound card. One sound plays at a time, process-wide.
#pragma once
#include <cstddef>
#include <cstdint>

namespace qplat {

struct WaveFormat {
  uint16_t format = 0;  // 1 PCM, 3 float, 0xFFFE extensible
  uint16_t channels = 0;
  uint32_t sample_rate = 0;
  uint32_t byte_rate = 0;
  uint16_t block_align = 0;
  uint16_t bits = 0;
  uint64_t data_bytes = 0;
  double seconds() const { return byte_rate ? static_cast<double>(data_bytes) / byte_rate : 0.0; }
};

// True for a RIFF/WAVE image of exactly n bytes or fewer whose chunks all
// lie inside both the RIFF size and n, with a usable "fmt " chunk before its
// "data" chunk.
bool wave_check(const uint8_t* data, size_t n, WaveFormat* format = nullptr);

// Starts a checked sound (cutting off the one playing); loop repeats it until
// stopped. False, with nothing started, when the data fails the check.
bool sound_play(const uint8_t* data, size_t n, bool loop);
void sound_stop();
// True while a sound is still sounding.
bool sound_playing();

}  // namespace qplat
