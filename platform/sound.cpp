/*
 * Checks RIFF/WAVE images and plays them, or computed sine tones, through ALSA or through a silent
 * sink that only sleeps for the playing time. sound_play has wave_check fill a WaveFormat, then
 * hands a copy of the samples to the one Player, whose thread opens an Output for each sound and
 * feeds it in short pieces. Each play or stop raises a generation number under the player's mutex;
 * the thread compares it between pieces and drops a sound that is no longer the latest. sound_tone
 * bypasses the player and drives an Output on the calling thread. The output setting is read when
 * an Output is built, so a change does not move a sound already playing.
 */
#include "platform/sound.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/system.h"

namespace qplat {
namespace {

// Put together byte by byte, so p needs no alignment and the host's byte order does not matter.
uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// No field may be zero: playing divides by the sample rate and the block size.
bool usable(const WaveFormat& f) {
  return (f.format == 1 || f.format == 3 || f.format == 0xFFFE) && f.channels && f.sample_rate && f.byte_rate &&
         f.block_align && f.bits;
}

// ---- ALSA, loaded at run time ----------------------------------------------

struct Alsa {
  // The types come from the ALSA header, but the addresses are looked up by name, so the program
  // starts without the library.
  decltype(&snd_pcm_open) open = nullptr;
  decltype(&snd_pcm_set_params) set_params = nullptr;
  decltype(&snd_pcm_writei) writei = nullptr;
  decltype(&snd_pcm_recover) recover = nullptr;
  decltype(&snd_pcm_drain) drain = nullptr;
  decltype(&snd_pcm_drop) drop = nullptr;
  decltype(&snd_pcm_close) close = nullptr;
  // True only when each function above was found; the pointers may be called only then.
  bool ok = false;
};

// The library's own messages (no card, no server) would reach standard error.
void alsa_quiet(const char*, int, const char*, int, const char*, ...) {}

// The static makes the load happen once, even with several threads calling. The library is not
// closed again, so the pointers stay valid.
const Alsa& alsa() {
  static const Alsa a = [] {
    Alsa r;
    void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return r;
    auto sym = [&](auto& fn, const char* name) { fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name)); };
    sym(r.open, "snd_pcm_open");
    sym(r.set_params, "snd_pcm_set_params");
    sym(r.writei, "snd_pcm_writei");
    sym(r.recover, "snd_pcm_recover");
    sym(r.drain, "snd_pcm_drain");
    sym(r.drop, "snd_pcm_drop");
    sym(r.close, "snd_pcm_close");
    decltype(&snd_lib_error_set_handler) quiet = nullptr;
    sym(quiet, "snd_lib_error_set_handler");
    // The handler is optional and does not count towards ok.
    if (quiet) quiet(alsa_quiet);
    r.ok = r.open && r.set_params && r.writei && r.recover && r.drain && r.drop && r.close;
    return r;
  }();
  return a;
}

// Atomic because callers and the player's thread both use them.
std::atomic<SoundOutput> g_output{SoundOutput::Auto};
std::atomic<SoundOutput> g_last{SoundOutput::Silent};

// The sample width in bytes tells the two 24-bit layouts apart: stereo with a block of 6 gives 3,
// packed; a block of 8 gives 4, padded. An unknown format sends the sound to the silent sink.
snd_pcm_format_t alsa_format(const WaveFormat& f) {
  uint32_t width = f.channels ? f.block_align / f.channels : 0;
  if (f.format == 3) return f.bits == 32 ? SND_PCM_FORMAT_FLOAT_LE : f.bits == 64 ? SND_PCM_FORMAT_FLOAT64_LE
                                                                               : SND_PCM_FORMAT_UNKNOWN;
  switch (f.bits) {
    case 8: return SND_PCM_FORMAT_U8;
    case 16: return SND_PCM_FORMAT_S16_LE;
    case 24: return width == 3 ? SND_PCM_FORMAT_S24_3LE : SND_PCM_FORMAT_S24_LE;
    case 32: return SND_PCM_FORMAT_S32_LE;
    default: return SND_PCM_FORMAT_UNKNOWN;
  }
}

// An output for one sound: the default device, or the silent sink, which
// waits as long as the frames would take to play.
class Output {
 public:
  explicit Output(const WaveFormat& f) : rate_(f.sample_rate), frame_(f.block_align) {
    snd_pcm_format_t format = alsa_format(f);
    const Alsa& a = alsa();
    if (g_output.load() != SoundOutput::Silent && a.ok && format != SND_PCM_FORMAT_UNKNOWN &&
        a.open(&pcm_, "default", SND_PCM_STREAM_PLAYBACK, 0) == 0) {
      // The 1 lets ALSA resample rates the card lacks; 50000 is the latency in microseconds. When
      // the device refuses the format it is closed and pcm_ cleared, which selects the silent sink
      // from then on.
      if (a.set_params(pcm_, format, SND_PCM_ACCESS_RW_INTERLEAVED, f.channels, f.sample_rate, 1, 50000) != 0) {
        a.close(pcm_);
        pcm_ = nullptr;
      }
    }
    g_last = pcm_ ? SoundOutput::Device : SoundOutput::Silent;
    start_ = std::chrono::steady_clock::now();
  }
  ~Output() {
    if (pcm_) alsa().close(pcm_);
  }
  // A copy would close the same device handle twice.
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Counts frames, not bytes; a frame holds one sample of every channel.
  void write(const uint8_t* data, uint64_t frames) {
    if (pcm_) {
      const Alsa& a = alsa();
      while (frames > 0) {
        snd_pcm_sframes_t n = a.writei(pcm_, data, frames);
        // recover repairs an underrun or a suspend, and the same data is then tried again. Any
        // other error drops the rest of this piece.
        if (n < 0 && a.recover(pcm_, static_cast<int>(n), 1) < 0) break;
        if (n < 0) continue;
        data += static_cast<uint64_t>(n) * frame_;
        frames -= static_cast<uint64_t>(n);
      }
      return;
    }
    // The wake-up time is reckoned from the start, not from the last call, so delays do not add
    // up: at 48000 Hz the third piece of 960 frames ends at start + 60 ms.
    written_ += frames;
    std::this_thread::sleep_until(start_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(static_cast<double>(written_) / rate_)));
  }
  void finish(bool cut) {
    // drop throws queued frames away for a quick stop, drain waits until they have played. The
    // silent sink has already waited in write.
    if (pcm_) cut ? alsa().drop(pcm_) : alsa().drain(pcm_);
  }

 private:
  snd_pcm_t* pcm_ = nullptr;
  uint32_t rate_;
  uint32_t frame_;
  uint64_t written_ = 0;
  std::chrono::steady_clock::time_point start_;
};

// The wave player: one thread that plays the latest request in pieces of
// 20 ms and looks for a newer request (a new sound or a stop) between them.
class Player {
 public:
  // The raised generation cuts a sound in progress and quit_ ends the wait for a next one. The
  // lock must be released before join, since the thread needs it to finish.
  ~Player() {
    {
      std::lock_guard<std::mutex> lock(m_);
      quit_ = true;
      ++generation_;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  void play(const uint8_t* image, const WaveFormat& f, bool loop) {
    // Copied before the lock is taken, so the mutex is held briefly and the caller may free the
    // image on return. The offsets must have passed wave_check.
    std::vector<uint8_t> samples(image + f.data_offset, image + f.data_offset + f.data_bytes);
    {
      std::lock_guard<std::mutex> lock(m_);
      samples_.swap(samples);
      format_ = f;
      loop_ = loop;
      pending_ = true;
      playing_ = true;
      ++generation_;
      // The thread starts with the first sound. It blocks on m_ until this block ends, so it sees
      // the complete request.
      if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    cv_.notify_all();
  }
  // Clearing pending_ drops a request not yet taken up; the new generation cuts the one being
  // played. It does not wait for the thread.
  void stop() {
    {
      std::lock_guard<std::mutex> lock(m_);
      pending_ = false;
      playing_ = false;
      ++generation_;
    }
    cv_.notify_all();
  }
  bool playing() {
    std::lock_guard<std::mutex> lock(m_);
    return playing_;
  }

 private:
  void run() {
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
      cv_.wait(lock, [this] { return quit_ || pending_; });
      if (quit_) return;
      pending_ = false;
      std::vector<uint8_t> samples;
      samples.swap(samples_);
      WaveFormat f = format_;
      bool loop = loop_;
      // Taken under the same lock as the samples, so the number belongs to exactly this request.
      uint64_t mine = generation_;
      // Playing runs unlocked, or play and stop would block until the sound ended.
      lock.unlock();
      bool cut = play_one(samples, f, loop, mine);
      lock.lock();
      // A newer play has already set playing_ for its own sound, so only the latest request may
      // clear it.
      if (!cut && generation_ == mine) playing_ = false;
    }
  }
  bool current(uint64_t mine) {
    std::lock_guard<std::mutex> lock(m_);
    return generation_ == mine;
  }
  // Answers true when a newer request cut the sound off.
  bool play_one(const std::vector<uint8_t>& samples, const WaveFormat& f, bool loop, uint64_t mine) {
    Output out(f);
    // Whole frames only: 1003 bytes with a block of 4 give 250 frames.
    uint64_t frames = f.block_align ? samples.size() / f.block_align : 0;
    // At 48000 Hz a piece is 960 frames. The minimum of 1 keeps the loop moving for rates below
    // 50.
    uint64_t piece = std::max<uint64_t>(f.sample_rate / 50, 1);
    if (frames == 0) {
      // A sound without samples still ends; a looping one waits for its stop.
      while (loop && current(mine)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return !current(mine);
    }
    do {
      for (uint64_t at = 0; at < frames; at += piece) {
        if (!current(mine)) {
          out.finish(true);
          return true;
        }
        out.write(samples.data() + at * f.block_align, std::min(piece, frames - at));
      }
    } while (loop);
    out.finish(false);
    return false;
  }

  std::mutex m_;
  std::condition_variable cv_;
  std::thread thread_;
  std::vector<uint8_t> samples_;
  WaveFormat format_;
  bool loop_ = false, pending_ = false, playing_ = false, quit_ = false;
  uint64_t generation_ = 0;
};

Player& player() {
  static Player p;
  return p;
}

}  // namespace

bool wave_check(const uint8_t* data, size_t n, WaveFormat* format) {
  if (!data || n < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) return false;
  // The size field counts from byte 8, so a value of 36 ends the image at 44. The 64-bit sum
  // cannot wrap; bytes after that end are ignored.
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
    // Only the first "fmt " and the first "data" count; repeated and unknown chunks are passed
    // over once their bounds are checked.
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
      f.data_offset = body;
      have_data = true;
    }
    // A size of 5 moves on by 6. Padding left out at the very end is accepted, as pos then merely
    // lands one past riff_end.
    pos = body + size + (size & 1);  // chunks are padded to even sizes
  }
  // A pos short of the end means 1 to 7 stray bytes, too few for a chunk header.
  if (pos < riff_end || !have_data) return false;
  if (format) *format = f;
  return true;
}

void sound_set_output(SoundOutput output) { g_output = output; }
SoundOutput sound_last_output() { return g_last.load(); }

bool sound_play(const uint8_t* data, size_t n, bool loop) {
  WaveFormat f;
  if (!wave_check(data, n, &f)) {
    set_last_error(ERR_INVALID_PARAMETER);
    return false;
  }
  player().play(data, f, loop);
  return true;
}

void sound_stop() { player().stop(); }

bool sound_playing() { return player().playing(); }

bool sound_tone(uint32_t hz, uint32_t ms) {
  constexpr uint32_t kRate = 48000;
  // Taken before the device opens, so the opening time counts towards ms.
  auto ends = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  bool sounded = false;
  // A tone at or above half the sample rate cannot be represented, so it is only waited out.
  if (hz > 0 && hz < kRate / 2 && ms > 0) {
    WaveFormat f;
    f.format = 1;
    f.channels = 1;
    f.sample_rate = kRate;
    f.block_align = 2;
    f.bits = 16;
    f.byte_rate = kRate * 2;
    Output out(f);
    if (sound_last_output() == SoundOutput::Device) {
      // Generated a piece at a time, so any duration takes one small buffer.
      int16_t piece[kRate / 50];
      uint64_t total = static_cast<uint64_t>(ms) * kRate / 1000, at = 0;
      const double step = 2.0 * 3.14159265358979323846 * hz / kRate;
      while (at < total) {
        uint64_t n = std::min<uint64_t>(total - at, sizeof piece / sizeof piece[0]);
        // The phase follows from the position in the whole tone, so pieces join without a jump.
        for (uint64_t i = 0; i < n; ++i) piece[i] = static_cast<int16_t>(12000.0 * std::sin(step * static_cast<double>(at + i)));
        out.write(reinterpret_cast<const uint8_t*>(piece), n);
        at += n;
      }
      out.finish(false);
      sounded = true;
    }
  }
  std::this_thread::sleep_until(ends);
  return sounded;
}

}  // namespace qplat
