// Wave sounds and tones. The data is checked chunk by chunk and played from
// a thread of its own through ALSA when libasound can be loaded at run time
// and its default device opens; else a silent sink keeps the sound's timing,
// so waits and loops behave as with a sound card. One sound plays at a time,
// process-wide; a tone has a stream of its own.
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
  uint64_t data_offset = 0;  // of the samples, from the start of the image
  double seconds() const { return byte_rate ? static_cast<double>(data_bytes) / byte_rate : 0.0; }
};

// True for a RIFF/WAVE image of exactly n bytes or fewer whose chunks all
// lie inside both the RIFF size and n, with a usable "fmt " chunk before its
// "data" chunk.
bool wave_check(const uint8_t* data, size_t n, WaveFormat* format = nullptr);

enum class SoundOutput { Auto, Silent, Device };
// Tests: Silent never touches a device; Auto and Device try ALSA first.
void sound_set_output(SoundOutput output);
// What the last sound or tone went to: Device or Silent.
SoundOutput sound_last_output();

// Starts a checked sound (cutting off the one playing); loop repeats it until
// stopped. False, with nothing started, when the data fails the check.
bool sound_play(const uint8_t* data, size_t n, bool loop);
void sound_stop();
// True while a sound is still sounding.
bool sound_playing();
// A sine tone of hz for ms milliseconds on a stream of its own (a sound
// playing goes on); returns after ms in every case, also when no device
// takes the tone. False when it was not sounded.
bool sound_tone(uint32_t hz, uint32_t ms);

}  // namespace qplat
