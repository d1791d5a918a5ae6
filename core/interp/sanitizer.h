// Whether the address sanitizer is on, as either compiler tells it. Pools of
// freed blocks then stay empty, so that it sees every use after a free.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define VORMA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORMA_ASAN 1
#endif
#endif
#ifndef VORMA_ASAN
#define VORMA_ASAN 0
#endif

constexpr bool vormaAddressSanitizer = VORMA_ASAN != 0;
