// xshot: reads the root window of the X display back, prints how many
// pixels differ from the commonest colour (the background) and, with
// --png FILE, saves the picture as PNG.
// The screensaver's end-to-end test and `make run` on Xvfb use it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Table-driven CRC-32 as PNG uses it. The table is built on the first call, and entry 1 marks it
// as built because entry 0 is zero even then. Inverting at both ends lets an earlier result be
// passed as crc to continue a sum.
uint32_t crc32(const uint8_t* p, size_t n, uint32_t crc = 0) {
  static uint32_t table[256];
  if (!table[1])
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
  crc = ~crc;
  for (size_t i = 0; i < n; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// High byte first, the PNG order: 1024 becomes 00 00 04 00.
void put32(std::string& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out += static_cast<char>((v >> s) & 0xFF);
}

// The length counts the data alone, while the checksum covers the type and the data.
void chunk(std::string& out, const char* type, const std::string& data) {
  put32(out, static_cast<uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  out += body;
  put32(out, crc32(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
}

// An RGB picture as PNG with stored (uncompressed) deflate blocks: no zlib needed.
std::string png(int w, int h, const std::vector<uint8_t>& rgb) {
  std::string raw;
  for (int y = 0; y < h; ++y) {
    raw += '\0';  // filter: none
    raw.append(reinterpret_cast<const char*>(&rgb[static_cast<size_t>(y) * w * 3]), static_cast<size_t>(w) * 3);
  }
  std::string z = "\x78\x01";
  // The two Adler-32 sums run over the raw rows with their filter bytes, not over the block
  // headers added below.
  uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  // A stored block holds at most 65535 bytes, as its length has 16 bits. A 1024x768 picture has
  // 768 * 3073 = 2360064 raw bytes, so 37 blocks, the last with 804.
  for (size_t at = 0; at < raw.size() || at == 0;) {
    size_t n = std::min<size_t>(65535, raw.size() - at);
    bool last = at + n == raw.size();
    z += static_cast<char>(last ? 1 : 0);
    z += static_cast<char>(n & 0xFF);
    z += static_cast<char>(n >> 8);
    // The length is repeated inverted, low byte first: 804 (0x0324) is written as 24 03 DB FC.
    z += static_cast<char>(~n & 0xFF);
    z += static_cast<char>((~n >> 8) & 0xFF);
    z.append(raw, at, n);
    at += n;
    if (last) break;
  }
  put32(z, (b << 16) | a);
  std::string out = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  put32(ihdr, static_cast<uint32_t>(w));
  put32(ihdr, static_cast<uint32_t>(h));
  // The explicit length keeps the zero bytes, which would otherwise end the string.
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
  chunk(out, "IHDR", ihdr);
  chunk(out, "IDAT", z);
  chunk(out, "IEND", "");
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  // Any other form of arguments is ignored and just the count is printed.
  const char* path = argc == 3 && std::strcmp(argv[1], "--png") == 0 ? argv[2] : nullptr;
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "xshot: cannot open the display\n");
    return 2;
  }
  Window root = DefaultRootWindow(d);
  XWindowAttributes wa;
  XGetWindowAttributes(d, root, &wa);
  XImage* img = XGetImage(d, root, 0, 0, static_cast<unsigned>(wa.width), static_cast<unsigned>(wa.height), AllPlanes,
                          ZPixmap);
  if (!img) {
    std::fprintf(stderr, "xshot: cannot read the screen\n");
    return 2;
  }
  std::vector<uint8_t> rgb(static_cast<size_t>(wa.width) * wa.height * 3);
  std::unordered_map<unsigned long, long> counts;
  for (int y = 0; y < wa.height; ++y)
    for (int x = 0; x < wa.width; ++x) {
      // Keeps the 24 colour bits, so differing upper bits can't split one colour into several
      // counts.
      unsigned long p = XGetPixel(img, x, y) & 0xFFFFFF;
      ++counts[p];
      uint8_t* o = &rgb[(static_cast<size_t>(y) * wa.width + x) * 3];
      o[0] = (p >> 16) & 0xFF, o[1] = (p >> 8) & 0xFF, o[2] = p & 0xFF;
    }
  long most = 0;
  for (const auto& [colour, n] : counts) most = std::max(most, n);
  // If 786000 of 786432 pixels share the commonest colour, 432 is printed.
  long lit = static_cast<long>(wa.width) * wa.height - most;
  XDestroyImage(img);
  XCloseDisplay(d);
  std::printf("%ld\n", lit);
  if (path) {
    FILE* f = std::fopen(path, "wb");
    if (!f) return 2;
    std::string data = png(wa.width, wa.height, rgb);
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
  }
  return 0;
}
