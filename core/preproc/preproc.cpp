#include "core/preproc/preproc.h"

#include <pwd.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/vars/arrays.h"
#include "core/eval/eval.h"
#include "core/interp/hooks.h"
#include "core/vars/options.h"
#include "core/preproc/preprocint.h"
#include "core/preproc/radix.h"
#include "incw/console.h"
#include "incw/dates.h"
#include "incw/heapstr.h"
#include "incw/numtext.h"
#include "incw/paths.h"
#include "incw/strformat.h"

std::string vormaScriptName;

const char* const vormaPreprocessErrors[11] = {
    "Premature EOF",
    "#if(def) without matching #endif, or nested #if(def)",
    "Unexpected #endif",
    "Invalid Hex or Octal escape sequence",
    "Mismatched double quotes",
    "{} brace mismatch",
    "[] bracket mismatch",
    "() bracket mismatch",
    "Empty return string",
    "Unhandled error",
    "Unknown error",
};

namespace vormapre {

// ---- shared pieces ---------------------------------------------------------------

void Stage::flush() {
  stage_[fill_] = '\0';
  flushstage(&text_, stage_, &fill_, 0);
}

char* Stage::take() {
  flush();
  char* t = text_;
  text_ = nullptr;
  if (!t) t = static_cast<char*>(std::calloc(1, 1));
  return t;
}

Macros::Macros() { set("__LINE__", "0"); }

void Macros::set(const std::string& name, const std::string& value) {
  if (name.empty() || value.empty()) return;
  auto it = values_.find(name);
  if (it == values_.end()) {
    values_.emplace(name, value);
    if (name.size() <= kMaxWord) ++lengths_[name.size()];
  } else {
    it->second = value;
  }
  list.addstr(name.c_str(), value.c_str());
  if (name == "__LINE__") line_ = -1;
}

void Macros::remove(const std::string& name) {
  auto it = values_.find(name);
  if (it == values_.end()) return;
  if (name.size() <= kMaxWord) --lengths_[name.size()];
  values_.erase(it);
  list.remove(name.c_str());
  if (name == "__LINE__") line_ = -1;
}

const std::string* Macros::find(std::string_view word) const {
  if (word.size() > kMaxWord) word = word.substr(0, kMaxWord);
  if (word.empty() || !lengths_[word.size()]) return nullptr;
  auto it = values_.find(word);
  return it == values_.end() ? nullptr : &it->second;
}

void Macros::set_line(int32_t line) {
  if (line == line_) return;
  set("__LINE__", std::to_string(line));
  line_ = line;
}

PrivateInterp::~PrivateInterp() {
  if (!interp_) return;
  queltHooks.free_interp(interp_);
  _pglobal_interp = saved_;
  vormaAutoexec = saved_autoexec_;
}

vormaInterp* PrivateInterp::get() {
  if (interp_) return interp_;
  saved_ = _pglobal_interp;
  saved_autoexec_ = vormaAutoexec;
  interp_ = queltHooks.make_interp();
  vormaAutoexec = 0;
  return interp_;
}

namespace {

constexpr int32_t kMaxOpenBraceLines = 1000;
constexpr int32_t kMaxRuns = 32;  // runs nested through #if and #exec scripts
int32_t running = 0;

const char* const kBuiltins[] = {"#__LINE__", "#__FILE__", "#__DATE__", "#__TIME__", "#__USER__", "#__HOST__"};

bool blank(char c) { return c == ' ' || c == '\t'; }
bool line_end(char c) { return c == '\r' || c == '\n'; }
bool white(char c) { return blank(c) || line_end(c); }
bool word_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool word_end(char c) { return c == '\'' || c == '\r' || c == '\n' || c == '\t' || c == '}' || c == ']' || c == ')' || c == ' '; }

// The built-in name that p begins with (exactly), else -1.
int builtin_at(const char* p) {
  for (int k = 0; k < 6; ++k)
    if (std::strncmp(p, kBuiltins[k], 9) == 0) return k;
  return -1;
}

void print(const std::string& s) { SafeWriteFile(s.c_str()); }

std::string trim(std::string_view s, bool (*drop)(char)) {
  size_t a = 0, b = s.size();
  while (a < b && drop(s[a])) ++a;
  while (b > a && drop(s[b - 1])) --b;
  return std::string(s.substr(a, b - a));
}

void trim_end(std::string& s) {
  while (!s.empty() && white(s.back())) s.pop_back();
}

// The first "#" at or after from that no backslash precedes.
size_t unescaped_hash(const std::string& s, size_t from) {
  for (size_t k = from; k < s.size(); ++k)
    if (s[k] == '#' && (k == 0 || s[k - 1] != '\\')) return k;
  return std::string::npos;
}

std::string now_text(const char* format) {
  char buf[kFormatSize];
  formatutc(format, buf, localnow());
  return buf;
}

// The effective user's name, empty when it is unknown or longer than 24 characters.
std::string user_name() {
  struct passwd* pw = getpwuid(geteuid());
  if (!pw || !pw->pw_name || !*pw->pw_name || std::strlen(pw->pw_name) > 24) return std::string();
  return pw->pw_name;
}

// The escaped full path of the script, its name when that has no full path,
// empty when there is no script.
std::string script_path(bool fall_back) {
  if (vormaScriptName.empty()) return std::string();
  char full[QPATH_MAX + 1] = {};
  fullpath(vormaScriptName.c_str(), full);
  if (!*full) return fall_back ? vormaScriptName : std::string();
  char* e = vormaEscapeSpecials(full);
  std::string r = e ? e : "";
  std::free(e);
  return r;
}

class Engine {
 public:
  Engine(const char* text, bool run) : open_lines_(kMaxOpenBraceLines), s_(text), n_(std::strlen(text)), run_(run) {}

  // The processed text (owned by the caller), or null without a result.
  char* process();

  int32_t brace_opens = 0, brace_closes = 0, bracket_opens = 0, bracket_closes = 0, paren_opens = 0,
          paren_closes = 0;
  int32_t quotes = 0, ifdepth = 0, lines = 0, errorline = 0, directiveline = 0, status = 0;
  int32_t last_bracket_open = 0, last_bracket_close = 0, last_brace_close = 0, closed_brace = 0;
  int16_t escape = 0;
  int32_t brace_depth = 0;

  int32_t open_brace_line() const {
    return brace_depth > 0 && !open_lines_.isempty() ? static_cast<int32_t>(open_lines_.peek()) : closed_brace;
  }

 private:
  bool first_pass();
  void write(char c) {
    out_.put(c);
    last_ = c;
  }
  void write(std::string_view t) {
    if (t.empty()) return;
    out_.put(t);
    last_ = static_cast<unsigned char>(t.back());
  }
  bool comment();
  bool blanks();
  bool substitute();
  void conditional();
  bool escape_sequence();
  bool line_feed();
  void directive();
  void character(char c);

  // Drops the rest of the line from pos on, with its line feed; the line
  // end is written once as CR LF.
  void drop_line(size_t pos);
  size_t line_stop(size_t pos) const {
    const void* lf = std::memchr(s_ + pos, '\n', n_ - pos);
    return lf ? static_cast<size_t>(static_cast<const char*>(lf) - s_) : n_;
  }
  void end() { ended_ = true; }
  std::string name_at(size_t pos, size_t* stop) const;
  void define(size_t pos);
  bool directive_text(size_t pos, bool report, std::string& text, size_t* stop);
  void echo(size_t pos);
  void run_script(size_t pos, bool condition);
  void deflist();
  const std::string* macro(std::string_view word) { return macros_.find(word); }
  const char* macro_text(std::string_view word) {
    const std::string* v = macros_.find(word);
    return v ? v->c_str() : nullptr;
  }

  Stack open_lines_;
  const char* s_;
  size_t n_;
  size_t i_ = 0;
  bool run_;
  bool ended_ = false, skipping_ = false, quoted_ = false;
  int last_ = -1;  // the last character written, -1 none yet
  size_t word_stop_ = 0;  // where the word at the current position ends
  Stage out_;
  Macros macros_;
  PrivateInterp interp_;
};

void Engine::drop_line(size_t pos) {
  size_t lf = line_stop(pos);
  if (lf < n_) ++lines;
  i_ = lf < n_ ? lf + 1 : n_;
  if (last_ != -1 && last_ != '\n') out_.put("\r\n");
  last_ = '\n';
}

bool Engine::comment() {
  if (quoted_ || s_[i_] != '/' || s_[i_ + 1] != '*') return false;
  const char* stop = std::strstr(s_ + i_ + 2, "*/");
  size_t after = stop ? static_cast<size_t>(stop - s_) + 2 : n_;
  for (size_t k = i_; k < after; ++k)
    if (s_[k] == '\n') ++lines;
  i_ = after;
  if (!stop) end();
  return true;
}

bool Engine::blanks() {
  if (quoted_ || !blank(s_[i_])) return false;
  size_t j = i_;
  while (blank(s_[j])) ++j;
  bool drop = line_end(s_[j]) || (s_[j] == '#' && builtin_at(s_ + j) < 0);
  // Blanks that stay are plain characters: written, or passed over while skipping.
  if (!drop && !skipping_) write(std::string_view(s_ + i_, j - i_));
  i_ = j;
  return true;
}

bool Engine::substitute() {
  if (quoted_ || skipping_ || macros_.count() <= 1 || !word_start(s_[i_])) return false;
  // The tail of a word ends where the word does: find that once per word.
  if (word_stop_ <= i_) {
    word_stop_ = i_ + 1;
    while (word_stop_ < n_ && !word_end(s_[word_stop_])) ++word_stop_;
  }
  macros_.set_line(lines + 1);
  const std::string* value = macro(std::string_view(s_ + i_, word_stop_ - i_));
  if (!value) return false;
  for (int k = 0; k < 100; ++k) {
    const std::string* next = macro(*value);
    if (!next) break;
    value = next;
  }
  if (value->empty()) return false;
  std::string text = expand_words(*value, [this](std::string_view w) { return macro_text(w); });
  if (text.empty()) return false;
  write(text);
  i_ = word_stop_;
  return true;
}

void Engine::conditional() {
  if (quoted_ || s_[i_] != '#') return;
  if (strncasecmp(s_ + i_, "#else", 5) == 0) {
    skipping_ = !skipping_;
    directiveline = lines + 1;
  } else if (strncasecmp(s_ + i_, "#endif", 6) == 0) {
    --ifdepth;
    skipping_ = false;
    directiveline = lines + 1;
    if (ifdepth != 0) {
      errorline = lines;
      end();
    }
  }
}

bool Engine::escape_sequence() {
  if (s_[i_] != '\\') return false;
  char d = s_[i_ + 1];
  if (!vormaBackslashEscapes) {
    write('\\');
    if (d) write(d);
    i_ += d ? 2 : 1;
    return true;
  }
  if (d == '"' || d == '\\') {
    write('\\');
    write(d);
    i_ += 2;
    return true;
  }
  if ((d == 'x' || d == 'X') && s_[i_ + 2] && s_[i_ + 3]) {
    int32_t count = 0;
    int32_t byte = parsehexbyte(s_ + i_ + 2, &count);
    if (count == 0) {
      escape = 1;
      end();
      return true;
    }
    // A NUL would end the text and a quote would start a string: both stay escaped.
    if (byte == 0) write("\\x00");
    else if (byte == '"') write("\\x22");
    else write(static_cast<char>(byte));
    i_ += 2 + static_cast<size_t>(count);
    return true;
  }
  if (d >= '0' && d <= '9') {
    int32_t count = 0;
    int32_t byte = octescape(s_ + i_ + 1, &count);
    if (count == 0) return false;
    write(byte == 0 ? '?' : static_cast<char>(byte));
    i_ += 1 + static_cast<size_t>(count);
    return true;
  }
  static const char letters[] = "rnabftv";
  static const char codes[] = "\r\n\a\b\f\t\v";
  const char* hit = d ? std::strchr(letters, d) : nullptr;
  if (!hit) return false;
  write(codes[hit - letters]);
  i_ += 2;
  return true;
}

// Answers false when an unclosed quoted value ends the run without a result.
bool Engine::line_feed() {
  ++lines;
  if (!quoted_ && errorline == 0 && (quotes & 1)) {
    print(strprintf("Error: Quote mismatch near line %i (Count:%i)\r\n", lines, quotes));
    print("       Check \\\\path escapes, \\\" combinations and mismatched \"quotes\r\n");
    errorline = lines;
    return false;
  }
  if (last_ != '\n') write('\n');
  ++i_;
  return true;
}

void Engine::character(char c) {
  ++i_;
  if (c == '"') {
    quoted_ = !quoted_;
    ++quotes;
  } else if (!quoted_) {
    switch (c) {
      case '{':
        ++brace_opens;
        ++brace_depth;
        open_lines_.push(lines + 1);  // refused past the 1000th
        break;
      case '}':
        ++brace_closes;
        last_brace_close = lines + 1;
        if (brace_depth == 0) {
          end();
          return;
        }
        if (brace_depth-- <= kMaxOpenBraceLines) closed_brace = static_cast<int32_t>(open_lines_.pop());
        break;
      case '[':
        ++bracket_opens;
        last_bracket_open = lines + 1;
        break;
      case ']':
        ++bracket_closes;
        last_bracket_close = lines + 1;
        break;
      case '(':
        ++paren_opens;
        break;
      case ')':
        ++paren_closes;
        break;
    }
  }
  write(c);
}

// Answers false when the run ends without a result.
bool Engine::first_pass() {
  bool restricted = false;  // the character after "\#": only escapes, line feed, "#" and copying apply
  while (i_ < n_ && !ended_) {
    char c = s_[i_];
    if (!restricted) {
      if (comment()) continue;
      if (c == '{' && s_[i_ + 1] == '*' && s_[i_ + 2] == '}' && i_ > 0 && s_[i_ - 1] != '\\')
        vormaExpandMarkerLine = lines;
      if (blanks()) continue;
      if (substitute()) continue;
      conditional();
      if (ended_) break;
      if (skipping_) {
        if (c == '\n') ++lines;
        ++i_;
        continue;
      }
      if (c == '\\' && s_[i_ + 1] == '#') {
        write('#');
        i_ += 2;
        restricted = true;
        continue;
      }
      if (c == '\\' && line_end(s_[i_ + 1])) {
        for (++i_; line_end(s_[i_]); ++i_)
          if (s_[i_] == '\n') ++lines;
        continue;
      }
    }
    restricted = false;
    if (escape_sequence()) continue;
    if (c == '\n') {
      if (!line_feed()) return false;
      continue;
    }
    if (c == '#' && !quoted_ && last_ != '#') {
      directive();
      continue;
    }
    character(c);
  }
  return true;
}

// The name after a directive: up to the next blank, TAB, line end or the end.
std::string Engine::name_at(size_t pos, size_t* stop) const {
  size_t e = pos;
  while (e < n_ && !white(s_[e])) ++e;
  *stop = e;
  return std::string(s_ + pos, e - pos);
}

void Engine::define(size_t pos) {
  int32_t line = lines + 1;
  while (blank(s_[pos])) ++pos;
  size_t q = 0;
  std::string name = name_at(pos, &q);
  while (blank(s_[q])) ++q;
  std::string value;
  if (s_[q] == '"') {
    value = '"';
    ++quotes;
    ++q;
    while (q < n_) {
      char c = s_[q];
      if (c == '\\' && line_end(s_[q + 1])) {
        for (++q; line_end(s_[q]); ++q)
          if (s_[q] == '\n') ++lines;
        continue;
      }
      if (c == '\\' && s_[q + 1] == '"') {
        value += "\\\"";
        q += 2;
        continue;
      }
      if (line_end(c)) break;
      value += c;
      ++q;
      if (c == '"') {
        ++quotes;
        break;
      }
    }
  } else {
    size_t e = q;
    while (e < n_ && !line_end(s_[e])) ++e;
    value.assign(s_ + q, e - q);
    size_t cut = unescaped_hash(value, 1);
    if (cut != std::string::npos) value.resize(cut);
    q = e;
  }
  drop_line(q);
  trim_end(value);
  if (strcasecmp(name.c_str(), "ndebug") == 0) vormaNdebug = 1;
  if (name.empty()) return;
  if (value.empty()) {
    macros_.set(name, "1");
    return;
  }
  size_t cut = unescaped_hash(value, builtin_at(value.c_str()) >= 0 ? 9 : 0);
  if (cut != std::string::npos) value.resize(cut);
  trim_end(value);
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"' && value != "\"\"")
    value = value.substr(1, value.size() - 2);
  if (value.empty()) value = "1";
  for (int k = 0; k < 6; ++k) {
    if (strcasecmp(value.c_str(), kBuiltins[k]) != 0) continue;
    switch (k) {
      case 0: macros_.set(name, std::to_string(line)); break;
      case 1: macros_.set(name, script_path(false)); break;
      case 2: macros_.set(name, now_text("Ymd")); break;
      case 3: macros_.set(name, now_text("H:i:s")); break;
      case 4: macros_.set(name, user_name()); break;
      default: break;  // no host name to give
    }
    return;
  }
  for (size_t k = value.find("\\\""); k != std::string::npos; k = value.find("\\\"", k + 1)) value.erase(k, 1);
  for (int k = 0; k < 1000; ++k) {
    const std::string* next = macro(value);
    if (!next) break;
    value = *next;
  }
  macros_.set(name, value);
}

// The text of #echo, #if or #exec from pos to the line end, cut at its first
// "#" and at "/*". An open "/*" ends the pass (false), with a message when
// report is set.
bool Engine::directive_text(size_t pos, bool report, std::string& text, size_t* stop) {
  *stop = line_stop(pos);
  text.assign(s_ + pos, *stop - pos);
  size_t cut = text.find('#');
  if (cut != std::string::npos) text.resize(cut);
  size_t open = text.find("/*");
  if (open != std::string::npos) {
    if (text.find("*/", open + 2) == std::string::npos) {
      if (report) print("Error: Mismatched /* ... */ comment\r\n");
      errorline = lines;
      end();
      return false;
    }
    text.resize(open);
  }
  text = trim(text, white);
  return true;
}

void Engine::echo(size_t pos) {
  std::string text;
  size_t stop = 0;
  if (!directive_text(pos, true, text, &stop)) return;
  std::string t;
  for (size_t k = 0; k < text.size(); ++k) {
    char c = text[k];
    char d = k + 1 < text.size() ? text[k + 1] : '\0';
    if (c == '\\' && (d == 'r' || d == 'n' || d == 't')) {
      t += d == 'r' ? '\r' : d == 'n' ? '\n' : '\t';
      ++k;
    } else {
      t += c;
    }
  }
  if (!t.empty() && t.front() == '"') {
    t.erase(0, 1);
    if (!t.empty() && t.back() == '"') t.pop_back();
  }
  macros_.set_line(lines + 1);
  if (!t.empty()) t = expand_words(t, [this](std::string_view w) { return macro_text(w); });
  print(t + "\r\n");
  drop_line(stop);
}

void Engine::run_script(size_t pos, bool condition) {
  if (condition) ++ifdepth;
  std::string text;
  size_t stop = 0;
  if (!directive_text(pos, vormaVerbose || vormaDebugOn, text, &stop)) return;
  if (text.size() >= 2 && ((text.front() == '"' && text.back() == '"') ||
                           (text.front() == '{' && text.back() == '}') ||
                           (text.front() == '[' && text.back() == ']')))
    text = trim(std::string_view(text).substr(1, text.size() - 2), white);
  macros_.set_line(lines + 1);
  if (!text.empty()) text = expand_words(text, [this](std::string_view w) { return macro_text(w); });
  i_ = stop;  // the line feed is read as any other
  if (!run_) return;
  vormaInterp* ip = interp_.get();
  int code = running >= kMaxRuns ? VORMA_ERROR : queltEval(ip, text.c_str());
  if (code != VORMA_OK) {
    if (vormaVerbose || vormaDebugOn)
      print(strprintf("Error: Error in #if or #exec macro expression '%s'\r\n", text.c_str()));
    errorline = lines;
    end();
    return;
  }
  if (condition && !ip->result.empty() && readreal(ip->result.c_str()) == 0) skipping_ = true;
}

void Engine::deflist() {
  SetTextAttr(13);
  print("MPP deflist:\r\n------------\r\n");
  ResetTextAttr();
  for (KeyValueNode* node = macros_.list.head(); node; node = node->next) {
    const char* key = node->key.text();
    const char* value = node->val.text();
    print(strprintf("%-15.15s\t%s\r\n", key ? key : "", value ? value : ""));
  }
  print("\n");
}

void Engine::directive() {
  const char* p = s_ + i_ + 1;
  size_t at = i_ + 1;  // just after the "#"
  if (*p == '#' || blank(*p)) {
    drop_line(at);
    return;
  }
  auto is = [p](const char* word) { return strncasecmp(p, word, std::strlen(word)) == 0; };
  size_t stop = 0;
  std::string name;
  if (is("__LINE__")) {
    directiveline = lines + 1;
    write(std::to_string(lines + 1));
    drop_line(at + 8);
  } else if (is("undef") && blank(p[5])) {
    directiveline = lines + 1;
    name = name_at(at + 6, &stop);
    macros_.remove(name);
    if (strcasecmp(name.c_str(), "ndebug") == 0) vormaNdebug = 0;
    drop_line(stop);
  } else if (is("define") && blank(p[6])) {
    directiveline = lines + 1;
    define(at + 7);
  } else if ((is("ifdef") && blank(p[5])) || (is("ifndef") && blank(p[6]))) {
    directiveline = lines + 1;
    bool negated = p[2] == 'n' || p[2] == 'N';
    ++ifdepth;
    name = name_at(at + (negated ? 7 : 6), &stop);
    if ((macro(name) != nullptr) == negated) {
      skipping_ = true;
      i_ = stop;
    } else {
      drop_line(stop);
    }
  } else if (is("exit")) {
    directiveline = lines + 1;
    ifdepth = 0;
    if (n_ - (at + 4) >= 2) status = -12;
    end();
  } else if (is("echo") && (blank(p[4]) || p[4] == '\r')) {
    directiveline = lines + 1;
    echo(at + 5);
  } else if (is("if") && blank(p[2])) {
    directiveline = lines + 1;
    run_script(at + 3, true);
  } else if (is("exec") && blank(p[4])) {
    directiveline = lines + 1;
    run_script(at + 5, false);
  } else if (is("__FILE__") || is("__DATE__") || is("__TIME__") || is("__USER__") || is("__HOST__")) {
    directiveline = lines + 1;
    std::string value;
    if (is("__FILE__")) value = script_path(true);
    else if (is("__DATE__")) value = now_text("Ymd");
    else if (is("__TIME__")) value = now_text("H:i:s");
    else if (is("__USER__")) value = user_name();
    if (value.empty() && !is("__DATE__") && !is("__TIME__")) value = "<unknown>";
    write(value);
    i_ = at + 8;
  } else if (is("deflist")) {
    directiveline = lines + 1;
    deflist();
    i_ = at + 7;
  } else {
    drop_line(at);
  }
}

char* Engine::process() {
  if (!first_pass()) return nullptr;
  char* first = out_.take();
  RewriteInput in{first, !quoted_, lines + 1, &macros_, &interp_};
  int32_t code = rewrite_calls(in, out_);
  std::free(first);
  if (code) {
    if (code == -13) status = -13;
    char* dropped = out_.take();
    std::free(dropped);
    return nullptr;
  }
  char* text = out_.take();
  // Blanks and line ends at either end go.
  size_t len = std::strlen(text), a = 0;
  while (a < len && white(text[a])) ++a;
  while (len > a && white(text[len - 1])) --len;
  std::memmove(text, text + a, len - a);
  text[len - a] = '\0';
  return text;
}

}  // namespace
}  // namespace vormapre

char* vormaMacroPreprocess(char** text, int32_t* braces, int32_t* brackets, int32_t* parens, int32_t* quotes,
                           int32_t* ifdepth, int32_t* openbraceline, int32_t* closebraceline,
                           int32_t* openbracketline, int32_t* closebracketline, int32_t* directiveline,
                           int32_t* lines, int32_t* errorline, int16_t* escape, int32_t* status, int16_t run) {
  for (int32_t* v : {braces, brackets, parens, quotes, ifdepth, openbraceline, closebraceline, openbracketline,
                     closebracketline, directiveline, lines, errorline, status})
    if (v) *v = 0;
  if (escape) *escape = 0;
  vormaExpandMarkerLine = 0;
  if (!text || !*text || !**text) return text ? *text : nullptr;
  struct Nesting {
    Nesting() { ++vormapre::running; }
    ~Nesting() { --vormapre::running; }
  } nesting;
  try {
    vormapre::Engine e(*text, run != 0);
    char* result = e.process();
    if (ifdepth) *ifdepth = e.ifdepth;
    if (errorline) *errorline = e.errorline;
    if (escape) *escape = e.escape;
    if (status) *status = e.status;
    if (!result) return nullptr;
    if (braces) *braces = e.brace_opens - e.brace_closes;
    if (brackets) *brackets = e.bracket_opens - e.bracket_closes;
    if (parens) *parens = e.paren_opens - e.paren_closes;
    if (quotes) *quotes = e.quotes;
    if (openbraceline) *openbraceline = e.open_brace_line();
    if (closebraceline) *closebraceline = e.last_brace_close;
    if (openbracketline) *openbracketline = e.last_bracket_open;
    if (closebracketline) *closebracketline = e.last_bracket_close;
    if (directiveline) *directiveline = e.directiveline;
    if (lines) *lines = e.lines;
    std::free(*text);
    *text = result;
    return result;
  } catch (const std::exception& ex) {
    vormaReportException("vormaMacroPreprocess", ex.what());
  } catch (...) {
    vormaReportException("vormaMacroPreprocess", "Unhandled exception");
  }
  return nullptr;
}

char* vormaExpandLineMacros(char** text, KeyValueList* macros) {
  if (!text || !*text || !**text || !macros) return nullptr;
  std::string r =
      vormapre::expand_words(*text, [macros](std::string_view w) { return macros->getstr(std::string(w).c_str()); });
  if (r.empty()) return nullptr;
  char* copy = nullptr;
  appendstr(&copy, r.c_str(), 0);
  if (!copy) return nullptr;
  std::free(*text);
  *text = copy;
  return copy;
}

int32_t vormaPreprocess(char** text, const char*, int32_t run, int32_t, int32_t) {
  if (!text || !*text) return -10;
  if (!**text) return 0;
  int32_t braces = 0, brackets = 0, parens = 0, quotes = 0, ifdepth = 0, openbrace = 0, closebrace = 0,
          openbracket = 0, closebracket = 0, directive = 0, lines = 0, errorline = 0, status = 0;
  int16_t escape = 0;
  char* result = vormaMacroPreprocess(text, &braces, &brackets, &parens, &quotes, &ifdepth, &openbrace, &closebrace,
                                      &openbracket, &closebracket, &directive, &lines, &errorline, &escape, &status,
                                      static_cast<int16_t>(run));
  if (status == -12 || status == -13) return status;
  ResetTextAttr();
  auto print = [](const std::string& s) { SafeWriteFile(s.c_str()); };
  const char* const* msg = vormaPreprocessErrors;
  bool failed = errorline > 0 || ifdepth != 0 || escape || (quotes & 1) || braces || brackets || parens || !result;
  if (!failed) return static_cast<int32_t>(std::strlen(*text));
  if (errorline > 0) print(strprintf("Preprocessor error near line %i\r\n", errorline + 1));
  std::string near = errorline > 0 ? strprintf("Error: Near line %i\r\n", errorline) : std::string();
  if (ifdepth > 0) {
    print(strprintf("Error: %s near line: %i\r\n", msg[1], directive));
    print("       Did you intend a macro '#if' or the comment '# if' ?\r\n");
    return -1;
  }
  if (ifdepth < 0) {
    print(strprintf("Error: %s near line: %i\r\n", msg[2], directive));
    return -2;
  }
  if (escape) {
    print(strprintf("Error: %s near line %i\r\n", msg[3], lines + 1));
    return -3;
  }
  if (quotes & 1) {
    print(strprintf("Error: %s (%i)\r\n", msg[4], quotes));
    return -4;
  }
  if (braces) {
    print(near);
    print(strprintf("Error: %i too many %c braces\r\n", std::abs(braces), braces < 0 ? '}' : '{'));
    print(strprintf("Error: Open brace started at line %i, last closing brace at %i\r\n", openbrace, closebrace));
    return -5;
  }
  if (brackets) {
    print(near);
    if (brackets < 0)
      print(strprintf("Error: %i too many '%c' brackets. Missing '%c' bracket(s) near line %i\r\n", -brackets, ']',
                      '[', closebracket));
    else
      print(strprintf("Error: %i too many '%c' brackets. Missing '%c' bracket(s) near line %i\r\n", brackets, '[',
                      ']', openbracket));
    return -6;
  }
  if (parens) {
    print(near);
    print(strprintf("Error: %i too many %c brackets\r\n", std::abs(parens), parens < 0 ? ')' : '('));
    return -7;
  }
  if (!result) return -8;
  print(strprintf("%s near line %i\r\n", msg[9], errorline));
  return -9;
}

bool queltPrepareScript(std::string& text) {
  if (text.empty() || !text[0]) return true;
  char* h = nullptr;
  appendstr(&h, text.c_str(), 0);
  int32_t code = vormaPreprocess(&h, "", 1, 1, 0);
  // #exit keeps the text before it; an empty result runs nothing.
  if (code > 0 || code == -12) vormaConvertRadixLiterals(&h);
  text = h ? h : "";
  freestr(&h);
  return code >= 0 || code == -12;
}
