// MD5 digests of texts, values and files, and the password scrambler whose
// texts travel as Base64.
#include "commands/values/digests.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/vars/arrays.h"
#include "core/command.h"
#include "core/vars/options.h"
#include "incw/encodings.h"
#include "incw/md5.h"
#include "incw/random.h"

namespace {

int queltCommandMd5(vormaInterp* interp, int argc, char** argv, void*) {
  char digest[33];
  if (queltHasOption(argc, argv, 2, "-var")) {
    vormaVar* v = vormaFollowLinks(queltGetVar(interp, argv[1], -1));
    if (!v) return queltError(interp, "%s: Variable '%s' not found", argv[0], argv[1]);
    if (v->type != VT_AUTO) return queltError(interp, "%s: Variable '%s' is not a plain variable", argv[0], argv[1]);
    size_t n = v->size > 0 ? std::min(static_cast<size_t>(v->size), v->value.size()) : std::strlen(v->value.c_str());
    md5hex(digest, v->value.data(), n);
  } else {
    md5hex(digest, argv[1], std::strlen(argv[1]));
  }
  vormaSetResult(interp, digest, 32);
  return VORMA_OK;
}

// The scrambler's password: the last word from the third on that is not
// "-var". Null when there is none or it is empty.
const char* password_of(int argc, char** argv) {
  const char* pw = nullptr;
  for (int i = 2; i < argc; ++i)
    if (std::strcmp(argv[i], "-var") != 0) pw = argv[i];
  return pw && *pw ? pw : nullptr;
}

// The text to scramble or restore: the word, or the value of the variable it
// names with "-var". Null after a report.
const char* scramble_input(vormaInterp* interp, int argc, char** argv, const char* verb) {
  if (!queltHasOption(argc, argv, 2, "-var")) return argv[1];
  vormaVar* v = vormaFollowLinks(queltGetVar(interp, argv[1], -1));
  if (!v) {
    queltError(interp, "%s: Variable '%s' not found", argv[0], argv[1]);
    return nullptr;
  }
  if (v->type != VT_AUTO) {
    queltError(interp, "%s: Can't %s type '%s'", argv[0], verb, vormaVarTypeName(v->type));
    return nullptr;
  }
  return v->value.c_str();
}

int queltCommandEncrypt(vormaInterp* interp, int argc, char** argv, void*) {
  // An empty key would leave the text in the clear.
  const char* pw = password_of(argc, argv);
  if (!pw) return queltError(interp, "%s: A password is required", argv[0]);
  const char* text = scramble_input(interp, argc, argv, "encrypt");
  if (!text) return VORMA_ERROR;
  std::string bytes = text;
  seedrand(static_cast<uint32_t>(keyseed(pw)));
  scramble(bytes.data(), static_cast<int32_t>(bytes.size()), pw);
  char* encoded = nullptr;
  EncodeString64(reinterpret_cast<const unsigned char*>(bytes.data()), &encoded, static_cast<int32_t>(bytes.size()),
                 0, 0);
  if (!encoded || !*encoded) {
    std::free(encoded);
    vormaSetResult(interp, "", 0);
    return VORMA_ERROR;
  }
  vormaSetResult(interp, encoded, 0);
  std::free(encoded);
  return VORMA_OK;
}

int queltCommandDecrypt(vormaInterp* interp, int argc, char** argv, void*) {
  const char* pw = password_of(argc, argv);
  if (!pw) return queltError(interp, "%s: A password is required", argv[0]);
  const char* text = scramble_input(interp, argc, argv, "decrypt");
  if (!text) return VORMA_ERROR;
  char* decoded = nullptr;
  int32_t n = DecodeString64(text, &decoded);
  if (n < 1 || !decoded) {
    std::free(decoded);
    vormaSetResult(interp, "", 0);
    return VORMA_OK;
  }
  seedrand(static_cast<uint32_t>(keyseed(pw)));
  scramble(decoded, n, pw);
  // The restored text ends at its first zero byte.
  vormaSetResultStr(interp, std::string(decoded, strnlen(decoded, static_cast<size_t>(n))));
  std::free(decoded);
  return VORMA_OK;
}

const vormaCommandEntry kCommands[] = {
    {"decrypt", queltCommandDecrypt, 3},
    {"encrypt", queltCommandEncrypt, 3},
    {"md5", queltCommandMd5, 2},
    {"md5_file", vormaCommandMd5File},
};

}  // namespace

int vormaCommandMd5File(vormaInterp* interp, int argc, char** argv, void*) {
  // Counted here: file md5 calls this handler directly.
  if (argc != 2) return vormaWrongArgs(interp, argc, argv);
  // The word may be the script's own text: unescape a copy.
  std::string path = argv[1];
  if (vormaBackslashEscapes) vormaUnescapeInPlace(path.data()), path.resize(std::strlen(path.c_str()));
  char digest[33];
  if (!md5file(path.c_str(), digest)) {
    vormaSetResult(interp, "0", 0);
    return VORMA_OK;
  }
  vormaSetResult(interp, digest, 32);
  return VORMA_OK;
}

VORMA_STARTUP void vormaRegisterDigestCommands(vormaInterp* interp) { vormaRegisterTable(interp, kCommands); }
