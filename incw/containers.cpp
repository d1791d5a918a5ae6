/*
 * Keeps malloc'd copies of text in a bounded stack and an insertion-ordered key/value list, and
 * builds long texts through a small stage. Strings put on a stack or in a list are copied before
 * they are stored, so callers keep their own. Added characters gather in a Buffer's stage, flush()
 * moves them to a growing heap text, and detach() hands that text over; flushstage and addstaged
 * do the same on storage the caller holds. After each move the used part of a stage is zeroed
 * again, which later moves and readers of the stage can count on.
 */
#include "incw/containers.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "incw/heapstr.h"

namespace {

// The terminator is copied along with the text. Null means malloc failed; the argument itself must
// not be null, which the callers here check first.
char* copytext(const char* text) {
    size_t n = std::strlen(text);
    char* p = static_cast<char*>(std::malloc(n + 1));
    if (p) std::memcpy(p, text, n + 1);
    return p;
}

// Appends n bytes of `add` to the heap text *text; false when memory runs out.
bool growtext(char** text, const char* add, size_t n) {
    // A null *text counts as empty, and realloc on null acts as malloc, so the first append needs
    // no case of its own.
    size_t len = *text ? std::strlen(*text) : 0;
    // The result goes to p first because a failed realloc leaves the old block allocated, and
    // *text must still point to it.
    char* p = static_cast<char*>(std::realloc(*text, len + n + 1));
    if (!p) return false;
    std::memcpy(p + len, add, n);
    p[len + n] = '\0';
    *text = p;
    return true;
}

// Compares at most n bytes and orders them as unsigned values. With nocase only A to Z are folded,
// so bytes above 127 must match exactly.
int foldcmp(const char* a, const char* b, size_t n, bool nocase) {
    for (size_t i = 0; i < n; ++i) {
        unsigned char ca = static_cast<unsigned char>(a[i]);
        unsigned char cb = static_cast<unsigned char>(b[i]);
        if (nocase) {
            if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca + 32);
            if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb + 32);
        }
        if (ca != cb) return ca < cb ? -1 : 1;
        // The bytes are equal here, so a zero ends both texts at once. Going on would read past
        // their terminators.
        if (!ca) return 0;
    }
    return 0;
}

// The cell is emptied after the free, so a second call on it finds no text and frees nothing.
void freecell(KeyValueCell& cell) {
    if (cell.is_text()) std::free(reinterpret_cast<char*>(cell.value));
    cell = KeyValueCell{};
}

}  // namespace

// ---------------------------------------------------------------- Stack

namespace {
constexpr int32_t kFirstSlots = 16;
}

Stack::Stack(int32_t capacity, bool owns_strings) { init(capacity, owns_strings); }

Stack::~Stack() { release(); }

// May be called on a stack in use. The old slots and owned texts go first, so they are gone even
// when the new allocation fails.
int32_t Stack::init(int32_t capacity, bool owns_strings) {
    release();
    if (capacity < 1) {
        capacity = 100;
        default_capacity_ = 1;
    }
    capacity_ = capacity;
    owns_strings_ = owns_strings ? 1 : 0;
    // Zeroed so that release() can tell stored texts from empty slots.
    allocated_ = capacity < kFirstSlots ? capacity : kFirstSlots;
    items_ = static_cast<slot*>(std::calloc(static_cast<size_t>(allocated_), sizeof(slot)));
    // capacity_ stays set after a failure; it is the null items_ that makes both pushes answer -1.
    if (!items_) allocated_ = 0;
    return items_ ? 1 : 0;
}

// Doubles the slots (up to the capacity) when the next push needs one more.
bool Stack::grow() {
    if (count_ < allocated_) return true;
    if (!items_ || allocated_ >= capacity_) return false;
    // Doubled in 64 bits so that a large bound cannot overflow. With a capacity of 100 the slots
    // go 16, 32, 64, then 100 rather than 128.
    int64_t want = int64_t(allocated_) * 2;
    int32_t n = want > capacity_ ? capacity_ : static_cast<int32_t>(want);
    slot* p = static_cast<slot*>(std::realloc(items_, static_cast<size_t>(n) * sizeof(slot)));
    if (!p) return false;
    // realloc leaves the added slots undefined, while pushstr(), clear() and release() pass slots
    // above the top to free() on a text stack.
    std::memset(p + allocated_, 0, static_cast<size_t>(n - allocated_) * sizeof(slot));
    items_ = p;
    allocated_ = n;
    return true;
}

int32_t Stack::push(slot value) {
    if (!items_ || count_ >= capacity_) return -1;
    // Slots of a text stack are freed as addresses later, so a plain value must not get into one.
    if (owns_strings_) return -2;
    if (!grow()) return -1;
    items_[count_] = value;
    return count_++;
}

int32_t Stack::pushstr(const char* text) {
    if (!text || !*text || !owns_strings_) return -1;
    if (!items_ || count_ >= capacity_ || !grow()) return -1;
    char* copy = copytext(text);
    // A copy that cannot be made is a refused push, never an index.
    if (!copy) return -1;
    // A slot above the top may still hold a text left by pop().
    std::free(reinterpret_cast<char*>(items_[count_]));
    items_[count_] = reinterpret_cast<slot>(copy);
    return count_++;
}

Stack::slot Stack::pop() {
    if (count_ < 1) return 0;
    // On a text stack the slot still owns the returned text, which lives until a pushstr() reuses
    // the slot or the stack is cleared or released.
    return items_[--count_];
}

char* Stack::popstr() {
    if (count_ < 1 || !owns_strings_) return nullptr;
    --count_;
    char* text = reinterpret_cast<char*>(items_[count_]);
    // Ownership leaves with the text. Without the zero, the next pushstr(), clear() or release()
    // would free the caller's block.
    items_[count_] = 0;
    return text;
}

Stack::slot Stack::peek() const { return count_ < 1 ? 0 : items_[count_ - 1]; }

Stack::slot Stack::item(int32_t index) const {
    if (index < 0 || index >= count_) return 0;
    return items_[index];
}

void Stack::clear() {
    count_ = 0;
    if (!items_) return;
    // Runs over allocated_ rather than the old count, because pop() can leave owned texts above
    // the top. The slots themselves are kept for reuse.
    for (int32_t i = 0; i < allocated_; ++i) {
        if (owns_strings_) std::free(reinterpret_cast<char*>(items_[i]));
        items_[i] = 0;
    }
}

void Stack::release() {
    if (items_ && owns_strings_)
        for (int32_t i = 0; i < allocated_; ++i) std::free(reinterpret_cast<char*>(items_[i]));
    std::free(items_);
    items_ = nullptr;
    allocated_ = 0;
    default_capacity_ = 0;
    capacity_ = 0;
    count_ = 0;
    owns_strings_ = 0;
    report_overflow_ = 0;
}

// ---------------------------------------------------------- KeyValueList

KeyValueList::~KeyValueList() {
    clear();
    destroyed_ = 1;
}

bool KeyValueList::keys_equal(const char* a, const char* b, size_t n) const {
    return foldcmp(a, b, n, ignore_case_ != 0) == 0;
}

// Links the node without looking for duplicates. It takes over the key's text only on success; on
// null the text still belongs to the caller, so addkey() frees it.
KeyValueNode* KeyValueList::append(const KeyValueCell& key) {
    auto* node = new (std::nothrow) KeyValueNode{};
    if (!node) return nullptr;
    node->key = key;
    if (tail_)
        tail_->next = node;
    else
        head_ = node;
    tail_ = node;
    ++count_;
    return node;
}

KeyValueNode* KeyValueList::addkey(const char* key) {
    if (!key || !*key) return nullptr;
    // A known key answers its existing node, which lets addint() and addstr() overwrite the value
    // in place.
    if (KeyValueNode* found = find(key, 0)) return found;
    char* copy = copytext(key);
    if (!copy) return nullptr;
    KeyValueNode* node = append(KeyValueCell{KV_TEXT, reinterpret_cast<intptr_t>(copy)});
    if (!node) std::free(copy);
    return node;
}

KeyValueNode* KeyValueList::addintkey(int32_t value) {
    // Unlike addkey(), a duplicate answers null here, not the existing node.
    if (findint(value)) return nullptr;
    return append(KeyValueCell{KV_INT, value});
}

KeyValueNode* KeyValueList::addint(const char* key, int32_t value) {
    KeyValueNode* node = addkey(key);
    if (!node) return nullptr;
    freecell(node->val);
    node->val = KeyValueCell{KV_INT, value};
    return node;
}

KeyValueNode* KeyValueList::addstr(const char* key, const char* value) {
    if (!key || !*key) return nullptr;
    KeyValueNode* node = addkey(key);
    // By now the key is in the list. A null or empty value answers null but leaves the node there
    // with the value it had.
    if (!node || !value || !*value) return nullptr;
    // Copied before the old value is freed, so value may point at this node's own text, and a
    // failed copy leaves the old value intact.
    char* copy = copytext(value);
    if (!copy) return nullptr;
    freecell(node->val);
    node->val = KeyValueCell{KV_TEXT, reinterpret_cast<intptr_t>(copy)};
    return node;
}

KeyValueNode* KeyValueList::find(const char* key, int32_t n) const {
    if (!key || !*key || !head_) return nullptr;
    size_t len = std::strlen(key);
    for (KeyValueNode* node = head_; node; node = node->next) {
        const char* k = node->key.text();
        if (!k) continue;
        if (n > 0) {
            // Key "abc" with n = 2 compares "ab" and matches "abd". A larger n is cut to the key's
            // length.
            size_t m = static_cast<size_t>(n) < len ? static_cast<size_t>(n) : len;
            if (keys_equal(k, key, m)) return node;
        } else if (keys_equal(k, key, len + 1)) {
            return node;
        }
    }
    return nullptr;
}

KeyValueNode* KeyValueList::findint(int32_t value) const {
    for (KeyValueNode* node = head_; node; node = node->next)
        if (node->key.is_int() && node->key.integer() == value) return node;
    return nullptr;
}

const char* KeyValueList::getstr(const char* key) const {
    KeyValueNode* node = find(key, 0);
    return node ? node->val.text() : nullptr;
}

// A missing key and a stored zero both answer 0. For a text value this is the address of the
// list's own copy.
intptr_t KeyValueList::getvalue(const char* key) const {
    KeyValueNode* node = find(key, 0);
    return node ? node->val.value : 0;
}

int32_t KeyValueList::remove(const char* key, int32_t n) {
    if (!key || !*key) return 0;
    // The added one takes in the terminator, so removing "ab" does not match "abc".
    size_t m = n > 0 ? static_cast<size_t>(n) : std::strlen(key) + 1;
    KeyValueNode* prev = nullptr;
    for (KeyValueNode* node = head_; node; prev = node, node = node->next) {
        const char* k = node->key.text();
        if (!k || !keys_equal(k, key, m)) continue;
        (prev ? prev->next : head_) = node->next;
        // When the last node goes, prev becomes the tail. It is null if that was the only node,
        // leaving head_ and tail_ both null.
        if (tail_ == node) tail_ = prev;
        freecell(node->key);
        freecell(node->val);
        delete node;
        --count_;
        return 1;
    }
    return 0;
}

// Walks from the head, so the cost grows with the index. An index past the end answers null.
KeyValueNode* KeyValueList::nodeat(int32_t index) const {
    if (index < 0) return nullptr;
    KeyValueNode* node = head_;
    while (node && index-- > 0) node = node->next;
    return node;
}

intptr_t KeyValueList::keyat(int32_t index) const {
    KeyValueNode* node = nodeat(index);
    return node ? node->key.value : 0;
}

intptr_t KeyValueList::valueat(int32_t index) const {
    KeyValueNode* node = nodeat(index);
    return node ? node->val.value : 0;
}

void KeyValueList::clear() {
    for (KeyValueNode* node = head_; node;) {
        KeyValueNode* next = node->next;
        freecell(node->key);
        freecell(node->val);
        delete node;
        node = next;
    }
    head_ = tail_ = nullptr;
    count_ = 0;
    // Clearing also turns case folding off; a list that is reused must have it set again.
    ignore_case_ = 0;
}

// ---------------------------------------------------------------- Buffer

namespace {
constexpr int32_t kDefaultStage = 8192;
}

Buffer::Buffer() {
    // Adds write only indexes 0 to size_ - 1, so the extra byte stays zero and ends the stage as a
    // string.
    stage_ = static_cast<char*>(std::calloc(kDefaultStage + 1, 1));
    size_ = stage_ ? kDefaultStage : 0;
}

Buffer::Buffer(int32_t size) {
    // A stage of no bytes could never flush; it gets the default size instead.
    if (size > 0) stage_ = static_cast<char*>(std::calloc(static_cast<size_t>(size) + 1, 1));
    if (stage_) {
        size_ = size;
        return;
    }
    stage_ = static_cast<char*>(std::calloc(kDefaultStage + 1, 1));
    if (!stage_) fatal("FATAL: Malloc failed in ::Buffer()", 0);
    size_ = kDefaultStage;
}

Buffer::~Buffer() {
    std::free(stage_);
    std::free(text_);
    stage_ = text_ = nullptr;
    size_ = fill_ = adds_ = flushes_ = 0;
    text_len_ = text_cap_ = 0;
}

void Buffer::addstr(const char* text) {
    if (!text) return;
    if (size_ == 0) {
        std::string msg = std::string("FATAL: Buffer::addstr() s:") + text +
                          " buflen:" + std::to_string(size_) + "\n";
        fatal(msg.c_str(), 0);
    }
    ++adds_;
    for (; *text; ++text) {
        stage_[fill_++] = *text;
        // Flushing as soon as the stage is full keeps fill_ below size_ before the next write.
        if (fill_ >= size_) flush();
    }
}

void Buffer::addchar(char c) {
    if (!stage_ || size_ < 1) return;
    ++adds_;
    stage_[fill_++] = c;
    if (fill_ >= size_) flush();
}

void Buffer::flush() {
    if (size_ < 1) return;
    ++flushes_;
    // The text grows geometrically, so a long text costs amortised O(1) per
    // character; when it cannot grow, the stage is dropped as before.
    size_t n = static_cast<size_t>(fill_);
    if (text_len_ + n + 1 > text_cap_) {
        // A first flush of 8192 characters needs 8193 bytes, so the capacity doubles from 64 up to
        // 16384.
        size_t cap = text_cap_ ? text_cap_ : 64;
        while (cap < text_len_ + n + 1) cap *= 2;
        char* p = static_cast<char*>(std::realloc(text_, cap));
        if (p) {
            text_ = p;
            text_cap_ = cap;
        }
    }
    if (text_len_ + n + 1 <= text_cap_) {
        std::memcpy(text_ + text_len_, stage_, n);
        text_len_ += n;
        text_[text_len_] = '\0';
    }
    // Only the filled part holds characters: the rest of the stage is zero.
    std::memset(stage_, 0, n);
    fill_ = 0;
}

char* Buffer::detach() {
    if (size_ < 1) return nullptr;
    flush();
    char* out = text_;
    // flush() makes a terminated text even from an empty stage, so text_ is null here only if that
    // allocation failed.
    if (!out) out = static_cast<char*>(std::calloc(1, 1));
    text_ = nullptr;
    text_len_ = text_cap_ = 0;
    fill_ = 0;
    return out;
}

// -------------------------------------------------------- caller staging

void flushstage(char** text, char* stage, int32_t* fill, int32_t) {
    if (!fill) return;
    if (text && stage && *stage && *fill >= 1) {
        growtext(text, stage, static_cast<size_t>(*fill));
        // Zeroes what was used, so the test of the stage's first byte above sees an empty stage as
        // empty.
        std::memset(stage, 0, static_cast<size_t>(*fill));
    }
    *fill = 0;
}

// *fill must start between 0 and stage_size - 1, since the character is written before the bound
// is tested. It carries over between calls, so a partly filled stage goes on filling.
void addstaged(char** text, const char* add, char* stage, int32_t* fill, int32_t stage_size) {
    if (!text || !add || !stage || !fill || stage_size < 1) return;
    for (; *add; ++add) {
        stage[(*fill)++] = *add;
        if (*fill >= stage_size) flushstage(text, stage, fill, 0);
    }
}
