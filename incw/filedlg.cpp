/*
 * Runs the open, save and folder dialogs and answers the chosen path as a block from
 * qplat::sysstr_alloc. Each entry point fills a Browse record and hands it to browse, which
 * settles the start folder and then shows a window, prompts on the terminal or just reports,
 * depending on the seat. In the window, browse_proc receives the form's events and updates that
 * record until the form is done. An answer counts only when chosen is set; otherwise the path is
 * empty, which the entry points turn into null or the cancel text.
 */
#include "incw/filedlg.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "incw/console.h"
#include "incw/encodings.h"
#include "incw/paths.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/system.h"

namespace {

constexpr size_t kFilterMax = 260;

// State of one dialog run. folder carries no trailing slash unless it is the root itself; browse
// and show_folder both keep this, and listing relies on it when it compares with "/".
struct Browse {
  bool folders_only = false;
  bool save = false;
  std::vector<std::string> patterns;  // of the first filter pair
  std::string folder;                 // native, absolute
  std::string answer;
  bool chosen = false;
};

bool is_absolute(const std::string& name) {
  return !name.empty() && (name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':'));
}

// The typed name joined to the folder, unless it stands alone.
std::string resolve(const Browse& b, const std::string& name) {
  return qplat::full_path(is_absolute(name) ? name.c_str() : (b.folder + "/" + name).c_str());
}

bool is_dir(const std::string& path) {
  qplat::FileEntry e;
  return qplat::file_stat(path.c_str(), e) && e.is_dir();
}

bool matches(const Browse& b, const std::string& name) {
  if (b.patterns.empty()) return true;
  for (const std::string& p : b.patterns)
    if (p == "*.*" || p == "*" || wildmatch(name.c_str(), p.c_str(), 1)) return true;
  return false;
}

std::vector<std::string> listing(const Browse& b) {
  std::vector<qplat::FileEntry> entries;
  std::vector<std::string> dirs, files;
  // The root has no parent to offer. Elsewhere "../" is listed even when the folder cannot be
  // read, so there is a way back.
  if (b.folder != "/") dirs.push_back("../");
  if (qplat::list_dir(b.folder.c_str(), entries)) {
    for (const qplat::FileEntry& e : entries) {
      if (e.name == "." || e.name == "..") continue;
      // The trailing slash is how browse_proc later tells folder rows from file rows.
      if (e.is_dir()) dirs.push_back(e.name + "/");
      else if (!b.folders_only && matches(b, e.name)) files.push_back(e.name);
    }
  }
  dirs.insert(dirs.end(), files.begin(), files.end());
  return dirs;
}

enum { kFolderLabel = 1, kList = 2, kName = 3, kOk = 4, kCancel = 5 };

// Moves the dialog to a folder and resets list and name box. It uses the results of find at once,
// so the controls must have been added before the first call.
void show_folder(Browse& b, qplat::Form& f, const std::string& folder) {
  b.folder = folder.size() > 1 && folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
  qplat::FormControl* list = f.find(kList);
  list->items = listing(b);
  list->selected = list->items.empty() ? -1 : 0;
  list->first = 0;
  f.find(kFolderLabel)->text = b.folder;
  qplat::FormControl* name = f.find(kName);
  name->text.clear();
  name->caret = 0;
}

void finish(Browse& b, qplat::Form& f, const std::string& path) {
  b.answer = path;
  // An empty path closes the form without a choice, which browse reports like a cancel.
  b.chosen = !path.empty();
  f.done = true;
}

// Enter or OK: a folder is entered (the folder dialog answers it when
// typed), anything else is the answer.
void confirm(Browse& b, qplat::Form& f) {
  std::string name = f.find(kName)->text;
  if (name.empty()) {
    // An empty name in the folder dialog means the folder being shown; in a file dialog OK then
    // does nothing and the form stays open.
    if (b.folders_only) finish(b, f, b.folder);
    return;
  }
  std::string path = resolve(b, name);
  // The folder dialog takes a typed path as it is, without looking whether it exists.
  if (b.folders_only) finish(b, f, path);
  else if (is_dir(path)) show_folder(b, f, path);
  else finish(b, f, path);
}

bool browse_proc(void* context, qplat::Form& f, const qplat::FormEvent& ev) {
  auto& b = *static_cast<Browse*>(context);
  using qplat::FormEvent;
  // ev.control is an index into controls and can be negative; id 0 then matches none of the named
  // controls.
  int id = ev.control >= 0 ? f.controls[static_cast<size_t>(ev.control)].id : 0;
  qplat::FormControl* list = f.find(kList);
  std::string item = list->selected >= 0 ? list->items[static_cast<size_t>(list->selected)] : "";
  bool folder_item = !item.empty() && item.back() == '/';
  switch (ev.type) {
    // Closing sets done but leaves chosen false, so it counts as a cancel, like Escape (27) and
    // the Cancel button.
    case FormEvent::Close: f.done = true; return true;
    case FormEvent::Click:
      if (id == kOk) confirm(b, f);
      if (id == kCancel) f.done = true;
      return true;
    case FormEvent::Select:
      // A selected folder row leaves the name box alone, so a typed name is not lost while moving
      // through the list.
      if (!folder_item) {
        f.find(kName)->text = item;
        f.find(kName)->caret = item.size();
      }
      return true;
    case FormEvent::Activate:
      // In the folder dialog too, activating a row enters it; OK with an empty name then picks the
      // folder.
      if (folder_item) show_folder(b, f, resolve(b, item));
      else finish(b, f, resolve(b, item));
      return true;
    case FormEvent::Key:
      if (ev.key == 27) f.done = true;
      else if (ev.key == 13 && id == kName) confirm(b, f);
      else if (ev.key == 13 && id == kCancel) f.done = true;
      else return false;
      return true;
    case FormEvent::SysChar: return false;
  }
  return false;
}

void window_dialog(Browse& b, const std::string& title, const std::string& filter_name) {
  int cw = 7, lh = 15, sw = 0, sh = 0;
  qplat::form_metrics(&cw, &lh);
  qplat::screen_size(&sw, &sh);
  using K = qplat::FormControl;
  qplat::Form f;
  f.title = title;
  // At least 420 wide, but the screen's width wins over that minimum.
  f.width = std::min(std::max(60 * cw, 420), sw);
  f.height = std::min(20 * lh + 100, sh);
  auto add = [&f](K::Kind kind, int id, int x, int y, int w, int h, const std::string& text) {
    K c;
    c.kind = kind, c.id = id, c.x = x, c.y = y, c.width = w, c.height = h, c.text = text;
    f.controls.push_back(c);
  };
  // The lower rows are laid out upwards from here. With lh 15 and height 400, bottom is 365, the
  // name box runs from 336 to 359 and the list from 27 to 315.
  int bottom = f.height - 10 - (lh + 10);
  add(K::Label, kFolderLabel, 10, 8, f.width - 20, lh, "");
  add(K::List, kList, 10, 12 + lh, f.width - 20, bottom - 2 * (lh + 10) - lh - 12, "");
  add(K::Label, 0, 10, bottom - (lh + 10) - lh, f.width - 20, lh, b.folders_only ? "Folder:" : "Name: " + filter_name);
  add(K::Edit, kName, 10, bottom - (lh + 10) - 4, f.width - 20, lh + 8, "");
  add(K::Button, kOk, f.width - 2 * 90 - 10, bottom + 2, 80, lh + 10, "OK");
  // Must directly follow the OK button's add, since it marks the control added last.
  f.controls.back().is_default = true;
  add(K::Button, kCancel, f.width - 90, bottom + 2, 80, lh + 10, "Cancel");
  show_folder(b, f, b.folder);
  // The name box has index 3 in the order of the add calls and also the id kName, 3; keep this in
  // step when controls are moved.
  f.focus = 3;
  qplat::form_run(f, browse_proc, &b);
}

void terminal_dialog(Browse& b, const std::string& title) {
  std::string prompt = title + " [" + b.folder + "]: ";
  qplat::console_write(prompt.data(), prompt.size());
  char line[256] = {0};
  // The limit of 255 is one less than the buffer, which leaves a byte for the terminator.
  int32_t key = ConsoleReadLine(line, 255, 0, 0);
  qplat::console_write("\r\n", 2);
  if (key != 13 && key != 9 && key != 10) return;
  // An empty line cancels, except in the folder dialog when key 10 ended it, which takes the
  // current folder.
  if (!*line) {
    if (b.folders_only && key == 10) {
      b.answer = b.folder;
      b.chosen = true;
    }
    return;
  }
  b.answer = resolve(b, line);
  b.chosen = true;
}

// Runs the dialog on whatever seat there is; empty when cancelled.
std::string browse(Browse& b, const char* title, const char* fallback_title, const char* initial,
                   const std::string& filter_name) {
  std::string shown = title && *title ? title : fallback_title;
  std::string start = initial && *initial ? qplat::full_path(initial) : qplat::full_path(".");
  // An initial path that is not a folder, such as a file's, is dropped in favour of the current
  // folder.
  if (start.empty() || !is_dir(start)) start = qplat::full_path(".");
  b.folder = start.size() > 1 && start.back() == '/' ? start.substr(0, start.size() - 1) : start;
  switch (qplat::dialog_seat()) {
    case qplat::DialogSeat::X11: window_dialog(b, shown, filter_name); break;
    case qplat::DialogSeat::Terminal: terminal_dialog(b, shown); break;
    case qplat::DialogSeat::Nobody: qplat::dialog_report(shown, b.folder); break;
  }
  return b.chosen ? b.answer : std::string();
}

// Patterns and description of the list's first pair.
void first_pair(Browse& b, const char* filter, std::string& name) {
  std::string list = BuildFilterList(filter);
  size_t end = list.find('\0');
  name = list.substr(0, end);
  // The list has the form name, zero, patterns, zero. "Text|*.txt;*.log" gives the name "Text"
  // and, after the split at semicolons, two patterns.
  std::string patterns = end == std::string::npos ? "" : list.substr(end + 1, list.find('\0', end + 1) - end - 1);
  size_t start = 0;
  while (start <= patterns.size()) {
    size_t semi = patterns.find(';', start);
    if (semi == std::string::npos) semi = patterns.size();
    if (semi > start) b.patterns.push_back(patterns.substr(start, semi - start));
    start = semi + 1;
  }
}

char* file_dialog(const char* filter, const char* title, const char* initial, bool save) {
  Browse b;
  b.save = save;
  std::string name;
  first_pair(b, filter, name);
  std::string path = browse(b, title, save ? "Save File" : "Open File", initial, name);
  // browse answers an empty text for a cancel, which becomes null here.
  return path.empty() ? nullptr : qplat::sysstr_alloc(path);
}

}  // namespace

std::string BuildFilterList(const char* filter) {
  std::string list;
  if (filter && *filter) {
    if (std::strchr(filter, '|')) {
      list = filter;
      if (list.back() != '|') list += '|';
    } else {
      // Pieces as the runtime's tokeniser gives them: empty ones vanish.
      std::string text = filter;
      size_t start = 0;
      while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        if (comma > start) {
          std::string piece = text.substr(start, comma - start);
          // Without a bar each piece serves as both description and pattern: "*.c,*.h" becomes
          // "*.c|*.c|*.h|*.h|".
          list += piece + "|" + piece + "|";
        }
        start = comma + 1;
      }
    }
  }
  // The entry has 21 characters, so at 238 the list reaches 259 and still fits in kFilterMax.
  if (list.size() <= 238) list += "All Files (*.*)|*.*||";
  // Whole pairs only, and the list still ends with its empty entry.
  std::vector<std::string> texts;
  size_t start = 0;
  while (start < list.size()) {
    size_t bar = list.find('|', start);
    if (bar == std::string::npos) bar = list.size();
    if (bar > start) texts.push_back(list.substr(start, bar - start));
    start = bar + 1;
  }
  std::string out;
  // A last text without a partner is left out.
  for (size_t i = 0; i + 1 < texts.size(); i += 2) {
    // The zeros are added as characters; as a string literal "\0" would add nothing.
    std::string pair = texts[i] + '\0' + texts[i + 1] + '\0';
    // The 1 reserves room for the closing zero. The first pair that does not fit ends the list.
    if (out.size() + pair.size() + 1 > kFilterMax) break;
    out += pair;
  }
  out += '\0';
  return out;
}

char* OpenFileDialog(uintptr_t, const char* filter, const char* title, const char* initial, uint16_t) {
  return file_dialog(filter, title, initial, false);
}

char* SaveFileDialog(uintptr_t, const char* filter, const char* title, const char* initial, const char* cancel_text,
                     uint16_t) {
  char* path = file_dialog(filter, title, initial, true);
  if (path) return path;
  // On cancel the caller gets its own copy of cancel_text, so a result that is not null may still
  // mean cancelled.
  return cancel_text && *cancel_text ? qplat::sysstr_alloc(std::string(cancel_text)) : nullptr;
}

char* BrowseForFolder(void*, uint32_t, const char* initial, const char* title) {
  Browse b;
  b.folders_only = true;
  std::string path = browse(b, title, "Select a folder", initial, "");
  return path.empty() ? nullptr : qplat::sysstr_alloc(path);
}
