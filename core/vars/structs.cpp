// Structures: a registered block of zero-filled bytes (the root) whose
// member list holds the handles of its field variables, so a field that is
// gone is simply not found. What the evaluator and the variables need of
// them: their fields, their removal and the read of a field.
#include "core/vars/structs.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/vars/memregistry.h"
#include "core/vars/vars.h"
#include "incw/containers.h"

namespace {

const char* after_last(const char* s, const char* sep) {
  const char* r = s;
  for (const char* p = std::strstr(s, sep); p; p = std::strstr(p + 1, sep)) r = p + std::strlen(sep);
  return r;
}

std::string field_text(const vormaVar* f) {
  const uint8_t* p = queltFieldBytes(f, false);
  if (!p) return {};
  const void* z = std::memchr(p, 0, static_cast<size_t>(f->size));
  size_t n = z ? static_cast<size_t>(static_cast<const uint8_t*>(z) - p) : static_cast<size_t>(f->size);
  return std::string(reinterpret_cast<const char*>(p), n);
}

}  // namespace

int64_t queltFieldAddress(const vormaVar* v) { return std::strtoll(v->value.c_str(), nullptr, 10); }

vormaVar* queltStructRoot(vormaVar* v) {
  return v && v->type == VT_STRUCT && !v->value.empty() && v->size > 0 && v->list ? v : nullptr;
}

uint8_t* queltFieldBytes(const vormaVar* f, bool write) {
  if (f->size < 1) return nullptr;
  return vormaMemBytes(queltFieldAddress(f), f->size, write);
}

vormaVar* queltStructField(vormaVar* root, const char* word, bool put_rule) {
  std::string want = put_rule ? std::string(std::strchr(word, '.') + 1) : after_last(after_last(word, "::"), ".");
  for (KeyValueNode* n = root->list->head(); n; n = n->next) {
    vormaVar* f = vormaMemHandleVar(n->key.integer());
    if (!f || f->type != VT_FIELD) continue;
    const char* own;
    if (put_rule) {
      const char* dot = std::strchr(f->name.c_str(), '.');
      own = dot ? dot + 1 : f->name.c_str();
    } else {
      own = after_last(after_last(f->name.c_str(), ":"), ".");
    }
    if (want == own && queltFieldAddress(f) != 0) return f;
  }
  return nullptr;
}

vormaVar* queltStructOfWord(vormaInterp* interp, const char* word) {
  std::string name(word, static_cast<size_t>(std::strchr(word, '.') - word));
  return queltGetVar(interp, name.c_str(), -1);
}

bool queltStructMembers(vormaVar* root, std::vector<vormaVar*>& members) {
  if (!root || root->type != VT_STRUCT || !root->list) return false;
  for (KeyValueNode* n = root->list->head(); n; n = n->next)
    if (vormaVar* f = vormaMemHandleVar(n->key.integer()); f && f->type == VT_FIELD) members.push_back(f);
  return true;
}

int16_t vormaStructRemove(vormaCallFrame* frame, vormaVar* root) {
  if (!frame || !root || root->type != VT_STRUCT) return 0;
  if (!root->is_link) {
    std::vector<vormaVar*> members;
    queltStructMembers(root, members);
    for (vormaVar* f : members)
      if (vormaFindVarInFrame(frame, f->name.c_str()) == f) vormaRemoveVar(frame, f);
  }
  // The block and the member list end with the root.
  vormaRemoveVar(frame, root);
  return 1;
}

char* resolveStructMember(vormaInterp* interp, const char* name, const char* path) {
  if (!interp || !name || !path) return nullptr;
  vormaVar* root = queltStructRoot(queltGetVar(interp, name, -1));
  vormaVar* f = root ? queltStructField(root, path, false) : nullptr;
  if (!f || !queltFieldBytes(f, false)) return nullptr;
  return strdup(field_text(f).c_str());
}

int queltCommandStructItem(vormaInterp* interp, int argc, char** argv, void*) {
  if (argc < 2) return vormaWrongArgs(interp, argc, argv);
  const char* word = argv[1];
  if (!std::strchr(word, '.'))
    return queltError(interp, "struct %s: Member field '%s' is invalid (Requires .)", argv[0], word);
  vormaVar* root = queltStructRoot(queltStructOfWord(interp, word));
  if (!root) return queltError(interp, "struct item: struct variable '%s' not found", word);
  vormaVar* f = queltStructField(root, word, false);
  if (!f || !queltFieldBytes(f, false))
    return queltError(interp, "struct item: struct member '%s' not found", after_last(after_last(word, "::"), "."));
  vormaSetResultStr(interp, field_text(f));
  return VORMA_OK;
}

int vormaCommandStructPut(vormaInterp* interp, int argc, char** argv, void*) {
  if (argc < 3) return vormaWrongArgs(interp, argc, argv);
  const char* word = argv[1];
  if (!std::strchr(word, '.'))
    return queltError(interp, "struct %s: Member field '%s' is invalid (Requires .)", argv[0], word);
  int64_t length = -1;
  if (argc > 3) {
    length = std::strtoll(argv[3], nullptr, 10);
    if (length < 1) return queltError(interp, "struct %s: Invalid struct member length '%s'", argv[0], argv[3]);
  }
  vormaVar* v = queltStructOfWord(interp, word);
  if (!v) {
    std::string name(word, static_cast<size_t>(std::strchr(word, '.') - word));
    return queltError(interp, "struct put: Struct variable '%s' not found", name.c_str());
  }
  vormaVar* root = queltStructRoot(v);
  if (!root) return queltError(interp, "%s %s: Unexpected error", argv[0], word);
  vormaVar* f = queltStructField(root, word, true);
  if (!f) return queltError(interp, "struct put: Struct member '%s' not found", word);
  if (f->size < 1) return queltError(interp, "struct put: Field size %li <= 0", static_cast<long>(f->size));
  uint8_t* p = queltFieldBytes(f, true);
  if (!p) return queltError(interp, "struct put: Invalid address");
  const char* value = argv[2];
  int64_t have = static_cast<int64_t>(std::strlen(value));
  if (length < 0) length = have;
  if (length > f->size) length = f->size;
  if (length > have) length = have;
  std::memset(p, 0, static_cast<size_t>(f->size));
  std::memcpy(p, value, static_cast<size_t>(length));
  vormaSetResultStr(interp, std::to_string(queltFieldAddress(f)));
  return VORMA_OK;
}

bool queltFieldText(const vormaVar* field, std::string& text) {
  if (!field || field->type != VT_FIELD || !queltFieldBytes(field, false)) return false;
  text = field_text(field);
  return true;
}
