#include "commands/lang/rawmem.h"

#include <strings.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/vars/arrays.h"
#include "commands/lang/cmdline.h"
#include "core/command.h"
#include "core/vars/memregistry.h"
#include "incw/console.h"
#include "incw/containers.h"
#include "incw/numtext.h"
#include "incw/winsys.h"
#include "platform/console.h"

namespace {

int64_t number(const char* s) { return std::strtoll(s, nullptr, 10); }
int64_t number(const vormaVar* v) { return number(v->value.c_str()); }

int answer(vormaInterp* interp, const std::string& text) {
  vormaSetResultStr(interp, text);
  return VORMA_OK;
}

void print(const std::string& s) { qplat::console_write(s.data(), s.size()); }

bool is_typed(const vormaVar* v) { return v->type == VT_ARRAY || v->type == VT_STRUCT || v->type == VT_VARIANT; }

// The variable whose value text an address names: a link's target.
vormaVar* owner_of_text(vormaVar* v) { return vormaFollowLinks(v); }

uint64_t read_le(const uint8_t* p, int n) {
  uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

int64_t signed_le(const uint8_t* p, int n) {
  uint64_t v = read_le(p, n);
  if (n < 8 && (v >> (8 * n - 1)) & 1) v |= ~uint64_t{0} << (8 * n);
  return static_cast<int64_t>(v);
}

bool write_le(int64_t addr, uint64_t value, int n) {
  uint8_t* p = vormaMemBytes(addr, n, true);
  if (!p) return false;
  for (int i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
  return true;
}

// ---- addresses and handles ----

int command_address_of(vormaInterp* interp, int argc, char** argv, void*) {
  vormaVar* v = queltGetVar(interp, argv[1], -1);
  if (!v) return queltError(interp, "%s: '%s' not found", argv[0], argv[1]);
  if (v->is_constant) return queltError(interp, "%s: Can't return the address of const '%s'", argv[0], argv[1]);
  return answer(interp, std::to_string(vormaMemHandle(owner_of_text(v))));
}

int invalid_address(vormaInterp* interp, char** argv, int64_t addr) {
  return queltError(interp, "%s: %s address '%li'", argv[0], "Invalid", static_cast<long>(addr));
}

int command_of_address(vormaInterp* interp, int argc, char** argv, void*) {
  int64_t addr = 0;
  if (vormaVar* v = queltGetVar(interp, argv[1], -1)) {
    if (is_typed(v)) return queltError(interp, "%s: Can't dereference struct or array '%s'", argv[0], argv[1]);
    addr = number(v);
    if (v->is_pointer) {
      std::string text;
      if (v->size > 0) {
        const uint8_t* p = vormaMemBytes(addr, v->size, false);
        if (!p) return invalid_address(interp, argv, addr);
        text.assign(reinterpret_cast<const char*>(p), static_cast<size_t>(v->size));
      } else if (!vormaMemText(addr, &text)) {
        return invalid_address(interp, argv, addr);
      }
      vormaSetResult(interp, text.data(), static_cast<int32_t>(text.size()));
      return VORMA_OK;
    }
  } else {
    addr = number(argv[1]);
  }
  vormaVar* target = addr > 0 ? vormaMemHandleVar(addr) : nullptr;
  if (!target) return invalid_address(interp, argv, addr);
  return answer(interp, target->value);
}

int command_address_ofb(vormaInterp* interp, int argc, char** argv, void*) {
  vormaVar* v = queltGetVar(interp, argv[1], -1);
  if (!v) return queltError(interp, "%s: '%s' not found or not handled", argv[0], argv[1]);
  if (v->is_constant) return queltError(interp, "%s: Can't return the address of const '%s'", argv[0], argv[1]);
  if (v->type == VT_STRUCT || v->type == VT_FIELD) return answer(interp, v->value);
  return answer(interp, std::to_string(vormaMemTextAddress(owner_of_text(v))));
}

int read_width(int64_t count) { return count >= 8 ? 8 : count >= 4 ? 4 : count >= 2 ? 2 : 1; }

// ---- setb ----

int failed_dereference(vormaInterp* interp, char** argv, const std::string& value) {
  vormaSetResult(interp, "0", 1);
  return queltError(interp, "%s: Failed to dereference address '%s' (%s) for var '%s'", argv[0], argv[1],
                    value.c_str(), argv[1]);
}

// 1 to 7 bytes as asked; 8 for 0 or anything above.
int write_width(int64_t w) { return w >= 1 && w <= 7 ? static_cast<int>(w) : 8; }

// ---- dumps ----

const char kVert = '\xB3', kBranch = '\xC3', kCorner = '\xC0', kTop = '\xDA', kHoriz = '\xC4';

// A key press stops a dump; the end of input is no key.
bool key_stops() { return qplat::console_key_waiting() && qplat::console_read_key() != qplat::kKeyEnd; }

void hex_dump(const uint8_t* p, int64_t n, int64_t base) {
  print("\r\n Address    0  1  2  3  4  5  6  7    8  9  A  B  C  D  E  F  ASCII\r\n");
  print(" --------  -----------------------   -----------------------  ----------------\r\n");
  for (int64_t at = 0; at < n; at += 16) {
    if (key_stops()) break;
    int64_t k = n - at < 16 ? n - at : 16;
    std::string line = strprintf(" %8.8x  ", static_cast<unsigned>(base + at));
    for (int64_t i = 0; i < 16; ++i) {
      if (i == 8) line += "- ";
      line += i < k ? strprintf("%2.2X ", p[at + i]) : std::string("   ");
    }
    line += ' ';
    print(line);
    for (int64_t i = 0; i < k; ++i) {
      uint8_t c = p[at + i];
      if (c == '\r') print("\x11");
      else if (c == '\n') print("\xD9");
      else if (c == 0 || c < 32 || c == 127) {
        SetTextAttr(c == 0 ? 12 : 15);
        print(".");
        SetTextAttr(7);
      } else print(std::string(1, static_cast<char>(c)));
    }
    print("\r\n");
  }
}

std::string kind_word(const vormaVar* v) {
  if (v->type == VT_ARRAY) return "array";
  if (v->type == VT_STRUCT) return "struct";
  if (v->type == VT_STACK) return "stack";
  if (v->is_pointer) return "pvar";
  return "var";
}

void link_chain(vormaVar* v) {
  if (!v->is_link || !v->parent) {
    print(strprintf("\r\n * Var %i::'%s' has no parents\n", v->level, v->name.c_str()));
    return;
  }
  print("\r\n");
  print(strprintf("%c Parents of %i::%s (0x%x / %lu):\r\n", kTop, v->level, v->name.c_str(), vormaMemHandle(v),
                  static_cast<unsigned long>(vormaMemHandle(v))));
  print(strprintf("%c Value: '%-.65s'\r\n", kBranch, v->value.c_str()));
  print(strprintf("%c\r\n", kVert));
  print(strprintf("%c Lvl::Variable Name           This       -> Parent      Type   Const\r\n", kVert));
  print(strprintf("%c%s\r\n", kVert, std::string(68, '-').c_str()));
  for (vormaVar* p = v; p;) {
    vormaVar* up = p->is_link ? p->parent : nullptr;
    bool last = !up;
    print(strprintf("%c%c%3i::%-20.20s\t0x%8.8x -> 0x%8.8x  %-.10s   %s\r\n", last ? kCorner : kBranch, kHoriz,
                    p->level, p->name.c_str(), vormaMemHandle(p), up ? vormaMemHandle(up) : 0u,
                    vormaVarTypeName(p->type), p->is_constant ? "True" : "False"));
    print(strprintf("%s  Value: '%-.65s'\r\n", last ? "   " : std::string(1, kVert).append(" ").c_str(),
                    p->value.c_str()));
    p = up;
  }
  print("\r\n");
}

}  // namespace

int32_t vormaClassifyNumberLiteral(const char* text, int64_t* value, int32_t* width) {
  *value = 0;
  *width = 0;
  if (!text || !*text) return 0;
  struct Prefix {
    const char* word;
    int32_t kind, base;
  };
  static const Prefix prefixes[] = {{"0x", 3, 16}, {"&h", 3, 16}, {"0b", 4, 2}, {"&b", 4, 2}, {"0o", 6, 8}};
  int32_t kind = 0, base = 10;
  const char* digits = text;
  for (const Prefix& p : prefixes)
    if (strncasecmp(text, p.word, 2) == 0) {
      kind = p.kind, base = p.base, digits = text + 2;
      break;
    }
  if (!kind && text[0] == '0' && text[1]) {
    // A leading 0 means octal only when every digit is an octal digit.
    bool octal = true;
    for (const char* c = text + 1; *c; ++c) octal = octal && *c >= '0' && *c <= '7';
    if (octal) kind = 5, base = 8, digits = text + 1;
  }
  if (kind) {
    size_t n = std::strlen(digits);
    if (n == 0) return 0;
    uint64_t v = 0;
    for (const char* c = digits; *c; ++c) {
      int d = hexdigitval(static_cast<unsigned char>(*c));
      if (d < 0 || d >= base) return 0;
      v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    }
    *value = static_cast<int64_t>(v);
    int64_t bits = base == 16 ? 4 : base == 2 ? 1 : 3;
    *width = static_cast<int32_t>((bits * static_cast<int64_t>(n) + 7) / 8);
    return kind;
  }
  if (!isnumchars(text)) return 0;
  *value = std::strtoll(text, nullptr, 10);
  return 1;
}

int vormaCommandOfAddressb(vormaInterp* interp, int argc, char** argv, void*) {
  // Counted here: struct ofaddressb calls this handler directly.
  if (argc < 2) return vormaWrongArgs(interp, argc, argv);
  int64_t count = argc > 2 ? number(argv[2]) : 4;
  if (count < 1) count = 1;
  int width = read_width(count);
  if (vormaVar* v = queltGetVar(interp, argv[1], -1)) {
    if (v->is_constant) return queltError(interp, "%s: Can't dereference const '%s'", argv[0], argv[1]);
    if (is_typed(v))
      return queltError(interp, "%s: Can't dereference '%s' as struct member, variant or array element", argv[0],
                        argv[1]);
    int64_t addr = number(v);
    if (addr < 0) return invalid_address(interp, argv, addr);
    if (addr == 0) return answer(interp, "");
    const uint8_t* p = vormaMemBytes(addr, width, false);
    if (!p) return invalid_address(interp, argv, addr);
    return answer(interp, std::to_string(signed_le(p, width)));
  }
  int64_t addr = number(argv[1]);
  if (addr <= 0) return queltError(interp, "%s: '%s' resolves to NULL address", argv[0], argv[1]);
  std::string text;
  if (!vormaMemText(addr, &text)) return invalid_address(interp, argv, addr);
  vormaSetResult(interp, text.data(), static_cast<int32_t>(text.size()));
  return VORMA_OK;
}

int vormaCommandSetb(vormaInterp* interp, int argc, char** argv, void*) {
  // Counted here: struct setb calls this handler directly.
  if (argc < 3) return vormaWrongArgs(interp, argc, argv);
  int64_t w = 4;
  if (argc > 3 && std::strcmp(argv[3], "-value") != 0) w = number(argv[3]) < 1 ? 1 : number(argv[3]);
  vormaVar* source = queltGetVar(interp, argv[2], -1);
  bool value_mode = !source || queltHasOption(argc, argv, 3, "-value");
  vormaVar* p = queltGetVar(interp, argv[1], -1);
  if (p && p->is_constant) return queltError(interp, "%s: Can't set value to const '%s'", argv[0], argv[1]);
  if (!p) {
    if (vormaSetVar(interp, argv[1], "", -1) == 0) p = queltGetVar(interp, argv[1], -1);
    if (!p) return queltError(interp, "%s: Can't create new pointer variable '%s'", argv[0], argv[1]);
    p->is_pointer = 1;
    source = queltGetVar(interp, argv[2], -1);
  }
  if (!p->is_pointer)
    return queltError(interp, "%s: Lvalue argument '%s' is not a pointer or member", argv[0], argv[1]);
  std::string value = source ? source->value.str() : std::string(argv[2]);
  int64_t num = 0;
  int32_t lit_width = 0;
  int32_t kind = vormaClassifyNumberLiteral(value.c_str(), &num, &lit_width);
  if (kind && lit_width < w) w = lit_width;
  if (p->type == VT_FIELD && (w == 0 || w > p->size)) w = p->size;
  bool written = false;
  if (value_mode) {
    int64_t addr = number(p);
    if (kind) {
      int n = write_width(w);
      if (n < 8 || p->size >= w) written = write_le(addr, static_cast<uint64_t>(num), n);
    } else if (p->type == VT_FIELD && p->size > 0) {
      if (uint8_t* b = vormaMemBytes(addr, p->size, true)) {
        size_t n = std::min(value.size() + 1, static_cast<size_t>(p->size));
        std::memcpy(b, value.c_str(), n);
        written = true;
      }
    }
  } else if (p->type != VT_FIELD) {
    // The pointer now names the bytes of the source's value.
    vormaVar* target = owner_of_text(source);
    uint32_t addr = vormaMemTextAddress(target);
    if (addr) {
      p->value = std::to_string(addr);
      p->changed = 1;
      written = write_le(addr, static_cast<uint64_t>(num), write_width(w > 8 ? 8 : w));
      if (written) target->changed = 1;
    }
  }
  if (!written) return failed_dereference(interp, argv, value);
  return answer(interp, value);
}

namespace {

int command_set_at(vormaInterp* interp, int argc, char** argv, void*) {
  const char* name = argv[1];
  std::string text = argv[2];
  int64_t start = number(argv[3]), count = number(argv[4]);
  std::string piece;
  if (count >= 1 && !text.empty()) {
    int64_t len = static_cast<int64_t>(text.size());
    if (start < 1) start = 1;
    if (start > len) start = len;
    if (count > len - start + 1) count = len - start + 1;
    piece = text.substr(static_cast<size_t>(start - 1), static_cast<size_t>(count));
  }
  size_t open = std::strchr(name, '(') ? std::strchr(name, '(') - name : 0;
  size_t len = std::strlen(name);
  if (open > 0 && name[len - 1] == ')') {
    vormaVar* a = queltArrayFindVar(interp, name);
    if (!a || a->type == VT_ARRAY) return queltArraySetRef(interp, name, piece.c_str(), -1, 0, 0);
  }
  vormaVar* v = queltGetVar(interp, name, -1);
  if (!v && vormaSetVar(interp, name, "", -1) == 0) v = queltGetVar(interp, name, -1);
  if (!v) return queltError(interp, "%s: Variable '%s' not found", argv[0], name);
  if (v->is_constant || v->type != VT_AUTO || v->is_pointer)
    return queltError(interp, "%s: Variable '%s', object type '%s' not handled", argv[0], name,
                      v->is_constant ? "const" : vormaVarTypeName(v->type));
  v->value = piece;
  v->size = static_cast<int32_t>(piece.size());
  v->changed = 1;
  return VORMA_OK;
}

int command_sizeof(vormaInterp* interp, int argc, char** argv, void*) {
  const char* t = argv[1];
  const char* n = "4";
  if (!strcasecmp(t, "char") || !strcasecmp(t, "byte")) n = "1";
  else if (!strcasecmp(t, "short")) n = "2";
  else if (!strcasecmp(t, "float") || !strcasecmp(t, "double") || !strcasecmp(t, "int64")) n = "8";
  return answer(interp, n);
}

int command_dump_mem(vormaInterp* interp, int argc, char** argv, void*) {
  int64_t addr = number(argv[1]);
  if (addr < 0) addr = 0;
  int64_t count = argc > 2 ? number(argv[2]) : 1;
  if (count < 0) count = count == INT64_MIN ? INT64_MAX : -count;
  const uint8_t* p = vormaMemBytes(addr, count, false);
  if (!p || count == 0) {
    vormaSetErrorMsg(interp, "\n%s: Invalid memory access at %s at level %i in %s\r\n", argv[0], argv[1],
                     vormaCurrentLevel(interp), vormaCurrentProcName(interp));
    return VORMA_ERROR;
  }
  const std::string rule = "--------------------------------\r\n";
  std::string out = rule + strprintf("-- Memory Dump at @0x%x --\r\n", static_cast<unsigned>(addr)) + rule +
                    "Address  0  1  2  3  4  5  6  7\r\n";
  for (int64_t at = 0; at < count; at += 8) {
    out += strprintf(at ? "\r\n%x\t" : "%x\t", static_cast<unsigned>(addr + at));
    int64_t k = count - at < 8 ? count - at : 8;
    for (int64_t i = 0; i < k; ++i) out += strprintf("%2.2x ", p[at + i]);
    out += "  ";
    for (int64_t i = 0; i < k; ++i) {
      uint8_t c = p[at + i];
      out += c == '\r' ? '\x11' : c == '\n' ? '\xD9' : c < 16 ? '.' : static_cast<char>(c);
    }
  }
  out += "\r\n" + rule;
  print(out);
  return VORMA_OK;
}

int command_check_heap(vormaInterp* interp, int argc, char** argv, void*) {
  int64_t line = argc > 1 ? number(argv[1]) : 0;
  if (line < 0) line = 0;
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "-v", 2) == 0) {
      print(strprintf("%s: Checking heap at line %li\r\n", argv[0], static_cast<long>(line)));
      break;
    }
  (void)interp;
  return VORMA_OK;
}

int command_mem_used(vormaInterp* interp, int argc, char** argv, void*) {
  if (queltHasOption(argc, argv, 1, "-ws"))
    return answer(interp, std::to_string(static_cast<uint64_t>(GetPrivateWorkingSet(0))));
  int64_t pid = argc > 1 ? number(argv[1]) : static_cast<int64_t>(getpid());
  if (pid < 0) pid = 0;
  return answer(interp, std::to_string(GetWorkingSetSize(static_cast<int32_t>(pid))));
}

// malloc, free, memcpy and memset: the command word picks the operation.
// Each counts its own words: rename can give a command word another entry.
int command_memory(vormaInterp* interp, int argc, char** argv, void*) {
  const char* cmd = argv[0];
  if (std::strcmp(cmd, "malloc") == 0) {
    if (argc < 2) return vormaWrongArgs(interp, argc, argv);
    int64_t size = number(argv[1]);
    uint32_t addr = size >= 1 && size < kVormaMemHigh ? vormaMemAlloc(size + 1, true, nullptr) : 0;
    if (!addr) return queltError(interp, "%s: %s argument '%s'", cmd, "Invalid", argv[1]);
    return answer(interp, std::to_string(addr));
  }
  if (std::strcmp(cmd, "free") == 0) {
    if (argc < 2) return vormaWrongArgs(interp, argc, argv);
    bool by_var = queltHasOption(argc, argv, 1, "-var");
    int64_t addr = 0;
    vormaVar* v = nullptr;
    if (by_var) {
      v = queltGetVar(interp, argv[1], -1);
      if (!v) {
        vormaSetErrorMsg(interp, "%s: Variable '%s' not found\r\n", cmd, argv[1]);
        return VORMA_ERROR;
      }
      if (v->type == VT_AUTO && !v->is_constant) addr = number(v);
    } else {
      addr = number(argv[1]);
    }
    if (!addr || !vormaMemFree(addr)) {
      vormaSetResult(interp, "0", 1);
      return queltError(interp, "free: Bad argument");
    }
    if (v) vormaSetVar(interp, argv[1], "0", -1);
    return answer(interp, "1");
  }
  if (std::strcmp(cmd, "memcpy") == 0) {
    if (argc < 4) return vormaWrongArgs(interp, argc, argv);
    bool term = queltHasOption(argc, argv, 4, "-t");
    int64_t to = number(argv[1]), from = number(argv[2]), count = number(argv[3]);
    // The count is checked before anything is worked out from it.
    uint8_t* dst = to && count > (term ? 1 : 0) ? vormaMemBytes(to, count, true) : nullptr;
    int64_t bytes = dst && term ? count - 1 : count;
    const uint8_t* src = dst && from ? vormaMemBytes(from, bytes, false) : nullptr;
    if (!dst || !src) return queltError(interp, "%s: Error in arguments", cmd);
    std::memmove(dst, src, static_cast<size_t>(bytes));  // ranges may overlap
    if (term) dst[bytes] = 0;
    return answer(interp, std::to_string(count));
  }
  // memset
  if (argc != 4) return queltError(interp, "%s: %s argument(s)", cmd, "Invalid");
  int64_t count = number(argv[3]);
  char c = argv[2][0];
  if (vormaVar* v = queltGetVar(interp, argv[1], -1)) {
    v = owner_of_text(v);
    if (v->is_constant || v->type != VT_AUTO || v->is_pointer)
      return queltError(interp, "%s: Variable '%s', object type '%s' not handled", cmd, argv[1],
                        v->is_constant ? "const" : vormaVarTypeName(v->type));
    if (count < 1 || count > static_cast<int64_t>(v->value.size()))
      return queltError(interp, "%s: %s argument(s)", cmd, "Invalid");
    v->value.assign(static_cast<size_t>(count), c);
    v->size = static_cast<int32_t>(count);
    v->changed = 1;
    return answer(interp, std::to_string(count));
  }
  if (count < 1) return queltError(interp, "%s: %s argument(s)", cmd, "Invalid");
  uint8_t* p = vormaMemBytes(number(argv[1]), count, true);
  if (!p) {
    vormaSetResult(interp, "0", 1);
    return queltError(interp, "%s: Address %s not found", cmd, argv[1]);
  }
  std::memset(p, static_cast<unsigned char>(c), static_cast<size_t>(count));
  return answer(interp, std::to_string(count));
}

}  // namespace

int vormaCommandDump(vormaInterp* interp, int argc, char** argv, void*) {
  bool echo = queltHasOption(argc, argv, 1, "-echo"), crlf = queltHasOption(argc, argv, 1, "-crlf");
  const char* word = nullptr;
  for (int i = 1; i < argc && !word; ++i)
    if (argv[i][0] != '-') word = argv[i];
  if (!word) {
    if (vormaLoadedScript.empty()) {
      vormaSetErrorMsg(interp, "No script loaded\r\n");
      return VORMA_ERROR;
    }
    if (echo) return answer(interp, vormaLoadedScript);
    const std::string& s = vormaLoadedScript;
    int line = 1;
    for (size_t at = 0; at <= s.size(); ++line) {
      size_t end = s.find("\r\n", at);
      if (end == std::string::npos) end = s.size();
      print(strprintf("%5i: %s%s", line, s.substr(at, end - at).c_str(), crlf ? "\r\n" : "\n"));
      at = end + 2;
    }
    return VORMA_OK;
  }
  std::string name = word;
  if (size_t open = name.find('('); open != std::string::npos) name.resize(open);
  vormaVar* v = queltGetVar(interp, name.c_str(), -1);
  if (!v) return queltError(interp, "%s: Variable '%-.60s' not found", argv[0], name.c_str());
  vormaVar* data_var = v->type == VT_STRUCT ? v : owner_of_text(v);
  int64_t addr = 0, len = 0;
  const uint8_t* bytes = nullptr;
  if (v->type == VT_STRUCT) {
    addr = number(v);
    len = v->size;
    bytes = len > 0 ? vormaMemBytes(addr, len, false) : nullptr;
    if (!bytes) return queltError(interp, "%s: Struct '%-.60s' has NULL %saddress", argv[0], name.c_str(), "block-");
  } else {
    addr = vormaMemTextAddress(data_var);
    len = static_cast<int64_t>(data_var->value.size());
    bytes = reinterpret_cast<const uint8_t*>(data_var->value.data());
  }
  std::string head = kind_word(v) + strprintf(" '%s' level %i (0x%x) data @%lu (0x%x)\n", v->name.c_str(), v->level,
                                              vormaMemHandle(v), static_cast<unsigned long>(addr),
                                              static_cast<unsigned>(addr));
  head += strprintf("%c\t%li byte(s)", kVert, static_cast<long>(len));
  if (v->type == VT_STRUCT) {
    std::vector<vormaVar*> members;
    if (v->list)
      for (KeyValueNode* n = v->list->head(); n; n = n->next)
        if (vormaVar* f = vormaMemHandleVar(n->key.integer())) members.push_back(f);
    head += strprintf(", %li member(s)\r\n", static_cast<long>(members.size()));
    for (size_t i = 0; i < members.size(); ++i) {
      const vormaVar* f = members[i];
      int64_t fa = number(f);
      head += strprintf(" %c %i:'->%s'\t=> %li (0x%x) %li byte(s)\r\n", i + 1 == members.size() ? kCorner : kBranch,
                        static_cast<int>(i + 1), f->name.c_str(), static_cast<long>(fa), static_cast<unsigned>(fa),
                        static_cast<long>(f->size));
    }
  } else if (v->type == VT_DICT) {
    head += " (Dictionary data not shown. Use: dict walk dictname)\r\n";
  } else if (v->type == VT_ARRAY) {
    head += " (Array data not shown. Use: array walk arrayname)\r\n";
  } else if (v->type == VT_STACK && v->stack) {
    head += strprintf("%li size, %li item(s)\r\n", static_cast<long>(v->stack->size()),
                      static_cast<long>(v->stack->count()));
    head += "\r\n";
  } else {
    head += "\r\n";
  }
  print(head);
  hex_dump(bytes, len, addr);
  link_chain(v);
  return VORMA_OK;
}

namespace {

const vormaCommandEntry kCommands[] = {
    {"addressof", command_address_of, 2, 2},
    {"ofaddress", command_of_address, 2},
    {"addressofb", command_address_ofb, 2, 2},
    {"strptr", command_address_ofb, 2, 2},
    {"ofaddressb", vormaCommandOfAddressb},
    {"setb", vormaCommandSetb},
    {"setat", command_set_at, 5},
    {"sizeof", command_sizeof, 2, 2},
    {"dump", vormaCommandDump},
    {"dumpmem", command_dump_mem, 2},
    {"checkheap", command_check_heap},
    {"mem_used", command_mem_used},
    {"malloc", command_memory},
    {"free", command_memory},
    {"memcpy", command_memory},
    {"memset", command_memory},
};

}  // namespace

VORMA_STARTUP void vormaRegisterRawMemoryCommands(vormaInterp* interp) { vormaRegisterTable(interp, kCommands); }
