// Escaping and URL coding, chomp and concat, the BASIC-style overwrites
// (mid, setl, setr, setc), map, append, makestr, randomstr, chr and wrap.
// In-place overwrites keep the value's length and copy nothing.
#include "commands/values/strings.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commands/values/strvars.h"
#include "core/interp/wordtext.h"
#include "core/vars/arrays.h"
#include "incw/heapstr.h"
#include "incw/numtext.h"
#include "incw/random.h"

namespace {

// Carries out the commands that encode, cut, overwrite, map, build and wrap texts, and the URL
// coding functions that can also be called directly. A handler reads its options from the words,
// then answers a new text, changes a variable, or does both. mid, setl, setr and setc share
// overwrite_target, which refuses unsuitable variables, and overwrite, which exchanges equal
// numbers of bytes. wrap_handler puts its settings in a WrapState, and wrap_chars or wrap_words
// fill its output, calling line_break at each new line.
bool is_word(const char* w, const char* option) { return std::strcmp(w, option) == 0; }

// ---- escaping and URL coding ---------------------------------------------

int escape_handler(vormaInterp* interp, int argc, char** argv, void*) {
  // The buffer belongs to this handler and is freed once the answer has been made from it. A null
  // result answers an empty text.
  char* escaped = vormaEscapeSpecials(argv[1]);
  queltAnswer(interp, escaped ? escaped : "");
  std::free(escaped);
  return VORMA_OK;
}

int unescape_handler(vormaInterp* interp, int argc, char** argv, void*) {
  return queltAnswer(interp, vormaUnescapedCopy(argv[1]));
}

int urlencode_handler(vormaInterp* interp, int argc, char** argv, void*) {
  return queltAnswer(interp, vormaUrlEncode(argv[1]));
}

int urldecode_handler(vormaInterp* interp, int argc, char** argv, void*) {
  return queltAnswer(interp, vormaUrlDecode(argv[1]));
}

int addslash_handler(vormaInterp* interp, int argc, char** argv, void*) {
  bool from_var = false;
  const char* sep = "\\\\";
  char own[2] = {0, 0};
  for (int i = 2; i < argc; ++i) {
    if (is_word(argv[i], "-var")) {
      from_var = true;
    } else if (is_word(argv[i], "-unix")) {
      sep = "/";
    } else if (is_word(argv[i], "-separator") && i + 1 < argc) {
      // Takes the first character of the next word; own[1] stays 0 and ends the string. An empty
      // word gives an empty separator, so nothing is added.
      own[0] = argv[++i][0];
      sep = own;
    }
  }
  const char* name = argv[1];
  vormaVar* v = from_var ? queltGetVar(interp, name, -1) : nullptr;
  if (v && !queltIsPlain(v))
    return queltError(interp, "%s: Variable '%s', object type %s not handled", argv[0], name, vormaVarTypeName(v->type));
  if (v && queltRefuseConst(interp, argv[0], name, v)) return VORMA_ERROR;
  // With -var a missing variable counts as an empty path, which the set below then stores under
  // that name.
  std::string path = from_var ? (v ? v->value.str() : std::string()) : std::string(name);
  // No path stays no path: a bare separator would name the root.
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += sep;
  queltAnswer(interp, path);
  return from_var && vormaSetVar(interp, name, path.c_str(), -1) != 0 ? VORMA_ERROR : VORMA_OK;
}

// ---- chomp, concat -------------------------------------------------------

bool is_gap(char c) { return c == '\r' || c == '\n' || c == '\t' || c == ' '; }

// Takes a piece off the front of a variable and answers it. COUNT 0 or absent takes a word: "  one
// two" loses its two blanks, answers "one" and leaves " two". A positive COUNT takes that many
// bytes, blanks included, and a negative one takes everything.
int chomp_handler(vormaInterp* interp, int argc, char** argv, void*) {
  int64_t count = queltIntOrZero(argc, argv, 2, 0);
  bool leave = queltHasOption(argc, argv, 2, "-leave");
  vormaVar* v = queltGetVar(interp, argv[1], -1);
  if (!queltIsPlain(v) || v->is_constant) {
    queltAnswer(interp, "");
    return queltError(interp, "%s: Variable '%s' is invalid", argv[0], argv[1]);
  }
  std::string& value = v->value.mut();
  if (value.empty()) return queltAnswer(interp, "");
  bool changed = false;
  if (count == 0) {
    size_t gap = 0;
    while (gap < value.size() && is_gap(value[gap])) ++gap;
    // This removal stands even with -leave, which just keeps the answered piece in the variable.
    if (gap) {
      value.erase(0, gap);
      changed = true;
    }
    while (static_cast<size_t>(count) < value.size() && !is_gap(value[static_cast<size_t>(count)])) ++count;
  }
  // A count still 0 means the value held nothing but gaps and is now empty, so n becomes 0 as
  // well.
  if (count <= 0) count = static_cast<int64_t>(value.size());
  size_t n = std::min(static_cast<size_t>(count), value.size());
  // Answered before the erase, because the view reads the value's own bytes.
  queltAnswer(interp, std::string_view(value).substr(0, n));
  if (!leave && n) {
    value.erase(0, n);
    changed = true;
  }
  if (changed) queltTouched(v, true);
  return VORMA_OK;
}

int concat_handler(vormaInterp* interp, int argc, char** argv, void*) {
  std::string out;
  bool said = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view w = argv[i];
    size_t from = w.find_first_not_of(" \t");
    // The joining blank is added even for a word that is empty or all blanks: "a", "" and "b" give
    // "a  b" with two blanks.
    if (i > 1) out += ' ';
    if (from == std::string_view::npos) continue;
    out.append(w.substr(from, w.find_last_not_of(" \t") - from + 1));
    said = true;
  }
  // Nothing to say leaves the result as it was.
  return said ? queltAnswer(interp, out) : VORMA_OK;
}

// ---- mid, setl, setr, setc -----------------------------------------------

// The variable an overwrite changes: found, plain and not constant.
vormaVar* overwrite_target(vormaInterp* interp, char** argv) {
  vormaVar* v = queltGetVar(interp, argv[1], -1);
  if (!v) {
    queltError(interp, "%s: Variable '%s' not found", argv[0], argv[1]);
    return nullptr;
  }
  if (!queltIsPlain(v)) {
    queltError(interp, "%s: Can't assign to variable %s of type %s", argv[0], argv[1], vormaVarTypeName(v->type));
    return nullptr;
  }
  return queltRefuseConst(interp, argv[0], argv[1], v) ? nullptr : v;
}

// Callers keep n within source and at + n within the value. Taking out and putting in the same
// number of bytes holds the length fixed; a larger n would read past source.
void overwrite(vormaVar* v, size_t at, std::string_view source, size_t n) {
  v->value.replace(at, n, source.data(), n);
  v->changed = 1;
}

// START counts from 1. With "abcdef", START 5 and "XYZ" the room is 6 - 5 + 1 = 2, so the value
// becomes "abcdXY" and the answer is 2.
int mid_handler(vormaInterp* interp, int argc, char** argv, void*) {
  vormaVar* v = overwrite_target(interp, argv);
  if (!v) return VORMA_ERROR;
  std::string_view source = argv[2];
  int64_t start = readint32(argv[3]);
  if (start < 1) start = 1;
  int64_t len = static_cast<int64_t>(v->value.size());
  // An empty value ends here too, as START is at least 1.
  if (start > len)
    return queltError(interp, "%s: Bounds error. Insert position %lli in string length %lli", argv[0],
                      static_cast<long long>(start), static_cast<long long>(len));
  int64_t n = std::min<int64_t>(static_cast<int64_t>(source.size()), len - start + 1);
  if (argc > 4) n = std::min<int64_t>(n, readint32(argv[4]));
  // Nothing to write, from an empty source or a length below 1, is a success that sets no answer.
  if (n <= 0) return VORMA_OK;
  overwrite(v, static_cast<size_t>(start - 1), source, static_cast<size_t>(n));
  return queltAnswerInt(interp, n);
}

int setl_handler(vormaInterp* interp, int argc, char** argv, void*) {
  vormaVar* v = overwrite_target(interp, argv);
  if (!v) return VORMA_ERROR;
  if (v->value.empty()) return queltError(interp, "%s: Target string is empty", argv[0]);
  std::string_view source = argv[2];
  overwrite(v, 0, source, std::min(source.size(), v->value.size()));
  // The answer is the length of the source, also when a shorter value took less of it.
  return queltAnswerInt(interp, static_cast<int64_t>(source.size()));
}

int setr_handler(vormaInterp* interp, int argc, char** argv, void*) {
  vormaVar* v = overwrite_target(interp, argv);
  if (!v) return VORMA_ERROR;
  std::string_view source = argv[2];
  size_t len = v->value.size();
  // A source that fits is laid against the right end: "xy" on "abcdef" starts at 4 and gives
  // "abcdxy". A longer one fills the value with its first bytes.
  if (source.size() <= len) {
    overwrite(v, len - source.size(), source, source.size());
    return queltAnswerInt(interp, static_cast<int64_t>(source.size()));
  }
  overwrite(v, 0, source, len);
  return queltAnswerInt(interp, static_cast<int64_t>(len));
}

int setc_handler(vormaInterp* interp, int argc, char** argv, void*) {
  vormaVar* v = overwrite_target(interp, argv);
  if (!v) return VORMA_ERROR;
  std::string_view source = argv[2];
  size_t n = source.size();
  int32_t count = queltIntOrZero(argc, argv, 3, 0);
  // COUNT applies from 1 up to the source's length; any other number leaves the whole source in
  // use.
  if (count > 0 && static_cast<size_t>(count) <= n) n = static_cast<size_t>(count);
  size_t len = v->value.size();
  if (len == 0) return queltAnswer(interp, "0");
  size_t m = std::min(n, len);
  // The division rounds down, so an odd remainder goes to the right: 3 bytes in a value of 10
  // start at 3, with 3 bytes before them and 4 after.
  overwrite(v, (len - m) / 2, source, m);
  return queltAnswerInt(interp, static_cast<int64_t>(n));
}

// ---- map -----------------------------------------------------------------

bool same_bytes(const char* a, std::string_view key, bool nocase) {
  // Reads key.size() bytes from a without a limit of its own; map_handler tests the remaining
  // length before it calls.
  if (!nocase) return std::memcmp(a, key.data(), key.size()) == 0;
  for (size_t i = 0; i < key.size(); ++i)
    if (lowerchar(a[i]) != lowerchar(key[i])) return false;
  return true;
}

int map_handler(vormaInterp* interp, int argc, char** argv, void*) {
  // Counted here: string map calls this handler directly; with -nocase one word more.
  if (argc < 3) return vormaWrongArgs(interp, argc, argv);
  bool nocase = is_word(argv[1], "-nocase");
  if (nocase && argc < 4) return vormaWrongArgs(interp, argc, argv);
  const char* mapping = argv[nocase ? 2 : 1];
  const char* last = argv[argc - 1];
  // The last word is first tried as a variable name. If it gives a plain variable, the value is
  // the text to map and also the place where the output goes.
  vormaVar* v = queltGetVar(interp, last, -1);
  if (!queltIsPlain(v)) v = nullptr;
  std::string_view text = v ? std::string_view(v->value) : std::string_view(last);

  char** items = nullptr;
  int32_t count = vormaListSplit(mapping, &items, nullptr, 0, 1);
  // Copied into strings so that the split list can be freed at once, ahead of the error return
  // below.
  std::vector<std::string> pairs(items, items + (count > 0 ? count : 0));
  freestrarray(&items, count);
  if (count == 0 || count % 2)
    return queltError(interp, "%s: %s unpaired arglist:'%.25s...' argcount:%i", argv[0], "Error", mapping, count);

  std::string out;
  out.reserve(text.size());
  // At each position the first pair that matches wins, not the longest key: "a 1 ab 2" turns "ab"
  // into "1b". Output is not scanned again, so "a b b a" turns "ab" into "ba".
  for (size_t at = 0; at < text.size();) {
    const std::string* value = nullptr;
    size_t taken = 0;
    for (size_t k = 0; k < pairs.size(); k += 2) {
      const std::string& key = pairs[k];
      // An empty key never matches: the scan moves on by one character.
      if (key.empty() || key.size() > text.size() - at || !same_bytes(text.data() + at, key, nocase)) continue;
      value = &pairs[k + 1];
      taken = key.size();
      break;
    }
    if (value) {
      out += *value;
      queltCheckTextSize(out.size());
      at += taken;
    } else {
      out += text[at++];
    }
  }
  // A constant named by the last word keeps its value; the output is the answer.
  if (v && !v->is_constant) queltStoreText(v, out, false);
  return queltAnswer(interp, out);
}

// ---- append --------------------------------------------------------------

int append_element(vormaInterp* interp, char** argv, int values) {
  const char* name = argv[1];
  const char* open = std::strchr(name, '(');
  const char* close = std::strchr(open, ')');
  // Asks for at least one character between the parentheses.
  if (!close || close < open + 2) return queltError(interp, "%s: Exception", argv[0]);
  std::string base(name, open);
  vormaVar* v = queltGetVar(interp, base.c_str(), -1);
  if (!v || (v->type != VT_AUTO && v->type != VT_ARRAY))
    return queltError(interp, "%s: Variable '%s' can't store an array", argv[0], base.c_str());
  std::string key(open + 1, close);
  if (!key.empty() && key.front() == '"') key.erase(0, 1);
  if (!key.empty() && key.back() == '"') key.pop_back();
  for (size_t at; (at = key.find("\\ ")) != std::string::npos;) key.erase(at, 1);
  const char* old = nullptr;
  // The element must exist already; unlike a plain variable in append_handler, it is not created
  // here.
  if (!queltArrayGet(interp, base.c_str(), key.c_str(), &old, 0) || !old) return VORMA_ERROR;
  std::string value = old;
  for (int i = 2; i < values; ++i) {
    value += argv[i];
    queltCheckTextSize(value.size());
  }
  return queltArraySet(interp, base.c_str(), key.c_str(), value.c_str(), 0, 0, 0) ? VORMA_ERROR : VORMA_OK;
}

int append_handler(vormaInterp* interp, int argc, char** argv, void*) {
  bool ret = is_word(argv[argc - 1], "-return");
  int values = ret ? argc - 1 : argc;
  const char* name = argv[1];
  if (std::strchr(name, '(')) return append_element(interp, argv, values);
  vormaVar* v = queltGetVar(interp, name, -1);
  // A missing variable is made empty first, so the steps below need no second path for a new name.
  if (!v) {
    if (vormaSetVar(interp, name, "", -1) != 0 || !(v = queltGetVar(interp, name, -1)))
      return queltError(interp, "%s: Failed to set '%s'", argv[0], name);
  }
  if (!queltIsPlain(v))
    return queltError(interp, "%s: Variable '%s', object type %s not handled", argv[0], name, vormaVarTypeName(v->type));
  if (queltRefuseConst(interp, argv[0], name, v)) return VORMA_ERROR;
  // The final size is summed and tested before the first byte is added, not while the value grows.
  uint64_t total = v->value.size();
  for (int i = 2; i < values; ++i) total += vormaWordText(argv, i).size();
  queltCheckTextSize(total);
  // An answer that shares the text lets it go, so that the text grows in place.
  if (interp->result.shares(v->value)) interp->result.clear();
  for (int i = 2; i < values; ++i) v->value += vormaWordText(argv, i);
  queltTouched(v, true);
  if (!ret) return queltAnswer(interp, std::string_view());
  vormaSetResultValue(interp, v->value);
  return VORMA_OK;
}

// ---- makestr, randomstr, chr ---------------------------------------------

int makestr_handler(vormaInterp* interp, int argc, char** argv, void*) {
  int64_t len = readint32(argv[1]);
  if (len < 1) len = 1;
  queltCheckTextSize(static_cast<uint64_t>(len));
  char fill = ' ';
  // Fills with the first character of FILL; NUL in any case means a zero byte. An empty word or
  // "--" keeps the blank, which lets a NAME follow without choosing a fill.
  if (argc > 2 && argv[2][0] && !is_word(argv[2], "--")) fill = strcasecmp(argv[2], "NUL") == 0 ? '\0' : argv[2][0];
  std::string text(static_cast<size_t>(len), fill);
  if (argc < 4) {
    vormaSetResultStr(interp, std::move(text));
    return VORMA_OK;
  }
  const char* name = argv[3];
  vormaVar* v = queltGetVar(interp, name, -1);
  // Passed with its length, because a zero byte as fill would end a C string at once.
  if (!v) return vormaSetVarBytes(interp, name, text.data(), text.size()) ? VORMA_ERROR : VORMA_OK;
  if (!queltIsPlain(v)) return VORMA_ERROR;
  if (queltRefuseConst(interp, argv[0], name, v)) return VORMA_ERROR;
  v->value = std::move(text);
  // The value is replaced directly here, so the size and the changed mark have to be set along
  // with it.
  v->size = static_cast<int32_t>(v->value.size());
  v->changed = 1;
  return VORMA_OK;
}

int randomstr_handler(vormaInterp* interp, int argc, char** argv, void*) {
  int64_t len = readint32(argv[1]);
  if (len < 0) len = 0;
  queltCheckTextSize(static_cast<uint64_t>(len));
  // A third word that starts with '-' is an option, and the class is then 0. Classes above 16 are
  // cut to 16.
  int32_t cls = argc > 2 && argv[2][0] != '-' ? readint32(argv[2]) : 0;
  if (cls > 16) cls = 16;
  const char* name = nullptr;
  bool nocomplain = false;
  for (int i = 2; i < argc; ++i) {
    if (is_word(argv[i], "-var") && i + 1 < argc)
      name = argv[++i];
    else if (is_word(argv[i], "-nocomplain"))
      nocomplain = true;
  }
  // randomstr gets one byte more than LEN to work in; the resize takes it off again, so the text
  // has exactly LEN bytes.
  std::string text(static_cast<size_t>(len) + 1, '\0');
  randomstr(text.data(), static_cast<int32_t>(len), cls, 1);
  text.resize(static_cast<size_t>(len));
  // Without -var the text is the answer; with it the variable gets the text and the answer is 1,
  // or 0 when the store fails.
  if (!name) return queltAnswer(interp, text);
  vormaVar* v = queltGetVar(interp, name, -1);
  // An existing variable is overwritten just with -nocomplain, and a constant not even then.
  if (v && !nocomplain) return queltError(interp, "%s: Variable '%s' exists", argv[0], name);
  if (v && queltRefuseConst(interp, argv[0], name, v)) return VORMA_ERROR;
  if (vormaSetVarBytes(interp, name, text.data(), text.size()) != 0) {
    queltAnswer(interp, "0");
    return queltError(interp, "%s: Failed to set '%s'", argv[0], name);
  }
  return queltAnswer(interp, "1");
}

int chr_handler(vormaInterp* interp, int argc, char** argv, void*) {
  int64_t code = readprefixed32(argv[1]);
  // A code already past 255 is the overflow without the offset, which could
  // take a 64-bit code past its limit.
  if (argc == 3 && code <= 255) code += readint32(argv[2]) & 0xFF;
  // The offset is masked to 0..255 before it is added: 65 with 1 makes 66, while 250 with 10 makes
  // 260 and ends here.
  if (code > 255) return queltError(interp, "%s: Overflow in '%s'", "chr", argv[1]);
  if (code == 0) return queltAnswer(interp, "");
  char c = static_cast<char>(code & 0xFF);
  return queltAnswer(interp, std::string_view(&c, 1));
}

// ---- wrap ----------------------------------------------------------------

struct WrapState {
  std::string out;
  std::string_view brk;
  // width is the limit for the current line. With width 10 and indent 4 the first line holds 10
  // characters, and later ones hold 6 after their 4 blanks.
  int64_t width, indent;
  bool lowered = false;
  // After each break: the indent, and the first break narrows the lines.
  void line_break() {
    out += brk;
    out.append(static_cast<size_t>(indent), ' ');
    queltCheckTextSize(out.size());
    if (!lowered) {
      width = std::max<int64_t>(1, width - indent);
      lowered = true;
    }
  }
};

void wrap_chars(WrapState& w, std::string_view text) {
  int64_t count = 0;
  for (char c : text) {
    // Tested before the character is added, so a text that ends exactly at the width gets no
    // trailing break: width 3 on "abcdef" breaks once.
    if (count == w.width) {
      w.line_break();
      count = 0;
    }
    w.out += c;
    ++count;
  }
}

// Collects characters in line and writes them at a break, so that an unfinished word can still
// move down. With width 5, "one two" has "one t" collected when the limit is met: "one" is
// written, the blank is dropped and "t" opens the next line.
void wrap_words(WrapState& w, std::string_view text, bool crlf) {
  std::string line;
  int64_t count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (count >= w.width && !line.empty()) {
      size_t gap = line.find_last_of(" \t");
      // A blank at the very start is no place to break, since nothing would go out before it. Such
      // a line, like one without blanks, is written whole, which can split a long word.
      if (gap != std::string::npos && gap > 0) {
        w.out.append(line, 0, gap);
        size_t rest = line.find_first_not_of(" \t", gap);
        line.erase(0, rest == std::string::npos ? line.size() : rest);
      } else {
        w.out += line;
        line.clear();
      }
      // The part that moved down already counts towards the new line.
      count = static_cast<int64_t>(line.size());
      w.line_break();
    }
    char c = text[i];
    bool line_end = c == '\r' || c == '\n';
    if (line_end && !crlf) {
      line += c;
      count = 0;
    } else if (line_end && count < w.width) {
      // With -crlf both \n and \r\n come out as a blank plus \r\n, and ++i skips the \n of a pair.
      // A \r alone adds nothing.
      if (c == '\n' || (i + 1 < text.size() && text[i + 1] == '\n')) {
        if (c == '\r') ++i;
        line += " \r\n";
      }
      count = 0;
    } else {
      line += c;
      ++count;
    }
  }
  w.out += line;
}

int wrap_handler(vormaInterp* interp, int argc, char** argv, void*) {
  bool words = false, crlf = false;
  int64_t indent = 0;
  // Position of the -indent number, kept so that positional does not take it for WIDTH or BREAK:
  // in wrap TEXT -indent 4 the 4 is the fourth word.
  int indent_value_at = -1;
  for (int i = 2; i < argc; ++i) {
    if (is_word(argv[i], "-wordwrap")) {
      words = true;
    } else if (is_word(argv[i], "-crlf")) {
      crlf = true;
    } else if (is_word(argv[i], "-indent") && i + 1 < argc) {
      indent = std::max<int64_t>(0, readint32(argv[++i]));
      indent_value_at = i;
    }
  }
  // WIDTH and BREAK are the third and fourth words unless they are options.
  auto positional = [&](int i) { return i < argc && argv[i][0] != '-' && i != indent_value_at; };
  int64_t width = positional(2) ? std::max<int64_t>(1, readint32(argv[2])) : 80;
  std::string_view brk = positional(3) ? std::string_view(argv[3]) : std::string_view("\r\n");
  // Leaves width - indent at 1 or more, so that the lines after the first break have room for
  // text.
  if (indent >= width) return queltError(interp, "%s: Error: Indent >= wrap width", argv[0]);
  std::string_view text = argv[1];
  WrapState w{std::string(), brk, width, indent};
  // Allows one break with its indent for each narrowed line, plus one: 100 bytes, width 20, indent
  // 5 and a two-byte break give 100 + (6 + 1) * 7 = 149. Word wrapping can break more often, so
  // line_break tests the real size again.
  uint64_t estimate = text.size() + (text.size() / static_cast<uint64_t>(std::max<int64_t>(1, width - indent)) + 1) *
                                        (brk.size() + static_cast<uint64_t>(indent));
  queltCheckTextSize(estimate);
  w.out.reserve(static_cast<size_t>(estimate));
  if (words)
    wrap_words(w, text, crlf);
  else
    wrap_chars(w, text);
  return queltAnswer(interp, w.out);
}

// map has no number, because map_handler counts its words itself for the path through string as
// well.
const vormaCommandEntry kCommands[] = {
    {"addslash", queltGuarded<addslash_handler>, 2},
    {"append", queltGuarded<append_handler>, 3},
    {"chomp", queltGuarded<chomp_handler>, 2},
    {"chr", queltGuarded<chr_handler>, 2},
    {"concat", queltGuarded<concat_handler>},
    {"escape", queltGuarded<escape_handler>, 2, 2},
    {"makestr", queltGuarded<makestr_handler>, 2},
    {"map", vormaCommandMap},
    {"mid", queltGuarded<mid_handler>, 4},
    {"randomstr", queltGuarded<randomstr_handler>, 2},
    {"setc", queltGuarded<setc_handler>, 3},
    {"setl", queltGuarded<setl_handler>, 3},
    {"setr", queltGuarded<setr_handler>, 3},
    {"unescape", queltGuarded<unescape_handler>, 2, 2},
    {"urldecode", queltGuarded<urldecode_handler>, 2, 2},
    {"urlencode", queltGuarded<urlencode_handler>, 2, 2},
    {"wrap", queltGuarded<wrap_handler>, 2},
};

}  // namespace

std::string vormaUrlEncode(std::string_view text) {
  // '+' is not in this list and so is coded as hex, which keeps it apart from the '+' that stands
  // for a blank. A zero byte is ruled out before strchr, which would find the list's terminator
  // for it.
  static const char kKept[] = "$-_.!*'(),";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (c == ' ')
      out += '+';
    else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || (c && std::strchr(kKept, c)))
      out += static_cast<char>(c);
    else
      out += std::string("%") + bytetohex(c);
  }
  return out;
}

// A '%' without two hex digits after it stays as it is, so "100%" comes back unchanged, while
// "%41+b" gives "A b".
std::string vormaUrlDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && hexdigitval(static_cast<unsigned char>(text[i + 1])) >= 0 &&
               hexdigitval(static_cast<unsigned char>(text[i + 2])) >= 0) {
      std::string pair(text.substr(i + 1, 2));
      int32_t n = 0;
      out += static_cast<char>(parsehexbyte(pair.c_str(), &n));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// Both the map row above and the table of the string command point here, so the two forms share
// one guarded path.
int vormaCommandMap(vormaInterp* interp, int argc, char** argv, void* data) {
  return queltGuarded<map_handler>(interp, argc, argv, data);
}

VORMA_STARTUP void vormaRegisterStringEditCommands(vormaInterp* interp) { vormaRegisterTable(interp, kCommands); }
