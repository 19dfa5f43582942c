// Inside the stand-ins: a system library opened when it is first needed rather than when the
// process starts, so that a process that never draws a PDF, decodes a movie or reads a raw file
// never loads poppler, FFmpeg or LibRaw (nor the hundred libraries they pull in). Not a platform
// interface.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

namespace cfinternal {

// Resolves functions by name in the libraries of one LibraryFunctions.
class LibrarySymbols {
public:
  // Sets `function` to the named function of the first library that has it; a name none of them
  // has makes the whole set unavailable.
  template <typename Function> void bind(Function &function, const char *name) {
    function = reinterpret_cast<Function>(find(name));
  }

private:
  friend class LibraryFunctionsLoader;
  void *find(const char *name);

  std::vector<void *> handles_;
  std::string missing_;
};

// Binds the member of a Functions struct that is named after the function:
// CF_BIND_FUNCTION(symbols, gsapi_exit).
#define CF_BIND_FUNCTION(symbols, function) (symbols).bind(function, #function)

// Opens libraries by soname and resolves functions in them. Used through LibraryFunctions.
class LibraryFunctionsLoader {
public:
  // Opens every library (each stays open for the rest of the process) and lets `bind` resolve
  // the functions; false, with `error` naming what is missing, when a library or a function is.
  template <typename Bind>
  static bool load(const std::vector<const char *> &sonames, std::string &error, Bind bind) {
    LibrarySymbols symbols;
    if (!open(sonames, symbols, error))
      return false;
    bind(symbols);
    return finish(symbols, error);
  }

  static void report(const std::string &error);

private:
  static bool open(const std::vector<const char *> &sonames, LibrarySymbols &symbols,
                   std::string &error);
  static bool finish(const LibrarySymbols &symbols, std::string &error);
};

// A set of functions of one or more libraries, loaded together at the first call of get().
// `Functions` is a struct of function pointers named after the functions, with a member
//   void bind(cfinternal::LibrarySymbols &symbols)
// that binds each of them. The libraries a test wants to see missing are named, without their
// versions, in $TBX_UNAVAILABLE_LIBRARIES ("libgs:libraw_r").
template <typename Functions> class LibraryFunctions {
public:
  LibraryFunctions(std::initializer_list<const char *> sonames, const char *purpose)
      : sonames_(sonames), purpose_(purpose) {}

  // The functions, or null when they cannot be loaded; `error`, when given, then says which
  // library is missing and what therefore cannot be done. The first failure is also written to
  // the standard error, as the dynamic loader reports a missing library.
  const Functions *get(std::string *error = nullptr) {
    std::call_once(loaded_, [this] {
      available_ = LibraryFunctionsLoader::load(
          sonames_, error_, [this](LibrarySymbols &symbols) { functions_.bind(symbols); });
      if (!available_) {
        error_ += ": " + purpose_ + " is not available";
        LibraryFunctionsLoader::report(error_);
      }
    });
    if (!available_ && error != nullptr)
      *error = error_;
    return available_ ? &functions_ : nullptr;
  }

private:
  std::vector<const char *> sonames_;
  std::string purpose_;
  std::once_flag loaded_;
  bool available_ = false;
  std::string error_;
  Functions functions_{};
};

// A library whose exported functions a stand-in calls through entry points generated for it
// (tbx_link_on_first_call in cmake/LinkOnFirstCall.cmake): the library is opened by the first call
// of any of them, and each function is found by its own first call.
struct FirstCallLibrary {
  const char *soname;
  const char *names;           // every function's name, each ended by a zero byte
  const uint32_t *nameOffsets; // where each function's name starts in `names`
  void **functions;            // each function once found; null until its first call
  void *handle;                // the library once opened
};

} // namespace cfinternal

// The function at `index` of the library, opening the library first if need be. A library or a
// function that cannot be found ends the process with the dynamic loader's exit status, as a
// missing library would have ended it at its start. Called by the generated entry points only.
extern "C" void *CFInternalResolveFirstCall(cfinternal::FirstCallLibrary *library,
                                            uint32_t index) noexcept;
