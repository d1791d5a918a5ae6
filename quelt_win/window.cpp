// The win command: its frame and table of subcommands, the window's life
// (create, close, active, snooze, preview, cursor), the window procedure and
// the cell metrics.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "incw/console.h"
#include "incw/heapstr.h"
#include "incw/numtext.h"
#include "incw/winsys.h"
#include "platform/console.h"
#include "quelt_win/winstate.h"

// This one record carries everything the subcommands, the window procedure and the cell metrics
// share. The active flag says the window still runs and the open flag says win create succeeded
// and win close has not yet come, so the two can differ. The window procedure reports the end of a
// window only by clearing the active flag, which win active and win snooze then read. Win close
// must follow before another win create is accepted.
WinStateRecord WinState;

// Callers may end their text with a newline or not, as one is added only where it is missing.
void WinMessageBox(const char* text, const char* caption) {
  std::string out = std::string(caption) + ": " + text;
  if (out.empty() || out.back() != '\n') out += '\n';
  qplat::console_write_error(out.data(), out.size());
}

namespace {

constexpr int32_t kMaxSize = 32767;  // the largest X window

// The multimedia timer: milliseconds that wrap at 32 bits.
uint32_t timer_ms() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Ends the window from its procedure: the handle and the open flag stay.
void end_window(qplat::WindowId window) {
  // Clearing only the active flag means that win active answers 0 from here on, while win create
  // still refuses until win close has reset the open flag.
  WinState.active = 0;
  qplat::window_destroy(window);
}

// Options go straight into WinState as they are read, so a position or size that is not given
// keeps the value already there. Unknown words are skipped without a message.
int cmd_create(vormaInterp* interp, int argc, char** argv) {
  if (WinState.open) {
    WinSetResult(interp, "");
    ConsolePrintf("%s %s: A window is already open\r\n", argv[0], argv[1]);
    return 1;
  }
  int windowed = 1, small = 0, large = 0, centred = 0;
  for (int i = 2; i < argc; ++i) {
    const char* w = argv[i];
    // An option that needs a value but stands last matches no branch and is ignored, so argv is
    // not read past its end.
    bool more = i + 1 < argc;
    if (std::strcmp(w, "-fullscreen") == 0) {
      windowed = 0;
    } else if (std::strcmp(w, "-smallfont") == 0) {
      small = 1;
    } else if (std::strcmp(w, "-largefont") == 0) {
      large = 1;
    } else if (std::strcmp(w, "-movequit") == 0) {
      WinState.quit_on_move = 1;
    } else if (std::strcmp(w, "-closeonlostfocus") == 0) {
      WinState.close_on_lost_focus = 1;
    } else if (std::strcmp(w, "-center") == 0) {
      centred = 1;
    } else if (more && std::strcmp(w, "-x") == 0) {
      // The increment consumes the value, so the loop does not take it for an option. A position
      // of -5 becomes 0, while a width or height of 0 becomes 1.
      WinState.x = std::clamp(readint32(argv[++i]), 0, kMaxSize);
    } else if (more && std::strcmp(w, "-y") == 0) {
      WinState.y = std::clamp(readint32(argv[++i]), 0, kMaxSize);
    } else if (more && std::strcmp(w, "-w") == 0) {
      WinState.width = std::clamp(readint32(argv[++i]), 1, kMaxSize);
    } else if (more && std::strcmp(w, "-h") == 0) {
      WinState.height = std::clamp(readint32(argv[++i]), 1, kMaxSize);
    }
  }
  WinSourceLine = __LINE__;
  int sx, sy, sw, sh;
  // This runs after the loop so that the screen's rectangle replaces any -x, -y, -w or -h. If the
  // screen can't be measured, the values in WinState stand.
  if (!windowed && qplat::screen_rect(&sx, &sy, &sw, &sh)) {
    WinState.x = sx;
    WinState.y = sy;
    WinState.width = std::min(sw, kMaxSize);
    WinState.height = std::min(sh, kMaxSize);
  }
  qplat::WindowId window = WinCreateWindow(windowed, small, large, centred, "Quelt Window");
  // On failure the open flag is still 0, so win create can be tried again without a win close.
  if (!window) {
    ConsolePrintf("%s %s: Failed to create a window\r\n", argv[0], argv[1]);
    WinSetResult(interp, "0");
    return 1;
  }
  WinState.window = window;
  WinState.active = 1;
  WinState.open = 1;
  WinState.paints = 0;
  // The handle is written as a signed 32-bit number, so one with its top bit set reads as
  // negative.
  WinSetResult(interp, std::to_string(static_cast<int32_t>(window)).c_str());
  return 0;
}

// The window is destroyed before its class is unregistered. Clearing class_registered makes the
// next WinCreateWindow register the class again and keeps drop_class from unregistering it a
// second time. No result text is set.
int cmd_close(vormaInterp*, int, char**) {
  qplat::window_destroy(WinState.window);
  qplat::window_class_unregister(WinState.class_name);
  WinState.class_registered = 0;
  WinState.window = 0;
  qplat::cursor_show(true);
  WinState.active = 0;
  WinState.open = 0;
  return 0;
}

int cmd_active(vormaInterp* interp, int, char**) {
  // The answer is fixed before DoEvents runs, so a change made while events are handled shows only
  // in the next call.
  WinSetResult(interp, WinState.active ? "1" : "0");
  DoEvents();
  return 0;
}

// Answers "1" when Escape, space or an inactive window cuts the wait short, and "0" when the time
// has run out. Up to 100 ms it is one plain wait with no look at keys or at the active flag.
int cmd_snooze(vormaInterp* interp, int argc, char** argv) {
  int32_t ms = argc > 2 ? std::max(readint32(argv[2]), 0) : 1000;
  uint32_t start = timer_ms();
  if (ms <= 100) {
    WinSnooze(100);
    WinSetResult(interp, "0");
    return 0;
  }
  int key = 0;  // read in this call only; the end of input is no key
  // Each round looks at the keyboard once and then waits up to five times 100 ms, so a key may
  // take about half a second to be noticed. The clock normally ends the loop: 1000 ms allows ten
  // rounds but is over after about two. The round count is the upper bound if WinSnooze returns
  // early.
  for (int32_t n = ms / 100; n > 0; --n) {
    if (qplat::console_key_waiting()) {
      int k = qplat::console_read_key();
      if (k != qplat::kKeyEnd) key = k;
    }
    if (key == 27 || key == 32 || !WinState.active) {
      WinSetResult(interp, "1");
      return 0;
    }
    for (int i = 0; i < 5; ++i) {
      // Unsigned subtraction gives the right span across the timer's wrap: from 0xFFFFFFF0 to 0x54
      // is 100 ms. The test comes before each wait, so 150 ms ends at the third test, after about
      // 200 ms.
      if (static_cast<int32_t>(timer_ms() - start) >= ms) {
        WinSetResult(interp, "0");
        return 0;
      }
      WinSnooze(100);
    }
  }
  WinSetResult(interp, "0");
  return 0;
}

// Focus loss and mouse moves must not end a preview, so the guard is set and both quit flags are
// cleared. Escape, space and a close event still end it. With a parent of 0 these flags change all
// the same, but the window is not embedded.
int cmd_preview(vormaInterp* interp, int, char** argv) {
  WinState.lost_focus_guard = 1;
  WinState.quit_on_click = 0;
  WinState.quit_on_move = 0;
  uint32_t parent = static_cast<uint32_t>(readint32(argv[2]));
  if (parent) {
    qplat::window_set_title(WinState.window, "Preview");
    qplat::window_embed(WinState.window, parent);
  }
  WinSetResult(interp, "");
  return 0;
}

int cmd_cursor(vormaInterp*, int, char** argv) {
  if (std::strcmp(argv[2], "show") == 0) {
    qplat::cursor_show(true);
  } else if (std::strcmp(argv[2], "hide") == 0) {
    qplat::cursor_show(false);
    qplat::cursor_show(false);
  }
  return 0;
}

// ---- win's answers to too few words, and to a word no subcommand has ------------

// "win gotoxy: Syntax error (argc:2)", with the result and code of the subcommand.
int syntax(vormaInterp* interp, int argc, char** argv, const char* result, int code) {
  WinSetResult(interp, result);
  ConsolePrintf("%s %s: Syntax error (argc:%i)\r\n", argv[0], argv[1], argc);
  return code;
}
// A table entry holds only a function pointer, so each pair of result and code needs its own
// handler. The variant with code 0 prints the message without failing the command.
int syntax_empty(vormaInterp* interp, int argc, char** argv) { return syntax(interp, argc, argv, "", 1); }
int syntax_empty_ok(vormaInterp* interp, int argc, char** argv) { return syntax(interp, argc, argv, "", 0); }
int syntax_zero(vormaInterp* interp, int argc, char** argv) { return syntax(interp, argc, argv, "0", 1); }

int unknown_error(vormaInterp* interp, int, char**) {
  WinSetResult(interp, "quelt_win: Unknown error");
  return 1;
}

// "win: Syntax error 'para' (argc:2)", no result: an unknown subcommand too;
// setpos writes "argc=".
template <char Sep = ':'>
int syntax_word(vormaInterp*, int argc, char** argv) {
  // The separator is a template argument so that both forms keep the plain handler signature the
  // table needs. Reading argv[1] relies on vormaCommandWin having turned away calls with fewer
  // than two words.
  ConsolePrintf(Sep == '=' ? "%s: Syntax error '%s' (argc=%i)\r\n" : "%s: Syntax error '%s' (argc:%i)\r\n", argv[0],
                argv[1], argc);
  return 1;
}

// win cursor without show or hide.
int nothing(vormaInterp*, int, char**) { return 0; }

// Tested in this order, names compared exactly; counts are words of the
// whole command, and none has a greatest: further words are not read.
const queltSubcommand kSubcommands[] = {
    {"create", queltExact, 0, 0, cmd_create},
    {"close", queltExact, 0, 0, cmd_close},
    {"active", queltExact, 0, 0, cmd_active},
    {"wherex", queltExact, 0, 0, WinCmdWherex},
    {"wherey", queltExact, 0, 0, WinCmdWherey},
    {"gotoxy", queltExact, 4, 0, WinCmdGotoxy, syntax_empty},
    {"puts", queltExact, 3, 0, WinCmdPuts, syntax_empty_ok},
    {"textcolor", queltExact, 0, 0, WinCmdTextcolor},
    {"box", queltExact, 6, 0, WinCmdBox, syntax_zero},
    {"line", queltExact, 6, 0, WinCmdLine, syntax_zero},
    {"moveto", queltExact, 4, 0, WinCmdMoveto, syntax_zero},
    {"rndcolor", queltExact, 0, 0, WinCmdRndcolor},
    {"lineto", queltExact, 4, 0, WinCmdLineto, syntax_zero},
    {"circle", queltExact, 4, 0, WinCmdCircle, syntax_zero},
    {"xpos", queltExact, 3, 0, WinCmdXpos, unknown_error},
    {"ypos", queltExact, 3, 0, WinCmdYpos, unknown_error},
    {"cls", queltExact, 0, 0, WinCmdCls},
    {"columns", queltExact, 0, 0, WinCmdColumns},
    {"rows", queltExact, 0, 0, WinCmdRows},
    {"setpos", queltExact, 4, 0, WinCmdSetpos, syntax_word<'='>},
    {"rect", queltExact, 6, 0, WinCmdRect, syntax_empty},
    {"para", queltExact, 6, 0, WinCmdPara, syntax_word<>},
    {"ellipse", queltExact, 6, 0, WinCmdEllipse, unknown_error},
    {"height", queltExact, 0, 0, WinCmdHeight},
    {"width", queltExact, 0, 0, WinCmdWidth},
    {"snooze", queltExact, 0, 0, cmd_snooze},
    {"pset", queltExact, 4, 0, WinCmdPset, syntax_word<>},
    {"cursor", queltExact, 3, 0, cmd_cursor, nothing},
    {"preview", queltExact, 3, 0, cmd_preview, unknown_error},
    {"paint", queltExact, 0, 0, WinCmdPaint},
    {"font", queltExact, 0, 0, WinCmdFont},
    {"instances", queltExact, 0, 0, WinCmdInstances},
};

// Without its class the window procedure would dangle once the library is
// gone.
__attribute__((destructor)) void drop_class() {
  // Runs when the library is unloaded. The flag is already 0 if win close has unregistered the
  // class.
  if (WinState.class_registered) qplat::window_class_unregister(WinState.class_name);
  freestr(&WinState.face_name);
}

}  // namespace

// A window ended by a key or by focus loss still counts as open here until win close.
bool WinIsOpen() { return WinState.open != 0; }

namespace {
// The character cell of the three font heights; any other has none.
struct Cell {
  int32_t font_height, width, height;
};
constexpr Cell kCells[] = {{20, 10, 18}, {88, 58, 88}, {12, 8, 12}};
Cell cell_of(int32_t font_height) {
  for (const Cell& c : kCells)
    if (c.font_height == font_height) return c;
  // The zero cell makes WinCellWidth and WinCellHeight answer 0 for any n. At font height 20, n =
  // 3 gives 30 and 54.
  return Cell{font_height, 0, 0};
}
}  // namespace

int32_t WinCellWidth(int32_t n) { return n * cell_of(WinState.font_height).width; }
int32_t WinCellHeight(int32_t n) { return n * cell_of(WinState.font_height).height; }

namespace {
// The client rectangle's width and height counted as right - left + 1.
bool client_extent(int* width, int* height) {
  int w, h;
  if (!qplat::window_client_size(WinState.window, &w, &h)) return false;
  *width = w + 1;
  *height = h + 1;
  return true;
}
}  // namespace

// Stores the count in WinState as well as returning it. A client width of 640 arrives as 641,
// giving 65 columns at height 20 and 81 at height 12, where a started column counts, but 11 at
// height 88, where only whole ones do. With no client size, or another font height, the last
// stored count is returned.
int32_t WinGetColumns(int32_t font_height) {
  int w, h;
  if (!client_extent(&w, &h)) return WinState.columns;
  switch (font_height) {
    case 12: WinState.columns = w / 8 + 1; break;
    case 20: WinState.columns = w / 10 + 1; break;
    case 88: WinState.columns = w / 58; break;
    default: break;
  }
  return WinState.columns;
}

int32_t WinGetRows(int32_t font_height) {
  int w, h;
  if (!client_extent(&w, &h)) return WinState.rows;
  // Unlike the columns, any other positive height is used directly as the row height: 481 / 16 + 1
  // gives 31 rows. Height 20 is divided by its cell height of 18 instead.
  if (font_height == 20)
    WinState.rows = h / 18 + 1;
  else if (font_height == 88)
    WinState.rows = h / 88;
  else if (font_height > 0)
    WinState.rows = h / font_height + 1;
  return WinState.rows;
}

// Returns 0 after printing a report when the class or the window can't be made, and lets no
// exception out. It leaves the open and active flags to its caller.
qplat::WindowId WinCreateWindow(int windowed, int small, int large, int centred, const char* title) {
  try {
    WinSourceLine = __LINE__;
    // Small wins if both are asked for; with neither, the font height already in WinState stays.
    // This must precede the column and row counts, which depend on it.
    if (small)
      WinState.font_height = 12;
    else if (large)
      WinState.font_height = 88;
    char caption[257];
    strcpyn(caption, title ? title : "", 256);
    // The class outlives a failed window_create, so a second try skips this block. Its name may
    // change only while nothing is registered, because unregistering uses the same field.
    if (!WinState.class_registered) {
      if (!windowed) strcpyn(WinState.class_name, "Quelt", 259);
      if (!qplat::window_class_register(WinState.class_name, WinWndProc)) {
        std::string text = std::string(__FILE__) + "@" + std::to_string(__LINE__) + ": RegisterClassEx failed\n";
        WinMessageBox(text.c_str(), "Error");
        return 0;
      }
      WinState.class_registered = 1;
    }
    WinSourceLine = __LINE__;
    qplat::WindowSpec spec;
    spec.class_name = WinState.class_name;
    spec.title = caption;
    spec.x = WinState.x;
    spec.y = WinState.y;
    spec.width = WinState.width;
    spec.height = WinState.height;
    spec.fullscreen = !windowed;
    qplat::WindowId window = qplat::window_create(spec);
    if (!window) {
      ConsolePrintf("CreateWindowEx@%li FAILED\r\n", static_cast<long>(__LINE__));
      return 0;
    }
    // The handle must be stored before the next two calls, since they measure the window through
    // WinState. Their return values are dropped because they store the counts themselves.
    WinState.window = window;
    WinGetColumns(WinState.font_height);
    WinGetRows(WinState.font_height);
    if (centred) {
      int sx, sy, sw, sh, ow, oh;
      // The outer size counts the frame too: a window 800 wide on a screen of 1920 goes to 960 -
      // 400 = 560. Moving it before window_show means it first appears in place. If either query
      // fails it stays where it was created.
      if (qplat::screen_rect(&sx, &sy, &sw, &sh) && qplat::window_outer_size(window, &ow, &oh))
        qplat::window_move(window, sw / 2 - ow / 2, sh / 2 - oh / 2);
    }
    WinSourceLine = __LINE__;
    qplat::window_show(window);
    WinState.paints = 0;
    return window;
  } catch (...) {
    // WinSourceLine holds the last line marked before the throw, not the throwing line itself.
    std::string text = "quelt_win: Exception near line " + std::to_string(WinSourceLine) + "\n";
    WinMessageBox(text.c_str(), "Error");
    return 0;
  }
}

// Registered with the window class in WinCreateWindow.
void WinWndProc(qplat::WindowId window, const qplat::WinEvent& e) {
  using qplat::WinMsg;
  switch (e.msg) {
    case WinMsg::Create:
      // The position 0, 0 stands for "no move seen yet", so the first mouse event only sets the
      // reference point.
      WinState.mouse_x = WinState.mouse_y = 0;
      break;
    case WinMsg::KeyDown:
      if (e.key == 27 || e.key == 32) {
        qplat::cursor_show(true);
        end_window(window);
      }
      break;
    case WinMsg::FocusLost:
      if (WinState.close_on_lost_focus) {
        // The guard, set by win preview, stops the ending only; the cursor is shown either way.
        if (!WinState.lost_focus_guard) end_window(window);
        qplat::cursor_show(true);
      }
      break;
    case WinMsg::MouseMove:
      if (!(e.buttons & (qplat::kButtonLeft | qplat::kButtonRight))) {
        bool first = WinState.mouse_x == 0 && WinState.mouse_y == 0;
        // The reference point follows each small move, so slow drift never adds up to a quit. From
        // 100, 100 a move to 119, 100 is stored; a following jump to 139, 100 is 20 away and ends
        // the window if quit_on_move is set.
        if (first || (std::abs(e.x - WinState.mouse_x) < 20 && std::abs(e.y - WinState.mouse_y) < 20)) {
          WinState.mouse_x = e.x;
          WinState.mouse_y = e.y;
          break;
        }
        qplat::cursor_show(true);
        if (WinState.quit_on_move) end_window(window);
      } else if (WinState.quit_on_click) {
        WinState.active = 0;
        qplat::cursor_show(true);
        qplat::window_destroy(window);
      }
      break;
    case WinMsg::Paint:
      ++WinState.paints;
      break;
    case WinMsg::Close:
      qplat::cursor_show(true);
      end_window(window);
      break;
  }
}

// Handles at most one event per turn with a sleep of 10 ms between, so the window keeps responding
// during the wait. An answer of 2 from the pump ends the wait early, and 0 ms handles no event at
// all.
void WinSnooze(int32_t ms) {
  uint32_t deadline = timer_ms() + static_cast<uint32_t>(ms);
  int last = 0;
  // A signed difference, so that the wrap of the timer ends no wait early.
  while (static_cast<int32_t>(timer_ms() - deadline) < 0 && last != 2) {
    last = qplat::pump_one_event();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Exceptions are caught here so that none crosses the C interface into the host. The call is
// counted even when the link with the host fails.
QUELT_EXPORT int vormaCommandWin(vormaInterp* interp, int argc, char** argv, void*) {
  ++WinState.calls;
  if (quelt_init(interp)) return 1;
  try {
    if (argc < 2) {
      PrintUsage(argv);
      WinSetResult(interp, "");
      return 1;
    }
    // Every bounded entry has its own answer.
    return queltDispatch(interp, argc, argv, kSubcommands, {syntax_word<>, nullptr});
  } catch (...) {
    ConsolePrintf("quelt_win: Exception near line %li\n", static_cast<long>(WinSourceLine));
    WinSetResult(interp, "quelt_win: Exception in quelt_win.dll");
    return 1;
  }
}
