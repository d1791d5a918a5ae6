// The macro preprocessor: directives, macro words, comments, escapes, line
// joining and balance checks, then the rewrite of bracketed calc and expr
// calls. Every script text taken in passes it, then the radix-literal pass
// (core/preproc/radix.h). Each run has its own macro table and, when a directive or
// a constant calc needs one, its own private interpreter.
#pragma once
#include <cstdint>
#include <string>

class KeyValueList;

// The file name of the loaded or running script (#__FILE__ names it).
extern std::string vormaScriptName;

// Texts of the preprocessor's answers, indexed by the negated answer (0..10).
extern const char* const vormaPreprocessErrors[11];

// Runs the preprocessor over *text (a heapstr, replaced by the processed
// text) and reports a failure on the console. Answers the new length, 0 for
// an empty text, or a negative code: -1 open or nested #if(def), -2 stray
// #endif, -3 bad \x escape, -4 odd double quotes, -5 braces, -6 brackets,
// -7 parentheses, -8 no result, -9 a failed directive, -10 a null text,
// -12 #exit (the text before it is the result), -13 a failed precedence
// pass in a calc or expr rewrite. caller ("", "source", "load", "cli") and
// the last two integers are not read; run 0 skips the scripts of #if and #exec.
int32_t vormaPreprocess(char** text, const char* caller, int32_t run, int32_t unused1, int32_t unused2);

// The engine behind vormaPreprocess. Each out-value may be null; all start
// at 0. ifdepth, errorline, escape and status are written in every case, the
// others only when the run gives a result. status: 0, -12 (#exit) or -13.
// Answers the new text (now in *text), or null when the run ended without a
// result (quote mismatch at a line end, an unclosed or undecomposable calc or
// expr call): *text is then left as it was.
char* vormaMacroPreprocess(char** text, int32_t* braces, int32_t* brackets, int32_t* parens, int32_t* quotes,
                           int32_t* ifdepth, int32_t* openbraceline, int32_t* closebraceline,
                           int32_t* openbracketline, int32_t* closebracketline, int32_t* directiveline,
                           int32_t* lines, int32_t* errorline, int16_t* escape, int32_t* status, int16_t run);

// Replaces every word of *text that names a macro by its value (one level);
// words end at blanks, TABs, braces, brackets, parentheses, "'" and ";".
// One leading and one trailing double quote are then removed. Answers the
// new text, or null (nothing changed) for a null or empty text or no table.
char* vormaExpandLineMacros(char** text, KeyValueList* macros);

// The macro preprocessor and the radix-literal pass over a script text taken
// in at start-up. Answers false after a reported failure; after #exit the
// text before it remains, and an empty result is no failure.
bool queltPrepareScript(std::string& text);
