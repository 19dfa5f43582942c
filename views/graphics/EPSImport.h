// EPS pictures: the PostScript section of EPS data (behind a DOS binary header or not), and its
// conversion to PDF by the Pagewright service.
#pragma once

#include <CoreFoundation/CFData.h>

#include <cstddef>
#include <optional>

struct EPSPostScriptSection {
  const unsigned char *bytes;
  std::size_t length;
};

// The PostScript section the DOS header points at, or the whole data when it has no such
// header; nothing when the header is cut short or points beyond the data.
std::optional<EPSPostScriptSection> FindEPSPostScriptSection(const void *bytes, std::size_t length);

// Converts PostScript to PDF through the Pagewright service, waiting at most 2 seconds: true when
// the service answered with PDF bytes, which were appended to pdf; false (nothing appended)
// otherwise.
bool MacConvertPSToPDF(const void *postScript, std::size_t length, CFMutableDataRef pdf);
