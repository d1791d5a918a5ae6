#include "core/tokencache.h"

#include <string>
#include <string_view>
#include <unordered_map>

namespace {

constexpr int32_t kLongest = 16384;     // longer texts are tokenised as they come
constexpr size_t kMostTexts = 4096;     // the cache starts afresh beyond this

struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

struct Cache {
  std::unordered_map<std::string, vormaTokenStream, TextHash, std::equal_to<>> streams;
  // Hashes of texts seen once: only a text that comes again is kept, so
  // texts built on the fly (operator commands of expressions) cost nothing.
  uint64_t seen[4096] = {};
};

Cache& cache() {
  static Cache c;
  return c;
}

int32_t off(const char* text, const char* at) { return at ? static_cast<int32_t>(at - text) : -1; }

vormaTokenSnap snap(const vormaParser& p, const char* text, int rc) {
  vormaTokenSnap s;
  s.rc = rc;
  s.type = p.type;
  s.insidequote = p.insidequote;
  s.hassubscript = p.hassubscript;
  s.pos = off(text, p.p);
  s.start = off(text, p.start);
  s.end = off(text, p.end);
  s.substart = off(text, p.substart);
  s.subend = off(text, p.subend);
  s.sublen = p.sublen;
  return s;
}

const char* at(const char* text, int32_t o) { return o < 0 ? nullptr : text + o; }

}  // namespace

void vormaRestoreSnap(vormaParser* p, const char* text, int32_t len, const vormaTokenSnap& s) {
  p->type = s.type;
  p->insidequote = s.insidequote;
  p->hassubscript = s.hassubscript;
  p->p = text + s.pos;
  p->len = len - s.pos;
  p->start = at(text, s.start);
  p->end = at(text, s.end);
  p->substart = at(text, s.substart);
  p->subend = at(text, s.subend);
  p->sublen = s.sublen;
}

vormaTokenStream vormaCachedTokens(const char* text, int32_t len) {
  if (!text || len <= 0 || len > kLongest) return nullptr;
  Cache& c = cache();
  std::string_view key(text, static_cast<size_t>(len));
  size_t h = TextHash()(key);
  auto found = c.streams.find(key);
  if (found != c.streams.end()) return found->second;
  uint64_t& slot = c.seen[h & 4095];
  if (slot != h) {
    slot = h;
    return nullptr;
  }
  if (c.streams.size() >= kMostTexts) c.streams.clear();
  auto stream = std::make_shared<std::vector<vormaTokenSnap>>();
  vormaParser p;
  vormaInitParserLen(&p, text, len);
  for (;;) {
    int rc = vormaTokenise(&p);
    stream->push_back(snap(p, text, rc));
    if (rc || p.type == TOK_EOF) break;
    if (p.type == TOK_EXPAND) {
      vormaAfterExpand(&p);
      // The evaluator replays the adjusted type as the previous token's.
      stream->back().type = TOK_EXPAND;
    }
  }
  c.streams.emplace(std::string(key), stream);
  return stream;
}
