// Sound and the waiting commands, timed around the command: play_wav returns
// while its sound goes on, on the silent sink and on whatever output the
// machine has; beep, after and vwait wait as long as they say.
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "incw/encodings.h"
#include "interp_fixture.h"
#include "platform/sound.h"

namespace {

using Clock = std::chrono::steady_clock;

// A mono 8-bit wave of ms milliseconds at 8000 Hz, as Base64.
std::string wave64(int ms) {
  uint32_t n = 8 * static_cast<uint32_t>(ms);
  std::string w = "RIFF";
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) w += static_cast<char>(v >> (8 * i) & 0xFF);
  };
  auto u16 = [&](uint16_t v) {
    w += static_cast<char>(v & 0xFF);
    w += static_cast<char>(v >> 8);
  };
  u32(36 + n);
  w += "WAVEfmt ";
  u32(16);
  u16(1), u16(1), u32(8000), u32(8000), u16(1), u16(8);
  w += "data";
  u32(n);
  w += std::string(n, '\x80');
  char* text = nullptr;
  EncodeString64(reinterpret_cast<const unsigned char*>(w.data()), &text, static_cast<int32_t>(w.size()), 0, 0);
  std::string out = text ? text : "";
  std::free(text);
  return out;
}

class Sound : public ScriptTest {
 protected:
  void TearDown() override {
    qplat::sound_stop();
    qplat::sound_set_output(qplat::SoundOutput::Auto);
    ScriptTest::TearDown();
  }
  // Milliseconds the command took.
  double timed(std::vector<std::string> words, int* code = nullptr) {
    auto t0 = Clock::now();
    int c = call(std::move(words));
    if (code) *code = c;
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  }
  std::string result() { return ip->result; }
};

TEST_F(Sound, PlayReturnsWhileTheSoundGoesOnOnEitherOutput) {
  for (qplat::SoundOutput output : {qplat::SoundOutput::Silent, qplat::SoundOutput::Device}) {
    qplat::sound_set_output(output);
    vormaSetVar(ip, "w", wave64(3000).c_str(), 0);
    EXPECT_LT(timed({"play_wav", "-var", "w"}), 200.0);
    EXPECT_EQ(result(), "1");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(qplat::sound_playing());
    if (output == qplat::SoundOutput::Silent) {
      EXPECT_EQ(qplat::sound_last_output(), qplat::SoundOutput::Silent);
    }
    // A new sound replaces it; a short one ends on its own.
    vormaSetVar(ip, "s", wave64(100).c_str(), 0);
    call({"play_wav", "-var", "s"});
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_FALSE(qplat::sound_playing());
    // A looping one goes on past its length until stop_wav.
    call({"play_wav", "-var", "s", "-loop"});
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_TRUE(qplat::sound_playing());
    EXPECT_EQ(call({"stop_wav"}), 0);
    EXPECT_EQ(result(), "1");
    EXPECT_FALSE(qplat::sound_playing());
  }
}

TEST_F(Sound, WaitingCommandsTakeTheirTime) {
  qplat::sound_set_output(qplat::SoundOutput::Silent);
  struct Case {
    std::vector<std::string> words;
    double least, most;  // milliseconds
    const char* answer;
  } cases[] = {
      {{"beep", "-", "50"}, 50, 300, ""},
      {{"beep", "440", "-5"}, 0, 100, ""},
      {{"beep", "99999", "80"}, 80, 300, ""},  // a tone no device takes still waits
      {{"after", "120", "set", "a", "1"}, 120, 400, "1"},
      {{"after", "-50", "set", "a", "2"}, 0, 100, "2"},
      {{"vwait", "nosuch", "100"}, 100, 400, "0"},
      {{"vwait", "a"}, 0, 50, "1"},
  };
  for (Case& c : cases) {
    double ms = timed(c.words);
    EXPECT_GE(ms, c.least) << c.words[0] << " " << c.words[1];
    EXPECT_LE(ms, c.most) << c.words[0] << " " << c.words[1];
    EXPECT_EQ(result(), c.answer) << c.words[0];
  }
}

}  // namespace
