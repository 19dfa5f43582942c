// The Support framework's path of a file in the three forms the host keeps it in; the view library
// only stores and copies it.
#pragma once

#include "host/support/unistring.h"

namespace Zenth {

struct UniversalPath {
  unistring hostPath;
  unistring posixPath;
  unistring url;

  bool IsEmpty() const { return hostPath.empty() && posixPath.empty() && url.empty(); }
  friend bool operator==(const UniversalPath &, const UniversalPath &) = default;
};

} // namespace Zenth
