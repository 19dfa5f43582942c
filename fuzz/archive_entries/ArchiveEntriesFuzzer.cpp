// The file plug-in's reading of an archive's entry names: a listing (names separated by carriage
// returns, as zipinfo's lines arrive) scanned for its top level, and the first file and folder
// names turned into items of the destination folder, which they must never reach past.
#include "fileplugin/operations/archives/ArchivePaths.h"
#include "fileplugin/operations/archives/ZipListing.h"
#include "host/sdk/HostValues.h"

#include "fuzz/support/FuzzInput.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

std::u16string unitsOf(const tbx::Text &text) {
  std::u16string units(text.GetSize(), u'\0');
  if (!units.empty())
    text.GetUnicode(units.data(), 0, static_cast<uint32_t>(units.size()));
  return units;
}

// The entry's name must become exactly one more name of the destination's path.
void checkOneNameDeeper(const std::u16string &entryName) {
  tbx::TextUniquePtr path;
  tbx_host::assignUtf8(*path, "Macintosh HD:Users:me:Destination");
  const std::u16string before = unitsOf(*path);
  varnel::appendEntryNameToFolderPath(entryName, *path);
  const std::u16string after = unitsOf(*path);
  if (after.compare(0, before.size(), before) != 0 ||
      std::count(after.begin(), after.end(), u':') !=
          std::count(before.begin(), before.end(), u':') + 1)
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  tbx_fuzz::FuzzInput input(data, size);
  tbx::TextUniquePtr listing;
  tbx_host::assignUtf8(*listing, input.rest());
  varnel::ArchiveTopLevel top;
  for (const std::u16string &line : varnel::listingLines(*listing))
    varnel::addListingLine(top, line);
  if (top.files > 0) {
    if (top.firstFile.empty() || top.firstFile.find(u'/') != std::u16string::npos)
      std::abort();
    checkOneNameDeeper(top.firstFile);
  }
  if (top.folders > 0)
    checkOneNameDeeper(top.firstFolder);
  return 0;
}
