// Where a dialog goes, and the message box on each seat.
#include "platform/dialogs.h"

#include <unistd.h>

#include <algorithm>

#include "platform/console.h"

namespace qplat {
namespace {

// Shows a message box on the seat that can answer it and gives back the chosen button's code.
// message_box turns the flags into a ButtonSet, the one source of captions, letters, default and
// dismissed answer for both seats. The X11 path builds a Form, and box_proc leaves the answer in a
// BoxState; the terminal path writes a prompt and reads keys until one maps to an answer. With no
// one to ask, or no window to be had, the text is reported and the dismissed answer returned.
struct Button {
  const char* caption;  // '&' marks the letter key
  int answer;
  char letter;  // 0: no letter key
};

constexpr Button kOk{"OK", 1, 0}, kCancel{"Cancel", 2, 0}, kAbort{"&Abort", 3, 'A'}, kRetry{"&Retry", 4, 'R'},
    kIgnore{"&Ignore", 5, 'I'}, kYes{"&Yes", 6, 'Y'}, kNo{"&No", 7, 'N'}, kTryAgain{"&Try Again", 10, 'T'},
    kContinue{"&Continue", 11, 'C'};

struct ButtonSet {
  Button buttons[3];
  int count;
  // An answer code, not a position: 7 (No) for the Yes/No set, which has no Cancel.
  int dismissed;
};

// The low four bits index the table, so the order of its rows must follow the flag values. Values
// 7 to 15 have no row and get the lone OK. The table is static, so the pointer kept in BoxState
// stays valid.
const ButtonSet& button_set(uint32_t flags) {
  static const ButtonSet sets[] = {
      {{kOk}, 1, 1},
      {{kOk, kCancel}, 2, 2},
      {{kAbort, kRetry, kIgnore}, 3, 3},
      {{kYes, kNo, kCancel}, 3, 2},
      {{kYes, kNo}, 2, 7},
      {{kRetry, kCancel}, 2, 2},
      {{kCancel, kTryAgain, kContinue}, 3, 2},
  };
  uint32_t type = flags & 0xF;
  return sets[type < 7 ? type : 0];
}

// Bits 8 and 9 are a 0-based button position: flags 0x103 give the second button of Yes/No/Cancel,
// answer 7. A position past the last button falls back to the first.
int default_answer(const ButtonSet& set, uint32_t flags) {
  int index = static_cast<int>((flags & 0x300) >> 8);
  return set.buttons[index < set.count ? index : 0].answer;
}

// Answers 0 for no match, which is free because no button uses it. OK and Cancel have letter 0 and
// are skipped, so key 0 cannot choose them.
int letter_answer(const ButtonSet& set, int key) {
  if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
  for (int i = 0; i < set.count; ++i)
    if (set.buttons[i].letter && set.buttons[i].letter == key) return set.buttons[i].answer;
  return 0;
}

// ---- terminal --------------------------------------------------------------

void say(const std::string& s) { console_write(s.data(), s.size()); }

int terminal_box(const std::string& text, const std::string& title, const ButtonSet& set, uint32_t flags) {
  std::string prompt = "\r\n";
  if (!title.empty()) prompt += title + "\r\n";
  prompt += text + "\r\n";
  for (int i = 0; i < set.count; ++i) {
    std::string caption;
    for (const char* p = set.buttons[i].caption; *p; ++p) {
      // "&Try Again" becomes "[T]ry Again". A caption must not end in '&': the extra step would
      // carry p past the terminating null.
      if (*p == '&') {
        caption += '[';
        caption += *++p;
        caption += ']';
      } else {
        caption += *p;
      }
    }
    prompt += (i ? " " : "") + caption;
  }
  // Keys typed before the box is shown do not answer it; those typed once
  // the prompt stands do.
  console_discard_keys();
  say(prompt + " ");
  int answer = 0;
  while (!answer) {
    int key = console_read_key();
    // End of input repeats at once, so without this exit the loop would spin for ever.
    if (key == kKeyEnd || key == 27) {
      answer = set.dismissed;
    } else if (console_second_code_due()) {
      // Left unread, the second code could pass for a letter: Ins sends 224 then 82, and 82 is
      // 'R', which chooses Retry.
      console_read_key();  // a cursor or function key means nothing here
    } else if (key == 13) {
      answer = default_answer(set, flags);
    } else {
      answer = letter_answer(set, key);
    }
  }
  say("\r\n");
  return answer;
}

// ---- X11 -------------------------------------------------------------------

struct BoxState {
  const ButtonSet* set;
  uint32_t flags;
  int first_button;  // index of the first button control
  int answer = 0;
};

bool box_proc(void* context, Form& form, const FormEvent& ev) {
  auto& st = *static_cast<BoxState*>(context);
  int chosen = 0;
  if (ev.type == FormEvent::Click) {
    chosen = st.set->buttons[ev.control - st.first_button].answer;
  } else if (ev.type == FormEvent::Close) {
    chosen = st.set->dismissed;
  } else if (ev.type == FormEvent::Key || ev.type == FormEvent::SysChar) {
    if (ev.key == 27) chosen = st.set->dismissed;
    else if (ev.key == 13) chosen = st.set->buttons[form.focus - st.first_button].answer;
    else if (ev.key != 9) chosen = letter_answer(*st.set, ev.key);
    if (!chosen) return ev.key != 9;  // only Tab moves between the buttons
  }
  if (!chosen) return false;
  st.answer = chosen;
  form.done = true;
  return true;
}

// Wraps the text at blanks into lines of at most `columns` characters.
std::vector<std::string> wrap_lines(const std::string& text, size_t columns) {
  std::vector<std::string> lines;
  size_t start = 0;
  // With `<=`, an empty text or a trailing newline still yields an empty line, so the result has
  // at least one.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    while (line.size() > columns) {
      // The search includes the position just past a full line: "hello world foo" at 11 columns
      // cuts at index 11 into "hello world" and "foo". Without a usable blank the word is split at
      // the limit.
      size_t cut = line.rfind(' ', columns);
      if (cut == std::string::npos || cut == 0) cut = columns;
      lines.push_back(line.substr(0, cut));
      line.erase(0, cut < line.size() && line[cut] == ' ' ? cut + 1 : cut);
    }
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

bool x11_box(const std::string& text, const std::string& title, const ButtonSet& set, uint32_t flags,
             int* answer) {
  int cw = 7, lh = 15, sw = 0, sh = 0;
  if (!form_metrics(&cw, &lh) || !screen_size(&sw, &sh)) return false;
  const int kMargin = 16, kButtonW = std::max(11 * cw, 75), kButtonH = lh + 10, kGap = 8;
  // A screen 1920 wide with cw 7 gives 1868 / 7 = 266, held to 70. The lower bound keeps a
  // negative result out of the unsigned type.
  size_t columns = static_cast<size_t>(std::clamp((sw - 2 * kMargin - 20) / cw, 10, 70));
  std::vector<std::string> lines = wrap_lines(text, columns);
  size_t max_lines = static_cast<size_t>(std::max((sh - 3 * kMargin - kButtonH - 40) / lh, 1));
  // Text too tall for the screen loses its last lines, which leaves room for the buttons.
  if (lines.size() > max_lines) lines.resize(max_lines);
  size_t widest = 0;
  std::string joined;
  for (const std::string& l : lines) {
    widest = std::max(widest, l.size());
    joined += (joined.empty() ? "" : "\n") + l;
  }
  int buttons_w = set.count * kButtonW + (set.count - 1) * kGap;
  Form form;
  form.title = title;
  form.width = std::min(std::max(static_cast<int>(widest) * cw, buttons_w) + 2 * kMargin, sw);
  form.height = std::min(static_cast<int>(lines.size()) * lh + kButtonH + 3 * kMargin, sh);
  FormControl label;
  label.kind = FormControl::Label;
  label.x = kMargin, label.y = kMargin;
  label.width = form.width - 2 * kMargin, label.height = static_cast<int>(lines.size()) * lh;
  label.text = joined;
  form.controls.push_back(label);
  int bx = (form.width - buttons_w) / 2, by = form.height - kMargin - kButtonH;
  int def = default_answer(set, flags);
  for (int i = 0; i < set.count; ++i) {
    FormControl b;
    b.kind = FormControl::Button;
    b.id = set.buttons[i].answer;
    b.x = bx + i * (kButtonW + kGap), b.y = by, b.width = kButtonW, b.height = kButtonH;
    b.text = set.buttons[i].caption;
    b.is_default = b.id == def;
    // The size before the push is the index this button is about to get.
    if (b.is_default) form.focus = static_cast<int>(form.controls.size());
    form.controls.push_back(b);
  }
  BoxState st{&set, flags, 1};
  if (!form_run(form, box_proc, &st)) return false;
  *answer = st.answer;
  return true;
}

}  // namespace

FormControl* Form::find(int id) {
  for (FormControl& c : controls)
    if (c.id == id) return &c;
  return nullptr;
}

DialogSeat dialog_seat() {
  if (x_display_open()) return DialogSeat::X11;
  return isatty(STDIN_FILENO) ? DialogSeat::Terminal : DialogSeat::Nobody;
}

void dialog_report(const std::string& title, const std::string& text) {
  std::string line = title.empty() ? text + "\n" : title + ": " + text + "\n";
  console_write_error(line.data(), line.size());
}

int message_box_dismissed(uint32_t flags) { return button_set(flags).dismissed; }

int message_box(const std::string& text, const std::string& title, uint32_t flags) {
  const ButtonSet& set = button_set(flags);
  DialogSeat seat = dialog_seat();
  int answer = 0;
  // A box that cannot be shown, for instance while another form runs, ends in the report below;
  // the terminal is not tried.
  if (seat == DialogSeat::X11 && x11_box(text, title, set, flags, &answer)) return answer;
  if (seat == DialogSeat::Terminal) return terminal_box(text, title, set, flags);
  dialog_report(title, text);
  return set.dismissed;
}

}  // namespace qplat
