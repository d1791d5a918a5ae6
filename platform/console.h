// Process-wide console shared by the program and the plug-in.
#pragma once
#include <cstddef>
#include <cstdint>

namespace qplat {

enum class ConsoleKind { Terminal, Redirected, Virtual };

// Picks the backend from standard output (terminal or redirected) unless a
// virtual console was requested before.
void console_open();
ConsoleKind console_kind();
// Tests: route all output into the shadow screen only.
void console_use_virtual(int width, int height);

// The one output path: bytes go out exactly as written, in order with colour changes.
void console_write(const char* bytes, size_t n);
void console_flush();

// 8-bit text attribute: low nibble foreground, high nibble background,
// bits blue=1 green=2 red=4 intensity=8.
void console_set_attr(uint8_t attr);
uint8_t console_attr();

}  // namespace qplat
