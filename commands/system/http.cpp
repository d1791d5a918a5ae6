// http: one GET or HEAD request over plain TCP; the raw response (status
// line, headers, blank line, body) is the answer. The reader knows just
// enough to stop: the header block, Content-Length and chunked bodies. A
// server silent for the time-out ends the request.
#include "commands/system/http.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "core/command.h"
#include "incw/encodings.h"
#include "incw/numtext.h"

namespace {

// Runs one request from start to end: the command words fill a Request, read_url splits the URL
// into a Target, connect_to opens the socket, request_text builds the bytes to send and receive
// collects the answer. An HTTP/1.1 server may keep the connection open, so receive works out from
// the headers where the body ends, with ChunkDecoder for chunked data. The timeout limits
// connecting; sending and receiving block. The receive buffer is static and shared between calls,
// so two requests must not run at the same time.
constexpr size_t kBlock = 32767;
constexpr size_t kMaxHost = 256;
const char kAgent[] =
    "User-Agent: Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.8.1.22) Gecko/20090605 SeaMonkey/2.0.12\r\n";

// The pointers refer to the command's own words and are not owned, so a Request must not outlive
// the call. timeout is in seconds; a non-empty port_word overrides the port in the URL.
struct Request {
  std::string url;
  std::string port_word;
  const char* var = nullptr;
  bool quiet = false, head = false, minimal = false;
  int64_t timeout = 30;
  const char* user = nullptr;
  const char* password = nullptr;
};

// The port stays text because getaddrinfo takes it that way.
struct Target {
  std::string host, path, port = "80";
};

// A failure: reported unless -nocomplain, always code 1.
struct Reporter {
  vormaInterp* interp;
  bool quiet;
  template <class... A>
  int fail(const char* format, A... args) {
    if (!quiet) queltError(interp, format, args...);
    return VORMA_ERROR;
  }
};

// A wait of whole seconds in poll's milliseconds.
int wait_ms(int64_t seconds) { return static_cast<int>(std::min<int64_t>(seconds, 2000000) * 1000); }

bool starts_blind(const std::string& s, const char* prefix) { return strncasecmp(s.c_str(), prefix, std::strlen(prefix)) == 0; }

// Reads the URL; an empty text when it is fine, else the refusal's scheme
// ("https", "ftp"), "chars" or "range".
std::string read_url(const std::string& given, Target& t) {
  // Line ends at the tail, as left by reading a URL from a file, are dropped here; one further
  // inside is refused below.
  std::string rest = given;
  while (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n')) rest.pop_back();
  if (starts_blind(rest, "https://")) return "https";
  if (starts_blind(rest, "ftp://")) return "ftp";
  if (starts_blind(rest, "http://")) rest.erase(0, 7);
  // A URL must not add lines to the request.
  if (rest.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) return "chars";
  // The host ends at the first colon or slash, the path starts at the first slash. For host:8080/a
  // these are positions 4 and 9, giving host, port 8080 and path /a. With no slash the path is
  // "/".
  size_t end = rest.find_first_of(":/");
  t.host = rest.substr(0, end);
  size_t slash = rest.find('/');
  t.path = slash == std::string::npos ? "/" : rest.substr(slash);
  if (end != std::string::npos && rest[end] == ':') {
    int64_t port = readint64(rest.c_str() + end + 1);
    // Ports 1 to 65535 replace the default; zero or less keeps 80.
    if (port > 65535) return "range";
    if (port > 0) t.port = std::to_string(port);
  }
  // The host is already stored at this point, and the caller's message for "range" relies on it.
  if (t.host.size() > kMaxHost) return "range";
  return std::string();
}

std::string request_text(const Request& r, const Target& t) {
  std::string text = (r.head ? "HEAD " : "GET ") + t.path;
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
  // The minimal form sends neither Host nor credentials. Under HTTP/1.0 the server closes the
  // connection after the body, which is how receive finds the end in this mode.
  if (r.minimal) return text + " HTTP/1.0\r\n\r\n";
  text += " HTTP/1.1\r\nHost: " + t.host + "\r\n" + kAgent;
  // Basic authentication is the base64 form of user:password, so a and b give a:b and then YTpi. A
  // password without a user is ignored. The encoder's buffer belongs to this method and is freed
  // here.
  if (r.user) {
    std::string who = r.user;
    if (r.password) who += std::string(":") + r.password;
    char* b64 = nullptr;
    EncodeString64(reinterpret_cast<const unsigned char*>(who.data()), &b64, static_cast<int32_t>(who.size()), 0, 0);
    text += std::string("Authorization: Basic ") + (b64 ? b64 : "") + "\r\n";
    std::free(b64);
  }
  return text + "\r\n";
}

}  // namespace

int queltHttpConnectAny(const addrinfo* list, int64_t timeout, int* socket_error) {
  for (const addrinfo* a = list; a; a = a->ai_next) {
    int s = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (s < 0) {
      if (socket_error) *socket_error = errno;
      return -2;
    }
    int flags = fcntl(s, F_GETFL);
    if (flags < 0 || fcntl(s, F_SETFL, flags | O_NONBLOCK) < 0) {
      close(s);
      return -3;
    }
    bool connected = connect(s, a->ai_addr, a->ai_addrlen) == 0;
    if (!connected && errno == EINPROGRESS) {
      pollfd p{s, POLLOUT, 0};
      if (poll(&p, 1, wait_ms(timeout)) > 0) {
        // Writable is not yet connected: a refusal shows in the pending error.
        int err = 0;
        socklen_t len = sizeof err;
        connected = getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
      }
    }
    if (connected) {
      fcntl(s, F_SETFL, flags);
      return s;
    }
    close(s);
  }
  return -1;
}

namespace {

// A connected socket, or -1 after a report.
int connect_to(Reporter& rep, const char* cmd, const Target& t, int64_t timeout) {
  addrinfo hints{};
  // Both IPv4 and IPv6 addresses are asked for; queltHttpConnectAny walks through the mixed list.
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* list = nullptr;
  if (int rc = getaddrinfo(t.host.c_str(), t.port.c_str(), &hints, &list)) {
    rep.fail("http: Connect failed with socket error %d", rc);
    return -1;
  }
  int socket_error = 0;
  int fd = queltHttpConnectAny(list, timeout, &socket_error);
  if (fd == -2) {
    freeaddrinfo(list);
    rep.fail("%s: Socket failed with error %i", cmd, socket_error);
    return -1;
  }
  freeaddrinfo(list);
  if (fd < 0 && fd != -3) rep.fail("%s: Unable to connect to server '%s'", cmd, t.host.c_str());
  return fd < 0 ? -1 : fd;
}

// Chunked data, decoded as it arrives: sizes, line ends and data may be split
// anywhere across blocks.
class ChunkDecoder {
 public:
  // Feeds bytes; the decoded data is appended to out. False once the body
  // has ended (last chunk and trailer read) or a size is no number.
  bool feed(const char* p, size_t n, std::string& out) {
    // All progress lives in the members, so the next call resumes where the last block broke off.
    for (size_t i = 0; i < n && state_ != kDone; ++i) {
      char c = p[i];
      switch (state_) {
        case kSize:
          if (c == '\n') {
            // A size line needs at least one digit. Size 0 marks the last chunk and leads to the
            // trailer, so kData is entered with bytes still to come.
            if (!digits_) return fail();
            state_ = left_ ? kData : kTrailer;
            line_ = 0;
          } else if (!in_ext_ && hexdigitval(static_cast<unsigned char>(c)) >= 0 && digits_ < 8) {
            left_ = left_ * 16 + static_cast<uint64_t>(hexdigitval(static_cast<unsigned char>(c)));
            ++digits_;
          } else if (c == ';') {
            in_ext_ = true;
          } else if (!in_ext_ && c != '\r' && c != ' ' && c != '\t') {
            return fail();
          }
          break;
        case kData: {
          // Copies as much as the chunk and the block both hold. With 5 bytes due and 3 at hand, 3
          // are copied and 2 stay due for the next call. take is at least 1 here, and i moves by
          // one less because the loop adds the last step.
          size_t take = static_cast<size_t>(std::min<uint64_t>(left_, n - i));
          out.append(p + i, take);
          left_ -= take;
          i += take - 1;
          if (!left_) state_ = kDataEnd;
          break;
        }
        case kDataEnd:
          // left_ is already 0 when a chunk ends, so the next size can build on it without a
          // reset.
          if (c == '\n') {
            state_ = kSize;
            digits_ = 0;
            in_ext_ = false;
          }
          break;
        case kTrailer:
          if (c == '\n') {
            // line_ counts the characters of a trailer line other than CR, so a line end at 0 is
            // the blank line that closes the body.
            if (line_ == 0) state_ = kDone;
            line_ = 0;
          } else if (c != '\r') {
            ++line_;
          }
          break;
        case kDone:
          break;
      }
    }
    // False covers both a proper end and a bad size; data decoded before it stays in out, and
    // further calls add nothing.
    return state_ != kDone;
  }

 private:
  bool fail() {
    state_ = kDone;
    return false;
  }
  enum State { kSize, kData, kDataEnd, kTrailer, kDone } state_ = kSize;
  uint64_t left_ = 0;
  int digits_ = 0;
  bool in_ext_ = false;
  size_t line_ = 0;
};

// The value of a header, or null: names match at the start of a line,
// ignoring case; blanks and TABs after the colon are skipped.
const char* header_value(const std::string& block, const char* name, std::string& value) {
  size_t n = std::strlen(name);
  for (size_t at = 0; at < block.size();) {
    size_t eol = block.find('\n', at);
    if (eol == std::string::npos) eol = block.size();
    // The status line at position 0 is not searched. The length test guarantees that the colon
    // looked up after the name still lies within this line. The first match wins.
    if (at > 0 && eol - at > n && strncasecmp(block.c_str() + at, name, n) == 0 && block[at + n] == ':') {
      size_t v = at + n + 1;
      while (v < eol && (block[v] == ' ' || block[v] == '\t')) ++v;
      size_t e = eol;
      while (e > v && (block[e - 1] == '\r' || block[e - 1] == ' ')) --e;
      // The returned pointer refers into value and holds until that string changes.
      // "Content-Length: 42" with a CR behind it gives 42.
      value = block.substr(v, e - v);
      return value.c_str();
    }
    at = eol + 1;
  }
  return nullptr;
}

// Data, a close or an error within the time-out; false when nothing came.
// A time-out of 0, which gives a connect no wait, would refuse nearly every
// answer here: it waits without end instead.
bool readable(int fd, int64_t timeout) {
  pollfd p{fd, POLLIN, 0};
  int n;
  while ((n = poll(&p, 1, timeout > 0 ? wait_ms(timeout) : -1)) < 0 && errno == EINTR) {
  }
  return n != 0;
}

// The response as far as it goes; timed_out is set when the server went
// silent for the time-out. The growth of the response may throw bad_alloc.
std::string receive(int fd, const Request& r, bool& timed_out) {
  std::string response;
  static char block[kBlock];
  auto next = [&](size_t& got) {
    got = 0;
    if (!readable(fd, r.timeout)) {
      timed_out = true;
      return false;
    }
    ssize_t n = recv(fd, block, sizeof block, 0);
    got = n > 0 ? static_cast<size_t>(n) : 0;
    return n > 0;
  };
  size_t got = 0;
  if (r.minimal) {
    while (next(got)) response.append(block, got);
    return response;
  }
  size_t header_end = std::string::npos;
  while (header_end == std::string::npos) {
    if (!next(got)) return response;
    size_t from = response.size() > 3 ? response.size() - 3 : 0;
    response.append(block, got);
    size_t blank = response.find("\r\n\r\n", from);
    if (blank != std::string::npos) header_end = blank + 4;
  }
  std::string headers = response.substr(0, header_end);
  std::string rest = response.substr(header_end);
  response.resize(header_end);
  int status = std::atoi(headers.c_str() + std::min<size_t>(headers.find(' ') + 1, headers.size()));
  if (r.head || (status >= 100 && status < 200) || status == 204 || status == 304) return response;
  std::string value;
  if (header_value(headers, "Transfer-Encoding", value) && strcasestr(value.c_str(), "chunked")) {
    ChunkDecoder chunks;
    if (!chunks.feed(rest.data(), rest.size(), response)) return response;
    while (next(got))
      if (!chunks.feed(block, got, response)) break;
    return response;
  }
  if (header_value(headers, "Content-Length", value)) {
    int64_t length = readint64(value.c_str());
    if (length <= 0) return response;
    response += rest;
    while (static_cast<int64_t>(response.size() - header_end) < length && next(got)) response.append(block, got);
    return response;
  }
  response += rest;
  while (next(got)) response.append(block, got);
  return response;
}

int queltCommandHttp(vormaInterp* interp, int argc, char** argv, void*) {
  Request r;
  r.url = argv[1];
  // From the URL on; a value word is an option word too.
  static const queltOption kOptions[] = {{"-nocomplain"},          {"-head"},
                                         {"-1"},                   {"-t", true, false, true},
                                         {"-u", true, false, true}, {"-p", true, false, true}};
  queltArgScan scan = queltScanOptions(argc, argv, 1, kOptions);
  r.quiet = scan.has(0);
  r.head = scan.has(1);
  r.minimal = scan.has(2);
  if (scan.has(3)) r.timeout = std::max<int64_t>(0, readint64(scan.value(3)));
  if (scan.has(4)) r.user = scan.value(4);
  if (scan.has(5)) r.password = scan.value(5);
  if (argc > 2 && std::strcmp(argv[2], "-") != 0 && readint64(argv[2]) > 0) r.port_word = argv[2];
  if (argc > 3 && argv[3][0] != '-') r.var = argv[3];
  Reporter rep{interp, r.quiet};
  Target t;
  std::string refused = read_url(r.url, t);
  if (refused == "chars") return rep.fail("%s: Invalid character in URL", argv[0]);
  if (refused == "range") return rep.fail("%s: Unable to connect to server '%s'", argv[0], t.host.c_str());
  if (!refused.empty()) return rep.fail("%s: %s is not supported", argv[0], refused.c_str());
  if (!r.port_word.empty()) t.port = r.port_word;
  int fd = connect_to(rep, argv[0], t, r.timeout);
  if (fd < 0) return VORMA_ERROR;
  std::string text = request_text(r, t);
  for (size_t sent = 0; sent < text.size();) {
    ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) {
      int err = errno;
      close(fd);
      return rep.fail("%s: Send failed. error %d", argv[0], err);
    }
    sent += static_cast<size_t>(n);
  }
  std::string response;
  bool timed_out = false, no_room = false;
  try {
    response = receive(fd, r, timed_out);
  } catch (const std::bad_alloc&) {
    no_room = true;  // what was read went with the unwinding
  } catch (const std::length_error&) {
    no_room = true;
  }
  close(fd);
  if (no_room) return rep.fail("%s: Out of memory receiving from '%s'", argv[0], t.host.c_str());
  if (timed_out) return rep.fail("%s: Timed out waiting for data from '%s'", argv[0], t.host.c_str());
  // A response reads as text up to its first NUL: one that begins with a NUL
  // holds nothing.
  if (response.empty() || response[0] == '\0') return rep.fail("%s: Unknown %s", argv[0], "Error");
  if (r.var) {
    if (vormaSetVarBytes(interp, r.var, response.data(), response.size()) != 0) return VORMA_ERROR;
    vormaSetResult(interp, "", 0);
    return VORMA_OK;
  }
  vormaSetResultStr(interp, response);
  return VORMA_OK;
}

const vormaCommandEntry kCommands[] = {
    {"http", queltCommandHttp, 2},
};

}  // namespace

VORMA_STARTUP void vormaRegisterHttpCommands(vormaInterp* interp) { vormaRegisterTable(interp, kCommands); }
