// The help viewer and the keyword search over the help file.
#include "commands/lang/help.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/command.h"
#include "core/expr/functs.h"
#include "commands/lang/introspect.h"
#include "incw/console.h"
#include "incw/encodings.h"
#include "incw/pager.h"
#include "platform/console.h"
#include "platform/files.h"

namespace {

constexpr size_t kHelpLineMax = 256;
constexpr int32_t kTitleAttr = 0x3E, kNormal = 7, kUrlColour = 9, kTopicColour = 15;
const char* const kHelpFile = "quelt.man";

const char* const kBatchWords[] = {
    "ASSOC",  "ATTRIB",  "BREAK",    "CALL",    "CD",       "CHCP",     "CHDIR",  "CHKDSK",          "CLS",
    "CMD",    "COLOR",   "COMP",     "COPY",    "DATE",     "DEFINED",  "DEL",    "DIR",             "DO",
    "ECHO",   "ELSE",    "ENDLOCAL", "ERRORLEVELERASE",     "EXIST",    "EXIT",   "FIND",            "FINDSTR",
    "FOR",    "GOTO",    "IF",       "IN",      "LABEL",    "MD",       "MKDIR",  "MKLINK",          "MODE",
    "MORE",   "MOVE",    "NOT",      "OFF",     "ON",       "PATH",     "PAUSE",  "POPD",            "PROMPT",
    "PUSHD",  "RD",      "REM",      "REN",     "RENAME",   "REPLACE",  "RMDIR",  "ROBOCOPY",        "SET",
    "SETLOCAL", "SC",    "SHIFT",    "SHUTDOWN", "SORT",    "START",    "SUBST",  "SYSTEMINF",       "TASKLIST",
    "TASKKILL", "TIME",  "TITLE",    "TREE",    "TYPE",     "VER",      "VERIFY", "VOL",             "XCOPY",
    "WMIC",   "EQU",     "NEQ",      "LSS",     "LEQ",      "GTR",      "GEQ",
};
static_assert(sizeof kBatchWords / sizeof kBatchWords[0] == 78);

struct ColourMarker {
  const char* name;
  int32_t colour;
};
const ColourMarker kColourMarkers[] = {{"..red", 12},     {"..yellow", 14}, {"..orange", 6},
                                       {"..magenta", 13}, {"..cyan", 11},   {"..white", 15},
                                       {"..green", 10},   {"..grey", kNormal}};

void put(const std::string& s) { qplat::console_write(s.data(), s.size()); }

bool starts_nocase(const std::string& line, const char* prefix) {
  return strncasecmp(line.c_str(), prefix, std::strlen(prefix)) == 0;
}

// The help file's lines: CRs dropped, a TAB as two blanks, at most 256
// characters a line, trailing TABs and blanks ignored.
class HelpReader {
 public:
  explicit HelpReader(FILE* f) : f_(f) {}
  bool next(std::string& line) {
    line.clear();
    int c = 0;
    bool any = false;
    while (line.size() < kHelpLineMax && (c = std::getc(f_)) != EOF) {
      any = true;
      if (c == '\n') break;
      if (c == '\r') continue;
      if (c == '\t') line += "  ";
      else line += static_cast<char>(c);
    }
    if (!any) return false;
    size_t keep = line.find_last_not_of(" \t");
    line.resize(keep == std::string::npos ? 0 : keep + 1);
    return true;
  }

 private:
  FILE* f_;
};

// The keywords of code blocks: every command, at_exit and the expression
// functions, longest first so that "++" is tried before "+".
std::vector<std::string> code_keywords(vormaInterp* interp) {
  std::vector<std::string> words = queltListKeywords(interp, nullptr, 0);
  words.emplace_back("at_exit");
  for (int32_t i = 0; i + 1 < VORMA_FUNCT_COUNT; ++i) words.emplace_back(vormaFunctTable[i].name);
  std::stable_sort(words.begin(), words.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  return words;
}

enum class Block { None, Code, Batch };

// Marker state of one topic: a stack of colour and link sections and the
// open block.
struct TopicState {
  struct Section {
    bool link;
    int32_t colour;
  };
  std::vector<Section> sections;
  Block block = Block::None;
  int32_t colour() const {
    for (auto it = sections.rbegin(); it != sections.rend(); ++it)
      if (!it->link) return it->colour;
    return kNormal;
  }
  // Answers false when the line is the "..end" that ends the topic.
  bool marker(const std::string& line) {
    if (strcasecmp(line.c_str(), "..end") == 0) {
      if (!sections.empty()) sections.pop_back();
      else if (block != Block::None) block = Block::None;
      else return false;
      return true;
    }
    // Whole-line markers first, so "..asm" is a block and not a link.
    for (const ColourMarker& m : kColourMarkers)
      if (strcasecmp(line.c_str(), m.name) == 0) {
        sections.push_back({false, m.colour});
        return true;
      }
    for (const char* code : {"..code", "..asm", "..html"})
      if (strcasecmp(line.c_str(), code) == 0) {
        block = Block::Code;
        return true;
      }
    if (strcasecmp(line.c_str(), "..bat") == 0) block = Block::Batch;
    else if (starts_nocase(line, "..url")) sections.push_back({false, kUrlColour});
    else if (starts_nocase(line, "..link") || starts_nocase(line, "..a")) sections.push_back({true, 0});
    return true;
  }
};

std::string trim_end(std::string s, const char* set) {
  size_t keep = s.find_last_not_of(set);
  s.resize(keep == std::string::npos ? 0 : keep + 1);
  return s;
}

// The keyword of a search: without its surrounding double quotes and
// trailing TABs, CRs and LFs.
std::string search_keyword(const char* text) {
  std::string k = text;
  size_t from = k.find_first_not_of('"');
  k = from == std::string::npos ? std::string() : k.substr(from);
  k = trim_end(k, "\t\r\n");
  return trim_end(k, "\"");
}

int32_t show_topic(vormaInterp* interp, FILE* f, const std::string& wanted, int32_t codecolour, int32_t page) {
  HelpReader reader(f);
  std::string line;
  bool inside = false, titled = false;
  TopicState state;
  std::vector<std::string> code_words;
  std::vector<char*> code_kw, batch_kw;
  int32_t printed = 0;
  while (reader.next(line)) {
    if (!inside) {
      inside = strcasecmp(line.c_str(), wanted.c_str()) == 0;
      continue;
    }
    if (!line.empty() && line[0] == '.') {
      if (!state.marker(line)) break;
      continue;
    }
    if (!titled) {
      titled = true;
      SetTextAttr(kTitleAttr);
      put(strprintf("%-79.79s", line.c_str()));
      ResetTextAttr();
      put("\r\n");
    } else if (state.block != Block::None) {
      std::vector<char*>* kw = &batch_kw;
      if (state.block == Block::Code) {
        if (code_words.empty()) {
          code_words = code_keywords(interp);
          for (std::string& w : code_words) code_kw.push_back(w.data());
        }
        kw = &code_kw;
      } else if (batch_kw.empty()) {
        for (const char* w : kBatchWords) batch_kw.push_back(const_cast<char*>(w));
      }
      SetTextAttr(codecolour);
      PrintSyntaxColoured(0, kw->data(), static_cast<int32_t>(kw->size()), line.c_str(), 0, codecolour, 0, 14,
                          state.block == Block::Batch ? 1 : 0);
    } else {
      SetTextAttr(state.colour());
      put(line);
      ResetTextAttr();
      put("\r\n");
    }
    if (++printed >= page) {
      int32_t key = PauseForKey("-- more --", 0);
      ConsolePrintf("\r");
      ClearToEol(' ');
      ConsolePrintf("\r");
      if (key == 27) break;
      printed = -1;
    }
  }
  ResetTextAttr();
  PrintSyntaxColoured(1, nullptr, 0, nullptr, 0, 0, 0, 0, 0);
  return inside ? 1 : 0;
}

int32_t find_topics(FILE* f, const std::string& keyword, bool skipsee) {
  HelpReader reader(f);
  std::string line, topic;
  std::vector<std::string> rows;
  while (reader.next(line)) {
    if (line.size() > 1 && line[0] == '.' && line[1] != '.') {
      topic = line.substr(1);
      continue;
    }
    if (topic.empty() || line.compare(0, 2, "..") == 0) continue;
    if (skipsee && strifind(line.c_str(), "see also")) continue;
    if (!strifind(line.c_str(), keyword.c_str())) continue;
    size_t from = line.find_first_not_of(" \t");
    rows.push_back(strprintf("%-25.25s %-54.54s", topic.c_str(), from == std::string::npos ? "" : line.c_str() + from));
    topic.clear();
  }
  std::vector<char*> order;
  for (std::string& r : rows) order.push_back(r.data());
  sortstrarray(order.data(), static_cast<int32_t>(order.size()), 1, 1);
  for (char* row : order) {
    if (ConsoleState.open) {
      SetTextAttr(kTopicColour);
      qplat::console_write(row, 25);
      ResetTextAttr();
      put(std::string(row + 25) + "\r\n");
    } else {
      put(std::string(row) + "\r\n");
    }
  }
  return static_cast<int32_t>(rows.size());
}

}  // namespace

int32_t vormaShowHelpTopic(vormaInterp* interp, const char* file, const char* text, uint16_t find, uint16_t skipsee,
                           int32_t codecolour) {
  if (!file || !*file || !text || !*text) return 0;
  ClearScreen(' ', GetTextAttr());
  int32_t page = GetConsoleHeight() - 2;
  std::string wanted, keyword;
  if (find) {
    SetTextAttr(kTitleAttr);
    put(strprintf("%-79s", "Topic                     Text"));
    ResetTextAttr();
    put("\r\n\r\n");
    keyword = search_keyword(text);
  } else {
    wanted = "." + trim_end(text, "\t\r\n ");
  }
  FILE* f = qplat::open_file(file, "rb");
  if (!f) return -1;
  int32_t answer = find ? find_topics(f, keyword, skipsee != 0) : show_topic(interp, f, wanted, codecolour, page);
  std::fclose(f);
  return answer;
}

namespace {

const char* const kUsefulCommands[] = {
    " Useful Commands:",
    "",
    " help topic           Show detailed help",
    " help faq             Read the FAQ",
    " help tutorial        Read a short tutorial",
    " help troubleshooting Solve unexpected issues",
    " find keyword         List topics containing keyword",
    " run  ?filename?      Run a script file",
    " option               Show the current option settings",
    " <command>            Run a Windows command if autoexec is on",
    " exit ?n?             Exit the Quelt shell with optional errorlevel",
    " quelt.exe /?         Detailed command-line help",
    "",
};

int vormaCommandHelp(vormaInterp* interp, int argc, char** argv, void*) {
  vormaSetResult(interp, "0", 1);
  if (argc < 2) {
    PrintBanner(0x10, 15, 0);
    ResetTextAttr();
    for (const char* line : kUsefulCommands) put(std::string(line) + "\r\n");
    return VORMA_OK;
  }
  std::string topic;
  for (int i = 1; i < argc; ++i) topic += std::string(argv[i]) + " ";
  int32_t found = vormaShowHelpTopic(interp, kHelpFile, topic.c_str(), 0, 1, 15);
  if (found == -1) put(strprintf("Help file '%s' not found\r\n", kHelpFile));
  else if (found == 0) put(strprintf("Help topic '%s' not found\r\n", topic.substr(0, topic.size() - 1).c_str()));
  return VORMA_OK;
}

int vormaCommandFind(vormaInterp* interp, int argc, char** argv, void*) {
  vormaSetResult(interp, "0", 1);
  // A keyword that is nothing but double quotes finds nothing: as none.
  if (argc < 2 || search_keyword(argv[1]).empty()) return VORMA_OK;
  std::string heading = strprintf(" Help topics containing keyword '%s'", argv[1]).substr(0, 255);
  SetTextAttr(kTitleAttr);
  put(strprintf("%-79.79s", heading.c_str()));
  ResetTextAttr();
  put("\r\n\r\n");
  int32_t found = vormaShowHelpTopic(interp, kHelpFile, argv[1], 1, 1, 15);
  put(strprintf("\r\nFound %i topic(s)\r\n", found));
  return VORMA_OK;
}

const vormaCommandEntry kCommands[] = {
    {"find", vormaCommandFind},
    {"help", vormaCommandHelp},
};

}  // namespace

VORMA_STARTUP void vormaRegisterHelpCommands(vormaInterp* interp) { vormaRegisterTable(interp, kCommands); }
