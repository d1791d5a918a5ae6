// One dispatcher over a command's table of subcommands: the command
// families and the window plug-in share it. Header only, on the C library
// alone, so that the plug-in, which links nothing of the program, includes
// it as the families do.
#pragma once
#include <strings.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

struct vormaInterp;

// A subcommand's handler, and each of the command's own answers: the words
// of the whole command, as the command's handler got them.
using queltSubcommandProc = int (*)(vormaInterp* interp, int argc, char** argv);

// Case is ASCII case. queltCaseBlindRest: the first letter as written, the
// rest case-blind. queltCaseBlindPrefix: a word that begins with the name,
// case-blind.
enum queltCompare : uint8_t { queltExact, queltCaseBlind, queltCaseBlindRest, queltCaseBlindPrefix };

struct queltSubcommand {
  const char* name;
  queltCompare compare;
  // Words of the whole command (argc) the subcommand takes; 0: no bound.
  int least;
  int greatest;
  queltSubcommandProc proc;
  // The subcommand's own answer to a count outside its bounds; null: the
  // command's.
  queltSubcommandProc wrong_count = nullptr;
};

// The command's answers to a word that no entry names and to a count
// outside an entry's bounds (null only when every bounded entry has its own).
struct queltSubcommandAnswers {
  queltSubcommandProc unknown;
  queltSubcommandProc wrong_count;
};

// The compare rules themselves.
inline bool queltNameMatchesPlain(const char* word, const char* name, queltCompare compare) {
  switch (compare) {
    case queltExact: return std::strcmp(word, name) == 0;
    case queltCaseBlind: return strcasecmp(word, name) == 0;
    case queltCaseBlindRest: return *word == *name && *word && strcasecmp(word + 1, name + 1) == 0;
    case queltCaseBlindPrefix: return strncasecmp(word, name, std::strlen(name)) == 0;
  }
  return false;
}

inline bool queltNameMatches(const char* word, const char* name, queltCompare compare) {
  // First letters that differ but for the case bit match under no rule: most
  // entries are passed over without a call.
  if ((*word ^ *name) & ~0x20) return false;
  return queltNameMatchesPlain(word, name, compare);
}

// Runs the first entry in table order whose name matches argv[1], so the
// order decides between entries that match the same word; a count outside
// its bounds gets the wrong-count answer instead. The caller answers a
// command without a subcommand word (argc < 2) itself, or the registered
// counts do; a handler called past them (through its own entry point) gets
// the wrong-count answer rather than a read of the missing word.
inline int queltDispatch(vormaInterp* interp, int argc, char** argv, const queltSubcommand* table, size_t count,
                         const queltSubcommandAnswers& answers) {
  if (__builtin_expect(argc < 2, 0) && answers.wrong_count) return answers.wrong_count(interp, argc, argv);
  const char* word = argv[1];
  for (size_t i = 0; i < count; ++i) {
    const queltSubcommand& s = table[i];
    if (!queltNameMatches(word, s.name, s.compare)) continue;
    if (argc < s.least || (s.greatest && argc > s.greatest))
      return (s.wrong_count ? s.wrong_count : answers.wrong_count)(interp, argc, argv);
    return s.proc(interp, argc, argv);
  }
  return answers.unknown(interp, argc, argv);
}

template <size_t N>
int queltDispatch(vormaInterp* interp, int argc, char** argv, const queltSubcommand (&table)[N],
                  const queltSubcommandAnswers& answers) {
  return queltDispatch(interp, argc, argv, table, N, answers);
}

// A subcommand another command's handler answers, the words shifted by one
// so that its messages name the subcommand as the command: Proc is a
// command handler, called with no client data.
template <auto Proc>
int queltShifted(vormaInterp* interp, int argc, char** argv) {
  return Proc(interp, argc - 1, argv + 1, nullptr);
}
