// Runs a table of Quelt script cases through quelt-run and compares the exact
// output bytes and exit status.
//
// Table format (one file, many cases):
//   === case name                 starts a case; the lines up to the next "--- "
//   puts hello                    line are the script (each line ends with LF)
//   --- eval                      optional: pass the script as `quelt-run -e TEXT`
//   --- args a b                  optional: arguments after the script file
//   --- noscript                  optional: run the host with the arguments only
//   --- env NAME=VALUE ...        optional: set in the host's environment
//   --- stdin                     optional: lines fed to standard input
//   --- merged                    optional: standard error into the out section
//   --- tmpdir                    optional: run in a fresh empty folder
//   --- out                       expected standard output
//   --- err                       optional: expected standard error
//   --- code 1                    expected exit status (default 0)
//   --- rss 300                   optional: the most resident megabytes allowed
//   --- seconds 5                 optional: the most processor seconds allowed
//   --- unsanitized               optional: skipped in the sanitizer build, where
//                                 the case would take minutes
//   --- each                      optional, last: the case once per line;
//   0.5|1 1 1                     fields split at "|", @1..@9 in the name,
//                                 script and args stand for the fields before the last,
//                                 the last field is the expected output line
// In stdin, out and err sections each line stands for its unescaped text
// followed by LF; escapes: \\ \r \n \t \e \xHH, and \c at the end of a line
// drops its LF. Lines starting with "#" before the first case are comments.
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/interp/sanitizer.h"

namespace {

struct Case {
  std::string name;
  int line = 0;
  std::string script;
  bool eval = false;
  bool noscript = false;
  bool merged = false;
  bool tmpdir = false;
  std::vector<std::string> env;
  std::vector<std::string> args;
  std::string in;
  std::vector<std::string> each;
  std::string out;
  bool check_out = false;
  std::string err;
  bool check_err = false;
  int code = 0;
  long rss_mb = 0;   // 0: not checked
  double seconds = 0;
  bool unsanitized = false;
};

// What a run of the host cost.
struct Usage {
  long rss_mb = 0;
  double seconds = 0;
};

// The sanitizers' shadow memory, quarantine and checks make the host
// bigger and slower; their builds get wider bounds.
constexpr long kRssScale = vormaAddressSanitizer ? 4 : 1;
constexpr double kTimeScale = vormaAddressSanitizer ? 20 : 1;

int hexval(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string unescape_line(const std::string& l) {
  std::string r;
  bool newline = true;
  for (size_t i = 0; i < l.size(); ++i) {
    char c = l[i];
    if (c != '\\' || i + 1 >= l.size()) {
      r += c;
      continue;
    }
    char n = l[++i];
    switch (n) {
      case 'r': r += '\r'; break;
      case 'n': r += '\n'; break;
      case 't': r += '\t'; break;
      case 'e': r += '\x1b'; break;
      case '\\': r += '\\'; break;
      case 'c':
        if (i + 1 == l.size()) newline = false;
        else r += "\\c";
        break;
      case 'x':
        if (i + 2 < l.size() && hexval(l[i + 1]) >= 0 && hexval(l[i + 2]) >= 0) {
          r += static_cast<char>(hexval(l[i + 1]) * 16 + hexval(l[i + 2]));
          i += 2;
        } else {
          r += "\\x";
        }
        break;
      default: r += '\\'; r += n;
    }
  }
  if (newline) r += '\n';
  return r;
}

std::string escape(const std::string& s) {
  std::string r;
  for (unsigned char c : s) {
    if (c == '\n') r += "\\n\n";
    else if (c == '\r') r += "\\r";
    else if (c == '\t') r += "\\t";
    else if (c == '\\') r += "\\\\";
    else if (c < 32 || c >= 127) {
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02x", c);
      r += b;
    } else r += static_cast<char>(c);
  }
  return r;
}

std::string fill(std::string text, const std::vector<std::string>& fields) {
  for (size_t i = fields.size(); i-- > 0;) {
    std::string mark = "@" + std::to_string(i + 1);
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + fields[i].size()))
      text.replace(at, mark.size(), fields[i]);
  }
  return text;
}

// A case with an "each" section becomes one case per line of it.
std::vector<Case> expand_each(const std::vector<Case>& cases) {
  std::vector<Case> out;
  for (const Case& c : cases) {
    if (c.each.empty()) {
      out.push_back(c);
      continue;
    }
    for (const std::string& line : c.each) {
      std::vector<std::string> fields;
      size_t from = 0;
      for (size_t bar; (bar = line.find('|', from)) != std::string::npos; from = bar + 1)
        fields.push_back(line.substr(from, bar - from));
      std::string expected = line.substr(from);
      Case one = c;
      one.each.clear();
      one.name = fill(c.name, fields);
      one.script = fill(c.script, fields);
      for (std::string& a : one.args) a = fill(a, fields);
      one.out = c.out + unescape_line(expected);
      one.check_out = true;
      out.push_back(one);
    }
  }
  return out;
}

std::vector<Case> parse(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    std::cerr << "cannot open " << path << "\n";
    std::exit(2);
  }
  std::vector<Case> cases;
  std::string line, section;
  int lineno = 0;
  while (std::getline(f, line)) {
    ++lineno;
    if (line.rfind("=== ", 0) == 0) {
      cases.push_back(Case{});
      cases.back().name = line.substr(4);
      cases.back().line = lineno;
      section = "script";
      continue;
    }
    if (cases.empty()) continue;
    Case& c = cases.back();
    if (line.rfind("--- ", 0) == 0) {
      std::istringstream words(line.substr(4));
      std::string w;
      words >> w;
      section = w;
      if (w == "eval") c.eval = true;
      else if (w == "noscript") c.noscript = true;
      else if (w == "merged") c.merged = true;
      else if (w == "tmpdir") c.tmpdir = true;
      else if (w == "env") {
        while (words >> w) c.env.push_back(w);
      } else if (w == "args") {
        while (words >> w) c.args.push_back(w);
      } else if (w == "code") words >> c.code;
      else if (w == "rss") words >> c.rss_mb;
      else if (w == "seconds") words >> c.seconds;
      else if (w == "unsanitized") c.unsanitized = true;
      else if (w == "out") c.check_out = true;
      else if (w == "err") c.check_err = true;
      else if (w != "stdin" && w != "each") {
        std::cerr << path << ":" << lineno << ": unknown section " << w << "\n";
        std::exit(2);
      }
      continue;
    }
    if (section == "script") c.script += line + "\n";
    else if (section == "stdin") c.in += unescape_line(line);
    else if (section == "out") c.out += unescape_line(line);
    else if (section == "err") c.err += unescape_line(line);
    else if (section == "each") c.each.push_back(line);
  }
  return expand_each(cases);
}

// Runs argv with the given stdin; collects stdout and stderr and what the
// run cost; answers the exit status. cwd: the folder to run in, empty for the
// runner's own.
int run(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& in,
        bool merged, const std::string& cwd, std::string& out, std::string& err, Usage& usage) {
  int pin[2], pout[2], perr[2];
  if (pipe(pin) || pipe(pout) || pipe(perr)) return -1;
  // Input that fits the pipe is in it before the host starts, so a command
  // that only looks whether a key is waiting sees it.
  size_t written = 0;
  if (in.size() <= 65536) {
    int flags = fcntl(pin[1], F_GETFL);
    fcntl(pin[1], F_SETFL, flags | O_NONBLOCK);
    for (ssize_t w; written < in.size() && (w = write(pin[1], in.data() + written, in.size() - written)) > 0;)
      written += static_cast<size_t>(w);
    fcntl(pin[1], F_SETFL, flags);
  }
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pin[0], 0);
    dup2(pout[1], 1);
    dup2(merged ? pout[1] : perr[1], 2);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    for (int fd : {pin[0], pin[1], pout[0], pout[1], perr[0], perr[1]}) close(fd);
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> a;
    for (auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    execv(a[0], a.data());
    _exit(127);
  }
  close(pin[0]);
  close(pout[1]);
  close(perr[1]);
  signal(SIGPIPE, SIG_IGN);
  bool in_open = written < in.size();
  if (!in_open) close(pin[1]);
  int fds_open = 2;
  int waited_ms = 0;
  while (fds_open > 0 && waited_ms < 30000) {
    pollfd p[3];
    int n = 0;
    if (pout[0] >= 0) p[n++] = {pout[0], POLLIN, 0};
    if (perr[0] >= 0) p[n++] = {perr[0], POLLIN, 0};
    if (in_open) p[n++] = {pin[1], POLLOUT, 0};
    int r = poll(p, n, 100);
    if (r == 0) {
      waited_ms += 100;
      continue;
    }
    for (int i = 0; i < n; ++i) {
      if (!p[i].revents) continue;
      if (p[i].fd == pin[1]) {
        ssize_t w = write(pin[1], in.data() + written, in.size() - written);
        if (w > 0) written += static_cast<size_t>(w);
        if (w <= 0 || written == in.size()) {
          close(pin[1]);
          in_open = false;
        }
        continue;
      }
      char buf[4096];
      ssize_t k = read(p[i].fd, buf, sizeof buf);
      if (k > 0) {
        (p[i].fd == pout[0] ? out : err).append(buf, static_cast<size_t>(k));
      } else {
        close(p[i].fd);
        (p[i].fd == pout[0] ? pout[0] : perr[0]) = -1;
        --fds_open;
      }
    }
  }
  if (in_open) close(pin[1]);
  if (fds_open > 0) {
    kill(pid, SIGKILL);
    err += "[timed out]";
  }
  if (pout[0] >= 0) close(pout[0]);
  if (perr[0] >= 0) close(perr[0]);
  int status = 0;
  rusage ru{};
  wait4(pid, &status, 0, &ru);
  // Processor time, which a busy machine changes far less than the clock.
  usage.seconds = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                  static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
  usage.rss_mb = ru.ru_maxrss / 1024;  // kilobytes on Linux
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + WTERMSIG(status);
}

int remove_entry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

void remove_tree(const std::string& dir) { nftw(dir.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: script-runner QUELT-RUN TABLE\n";
    return 2;
  }
  // Absolute, since a case may run in another folder.
  char* resolved = realpath(argv[1], nullptr);
  std::string host = resolved ? resolved : argv[1];
  std::free(resolved);
  std::vector<Case> cases = parse(argv[2]);
  char tmpl[] = "/tmp/quelt-script-XXXXXX";
  char* dir = mkdtemp(tmpl);
  if (!dir) return 2;
  int failed = 0;
  int skipped = 0;
  for (const Case& c : cases) {
    if (c.unsanitized && vormaAddressSanitizer) {
      ++skipped;
      continue;
    }
    std::vector<std::string> cmd{host};
    std::string file = std::string(dir) + "/case.tcl";
    if (c.noscript) {
      for (auto& a : c.args) cmd.push_back(a);
    } else if (c.eval) {
      std::string text = c.script;
      if (!text.empty() && text.back() == '\n') text.pop_back();
      cmd.push_back("-e");
      cmd.push_back(text);
    } else {
      std::ofstream(file, std::ios::binary) << c.script;
      cmd.push_back(file);
      for (auto& a : c.args) cmd.push_back(a);
    }
    std::string out, err, cwd;
    if (c.tmpdir) {
      char folder[] = "/tmp/quelt-case-XXXXXX";
      if (!mkdtemp(folder)) return 2;
      cwd = folder;
    }
    Usage usage;
    int code = run(cmd, c.env, c.in, c.merged, cwd, out, err, usage);
    if (!cwd.empty()) remove_tree(cwd);
    bool too_big = c.rss_mb && usage.rss_mb > c.rss_mb * kRssScale;
    bool too_slow = c.seconds > 0 && usage.seconds > c.seconds * kTimeScale;
    bool ok = code == c.code && (!c.check_out || out == c.out) && (!c.check_err || err == c.err) && !too_big &&
              !too_slow;
    if (!ok) {
      ++failed;
      std::cout << "FAIL " << argv[2] << ":" << c.line << " " << c.name << "\n";
      if (code != c.code) std::cout << "  exit status " << code << ", expected " << c.code << "\n";
      if (too_big) std::cout << "  resident " << usage.rss_mb << " MB, allowed " << c.rss_mb * kRssScale << "\n";
      if (too_slow) std::cout << "  took " << usage.seconds << " s, allowed " << c.seconds * kTimeScale << "\n";
      if (c.check_out && out != c.out)
        std::cout << "  --- expected out\n" << escape(c.out) << "\n  --- actual out\n" << escape(out) << "\n";
      if (c.check_err && err != c.err)
        std::cout << "  --- expected err\n" << escape(c.err) << "\n  --- actual err\n" << escape(err) << "\n";
      else if (!err.empty())
        std::cout << "  --- stderr\n" << escape(err) << "\n";
    }
  }
  unlink((std::string(dir) + "/case.tcl").c_str());
  rmdir(dir);
  std::cout << cases.size() - skipped - failed << "/" << cases.size() - skipped << " cases passed";
  if (skipped) std::cout << " (" << skipped << " left to the build without sanitizers)";
  std::cout << "\n";
  return failed ? 1 : 0;
}
