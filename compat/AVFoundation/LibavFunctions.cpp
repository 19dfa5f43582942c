// Loading FFmpeg's libraries on first use.
#include "LibavFunctions.h"

#include <stdexcept>

namespace avfoundation {

// Keeps one table of FFmpeg functions in a function-local static, whose construction C++ makes
// thread-safe; a failed load comes back as null from loadLibav and as an exception from libav.
const LibavFunctions *loadLibav(std::string *error) {
  static cfinternal::LibraryFunctions<LibavFunctions> functions(
      {TBX_SONAME_LIBAVUTIL, TBX_SONAME_LIBAVCODEC, TBX_SONAME_LIBAVFORMAT, TBX_SONAME_LIBSWSCALE},
      "reading and writing movies");
  return functions.get(error);
}

const LibavFunctions &libav() {
  std::string error;
  if (const LibavFunctions *functions = loadLibav(&error))
    return *functions;
  throw std::runtime_error(error);
}

} // namespace avfoundation
