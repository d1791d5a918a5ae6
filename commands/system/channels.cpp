// Channels and stream I/O: the table of open channels.
#include "commands/system/channels.h"

#include "core/command.h"
#include "incw/numtext.h"

std::map<int32_t, FILE*> vormaChannelTable;

FILE* queltChannel(int32_t number) {
  auto it = vormaChannelTable.find(number);
  return it == vormaChannelTable.end() ? nullptr : it->second;
}

FILE* queltChannelWord(const char* word) { return queltChannel(readint32(word)); }
