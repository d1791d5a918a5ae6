// The console's key side: raw terminal mode while keys are read, terminal
// key sequences turned into the Windows console codes, end of input that
// answers at once.
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "platform/console.h"
#include "platform/console_detail.h"

namespace qplat {

namespace detail {
bool raw_lingering = false;
}

namespace {

constexpr int kTimeout = -2;   // nothing came in time
constexpr int kIgnored = -3;   // a sequence without a key of its own
constexpr int kEscWaitMs = 50;  // how long an ESC waits for the rest of a sequence
constexpr int kReportWaitMs = 200;

struct Keys {
  std::deque<uint8_t> bytes;  // read ahead from the terminal, or the virtual console's keys
  std::deque<int> codes;      // second codes of two-code keys still due
  bool eof = false;
  bool skip_lf = false;  // a CR of a stream was Enter: its LF is not a key
  bool raw = false;
  bool exit_hook = false;
};

Keys& keys() {
  static Keys k;
  return k;
}

const int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
struct sigaction g_old[NSIG];
struct termios g_cooked, g_rawmode;
volatile sig_atomic_t g_raw_on = 0;

bool virtual_console() { return console_kind() == ConsoleKind::Virtual; }
bool tty_input() { return !virtual_console() && isatty(STDIN_FILENO); }

void install(int sig);

// The terminal gets its mode back before the signal takes its course; a
// fault re-runs under the old handler, anything else is raised again.
void on_signal(int sig) {
  if (g_raw_on) tcsetattr(STDIN_FILENO, TCSANOW, &g_cooked);
  sigaction(sig, &g_old[sig], nullptr);
  if (sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL) return;
  raise(sig);
  // The program took the signal and goes on: so does the key wait.
  install(sig);
  if (g_raw_on) tcsetattr(STDIN_FILENO, TCSANOW, &g_rawmode);
}

void install(int sig) {
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sa.sa_flags = SA_NODEFER;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, &g_old[sig]);
}

void leave_raw() {
  Keys& k = keys();
  detail::raw_lingering = false;
  if (!k.raw) return;
  tcsetattr(STDIN_FILENO, TCSANOW, &g_cooked);
  g_raw_on = 0;
  for (int sig : kSignals) sigaction(sig, &g_old[sig], nullptr);
  k.raw = false;
}

void leave_raw_at_exit() { leave_raw(); }

// Raw mode: no line editing, no echo, no signals from keys (Ctrl-C is 3),
// CR stays CR; output processing is left as it is.
void enter_raw() {
  Keys& k = keys();
  if (k.raw || !tty_input() || tcgetattr(STDIN_FILENO, &g_cooked) != 0) return;
  g_rawmode = g_cooked;
  g_rawmode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  g_rawmode.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
  g_rawmode.c_cc[VMIN] = 1;
  g_rawmode.c_cc[VTIME] = 0;
  for (int sig : kSignals) install(sig);
  g_raw_on = 1;
  tcsetattr(STDIN_FILENO, TCSANOW, &g_rawmode);
  k.raw = true;
  if (!k.exit_hook) {
    k.exit_hook = true;
    std::atexit(leave_raw_at_exit);
  }
}

// Reads what standard input has into `into`: a count, kTimeout, or kKeyEnd
// at the end of input. A stream is read a byte at a time so that nothing
// is taken from those who read it as a stream later.
int read_input(std::deque<uint8_t>& into, int timeout_ms) {
  Keys& k = keys();
  if (k.eof) return kKeyEnd;
  struct pollfd p {STDIN_FILENO, POLLIN, 0};
  int r;
  while ((r = poll(&p, 1, timeout_ms)) < 0 && errno == EINTR) {
  }
  if (r == 0) return kTimeout;
  uint8_t buf[64];
  ssize_t n = -1;
  if (r > 0 && !(p.revents & POLLNVAL)) {
    while ((n = ::read(STDIN_FILENO, buf, tty_input() ? sizeof buf : 1)) < 0 && errno == EINTR) {
    }
    if (n < 0 && errno == EAGAIN) return kTimeout;
  }
  if (n <= 0) {
    k.eof = true;
    return kKeyEnd;
  }
  into.insert(into.end(), buf, buf + n);
  return static_cast<int>(n);
}

// The next byte within the wait (-1 waits for ever), kTimeout or kKeyEnd.
int next_byte(int timeout_ms) {
  Keys& k = keys();
  if (k.bytes.empty()) {
    if (virtual_console()) return kKeyEnd;
    int r = read_input(k.bytes, timeout_ms);
    if (r < 0) return r;
  }
  int b = k.bytes.front();
  k.bytes.pop_front();
  return b;
}

int seq_wait() { return virtual_console() ? 0 : kEscWaitMs; }

int two(int first, int second) {
  keys().codes.push_back(second);
  return first;
}

// Cursor keys by the final letter of their sequence.
int cursor_key(int final) {
  switch (final) {
    case 'A': return two(224, 72);
    case 'B': return two(224, 80);
    case 'C': return two(224, 77);
    case 'D': return two(224, 75);
    case 'H': return two(224, 71);
    case 'F': return two(224, 79);
    case 'P': case 'Q': case 'R': case 'S': return two(0, 59 + final - 'P');  // F1..F4
    case 'Z': return two(0, 15);  // Shift-Tab
    default: return kIgnored;
  }
}

// ESC [ NUMBER ~ keys.
int tilde_key(int number) {
  static const struct { int number, first, second; } table[] = {
      {1, 224, 71}, {2, 224, 82}, {3, 224, 83}, {4, 224, 79}, {5, 224, 73}, {6, 224, 81},
      {7, 224, 71}, {8, 224, 79}, {11, 0, 59}, {12, 0, 60}, {13, 0, 61}, {14, 0, 62},
      {15, 0, 63}, {17, 0, 64}, {18, 0, 65}, {19, 0, 66}, {20, 0, 67}, {21, 0, 68},
      {23, 224, 133}, {24, 224, 134}};
  for (const auto& t : table)
    if (t.number == number) return two(t.first, t.second);
  return kIgnored;
}

int csi_key() {
  int f = next_byte(seq_wait());
  if (f == '[') {  // the Linux console's F1..F5
    int g = next_byte(seq_wait());
    return g >= 'A' && g <= 'E' ? two(0, 59 + g - 'A') : kIgnored;
  }
  int number = 0;
  bool first = true;
  while (f >= 0x20 && f <= 0x3F) {  // parameters and intermediates
    if (f == ';') first = false;
    if (first && f >= '0' && f <= '9') number = number * 10 + (f - '0');
    f = next_byte(seq_wait());
  }
  if (f == '~') return tilde_key(number);
  return f >= 0 ? cursor_key(f) : kIgnored;
}

int escape_key() {
  int n = next_byte(seq_wait());
  if (n == kTimeout || n == kKeyEnd) return 27;  // ESC alone
  if (n == '[') return csi_key();
  if (n == 'O') {
    int f = next_byte(seq_wait());
    return f >= 0 ? cursor_key(f) : kIgnored;
  }
  keys().bytes.push_front(static_cast<uint8_t>(n));
  return 27;
}

// A UTF-8 character as its code page 437 byte ('?' when it has none); a
// byte that starts no valid sequence is answered as it is.
int utf8_key(int lead) {
  int need = lead >= 0xF8 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
  uint32_t cp = static_cast<uint32_t>(lead) & (0x3Fu >> need);
  for (int i = 0; i < need; ++i) {
    int n = next_byte(seq_wait());
    if (n < 0 || (n & 0xC0) != 0x80) {
      if (n >= 0) keys().bytes.push_front(static_cast<uint8_t>(n));
      return lead;
    }
    cp = (cp << 6) | static_cast<uint32_t>(n & 0x3F);
  }
  if (!need) return lead;
  uint8_t b = cp437_from_unicode(cp);
  return b ? b : '?';
}

int decode_key() {
  Keys& k = keys();
  bool stream = !virtual_console() && !tty_input();
  for (;;) {
    int b = next_byte(-1);
    if (b == kKeyEnd) return kKeyEnd;
    if (k.skip_lf) {
      k.skip_lf = false;
      if (b == '\n') continue;
    }
    if (stream && (b == '\r' || b == '\n')) {  // a line of a stream ends with Enter
      k.skip_lf = b == '\r';
      return 13;
    }
    int key = b;
    if (b == 127)
      key = 8;
    else if (b == 27)
      key = escape_key();
    else if (b >= 0xC0)
      key = utf8_key(b);
    if (key != kIgnored) return key;
  }
}

int64_t now_ms() {
  struct timespec ts {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Finds ESC [ ROW ; COL R in `s`; on success cuts it out.
bool take_report(std::string& s, int* x, int* y) {
  for (size_t p = s.rfind("\x1b["); p != std::string::npos; p = p ? s.rfind("\x1b[", p - 1) : std::string::npos) {
    size_t i = p + 2;
    int row = 0, col = 0, digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') row = row * 10 + (s[i++] - '0'), ++digits;
    if (!digits || i >= s.size() || s[i++] != ';') continue;
    digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') col = col * 10 + (s[i++] - '0'), ++digits;
    if (!digits || i >= s.size() || s[i] != 'R') continue;
    s.erase(p, i + 1 - p);
    *x = col - 1, *y = row - 1;
    return true;
  }
  return false;
}

}  // namespace

namespace detail {

void end_lingering_raw() { leave_raw(); }

void reset_keys() {
  Keys& k = keys();
  k.bytes.clear();
  k.codes.clear();
  k.eof = k.skip_lf = false;
}

bool query_terminal_cursor(int* x, int* y) {
  Keys& k = keys();
  if (!tty_input() || !isatty(STDOUT_FILENO)) return false;
  flush_output();
  bool was_raw = k.raw;
  enter_raw();
  if (!k.raw) return false;
  bool found = ::write(STDOUT_FILENO, "\x1b[6n", 4) == 4;
  std::string got;
  if (found) {
    found = false;
    std::deque<uint8_t> in;
    for (int64_t end = now_ms() + kReportWaitMs, left; !found && (left = end - now_ms()) > 0;) {
      if (read_input(in, static_cast<int>(left)) < 0) break;
      got.append(in.begin(), in.end());
      in.clear();
      found = take_report(got, x, y);
    }
  }
  k.bytes.insert(k.bytes.end(), got.begin(), got.end());  // keys typed meanwhile
  if (!was_raw) leave_raw();
  return found;
}

}  // namespace detail

int console_read_key() {
  console_open();
  Keys& k = keys();
  if (!k.codes.empty()) {
    int c = k.codes.front();
    k.codes.pop_front();
    return c;
  }
  detail::flush_output();
  enter_raw();
  int key = decode_key();
  leave_raw();
  return key;
}

bool console_key_waiting() {
  console_open();
  Keys& k = keys();
  if (!k.codes.empty() || !k.bytes.empty() || virtual_console() || k.eof) return true;
  detail::flush_output();
  enter_raw();
  if (read_input(k.bytes, 0) == kTimeout) {
    // Polling goes on: staying raw keeps keys typed between polls from echoing.
    detail::raw_lingering = k.raw;
    return false;
  }
  leave_raw();
  return true;
}

bool console_second_code_due() { return !keys().codes.empty(); }

void console_discard_keys() {
  Keys& k = keys();
  k.codes.clear();
  if (!tty_input()) return;  // a stream's or a test's keys were given on purpose
  tcflush(STDIN_FILENO, TCIFLUSH);
  k.bytes.clear();
}

void console_push_keys(const char* bytes, size_t n) {
  if (bytes) keys().bytes.insert(keys().bytes.end(), bytes, bytes + n);
}

}  // namespace qplat
