// The command table: registration, look-up, removal and teardown.
#include "core/interp/cmdtable.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "incw/encodings.h"

void (*vormaFreeProcRecord)(void* record) = nullptr;
void (*vormaTableFreedHook)(vormaInterp* interp) = nullptr;

namespace {

// The global qualifier names the same command.
const char* unqualified(const char* name) {
  return name[0] == ':' && name[1] == ':' ? name + 2 : name;
}

// Byte order of unsigned characters, as strcmp compares.
bool name_less(const vormaCommand& c, std::string_view name) {
  return std::string_view(c.name) < name;
}

// Every change of the table goes through here. A cache slot is trusted by its
// generation alone, so when the counter comes round to 0 the slots filled
// under the old values are emptied, and look-ups kept elsewhere (command
// plans) are disowned with a new uid: one of them would match again later.
void table_changed(vormaInterp* interp) {
  if (++interp->table_generation == 0) {
    interp->commandcache.clear();
    interp->uid = vormaNewInterpUid();
  }
}

void free_record(void* data) {
  if (data && vormaFreeProcRecord) vormaFreeProcRecord(data);
}

// Removes the entry at a position; frees its procedure record when no other
// entry carries it.
void remove_at(vormaInterp* interp, size_t pos) {
  void* data = interp->commands[pos].data;
  interp->commands.erase(interp->commands.begin() + static_cast<std::ptrdiff_t>(pos));
  table_changed(interp);
  if (data && vormaCountCommandUses(interp, data) == 0) free_record(data);
}

// Entries of registration tables not yet in their interpreter's table, in
// registration order. Inserting each in its place would move the table's
// tail every time: they are sorted and merged in one pass instead, at the
// end of each table or, while a batch of tables is open, at the end of the
// batch or before anything else reads or changes the table.
struct Pending {
  vormaInterp* interp = nullptr;
  std::vector<vormaCommand> entries;
  std::vector<uint32_t> hashes;  // of their names, to tell most names apart at a glance
  bool batch = false;
  void add(vormaCommand&& entry) {
    uint32_t h = 2166136261u;
    for (unsigned char c : entry.name) h = (h ^ c) * 16777619u;
    hashes.push_back(h);
    entries.push_back(std::move(entry));
  }
  void drop_from(size_t n) {
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(n), entries.end());
    hashes.resize(n);
  }
};
Pending pending;

// Puts the waiting entries of interp in their places as registering them
// one by one would: the first of a name wins.
void settle(vormaInterp* interp) {
  if (!interp || pending.interp != interp || pending.entries.empty()) return;
  std::vector<vormaCommand>& waiting = pending.entries;
  std::vector<uint32_t> order(waiting.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
  auto name_of = [&](uint32_t i) { return std::string_view(waiting[i].name); };
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return name_of(a) < name_of(b); });
  // A later entry of a name already waiting is dropped, before any moves.
  std::vector<bool> later(order.size());
  for (size_t k = 1; k < order.size(); ++k) later[k] = name_of(order[k]) == name_of(order[k - 1]);
  std::vector<vormaCommand>& table = interp->commands;
  std::vector<vormaCommand> merged;
  merged.reserve(table.size() + waiting.size());
  size_t t = 0, added = 0;
  for (size_t k = 0; k < order.size(); ++k) {
    if (later[k]) continue;
    std::string_view name = name_of(order[k]);
    while (t < table.size() && std::string_view(table[t].name) < name) merged.push_back(std::move(table[t++]));
    if (t < table.size() && table[t].name == name) continue;
    merged.push_back(std::move(waiting[order[k]]));
    ++added;
  }
  while (t < table.size()) merged.push_back(std::move(table[t++]));
  table.swap(merged);
  pending.drop_from(0);
  if (!added) return;
  interp->table_ready = 1;
  for (size_t k = 0; k < added; ++k) table_changed(interp);
}

vormaCommand new_entry(const char* name, vormaCommandProcType proc, void* data, uint16_t is_proc,
                       uint32_t counts) {
  vormaCommand entry;
  entry.name = unqualified(name);
  entry.proc = proc;
  entry.data = data;
  entry.is_proc = is_proc;
  entry.counts = counts;
  return entry;
}

// The answer registering the last waiting entry alone would have given: 8
// when its name is in the table or waits already.
int32_t last_answer(vormaInterp* interp) {
  const std::vector<vormaCommand>& waiting = pending.entries;
  std::string_view last(waiting.back().name);
  const std::vector<vormaCommand>& commands = interp->commands;
  auto at = std::lower_bound(commands.begin(), commands.end(), last, name_less);
  if (at != commands.end() && at->name == last) return VORMA_DEFINED;
  const uint32_t h = pending.hashes.back();
  for (size_t k = 0; k + 1 < waiting.size(); ++k)
    if (pending.hashes[k] == h && waiting[k].name == last) return VORMA_DEFINED;
  return 0;
}

// Inserts an entry in its place, with its word counts; in an open batch it
// waits with the batch's tables.
int32_t register_counted(vormaInterp* interp, const char* name, vormaCommandProcType proc, void* data,
                         uint16_t is_proc, uint32_t counts) {
  if (!interp || !name) return 1;
  if (pending.batch && pending.interp == interp) {
    const size_t before = pending.entries.size();
    try {
      pending.add(new_entry(name, proc, data, is_proc, counts));
    } catch (const std::bad_alloc&) {
      pending.drop_from(before);
      return 1;
    }
    return last_answer(interp);
  }
  settle(interp);
  name = unqualified(name);
  std::string_view key(name);
  auto& table = interp->commands;
  auto at = std::lower_bound(table.begin(), table.end(), key, name_less);
  if (at != table.end() && at->name == key) return VORMA_DEFINED;
  try {
    table.insert(at, new_entry(name, proc, data, is_proc, counts));
  } catch (const std::bad_alloc&) {
    return 1;
  }
  interp->table_ready = 1;
  table_changed(interp);
  return 0;
}

}  // namespace

int32_t vormaRegisterCommand(vormaInterp* interp, const char* name, vormaCommandProcType proc, void* data,
                             uint16_t is_proc) {
  return register_counted(interp, name, proc, data, is_proc, 0);
}

int32_t vormaFindCommandIndex(const vormaCommand* table, int32_t count, const char* name, int32_t) {
  if (!table || count < 1 || !name) return 0;
  name = unqualified(name);
  if (std::strcmp(table[0].name.c_str(), name) == 0) return 1;
  if (std::strcmp(table[count - 1].name.c_str(), name) == 0) return count;
  if (count <= 2) return 0;
  int32_t low = 0, high = count - 1;
  while (high - low > 1) {
    int32_t middle = low + (high - low) / 2;
    int cmp = std::strcmp(table[middle].name.c_str(), name);
    if (cmp == 0) return middle + 1;
    if (cmp > 0)
      high = middle;
    else
      low = middle;
  }
  return 0;
}

int32_t vormaRegisterTable(vormaInterp* interp, const vormaCommandEntry* table, size_t count) {
  if (!interp || count == 0) return count ? 1 : 0;
  if (pending.interp != interp) settle(pending.interp);
  pending.interp = interp;
  std::vector<vormaCommand>& waiting = pending.entries;
  const size_t before = waiting.size();
  try {
    for (size_t i = 0; i < count; ++i)
      if (table[i].name)
        pending.add(new_entry(table[i].name, table[i].proc, table[i].data, 0,
                              vormaPackCounts(table[i].least, table[i].most)));
  } catch (const std::bad_alloc&) {
    pending.drop_from(before);
    return 1;
  }
  // The answer is the last entry's, as registered one by one.
  int32_t rc = table[count - 1].name ? last_answer(interp) : 1;
  if (!pending.batch) settle(interp);
  return rc;
}

void vormaBeginTableBatch(vormaInterp* interp) {
  settle(pending.interp);
  pending.interp = interp;
  pending.batch = true;
}

void vormaEndTableBatch(vormaInterp* interp) {
  pending.batch = false;
  settle(interp);
}

void vormaSetCommandCounts(vormaInterp* interp, const char* name, uint32_t counts) {
  settle(interp);
  if (vormaCommand* cmd = queltGetCommand(interp, name)) {
    cmd->counts = counts;
    table_changed(interp);  // plans copy the entry
  }
}

vormaCommand* queltGetCommand(vormaInterp* interp, const char* name) {
  settle(interp);
  if (!interp || !name || interp->commands.empty() || !interp->table_ready) return nullptr;
  try {
    // Every command word passes here: a small cache in front of the binary
    // search, emptied by any change of the table, gives the same answers.
    const char* key = unqualified(name);
    uint32_t h = 2166136261u;
    for (const char* c = key; *c; ++c) h = (h ^ static_cast<unsigned char>(*c)) * 16777619u;
    if (interp->commandcache.empty()) interp->commandcache.resize(512);
    vormaCommandCacheSlot& slot = interp->commandcache[h & 511];
    if (slot.index >= 0 && slot.generation == interp->table_generation && slot.name == key)
      return slot.index ? &interp->commands[static_cast<size_t>(slot.index - 1)] : nullptr;
    int32_t i = vormaFindCommandIndex(interp->commands.data(), static_cast<int32_t>(interp->commands.size()),
                                      name, 0);
    slot.generation = interp->table_generation;
    slot.index = i;
    slot.name = key;
    return i ? &interp->commands[static_cast<size_t>(i - 1)] : nullptr;
  } catch (...) {
    vormaReportException("queltGetCommand", "Unhandled exception");
    throw;
  }
}

int32_t vormaUnregisterCommand(vormaInterp* interp, const char* name) {
  settle(interp);
  if (!interp || !name || interp->commands.empty()) return 0;
  std::string_view key(unqualified(name));
  auto& table = interp->commands;
  auto at = std::lower_bound(table.begin(), table.end(), key, name_less);
  if (at == table.end() || at->name != key) return 0;
  remove_at(interp, static_cast<size_t>(at - table.begin()));
  return 1;
}

int32_t vormaUnregisterHandler(vormaInterp* interp, vormaCommandProcType proc) {
  settle(interp);
  if (!interp || !proc) return 0;
  for (size_t i = interp->commands.size(); i-- > 0;)
    if (i < interp->commands.size() && interp->commands[i].proc == proc) remove_at(interp, i);
  return 1;
}

const char* vormaFindCommandByHandler(vormaInterp* interp, vormaCommandProcType proc) {
  settle(interp);
  if (!interp) return nullptr;
  for (const vormaCommand& c : interp->commands)
    if (c.proc == proc) return c.name.c_str();
  return nullptr;
}

int32_t vormaCountCommandUses(vormaInterp* interp, void* data) {
  settle(interp);
  if (!interp) return 0;
  int32_t n = 0;
  for (const vormaCommand& c : interp->commands)
    if (c.data == data) ++n;
  return n;
}

void vormaFreeCommandTable(vormaInterp* interp) {
  if (!interp) return;
  settle(interp);
  if (vormaTableFreedHook) vormaTableFreedHook(interp);
  std::vector<vormaCommand> table;
  table.swap(interp->commands);
  table_changed(interp);
  std::unordered_set<void*> freed;
  for (const vormaCommand& c : table)
    if (c.data && freed.insert(c.data).second) free_record(c.data);
}
