// http against scripted servers on 127.0.0.1: chosen bytes in chosen pieces,
// pauses, connections kept open after the answer, and every request recorded.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "commands/system/http.h"
#include "interp_fixture.h"
#include "memory_limits.h"
#include <netdb.h>

#if VORMA_ASAN
// A refused allocation answers null, as the C library's does.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

// The sanitizer's operator new ends the process when an allocation is
// refused; these throw std::bad_alloc, as the standard library's do, so that
// a refusal reaches the code under test. Every form that pairs with plain
// free is here, so no block changes hands between the two families.
// A child's budget of heap bytes, 0 for none: under the sanitizer a cap on
// the address space makes its allocator fail while it holds its own lock, so
// the next allocation of the child waits for ever; the budget refuses first.
size_t g_heap_budget = 0;
void* operator new(size_t n) {
  if (g_heap_budget && __sanitizer_get_current_allocated_bytes() + n > g_heap_budget) throw std::bad_alloc();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return std::malloc(n ? n : 1); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return std::malloc(n ? n : 1); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#endif

namespace {

using Clock = std::chrono::steady_clock;

// A listening socket on a free loopback port.
int listen_on(uint16_t* port, int backlog = 8) {
  // The port is left at 0 in the address, so the system picks a free one at bind. getsockname then
  // reads back which it was, and this keeps parallel test runs from clashing.
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(s, backlog);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  *port = ntohs(a.sin_port);
  return s;
}

// One connection: reads the request up to its blank line, then sends each
// piece with a pause before it, then `filler` over and over for as long as
// the client takes it; keeps the connection open for `hold` unless
// `close_after`.
struct Server {
  struct Piece {
    std::string bytes;
    int pause_ms = 0;
  };
  std::vector<Piece> pieces;
  std::string filler;
  bool close_after = false;
  int hold_ms = 3000;
  std::string request;
  uint16_t port = 0;
  int fd = -1;
  std::thread thread;

  void start() {
    fd = listen_on(&port);
    thread = std::thread([this] {
      int c = accept(fd, nullptr, nullptr);
      if (c < 0) return;
      char buf[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        request.append(buf, static_cast<size_t>(n));
      }
      for (const Piece& p : pieces) {
        if (p.pause_ms) std::this_thread::sleep_for(std::chrono::milliseconds(p.pause_ms));
        send(c, p.bytes.data(), p.bytes.size(), MSG_NOSIGNAL);
      }
      if (!filler.empty())
        while (send(c, filler.data(), filler.size(), MSG_NOSIGNAL) > 0) {
        }
      if (!close_after) {
        // The client must stop by itself; shut down after the hold anyway.
        pollfd_wait(c, hold_ms);
      }
      close(c);
    });
  }
  static void pollfd_wait(int c, int ms) {
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    char b;
    timeval tv{0, 20000};
    setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    while (Clock::now() < end)
      if (recv(c, &b, 1, 0) == 0) return;  // the client closed
  }
  ~Server() {
    if (thread.joinable()) thread.join();
    if (fd >= 0) close(fd);
  }
  std::string url(const std::string& path = "/x") const { return "127.0.0.1:" + std::to_string(port) + path; }
};

// Runs fn in a child process whose address space (under the sanitizer: its
// heap) may grow by `room` bytes only; answers its exit status (99 when an exception left fn), or -1 when
// it died or overran `seconds`.
int in_child_with_room(size_t room, int seconds, const std::function<int()>& fn) {
  pid_t pid = fork();
  if (pid == 0) {
#if VORMA_ASAN
    g_heap_budget = heap_in_use() + room;
#else
    limit_address_space(room);
#endif
    int status = 99;  // an exception left fn
    try {
      status = fn();
    } catch (...) {
    }
    _exit(status);
  }
  auto end = Clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Adds timing to the script fixture, so tests can tell an answer that ended by itself from one
// that waited for the server to close.
class Http : public ScriptTest {
 protected:
  // Runs http with the words; answers the code and the time it took.
  int fetch(std::vector<std::string> words, double* seconds = nullptr) {
    words.insert(words.begin(), "http");
    auto t0 = Clock::now();
    int code = call(words);
    if (seconds) *seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    return code;
  }
};

const char kAgent[] =
    "User-Agent: Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.8.1.22) Gecko/20090605 SeaMonkey/2.0.12\r\n";

// Compares the request byte for byte. An empty path is sent as "/", the Host line carries no port,
// and -1 sends an HTTP/1.0 request line without any headers.
TEST_F(Http, RequestTexts) {
  struct Case {
    std::vector<std::string> extra;
    std::string path;
    std::string expected;  // with HOST for the host
  };
  // The two "-" words fill the places of the port and the variable, so the options can follow
  // them.
  const Case cases[] = {
      {{}, "/a/b:c?x=1", std::string("GET /a/b:c?x=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n") + kAgent + "\r\n"},
      {{"-", "-", "-1"}, "/p", "GET /p HTTP/1.0\r\n\r\n"},
      {{"-", "-", "-head"}, "", std::string("HEAD / HTTP/1.1\r\nHost: 127.0.0.1\r\n") + kAgent + "\r\n"},
      {{"-", "-", "-u", "joe"}, "/", std::string("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n") + kAgent +
                                         "Authorization: Basic am9l\r\n\r\n"},
      {{"-", "-", "-u", "joe", "-p", "pw"}, "/", std::string("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n") + kAgent +
                                                     "Authorization: Basic am9lOnB3\r\n\r\n"},
  };
  for (const Case& c : cases) {
    Server s;
    s.pieces = {{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}};
    s.start();
    std::vector<std::string> words{"http://" + s.url(c.path)};
    words.insert(words.end(), c.extra.begin(), c.extra.end());
    EXPECT_EQ(fetch(words), VORMA_OK) << out;
    // The server thread writes the request, so it has to be joined before the text is read here.
    s.thread.join();
    EXPECT_EQ(s.request, c.expected) << c.path;
  }
}

TEST_F(Http, ThePortWordAndTheVariable) {
  Server s;
  s.pieces = {{"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc"}};
  s.start();
  // The URL names port 1; the port word wins.
  EXPECT_EQ(fetch({"127.0.0.1:1/q", std::to_string(s.port), "v"}), VORMA_OK) << out;
  // When a variable is named, the whole answer, status line and headers included, goes there and
  // the result stays empty.
  EXPECT_EQ(ip->result, "");
  EXPECT_EQ(var("v"), "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc");
}

// Every case expects the answer's headers followed by its body, however the bytes were split. An
// answer cut short by the server closing still counts as success with what arrived.
TEST_F(Http, BodiesByLengthChunksAndClose) {
  std::string big(3 << 20, 'x');
  // Zero bytes are scattered through the body, so any step treating it as a C string would cut it
  // short. The stride of 4099 makes them fall at shifting offsets within blocks of 4096.
  for (size_t i = 0; i < big.size(); i += 4099) big[i] = '\0';
  struct Case {
    const char* name;
    std::vector<Server::Piece> pieces;
    bool close_after;
    std::vector<std::string> extra;
    std::string expected;
  };
  const std::string h200 = "HTTP/1.1 200 OK\r\n";
  // Chunk sizes are hexadecimal: "10" announces the 16 bytes "0123456789abcdef". The extension,
  // the sizes and the trailer are left out of the result, while the Transfer-Encoding header
  // stays. The text with a zero byte is built with an explicit length, as a plain literal would
  // end there.
  const Case cases[] = {
      {"length 0", {{h200 + "Content-Length: 0\r\n\r\n"}}, false, {}, h200 + "Content-Length: 0\r\n\r\n"},
      {"length with NUL bytes and headers split", {{h200 + "Content-Le"}, {"ngth:5\r\n\r"}, {std::string("\nab\0de", 6)}},
       false, {}, h200 + "Content-Length:5\r\n\r\n" + std::string("ab\0de", 5)},
      {"several MiB", {{h200 + "Content-Length: " + std::to_string(big.size()) + "\r\n\r\n" + big}}, false, {},
       h200 + "Content-Length: " + std::to_string(big.size()) + "\r\n\r\n" + big},
      {"chunked, split inside sizes, data and line ends",
       {{h200 + "Transfer-Encoding: chunked\r\n\r\n5"}, {"\r\nhel"}, {"lo\r"}, {"\n1"}, {"0;ext=1\r\n0123456789abcdef"},
        {"\r\n0\r\nTrailer: x\r\n\r\n"}},
       false, {}, h200 + "Transfer-Encoding: chunked\r\n\r\nhello0123456789abcdef"},
      {"HTTP/1.0 body to the close", {{"HTTP/1.0 200 OK\r\n\r\nall"}, {" of it", 50}}, true, {},
       "HTTP/1.0 200 OK\r\n\r\nall of it"},
      {"-1 reads to the close", {{h200 + "Content-Length: 1\r\n\r\nab"}}, true, {"-", "-", "-1"},
       h200 + "Content-Length: 1\r\n\r\nab"},
      {"closed early: what arrived", {{h200 + "Content-Length: 10\r\n\r\nabc"}}, true, {},
       h200 + "Content-Length: 10\r\n\r\nabc"},
      {"a pause mid-answer", {{h200 + "Content-Length: 4\r\n\r\nab"}, {"cd", 1000}}, false, {},
       h200 + "Content-Length: 4\r\n\r\nabcd"},
  };
  for (const Case& c : cases) {
    Server s;
    s.pieces = c.pieces;
    s.close_after = c.close_after;
    s.start();
    std::vector<std::string> words{s.url()};
    words.insert(words.end(), c.extra.begin(), c.extra.end());
    // The limit of 2.5 s lies below the server's hold of 3 s, so waiting for the close would fail,
    // yet it leaves room for the one second pause.
    double took = 0;
    EXPECT_EQ(fetch(words, &took), VORMA_OK) << c.name << out;
    EXPECT_EQ(ip->result, c.expected) << c.name;
    // A kept-open connection does not hold a complete answer.
    EXPECT_LT(took, 2.5) << c.name;
  }
}

// Each answer announces 5 bytes that never come. Waiting for them would last for the 3 s hold, so
// finishing within a second shows that the status, or the -head request, overrides the length.
TEST_F(Http, AnswersWithoutABodyEndAfterTheirHeaders) {
  const char* answers[] = {"HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\n",
                           "HTTP/1.1 304 Not Modified\r\nContent-Length: 5\r\n\r\n",
                           "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n"};
  for (int i = 0; i < 3; ++i) {
    Server s;
    s.pieces = {{answers[i]}};
    s.start();
    std::vector<std::string> words{s.url()};
    if (i == 2) words.push_back("-head");
    double took = 0;
    EXPECT_EQ(fetch(words, &took), VORMA_OK) << i;
    EXPECT_EQ(ip->result, answers[i]);
    EXPECT_LT(took, 1.0) << i;
  }
}

TEST_F(Http, Failures) {
  // Answers that hold nothing: none at all, and one whose text ends at once
  // at a NUL.
  for (const std::string& answer : {std::string(), std::string("\0hello", 6)}) {
    Server s;
    if (!answer.empty()) s.pieces = {{answer}};
    s.close_after = true;
    s.start();
    EXPECT_EQ(fetch({s.url(), "-", "v"}), VORMA_ERROR) << answer.size();
    EXPECT_NE(out.find("http: Unknown Error at level 0 in root"), std::string::npos) << out;
    EXPECT_EQ(var("v"), "<none>");
  }
  uint16_t port = 0;
  int fd = listen_on(&port);
  close(fd);  // nothing listens there now
  EXPECT_EQ(fetch({"127.0.0.1:" + std::to_string(port) + "/"}), VORMA_ERROR);
  EXPECT_NE(out.find("http: Unable to connect to server '127.0.0.1' at level 0 in root"), std::string::npos) << out;
  EXPECT_EQ(fetch({"https://example.com/"}), VORMA_ERROR);
  EXPECT_NE(out.find("http: https is not supported at level 0 in root"), std::string::npos) << out;
  EXPECT_EQ(fetch({"ftp://x/", "-nocomplain"}), VORMA_ERROR);
  EXPECT_EQ(out, "");
  EXPECT_EQ(fetch({"no.such.host.invalid/"}), VORMA_ERROR);
  EXPECT_NE(out.find("http: Connect failed with socket error"), std::string::npos) << out;
  EXPECT_EQ(fetch({"127.0.0.1:70000/"}), VORMA_ERROR);
  EXPECT_EQ(call({"http"}), 6);
}

// The server accepts a single connection. Had the refused URL reached it, the second fetch would
// find no one to answer and the recorded request would not start with "/b".
TEST_F(Http, ALineEndInTheUrlIsRefusedAndNothingIsSent) {
  Server s;
  s.pieces = {{"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}};
  s.start();
  EXPECT_EQ(fetch({s.url("/a\r\nX-Evil: 1")}), VORMA_ERROR);
  EXPECT_NE(out.find("http: Invalid character in URL at level 0 in root"), std::string::npos) << out;
  // A trailing line end is cut, as the request line's own.
  EXPECT_EQ(fetch({s.url("/b\r\n")}), VORMA_OK) << out;
  s.thread.join();
  // Searching backwards from position 0 can match only at the start, so this tests the beginning
  // of the request.
  EXPECT_EQ(s.request.rfind("GET /b HTTP/1.1\r\n", 0), 0u) << s.request;
}

TEST_F(Http, TheConnectTimeOutHoldsPerAddress) {
  // A listener whose queue is full never completes a new connection.
  uint16_t port = 0;
  // With a backlog of 0 a few unaccepted connections fill the queue. The fillers are non-blocking
  // so that their own connects return at once, and they stay open until the fetch is over to keep
  // it full.
  int fd = listen_on(&port, 0);
  std::vector<int> fillers;
  for (int i = 0; i < 8; ++i) {
    int c = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
    fillers.push_back(c);
  }
  double took = 0;
  EXPECT_EQ(fetch({"127.0.0.1:" + std::to_string(port) + "/", "-t", "2"}, &took), VORMA_ERROR);
  // The lower bound shows that the two second limit was really waited out and the connection not
  // simply refused. The upper one allows for a slow machine.
  EXPECT_GE(took, 1.5);
  EXPECT_LT(took, 4.5);
  for (int c : fillers) close(c);
  close(fd);
}

TEST_F(Http, ASilentServerTimesOutAndASlowOneIsReadToItsEnd) {
  const std::string h200 = "HTTP/1.1 200 OK\r\n";
  struct Case {
    const char* name;
    std::vector<Server::Piece> pieces;
    std::vector<std::string> extra;
  };
  const Case silent[] = {
      {"nothing after the request", {}, {"-t", "1"}},
      {"silent inside the headers", {{h200 + "Content-Le"}}, {"-t", "1"}},
      {"silent inside a body by length", {{h200 + "Content-Length: 10\r\n\r\nabc"}}, {"-t", "1"}},
      {"silent inside a chunk", {{h200 + "Transfer-Encoding: chunked\r\n\r\n5\r\nab"}}, {"-t", "1"}},
      {"silent before the close with -1", {{"HTTP/1.0 200 OK\r\n\r\nab"}}, {"-", "-", "-1", "-t", "1"}},
  };
  for (const Case& c : silent) {
    Server s;
    s.pieces = c.pieces;
    s.hold_ms = 6000;  // the bound on a client that waits for ever
    s.start();
    std::vector<std::string> words{s.url(), "-", "v"};
    words.insert(words.end(), c.extra.begin(), c.extra.end());
    double took = 0;
    EXPECT_EQ(fetch(words, &took), VORMA_ERROR) << c.name;
    EXPECT_EQ(out, "http: Timed out waiting for data from '127.0.0.1' at level 0 in root \r\n") << c.name;
    EXPECT_EQ(var("v"), "<none>") << c.name;
    EXPECT_GE(took, 0.9) << c.name;
    EXPECT_LT(took, 3.0) << c.name;
  }
  {
    Server s;
    s.hold_ms = 6000;
    s.start();
    EXPECT_EQ(fetch({s.url(), "-nocomplain", "-t", "1"}), VORMA_ERROR);
    EXPECT_EQ(out, "");
  }
  // A byte every 400 ms: each wait is short of the time-out, the whole is not.
  Server s;
  s.pieces = {{"HTTP/1.0 200 OK\r\n\r\n"}};
  for (char c : std::string("slowly")) s.pieces.push_back({std::string(1, c), 400});
  s.close_after = true;
  s.start();
  double took = 0;
  EXPECT_EQ(fetch({s.url(), "-", "-", "-t", "1"}, &took), VORMA_OK) << out;
  EXPECT_EQ(ip->result, "HTTP/1.0 200 OK\r\n\r\nslowly");
  EXPECT_GT(took, 2.0);
  // A time-out of 0 gives the connect no wait and the wait for data no limit.
  Server late;
  late.pieces = {{"HTTP/1.0 200 OK\r\n\r\nlate", 1200}};
  late.close_after = true;
  late.start();
  EXPECT_EQ(fetch({late.url(), "-", "-", "-t", "0"}), VORMA_OK) << out;
  EXPECT_EQ(ip->result, "HTTP/1.0 200 OK\r\n\r\nlate");
}

TEST_F(Http, AnAnswerWithoutEndRunsOutOfMemoryAndTheInterpreterGoesOn) {
  struct Case {
    const char* name;
    std::string start;
  };
  const Case cases[] = {
      {"headers without a blank line", "HTTP/1.1 200 OK\r\nX-Long: "},
      {"a body without a length", "HTTP/1.1 200 OK\r\n\r\n"},
      {"a chunk of 4 GiB", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFF\r\n"},
  };
  constexpr size_t kRoom = size_t(256) << 20;
  for (const Case& c : cases) {
    // 1: the code, 2: the message, 3: what was read is kept, 4: the
    // interpreter does not go on. The server's thread starts in the child: a
    // thread that is starting while the process forks may hold a lock of the
    // sanitizer's that the child then waits for.
    int status = in_child_with_room(kRoom, 60, [&] {
      Server s;
      s.pieces = {{c.start}};
      s.filler = std::string(65536, 'x');
      s.start();
      size_t before = heap_in_use();
      int code = fetch({s.url(), "-", "v"});
      size_t after = heap_in_use();
      int failed = 0;
      if (code != VORMA_ERROR) failed = 1;
      else if (out != "http: Out of memory receiving from '127.0.0.1' at level 0 in root \r\n") failed = 2;
      else if (after > before + (size_t(4) << 20)) failed = 3;
      else if (eval("set v [expr 6*7]") != VORMA_OK || var("v") != "42") failed = 4;
      if (failed) std::fprintf(stderr, "code %d, heap %zu -> %zu, output: %s\n", code, before, after, out.c_str());
      return failed;
    });
    EXPECT_EQ(status, 0) << c.name;
  }
}

// Builds the address list by hand, as a name with two addresses would give it, with the refusing
// one first.
TEST(HttpConnect, ARefusingAddressIsPassedForTheNext) {
  uint16_t closed = 0, open_port = 0;
  close(listen_on(&closed));
  int listener = listen_on(&open_port);
  sockaddr_in a{}, b{};
  a.sin_family = b.sin_family = AF_INET;
  a.sin_addr.s_addr = b.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(closed);
  b.sin_port = htons(open_port);
  addrinfo second{};
  second.ai_family = AF_INET;
  second.ai_socktype = SOCK_STREAM;
  second.ai_addr = reinterpret_cast<sockaddr*>(&b);
  second.ai_addrlen = sizeof b;
  // The copy is made while the second entry has no successor, then gets its own address and is
  // linked to it. Both entries live on the stack, so the list must not be passed to freeaddrinfo.
  addrinfo first = second;
  first.ai_addr = reinterpret_cast<sockaddr*>(&a);
  first.ai_next = &second;
  int err = 0;
  int fd = queltHttpConnectAny(&first, 2, &err);
  ASSERT_GE(fd, 0);
  sockaddr_in peer{};
  socklen_t len = sizeof peer;
  // A valid descriptor alone does not tell which address answered, so the peer's port is checked.
  // The listener never accepts: the system completes the connection in its queue.
  getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len);
  EXPECT_EQ(ntohs(peer.sin_port), open_port);
  close(fd);
  first.ai_next = nullptr;  // the refusing address alone
  EXPECT_EQ(queltHttpConnectAny(&first, 2, &err), -1);
  close(listener);
}

}  // namespace
