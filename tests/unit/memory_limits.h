// The heap in use, and a cap on the address space so that an allocation
// fails: for tests of what memory is kept and of refused allocations.
#pragma once
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "core/interp/sanitizer.h"

#if VORMA_ASAN
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

inline size_t heap_in_use() {
#if VORMA_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
#endif
}

// Caps the address space `room` bytes above what the process already uses.
inline void limit_address_space(size_t room) {
  int64_t pages = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%" SCNd64, &pages) != 1) pages = 0;
    std::fclose(f);
  }
  rlimit lim{};
  getrlimit(RLIMIT_AS, &lim);
  lim.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + room;
  setrlimit(RLIMIT_AS, &lim);
}
