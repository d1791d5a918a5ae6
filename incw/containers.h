// Bounded stacks, ordered key/value lists and staged text building.
// Texts handed out (popstr, Buffer::detach) are heap blocks from malloc that the
// caller frees with free() or freestr().
#pragma once
#include <cstddef>
#include <cstdint>

// Fixed-capacity stack of values or of owned texts. Slots are pointer-sized so
// a text stack can hold its copies. The capacity is a bound: slots are
// allocated as items are pushed, so a large bound costs nothing until used.
class Stack {
public:
    using slot = intptr_t;

    explicit Stack(int32_t capacity = 100, bool owns_strings = false);
    ~Stack();
    Stack(const Stack&) = delete;
    Stack& operator=(const Stack&) = delete;

    // A capacity below 1 becomes 100. Answers 0 when the slots cannot be had.
    int32_t init(int32_t capacity, bool owns_strings);

    // Index of the new top; -1 when full, -2 on a text stack.
    int32_t push(slot value);
    // Index of the new top; -1 for a null/empty text, a value stack, a full stack
    // or a copy that cannot be made.
    int32_t pushstr(const char* text);
    // Value stacks: the removed top, 0 when empty. The slot keeps its value.
    slot pop();
    // Text stacks: the removed top text, now owned by the caller; null when empty.
    char* popstr();

    slot peek() const;                 // 0 when empty
    slot item(int32_t index) const;    // 0 outside 0..count-1
    const char* peekstr() const { return reinterpret_cast<const char*>(peek()); }
    const char* itemstr(int32_t index) const { return reinterpret_cast<const char*>(item(index)); }

    int32_t count() const { return count_; }
    int32_t size() const { return capacity_; }
    int32_t isempty() const { return count_ < 1 ? 1 : 0; }
    int32_t isvalid() const { return items_ != nullptr && capacity_ > 0 ? 1 : 0; }
    bool owns_strings() const { return owns_strings_ != 0; }

    void clear();
    void release();

private:
    bool grow();

    slot* items_ = nullptr;
    int32_t allocated_ = 0;  // slots in items_, up to capacity_
    uint32_t default_capacity_ = 0;
    int32_t capacity_ = 0;
    int32_t count_ = 0;
    uint16_t owns_strings_ = 0;
    uint16_t report_overflow_ = 0;
};

// Tagged cell of a KeyValueNode.
enum : uint16_t { KV_EMPTY = 0, KV_INT = 3, KV_TEXT = 30 };

struct KeyValueCell {
    uint16_t type = KV_EMPTY;      // only the low six bits count
    intptr_t value = 0;            // integer, or the owned text's address

    bool is_text() const { return (type & 0x3F) == KV_TEXT; }
    bool is_int() const { return (type & 0x3F) == KV_INT; }
    const char* text() const { return is_text() ? reinterpret_cast<const char*>(value) : nullptr; }
    int32_t integer() const { return static_cast<int32_t>(value); }
};

struct KeyValueNode {
    KeyValueCell key;
    KeyValueCell val;
    KeyValueNode* next = nullptr;
};

// Singly linked list in first-insertion order; text keys are unique.
class KeyValueList {
public:
    KeyValueList() = default;
    ~KeyValueList();
    KeyValueList(const KeyValueList&) = delete;
    KeyValueList& operator=(const KeyValueList&) = delete;

    KeyValueNode* addkey(const char* key);
    KeyValueNode* addintkey(int32_t value);
    KeyValueNode* addint(const char* key, int32_t value);
    KeyValueNode* addstr(const char* key, const char* value);

    // n > 0: prefix match on the first min(n, strlen(key)) characters; else whole key.
    KeyValueNode* find(const char* key, int32_t n = 0) const;
    KeyValueNode* findint(int32_t value) const;
    const char* getstr(const char* key) const;
    intptr_t getvalue(const char* key) const;
    int32_t remove(const char* key, int32_t n = 0);

    KeyValueNode* nodeat(int32_t index) const;
    intptr_t keyat(int32_t index) const;
    intptr_t valueat(int32_t index) const;

    void clear();

    int32_t count() const { return count_; }
    KeyValueNode* head() const { return head_; }
    KeyValueNode* tail() const { return tail_; }
    bool ignore_case() const { return ignore_case_ != 0; }
    void set_ignore_case(bool on) { ignore_case_ = on ? 1 : 0; }
    bool destroyed() const { return destroyed_ != 0; }

private:
    bool keys_equal(const char* a, const char* b, size_t n) const;
    KeyValueNode* append(const KeyValueCell& key);

    int32_t count_ = 0;
    uint16_t ignore_case_ = 0;
    KeyValueNode* tail_ = nullptr;
    KeyValueNode* head_ = nullptr;
    uint16_t destroyed_ = 0;
};

// Collects text in a fixed stage and moves it into one heap text per stage-full.
class Buffer {
public:
    Buffer();
    explicit Buffer(int32_t size);
    ~Buffer();
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    void addstr(const char* text);
    void addchar(char c);
    void flush();
    // The collected text (never null while the stage exists); the caller frees it.
    char* detach();
    char* stage() { return stage_; }

    int32_t stage_size() const { return size_; }
    int32_t fill() const { return fill_; }
    int32_t adds() const { return adds_; }
    int32_t flushes() const { return flushes_; }
    const char* text() const { return text_; }
    // Characters moved out of the stage so far, and with the stage: the whole text.
    size_t text_length() const { return text_len_; }
    size_t length() const { return text_len_ + static_cast<size_t>(fill_); }

private:
    int32_t size_ = 0;
    int32_t fill_ = 0;
    char* stage_ = nullptr;
    char* text_ = nullptr;
    size_t text_len_ = 0;
    size_t text_cap_ = 0;  // bytes held by text_, its terminator included
    int32_t adds_ = 0;
    int32_t flushes_ = 0;
};

// Staging on a caller-owned stage of stage_size + 1 bytes; the caller calls
// flushstage once more at the end. The fourth argument is unused.
void flushstage(char** text, char* stage, int32_t* fill, int32_t unused = 0);
void addstaged(char** text, const char* add, char* stage, int32_t* fill, int32_t stage_size);
