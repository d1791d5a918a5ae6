// Plug-in libraries through the dynamic loader.
#include "platform/dynlib.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/files.h"

namespace qplat {

namespace {

// The reason the last library_open failed. Each open clears it first; library_symbol and
// library_close leave it alone.
std::string g_error;

bool has_folder(const std::string& name) { return name.find_first_of("/\\") != std::string::npos; }

std::string program_folder() {
  std::string buf(256, '\0');
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n <= 0) return std::string();
    // readlink cuts a long path without saying so, so a completely full buffer counts as cut and
    // is doubled.
    if (static_cast<size_t>(n) < buf.size()) {
      buf.resize(static_cast<size_t>(n));
      break;
    }
    buf.resize(buf.size() * 2);
  }
  size_t slash = buf.rfind('/');
  // The slash is kept so that a file name can be appended directly; failure gives an empty string.
  return slash == std::string::npos ? std::string() : buf.substr(0, slash + 1);
}

void* open_file(const std::string& path) {
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    // dlerror forgets its message once read, so it is read just once.
    const char* e = dlerror();
    g_error = e ? e : "cannot load " + path;
  }
  return module;
}

bool is_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string library_file_name(const std::string& name) {
  size_t n = name.size();
  // "Sound.DLL" becomes "Sound.so"; a name with another ending passes unchanged.
  if (n >= 4 && strcasecmp(name.c_str() + n - 4, ".dll") == 0) return name.substr(0, n - 4) + ".so";
  return name;
}

void* library_open(const std::string& name) {
  g_error.clear();
  std::string file = library_file_name(name);
  if (has_folder(file)) {
    std::string native;
    if (!native_path(file.c_str(), native)) {
      g_error = "bad path " + file;
      return nullptr;
    }
    // A relative folder part is the caller's choice; dlopen takes it as written.
    if (native.find('/') == std::string::npos) native = "./" + native;
    return open_file(native);
  }
  // If the program's folder is unknown this is just the file name, which fails the slash test
  // below and falls through to the loader's search.
  std::string beside = program_folder() + file;
  if (!beside.empty() && beside[0] == '/' && is_file(beside)) return open_file(beside);
  // A name without a slash: the loader's own search, which never looks in
  // the working folder by itself.
  return open_file(file);
}

void* library_symbol(void* module, const char* symbol) {
  if (!module || !symbol) return nullptr;
  return dlsym(module, symbol);
}

bool library_close(void* module) { return module && dlclose(module) == 0; }

std::string library_error() { return g_error; }

}  // namespace qplat
