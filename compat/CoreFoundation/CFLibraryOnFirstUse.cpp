// Opening libraries on first use: dlopen by soname, dlsym by name, and the test hook that makes
// a library look missing.
#include "CFLibraryOnFirstUse.h"

#include <dlfcn.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace cfinternal {
namespace {

// The soname without ".so" and what follows ("libgs.so.10" is "libgs").
std::string libraryName(const char *soname) {
  const char *suffix = std::strstr(soname, ".so");
  return suffix ? std::string(soname, suffix) : std::string(soname);
}

bool listedAsUnavailable(const char *soname) {
  const char *setting = std::getenv("TBX_UNAVAILABLE_LIBRARIES");
  if (setting == nullptr)
    return false;
  const std::string name = libraryName(soname);
  const std::string list = std::string(":") + setting + ":";
  return list.find(":" + name + ":") != std::string::npos;
}

// A library named "$ORIGIN/<file>" lies beside this one. The loader would read $ORIGIN as the
// folder of the object that calls dlopen, which is not this library when a tool intercepts
// dlopen (ThreadSanitizer's runtime does), so the name is made whole here. False when the
// path does not fit.
bool pathBesideThisLibrary(const char *soname, char (&path)[PATH_MAX]) {
  static constexpr char kOrigin[] = "$ORIGIN/";
  Dl_info self{};
  if (std::strncmp(soname, kOrigin, sizeof kOrigin - 1) != 0 ||
      dladdr(reinterpret_cast<void *>(&pathBesideThisLibrary), &self) == 0 ||
      self.dli_fname == nullptr)
    return false;
  const char *slash = std::strrchr(self.dli_fname, '/');
  const int folderLength = slash ? static_cast<int>(slash - self.dli_fname) : 1;
  const char *folder = slash ? self.dli_fname : ".";
  const int written = std::snprintf(path, sizeof path, "%.*s/%s", folderLength, folder,
                                    soname + sizeof kOrigin - 1);
  return written > 0 && static_cast<size_t>(written) < sizeof path;
}

} // namespace

void *LibrarySymbols::find(const char *name) {
  for (void *handle : handles_)
    if (void *symbol = dlsym(handle, name))
      return symbol;
  if (missing_.empty())
    missing_ = name;
  return nullptr;
}

bool LibraryFunctionsLoader::open(const std::vector<const char *> &sonames, LibrarySymbols &symbols,
                                  std::string &error) {
  for (const char *soname : sonames) {
    if (listedAsUnavailable(soname)) {
      error = std::string(soname) + " is missing (TBX_UNAVAILABLE_LIBRARIES names it)";
      return false;
    }
    // Local: the library's symbols serve only the stand-in that opened it.
    void *handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char *reason = dlerror();
      error =
          std::string(soname) + " cannot be loaded (" + (reason ? reason : "no reason given") + ")";
      return false;
    }
    symbols.handles_.push_back(handle);
  }
  return true;
}

bool LibraryFunctionsLoader::finish(const LibrarySymbols &symbols, std::string &error) {
  if (symbols.missing_.empty())
    return true;
  error = "the installed library has no function " + symbols.missing_;
  return false;
}

void LibraryFunctionsLoader::report(const std::string &error) {
  std::fprintf(stderr, "%s\n", error.c_str());
}

} // namespace cfinternal

// No lock: two threads that make the first call of one function at once both open the library
// (which only counts the second opening) and store the same address. Holding a lock across
// dlopen could deadlock against a library initialiser that, under the loader's lock, calls into
// a stand-in.
void *CFInternalResolveFirstCall(cfinternal::FirstCallLibrary *library, uint32_t index) noexcept {
  const char *name = library->names + library->nameOffsets[index];
  void *handle = __atomic_load_n(&library->handle, __ATOMIC_ACQUIRE);
  if (handle == nullptr) {
    char besideThisLibrary[PATH_MAX];
    const char *file = cfinternal::pathBesideThisLibrary(library->soname, besideThisLibrary)
                           ? besideThisLibrary
                           : library->soname;
    // Global, as a library linked at the start would be.
    handle = dlopen(file, RTLD_LAZY | RTLD_GLOBAL);
    if (handle == nullptr) {
      const char *reason = dlerror();
      std::fprintf(stderr, "error while loading shared libraries: %s (needed for %s)\n",
                   reason ? reason : library->soname, name);
      _exit(127);
    }
    __atomic_store_n(&library->handle, handle, __ATOMIC_RELEASE);
  }
  void *function = dlsym(handle, name);
  if (function == nullptr) {
    std::fprintf(stderr, "symbol lookup error: %s: undefined symbol: %s\n", library->soname, name);
    _exit(127);
  }
  __atomic_store_n(&library->functions[index], function, __ATOMIC_RELEASE);
  return function;
}
