// The file plug-in's reading of an archive's entry names: a listing (names separated by carriage
// returns, as zipinfo's lines arrive) cut into lines and scanned for its top level, which counts
// no more items than the listing has lines.
#include "fileplugin/operations/archives/ArchivePaths.h"
#include "fileplugin/operations/archives/ZipListing.h"
#include "host/sdk/HostValues.h"

#include "fuzz/support/FuzzInput.h"

#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  tbx_fuzz::FuzzInput input(data, size);
  tbx::TextUniquePtr listing;
  tbx_host::assignUtf8(*listing, input.rest());
  const std::vector<std::u16string> lines = varnel::listingLines(*listing);
  varnel::ArchiveTopLevel top;
  for (const std::u16string &line : lines) {
    if (line.empty())
      std::abort();
    varnel::addListingLine(top, line);
  }
  if (top.files < 0 || top.folders < 0 ||
      static_cast<std::size_t>(top.files) + static_cast<std::size_t>(top.folders) > lines.size())
    std::abort();
  return 0;
}
