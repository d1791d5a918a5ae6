// binary: raw bytes in plain variables. A value that holds bytes keeps their
// count in the variable's size field; a size of 0 means an ordinary text.
#include "commands/values/binary.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/command.h"
#include "core/vars/memregistry.h"
#include "incw/encodings.h"
#include "incw/numtext.h"
#include "platform/files.h"

namespace {

// Files above this size are refused rather than read whole into a value.
constexpr int64_t kMaxFileBytes = int64_t{1} << 30;

int answer(vormaInterp* interp, const char* text) {
  vormaSetResult(interp, text, 0);
  return VORMA_OK;
}

// Builds messages such as "binary tohex: Failed to encode" from the command word, the subcommand
// and the reason. The value of queltError is handed on as the command's return code.
int fail(vormaInterp* interp, char** argv, const char* what) {
  return queltError(interp, "%s %s: %s", argv[0], argv[1], what);
}

int not_found(vormaInterp* interp, char** argv, const char* name) {
  return queltError(interp, "%s %s: Variable '%s' not found", argv[0], argv[1], name);
}

// A variable as binary sees it: links followed to their target, a link to an
// array element kept as it is (and refused as not plain).
vormaVar* find(vormaInterp* interp, const char* name) { return vormaFollowLinks(queltGetVar(interp, name, -1)); }

// A null pointer answers false, so the result of find can be passed in directly. Of the links, one
// with a subscript is refused; a link without a subscript is judged by its type alone.
bool plain(const vormaVar* v) { return v && v->type == VT_AUTO && !(v->is_link && !v->subscript.empty()); }

// The bytes of a value: as many as the size field says, else none.
std::string_view bytes_of(const vormaVar* v) {
  // An ordinary text has size 0 and so yields no bytes here, even when its value is not empty.
  // Callers that must handle texts too have to measure them on their own.
  if (v->size < 1) return {};
  // The smaller of the two counts is used, so a size field larger than the stored string cannot
  // make the view run past its end.
  return std::string_view(v->value.data(), std::min(static_cast<size_t>(v->size), v->value.size()));
}

// Stores bytes as a binary value: plain, size field the byte count, marked modified.
bool store(vormaInterp* interp, const char* name, std::string_view bytes) {
  if (vormaSetVarBytes(interp, name, bytes.data(), bytes.size()) != 0) return false;
  // The variable is looked up after the write because the write may have just created it; a
  // pointer taken earlier could have been null.
  if (vormaVar* v = find(interp, name)) v->changed = 1;
  return true;
}

int tohex(vormaInterp* interp, int argc, char** argv) {
  std::string_view data = argv[2];
  if (argc > 3 && std::strcmp(argv[3], "-var") == 0) {
    vormaVar* v = find(interp, argv[2]);
    if (!v) return not_found(interp, argv, argv[2]);
    // A variable with size 0 fails here even if it holds text. After "binary update NAME" has
    // given it a count, the same call succeeds.
    if (!plain(v) || bytes_of(v).empty()) return fail(interp, argv, "Failed to encode");
    data = bytes_of(v);
  }
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(data.size() * 2);
  // The bytes are read as unsigned so that the shift gives an index from 0 to 15. The byte 0xAF
  // gives 10 and 15, hence "af"; as a negative signed value it would index outside kDigits.
  for (unsigned char c : data) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  vormaSetResultStr(interp, hex);
  return VORMA_OK;
}

int fromhex(vormaInterp* interp, int argc, char** argv) {
  vormaSetResult(interp, "0", 0);
  if (argc < 4) return fail(interp, argv, "Failed to encode");
  const char* hex = argv[2];
  size_t n = std::strlen(hex);
  // Two digits make one byte, so "4a6" is refused at once, and so is an empty word.
  if (n < 2 || n % 2) return fail(interp, argv, "Failed to encode");
  std::string bytes;
  for (size_t i = 0; i < n; i += 2) {
    int32_t count = 0;
    int32_t b = parsehexbyte(hex + i, &count);
    // A count other than 2 means that a character of the pair was no hex digit, as in "4g". The
    // bytes are gathered locally, so a bad pair late in the text leaves the target variable as it
    // was.
    if (count != 2) return fail(interp, argv, "Failed to encode");
    bytes += static_cast<char>(b);
  }
  vormaVar* v = find(interp, argv[3]);
  // A target that does not exist yet is left to store, while an existing one must be plain.
  if ((v && !plain(v)) || !store(interp, argv[3], bytes)) return fail(interp, argv, "Failed to encode");
  return answer(interp, "1");
}

int update(vormaInterp* interp, int, char** argv) {
  vormaSetResult(interp, "0", 0);
  vormaVar* v = find(interp, argv[2]);
  if (!v) return not_found(interp, argv, argv[2]);
  if (!plain(v) || v->value.empty()) return VORMA_OK;
  if (v->size == 0) v->size = static_cast<int32_t>(std::strlen(v->value.c_str()));
  return answer(interp, "1");
}

int base64(vormaInterp* interp, int argc, char** argv) {
  std::string_view data = argv[2];
  if (argc > 3 && std::strcmp(argv[3], "-var") == 0) {
    vormaVar* v = find(interp, argv[2]);
    if (!v) return not_found(interp, argv, argv[2]);
    if (!plain(v) || v->value.empty())
      return queltError(interp, "%s %s: Invalid variable '%s'", argv[0], argv[1], argv[2]);
    data = bytes_of(v);
  }
  bool decode = false;
  const char* target = nullptr;
  // An option counts when another word follows it as the target variable, and the first such
  // option wins. With neither option the data is encoded and returned as the result.
  for (int i = 3; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "-encode") == 0 || std::strcmp(argv[i], "-decode") == 0) {
      decode = argv[i][1] == 'd';
      target = argv[i + 1];
      break;
    }
  }
  // Empty input ends here in both directions, before the target variable is touched.
  if (data.empty()) return answer(interp, "");
  if (decode) {
    // The decoder is given no length, and a view need not end in a zero byte, so it works on a
    // terminated copy.
    std::string text(data);
    char* out = nullptr;
    int32_t n = DecodeString64(text.c_str(), &out);
    // The order of the tests matters: store runs after a positive count, a buffer and a target
    // name are all confirmed. The view points into out, so the buffer is freed after the store.
    bool stored = n > 0 && out && target && store(interp, target, std::string_view(out, static_cast<size_t>(n)));
    std::free(out);
    if (!stored) {
      vormaSetResult(interp, "0", 0);
      return fail(interp, argv, "Failed to decode");
    }
    return answer(interp, "1");
  }
  char* encoded = nullptr;
  EncodeString64(reinterpret_cast<const unsigned char*>(data.data()), &encoded, static_cast<int32_t>(data.size()), 0,
                 0);
  std::string text = encoded ? encoded : "";
  std::free(encoded);
  // Without a target the Base64 text itself is the result. With one, the text goes into the
  // variable through vormaSetVar, not store, because it is ordinary text, and the result is "1".
  if (!target || text.empty()) {
    vormaSetResultStr(interp, text);
    return VORMA_OK;
  }
  if (vormaSetVar(interp, target, text.c_str(), -1) != 0) return fail(interp, argv, "Failed to encode");
  return answer(interp, "1");
}

// The bytes of set's data: "\\" one backslash, "\x" with one or two hex
// digits their byte, any other backslash pair (or a last lone backslash) nothing.
std::string unescape_data(const char* s) {
  // For a\x4g\\b the steps are: "a" is copied, \x4 gives the byte 4 and moves on by three, "g" is
  // copied, the double backslash gives one, and "b" is copied.
  std::string out;
  for (size_t i = 0; s[i];) {
    if (s[i] != '\\') {
      out += s[i++];
      continue;
    }
    char next = s[i + 1];
    // Stopping here keeps the index inside the text: moving on by two from a last lone backslash
    // would jump over the terminating zero.
    if (!next) break;
    if (next == '\\') {
      out += '\\';
      i += 2;
    } else if (next == 'x' || next == 'X') {
      int32_t count = 0;
      int32_t b = parsehexbyte(s + i + 2, &count);
      // The count, not the value, decides whether a byte is added, so "\x00" stores a zero byte
      // while "\x" without digits stores nothing.
      if (count) out += static_cast<char>(b);
      i += 2 + static_cast<size_t>(count);
    } else {
      i += 2;
    }
  }
  return out;
}

int set(vormaInterp* interp, int argc, char** argv) {
  std::string bytes = unescape_data(argv[3]);
  if (const char* length = queltFirstOptionValue(argc, argv, 4, "-length")) {
    int64_t n = readint64(length);
    if (n > 0 && static_cast<uint64_t>(n) <= bytes.size()) bytes.resize(static_cast<size_t>(n));
  }
  if (!store(interp, argv[2], bytes)) return fail(interp, argv, "Failed to encode");
  return answer(interp, "1");
}

int readfile(vormaInterp* interp, int, char** argv) {
  const char* name = argv[3];
  std::string path;
  FILE* f = nullptr;
  if (qplat::native_path(argv[2], path)) f = std::fopen(path.c_str(), "rb");
  if (vormaSetVar(interp, name, "", -1) != 0) {
    if (f) std::fclose(f);
    return queltError(interp, "%s %s: Can't create new variable '%s'", argv[0], argv[1], name);
  }
  if (!f) return fail(interp, argv, "Unexpected error");
  std::string bytes;
  char block[65536];
  size_t got = 0;
  while ((got = std::fread(block, 1, sizeof block, f)) > 0) {
    if (static_cast<int64_t>(bytes.size() + got) > kMaxFileBytes) {
      bytes.clear();
      break;
    }
    bytes.append(block, got);
  }
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  // The size field counts the bytes actually read.
  if (failed || bytes.empty() || !store(interp, name, bytes)) return fail(interp, argv, "Unexpected error");
  return answer(interp, "1");
}

int exception(vormaInterp* interp, int, char** argv) {
  return queltError(interp, "Exception in %s %s %s", argv[0], argv[1], argv[2]);
}

int copy_memory(vormaInterp* interp, int argc, char** argv) {
  // Raw memory is read only when the memory registry holds the whole range.
  int64_t length = std::max<int64_t>(0, std::strtoll(argv[4], nullptr, 10));
  const uint8_t* p = length > 0 ? vormaMemBytes(std::strtoll(argv[3], nullptr, 10), length, false) : nullptr;
  // A copy first: the range may be the variable's own text.
  std::string bytes = p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(length)) : "";
  if (p && store(interp, argv[2], bytes)) return answer(interp, "1");
  return exception(interp, argc, argv);
}

// The subcommands of a plain variable, made when missing; names compared
// exactly, too few words the exception answer.
const queltSubcommand kOnVariable[] = {
    {"set", queltExact, 4, 0, set, exception},
    {"memcpy", queltExact, 5, 0, copy_memory, exception},
};

// Any other word: length, or a subcommand of the variable.
int on_variable(vormaInterp* interp, int argc, char** argv) {
  const char* sub = argv[1];
  const char* name = argv[2];
  vormaVar* v = find(interp, name);
  bool is_length = std::strcmp(sub, "length") == 0;
  if (!v && is_length) {
    vormaSetResultStr(interp, std::to_string(std::strlen(name)));
    return VORMA_OK;
  }
  if (!v) {
    if (vormaSetVar(interp, name, "", -1) != 0 || !(v = find(interp, name)))
      return queltError(interp, "%s %s: Can't create new variable '%s'", argv[0], sub, name);
  }
  if (!plain(v))
    return queltError(interp, "%s %s: Requires a simple variable, Found %i (%s)", argv[0], sub, v->type,
                      vormaVarTypeName(v->type));
  if (is_length) {
    int64_t n = v->size >= 1 ? v->size : static_cast<int64_t>(std::strlen(v->value.c_str()));
    vormaSetResultStr(interp, std::to_string(n));
    return VORMA_OK;
  }
  return queltDispatch(interp, argc, argv, kOnVariable, {exception, nullptr});
}

// Names compared exactly; readfile with fewer words is a variable's.
const queltSubcommand kSubcommands[] = {
    {"tohex", queltExact, 0, 0, tohex},
    {"fromhex", queltExact, 0, 0, fromhex},
    {"update", queltExact, 0, 0, update},
    {"base64", queltExact, 0, 0, base64},
    {"readfile", queltExact, 4, 0, readfile, on_variable},
};

int queltCommandBinary(vormaInterp* interp, int argc, char** argv, void*) {
  return queltDispatch(interp, argc, argv, kSubcommands, {on_variable, nullptr});
}

const vormaCommandEntry kCommands[] = {
    {"binary", queltCommandBinary, 3},
};

}  // namespace

VORMA_STARTUP void vormaRegisterBinaryCommands(vormaInterp* interp) { vormaRegisterTable(interp, kCommands); }
