// Runs PostScript through Ghostscript's library in a child process with a time and a memory
// limit, so that no program can hang, exhaust or take over the process that asked.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tbx_cg {

struct PostScriptLimits {
  std::chrono::milliseconds time;
  size_t memoryBytes;
};

// Whether Ghostscript's library is there (the first call loads it); `error` says why not.
bool ghostscriptAvailable(std::string *error);

// The limits the environment sets (see CGPSConverterConvert).
PostScriptLimits postScriptLimitsFromEnvironment();

// Removes the private folders, and the copies of documents in them, that conversions of this user
// left in the temporary folder when their processes were all killed before they could; folders in
// use are left alone. A service calls it as it starts. Answers how many went.
int removeAbandonedConversions();

// A request to end a conversion early: raised from any thread, it ends the conversion running
// (or the next to start) at once, its interpreter killed, and is used up by it.
class ConversionAbort {
public:
  ConversionAbort();
  ~ConversionAbort();
  ConversionAbort(const ConversionAbort &) = delete;
  ConversionAbort &operator=(const ConversionAbort &) = delete;

  void raise();
  // Whether it was raised, and lowers it.
  bool take();
  // Readable while raised.
  int descriptor() const { return descriptor_; }

private:
  int descriptor_;
};

// The PDF Ghostscript's pdfwrite device makes of the program, or nullopt when it fails, passes a
// limit, is aborted or makes no PDF; then *failure, when given, says which in a few words. The
// program's temporary files live in a private folder of its own that is removed afterwards,
// whatever the outcome.
std::optional<std::vector<uint8_t>> convertPostScriptToPDF(const uint8_t *program, size_t length,
                                                           const PostScriptLimits &limits,
                                                           ConversionAbort *abort = nullptr,
                                                           std::string *failure = nullptr);

} // namespace tbx_cg
