// http: one resource over HTTP/1.1 or HTTP/1.0.
#pragma once
#include <cstdint>

#include "core/interp/interp.h"

struct addrinfo;

// Tries each address in order, each for at most timeout seconds; the
// connected (blocking) socket, -1 when none connected, -2 when no socket
// could be made (*socket_error set), -3 when one could not be set
// non-blocking.
int queltHttpConnectAny(const struct addrinfo* list, int64_t timeout, int* socket_error);
void vormaRegisterHttpCommands(vormaInterp* interp);
