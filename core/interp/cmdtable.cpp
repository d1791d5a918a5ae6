// The command table: registration, look-up, removal and teardown.
#include "core/interp/cmdtable.h"

#include <algorithm>
#include <iterator>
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

// Inserts an entry in its place, with its word counts.
int32_t register_counted(vormaInterp* interp, const char* name, vormaCommandProcType proc, void* data,
                         uint16_t is_proc, uint32_t counts) {
  if (!interp || !name) return 1;
  name = unqualified(name);
  std::string_view key(name);
  auto& table = interp->commands;
  auto at = std::lower_bound(table.begin(), table.end(), key, name_less);
  if (at != table.end() && at->name == key) return VORMA_DEFINED;
  try {
    vormaCommand entry;
    entry.name = key;
    entry.proc = proc;
    entry.data = data;
    entry.is_proc = is_proc;
    entry.counts = counts;
    table.insert(at, std::move(entry));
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
  // As registering the entries one by one: the first of a name wins, and
  // the answer is the last entry's. Inserting each in its place would move
  // the table's tail every time: the new entries are sorted and merged in
  // one pass instead.
  std::vector<size_t> order;
  order.reserve(count);
  for (size_t i = 0; i < count; ++i)
    if (table[i].name) order.push_back(i);
  auto key = [&](size_t i) { return std::string_view(unqualified(table[i].name)); };
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return key(a) < key(b); });
  auto& commands = interp->commands;
  int32_t rc = table[count - 1].name ? 0 : 1;
  std::vector<vormaCommand> added;
  try {
    added.reserve(order.size());
    for (size_t k = 0; k < order.size(); ++k) {
      size_t i = order[k];
      std::string_view name = key(i);
      auto at = std::lower_bound(commands.begin(), commands.end(), name, name_less);
      bool taken = (k > 0 && key(order[k - 1]) == name) || (at != commands.end() && at->name == name);
      if (taken) {
        if (i == count - 1) rc = VORMA_DEFINED;
        continue;
      }
      vormaCommand entry;
      entry.name = name;
      entry.proc = table[i].proc;
      entry.data = table[i].data;
      entry.counts = vormaPackCounts(table[i].least, table[i].most);
      added.push_back(std::move(entry));
    }
    if (added.empty()) return rc;
    std::vector<vormaCommand> merged;
    merged.reserve(commands.size() + added.size());
    std::merge(std::make_move_iterator(commands.begin()), std::make_move_iterator(commands.end()),
               std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()),
               std::back_inserter(merged),
               [](const vormaCommand& a, const vormaCommand& b) { return std::string_view(a.name) < b.name; });
    commands.swap(merged);
  } catch (const std::bad_alloc&) {
    return 1;
  }
  interp->table_ready = 1;
  for (size_t k = 0; k < added.size(); ++k) table_changed(interp);
  return rc;
}

void vormaSetCommandCounts(vormaInterp* interp, const char* name, uint32_t counts) {
  if (vormaCommand* cmd = queltGetCommand(interp, name)) {
    cmd->counts = counts;
    table_changed(interp);  // plans copy the entry
  }
}

vormaCommand* queltGetCommand(vormaInterp* interp, const char* name) {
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
  if (!interp || !name || interp->commands.empty()) return 0;
  std::string_view key(unqualified(name));
  auto& table = interp->commands;
  auto at = std::lower_bound(table.begin(), table.end(), key, name_less);
  if (at == table.end() || at->name != key) return 0;
  remove_at(interp, static_cast<size_t>(at - table.begin()));
  return 1;
}

int32_t vormaUnregisterHandler(vormaInterp* interp, vormaCommandProcType proc) {
  if (!interp || !proc) return 0;
  for (size_t i = interp->commands.size(); i-- > 0;)
    if (i < interp->commands.size() && interp->commands[i].proc == proc) remove_at(interp, i);
  return 1;
}

const char* vormaFindCommandByHandler(vormaInterp* interp, vormaCommandProcType proc) {
  if (!interp) return nullptr;
  for (const vormaCommand& c : interp->commands)
    if (c.proc == proc) return c.name.c_str();
  return nullptr;
}

int32_t vormaCountCommandUses(vormaInterp* interp, void* data) {
  if (!interp) return 0;
  int32_t n = 0;
  for (const vormaCommand& c : interp->commands)
    if (c.data == data) ++n;
  return n;
}

void vormaFreeCommandTable(vormaInterp* interp) {
  if (!interp) return;
  if (vormaTableFreedHook) vormaTableFreedHook(interp);
  std::vector<vormaCommand> table;
  table.swap(interp->commands);
  table_changed(interp);
  std::unordered_set<void*> freed;
  for (const vormaCommand& c : table)
    if (c.data && freed.insert(c.data).second) free_record(c.data);
}
