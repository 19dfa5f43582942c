// Loading libcurl on first use.
#include "mailplugin/transport/CurlLibrary.h"

#include <stdexcept>

// Keeps one function table in a static, so both ways in share it: one reports a failed load as
// text, the other throws that text.
const CurlFunctions *loadLibcurl(std::string *error) {
  static cfinternal::LibraryFunctions<CurlFunctions> functions({TBX_SONAME_LIBCURL},
                                                               "sending mail through libcurl");
  return functions.get(error);
}

const CurlFunctions &libcurl() {
  std::string error;
  if (const CurlFunctions *functions = loadLibcurl(&error))
    return *functions;
  throw std::runtime_error(error);
}
