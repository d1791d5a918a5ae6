#include "platform/clipboard.h"

#include <optional>

namespace qplat {
namespace {

// Empty optional: the clipboard holds nothing; an empty text is still content.
std::optional<std::string>& store() {
  static std::optional<std::string> s;
  return s;
}

}  // namespace

bool clipboard_get(std::string& out) {
  if (!store()) return false;
  out = *store();
  return true;
}

bool clipboard_set(const std::string& text) {
  store() = text;
  return true;
}

bool clipboard_clear() {
  store().reset();
  return true;
}

bool clipboard_has_content() { return store().has_value(); }

}  // namespace qplat
