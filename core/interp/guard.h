// The one exception guard of command handlers: an exception that leaves a
// handler ends the command with code 1 after the exception report
// (vormaReportException, shown while verbose output or debugging is on).
#pragma once
#include <exception>
#include <new>
#include <stdexcept>

#include "core/interp/interp.h"

// What the report says.
struct queltGuardReport {
  const char* name = nullptr;    // null: the command word
  const char* detail = nullptr;  // null: the exception's own text
  bool any = false;              // exceptions of every type, the others as "Unhandled exception"

  const char* name_in(char** argv) const { return name ? name : argv && argv[0] ? argv[0] : "string"; }
};

// Runs fn, the work of the handler called with argv, under the guard.
template <class Fn>
int queltGuard(char** argv, const queltGuardReport& report, Fn&& fn) {
  if (report.any) {
    try {
      return queltGuard(argv, {report.name, report.detail, false}, fn);
    } catch (...) {
      vormaReportException(report.name_in(argv), report.detail ? report.detail : "Unhandled exception");
      return VORMA_ERROR;
    }
  }
  try {
    return fn();
  } catch (const std::exception& e) {
    // A failure to get memory reads as it does for every command.
    if (!report.detail && (dynamic_cast<const std::bad_alloc*>(&e) || dynamic_cast<const std::length_error*>(&e)))
      return vormaReportNoMemory(report.name_in(argv));
    vormaReportException(report.name_in(argv), report.detail ? report.detail : e.what());
    return VORMA_ERROR;
  }
}

// The handler F under the guard, for registration tables.
template <vormaCommandProcType F>
int queltGuarded(vormaInterp* interp, int argc, char** argv, void* data) {
  return queltGuard(argv, {}, [&] { return F(interp, argc, argv, data); });
}
