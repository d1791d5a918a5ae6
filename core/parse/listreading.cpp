/*
 * Serves list splits from a value's kept reading or a fresh one, and extends a kept indexed split
 * on append. Elements are stored as offsets, so a split stays right when the same text moves to
 * another address.
 */
#include "core/parse/listreading.h"

#include <utility>

#include "core/interp/interp.h"

namespace {

template <class R>
std::unique_ptr<R> read(const char* text) {
  auto r = std::make_unique<R>();
  if constexpr (R::kKind == VR_LIST_INDEXED)
    vormaListReadIndexed(text, *r);
  else
    vormaListReadMain(text, *r);
  return r;
}

}  // namespace

template <class R>
vormaList vormaList::of(const char* text, const vormaValue* v) {
  vormaList l;
  if (v && vormaKeptReadings) {
    const R* r = v->reading<R>();
    l.r_ = r ? r : v->keep(read<R>(v->c_str()));
    // Asked for only after keep, which may move the text into a block.
    l.text_ = v->data();
    l.v_ = v;
    return l;
  }
  l.own_ = read<R>(text);
  l.r_ = l.own_.get();
  l.text_ = text;
  l.v_ = v;
  return l;
}

// The body of of() is visible only here, so each reading type needs its own instantiation.
template vormaList vormaList::of<vormaListIndexed>(const char*, const vormaValue*);
template vormaList vormaList::of<vormaListMain>(const char*, const vormaValue*);

void vormaList::detach() {
  if (v_ && !held_) {
    // The copied value keeps the text alive, and base() reads from it from now on.
    held_ = std::make_unique<vormaValue>(*v_);
    v_ = nullptr;
  }
  if (own_) return;
  auto r = std::make_unique<vormaListReading>(r_->kind);
  r->spans = r_->spans;
  r->copies = r_->copies;
  r->lineend = r_->lineend;
  own_ = std::move(r);
  r_ = own_.get();
}

vormaList vormaListIndexedWord(char** argv, int i) {
  return vormaList::of<vormaListIndexed>(argv[i], vormaWordValue(argv, i));
}

vormaList vormaListMainWord(char** argv, int i) {
  return vormaList::of<vormaListMain>(argv[i], vormaWordValue(argv, i));
}

void vormaListAppend(vormaValue& v, std::string_view added) {
  // Taken out before the append, which would drop it; null when the text is shared.
  std::unique_ptr<vormaListIndexed> r = v.take_reading<vormaListIndexed>();
  size_t old = v.size();
  v += added;
  // After an element's last byte a blank ends it, and what follows splits
  // as it would alone; anything else may join or reopen the last element.
  if (!r || !r->clean_end || r->read_to != old || added.empty() || added[0] != ' ') return;
  vormaListIndexed more;
  vormaListReadIndexed(v.c_str() + old, more);
  if (old + more.read_to >= vormaListReading::kCopied) return;  // places past their reach
  // Offsets move by the old size and copy indexes by the old count: "a b" plus " c" finds c at 1
  // and stores 4.
  uint32_t copies = static_cast<uint32_t>(r->copies.size());
  for (const vormaListReading::Span& s : more.spans)
    r->spans.push_back(s.len == vormaListReading::kCopied ? vormaListReading::Span{s.at + copies, s.len}
                                                          : vormaListReading::Span{static_cast<uint32_t>(old + s.at), s.len});
  for (std::string& c : more.copies) r->copies.push_back(std::move(c));
  r->lineend = r->lineend || more.lineend;
  // An appended lone blank leaves this false, so the append after it drops the reading.
  r->clean_end = more.clean_end;
  r->read_to = old + more.read_to;
  v.keep(std::move(r));
}
