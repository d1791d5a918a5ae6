// A value: text shared by reference with copy on write. Copying a value
// passes a reference; a change of a shared value gives the changer its own
// text, so no holder ever sees another's change, and a sole holder changes
// (and appends to) its text in place. The text may hold raw bytes; it always
// ends with a NUL past its size. A short text is copied, never shared.
#pragma once
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

// Off: every copy of a value copies its text (the plain path the shared one
// is checked against).
extern int32_t vormaSharedValues;
// Texts up to this size are copied even while sharing is on: a copy costs
// less than a block.
extern size_t vormaValueShareFrom;

// A reading of a value's exact text kept beside it (a list's split, a
// dictionary's key index), made the first time a command reads the text so
// and dropped when the text changes. kind tells the readings apart: each
// reading rule is a kind of its own, since commands differ in how they read.
// A text keeps a few readings of different kinds side by side (a list read
// by lindex and lrange, a text measured and split), the latest first.
struct vormaReading {
  explicit vormaReading(int32_t k) : kind(k) {}
  virtual ~vormaReading() { delete next; }
  vormaReading(const vormaReading&) = delete;
  vormaReading& operator=(const vormaReading&) = delete;
  const int32_t kind;
  vormaReading* next = nullptr;  // the text's other readings
};

// The most readings of different kinds one text keeps.
constexpr int32_t vormaReadingsKept = 3;

// The kinds of reading, one per reading rule.
enum vormaReadingKind : int32_t {
  VR_LIST_INDEXED = 1,  // vormaListSplit with empty elements kept (lindex, llength)
  VR_LIST_MAIN,         // TclTokenised3 (foreach, lrange, set, most list commands)
  VR_DICT_INDEX,        // a dictionary text's key index
  VR_TEXT_LENGTH,       // the length before the first NUL (a word read as a C string)
  VR_LIST_SET,          // vormaListSplitQuoted of a text as lset writes it (lset)
  VR_FREE_FROM = 16,    // kinds from here on are free for new readings
};

// Off: no reading is kept (every read reads the text again).
extern int32_t vormaKeptReadings;

class vormaValue {
 public:
  vormaValue() = default;
  vormaValue(const vormaValue& other) { share_from(other); }
  vormaValue(vormaValue&& other) noexcept
      : own_(std::move(other.own_)), block_(std::exchange(other.block_, nullptr)) {}
  vormaValue(const std::string& text) : own_(text) {}
  vormaValue(std::string&& text) : own_(std::move(text)) {}
  vormaValue(const char* text) : own_(text) {}
  ~vormaValue() { release(); }

  vormaValue& operator=(const vormaValue& other) {
    if (this != &other && !shares(other)) {
      release();
      share_from(other);
    }
    return *this;
  }
  vormaValue& operator=(vormaValue&& other) noexcept {
    if (this != &other) {
      release();
      own_ = std::move(other.own_);
      block_ = std::exchange(other.block_, nullptr);
    }
    return *this;
  }
  vormaValue& operator=(const std::string& text) { return assign(text); }
  vormaValue& operator=(std::string&& text) { return assign(std::move(text)); }
  vormaValue& operator=(const char* text) { return assign(text); }
  vormaValue& operator=(std::string_view text) { return assign(text.data(), text.size()); }
  vormaValue& operator=(char c) { return assign(1, c); }

  // Reading.
  const std::string& str() const { return block_ ? block_->text : own_; }
  operator const std::string&() const { return str(); }
  operator std::string_view() const { return str(); }
  const char* c_str() const { return str().c_str(); }
  const char* data() const { return str().data(); }
  size_t size() const { return str().size(); }
  size_t length() const { return size(); }
  size_t capacity() const { return str().capacity(); }
  bool empty() const { return str().empty(); }
  char operator[](size_t i) const { return str()[i]; }
  std::string substr(size_t pos = 0, size_t n = std::string::npos) const { return str().substr(pos, n); }
  size_t find(char c, size_t pos = 0) const { return str().find(c, pos); }
  size_t find(const char* s, size_t pos = 0) const { return str().find(s, pos); }
  int compare(const char* s) const { return str().compare(s); }
  int compare(const std::string& s) const { return str().compare(s); }
  std::string::const_iterator begin() const { return str().begin(); }
  std::string::const_iterator end() const { return str().end(); }
  // Whether both hold the same text block (not merely equal texts).
  bool shares(const vormaValue& other) const { return block_ && block_ == other.block_; }
  bool is_shared() const { return block_ && block_->refs > 1; }

  // The kept reading of the text when it is an R (R::kKind), else null.
  template <class R>
  R* reading() const {
    if (!block_) return nullptr;
    for (vormaReading* r = block_->reading; r; r = r->next)
      if (r->kind == R::kKind) return static_cast<R*>(r);
    return nullptr;
  }
  // Keeps r as the reading of the text of its kind (the one it replaces goes,
  // and the oldest past vormaReadingsKept) and answers it; with readings off
  // it is not kept and the caller's r answers, alive until the next keep.
  // Every holder of the text shares the reading. The text stays at its
  // address (a short one stays readable where it was, too).
  template <class R>
  R* keep(std::unique_ptr<R> r) const {
    if (!vormaKeptReadings) {
      static thread_local std::unique_ptr<vormaReading> passing;
      passing = std::move(r);
      return static_cast<R*>(passing.get());
    }
    Block* b = own_block();
    delete unlink(b, R::kKind);
    vormaReading* head = r.release();
    head->next = b->reading;
    b->reading = head;
    trim(head);
    return static_cast<R*>(head);
  }
  bool holds_block() const { return block_ != nullptr; }
  // Becomes a reference to other's text (shares a long one, copies a short
  // one) and answers the text.
  const char* refer(const vormaValue& other) {
    if (__builtin_expect(block_ != nullptr, 0)) release();
    if (__builtin_expect(!other.block_ && other.own_.size() <= vormaValueShareFrom, 1)) {
      own_.assign(other.own_.data(), other.own_.size());
      return own_.c_str();
    }
    share_from(other);
    return str().c_str();
  }
  // The kept reading taken out, when it is an R and this is the text's sole
  // holder (else null): a holder about to change its text may make the new
  // text's reading from the old one.
  template <class R>
  std::unique_ptr<R> take_reading() {
    if (!block_ || block_->refs != 1) return nullptr;
    return std::unique_ptr<R>(static_cast<R*>(unlink(block_, R::kKind)));
  }
  // Lets a shared text go; the value must be assigned before it is read again.
  void let_go() { release(); }
  // Empty, a shared text let go, its own room kept up to room bytes.
  void empty_keeping(size_t room) {
    if (__builtin_expect(block_ != nullptr || own_.capacity() > room, 0)) {
      release();
      std::string().swap(own_);
      return;
    }
    own_.clear();
  }

  // Changing: the text becomes this holder's own first (a sole holder of a
  // block keeps changing it in place).
  std::string& mut() {
    if (!block_) return own_;
    if (block_->refs == 1) {
      if (block_->reading) forget(block_);
      return block_->text;
    }
    own_ = block_->text;
    --block_->refs;
    block_ = nullptr;
    return own_;
  }
  template <typename... A>
  vormaValue& assign(A&&... a) {
    own_empty().assign(std::forward<A>(a)...);
    return *this;
  }
  vormaValue& assign(std::string&& text) {
    own_empty() = std::move(text);
    return *this;
  }
  template <typename... A>
  vormaValue& append(A&&... a) {
    mut().append(std::forward<A>(a)...);
    return *this;
  }
  vormaValue& operator+=(const std::string& s) { return append(s); }
  vormaValue& operator+=(const char* s) { return append(s); }
  vormaValue& operator+=(std::string_view s) { return append(s.data(), s.size()); }
  vormaValue& operator+=(char c) { return append(1, c); }
  void push_back(char c) { mut().push_back(c); }
  void clear() { own_empty().clear(); }
  // The cleared text of this holder's own, to write the new text into.
  std::string& fresh() {
    std::string& t = own_empty();
    t.clear();
    return t;
  }
  void resize(size_t n, char c = '\0') { mut().resize(n, c); }
  void reserve(size_t n) { mut().reserve(n); }
  template <typename... A>
  vormaValue& replace(A&&... a) {
    mut().replace(std::forward<A>(a)...);
    return *this;
  }
  template <typename... A>
  vormaValue& erase(A&&... a) {
    mut().erase(std::forward<A>(a)...);
    return *this;
  }
  void swap(vormaValue& other) noexcept {
    own_.swap(other.own_);
    std::swap(block_, other.block_);
  }
  // Exchanges texts with a plain string (this value's becomes its own first).
  void swap(std::string& other) { mut().swap(other); }
  // The text moved out when this is its sole holder, else a copy; the value
  // is empty afterwards.
  std::string take() {
    std::string out = block_ && block_->refs > 1 ? block_->text : std::move(mut());
    release();
    own_.clear();
    return out;
  }

 private:
  struct Block {
    uint32_t refs = 1;
    std::string text;
    vormaReading* reading = nullptr;
    ~Block() { delete reading; }
  };
  static Block* new_block();
  static void free_block(Block* b);
  static void forget(Block* b);
  // The reading of a kind taken out of the block's list, else null.
  static vormaReading* unlink(Block* b, int32_t kind);
  // Drops the readings past the most kept.
  static void trim(vormaReading* head);
  // This value's block, made when it has none.
  Block* own_block() const;
  void release() {
    if (block_ && --block_->refs == 0) free_block(block_);
    block_ = nullptr;
  }
  // A long text moves into a block the first time it is shared; the holder
  // it came from reads it there from then on (its own text is left empty).
  void share_from(const vormaValue& other) {
    if (!other.block_) {
      if (other.own_.size() <= vormaValueShareFrom || !vormaSharedValues) {
        own_ = other.own_;
        return;
      }
      Block* b = new_block();
      b->text = std::move(other.own_);
      other.own_.clear();
      other.block_ = b;
    }
    ++other.block_->refs;
    block_ = other.block_;
    own_.clear();
  }
  // A text of this holder's own, of any content: a shared block is let go.
  std::string& own_empty() {
    if (block_) {
      if (block_->refs == 1) {
        if (block_->reading) forget(block_);
        return block_->text;
      }
      release();
    }
    return own_;
  }
  // Unshared text lives here; once shared, in the block.
  mutable std::string own_;
  mutable Block* block_ = nullptr;
};

inline bool operator==(const vormaValue& a, const vormaValue& b) { return a.str() == b.str(); }
inline bool operator==(const vormaValue& a, const std::string& b) { return a.str() == b; }
inline bool operator==(const vormaValue& a, const char* b) { return a.str() == b; }
inline bool operator!=(const vormaValue& a, const vormaValue& b) { return a.str() != b.str(); }
inline bool operator!=(const vormaValue& a, const std::string& b) { return a.str() != b; }
inline bool operator!=(const vormaValue& a, const char* b) { return a.str() != b; }
inline std::string operator+(const vormaValue& a, const std::string& b) { return a.str() + b; }
inline std::string operator+(const vormaValue& a, const char* b) { return a.str() + b; }
inline std::string operator+(const std::string& a, const vormaValue& b) { return a + b.str(); }
inline std::string operator+(const char* a, const vormaValue& b) { return a + b.str(); }
inline std::ostream& operator<<(std::ostream& os, const vormaValue& v) { return os << v.str(); }
