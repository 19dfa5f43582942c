// Listing an archive's entries with zipinfo, and VnFile_GetZipInfo over that listing.
#include "fileplugin/operations/archives/ZipListing.h"

#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileAccess.h"
#include "fileplugin/core/LineEndings.h"
#include "fileplugin/core/ParametersAndResults.h"
#include "fileplugin/core/PathParameterRecord.h"
#include "fileplugin/core/ShellCommand.h"
#include "fileplugin/core/Switches.h"
#include "fileplugin/operations/archives/ArchiveTools.h"
#include "fileplugin/operations/archives/ToolExitStatus.h"
#include "fileplugin/operations/archives/ZipArchives.h"

#include <vector>

namespace varnel {

namespace {

// Runs zipinfo over an archive and hands the entry names back as text with one name a line. A call
// goes from getZipInfoImpl to getZipInfo, which turns the path parameter into a POSIX path and
// gives it to listZipEntries for the tool run. If a skip switch is set, filterListing then cuts
// the text up with listingLines and rebuilds it without the unwanted names. Nothing is kept
// between calls, and failures travel as status codes until getZipInfoImpl puts them into the
// result.
bool endsWith(const std::u16string &text, std::u16string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The listing without the entries the switches leave out.
void filterListing(const tbx::Text &listing, bool skipMacOSXItems, bool skipDSStore,
                   tbx::Text &result) {
  std::u16string kept;
  for (const std::u16string &line : listingLines(listing)) {
    // Only the start of the line is tested, so "__MACOSX/a" goes while "docs/__MACOSX/a" stays.
    if (skipMacOSXItems && line.starts_with(u"__MACOSX/"))
      continue;
    // The slash in the suffix spares names that merely end alike: "a/.DS_Store" is dropped,
    // "a/my.DS_Store" is kept.
    if (skipDSStore && (line == u".DS_Store" || endsWith(line, u"/.DS_Store")))
      continue;
    kept += line;
    kept += u'\r';
  }
  result.AssignUnicodeWithLength(kept.data(), static_cast<uint32_t>(kept.size()));
}

int32_t getZipInfo(const tbx::DataVect &parameters, tbx::Text &listing) {
  if (parameters.Size() < 2)
    return kParameterError;
  std::vector<char> switches;
  uint32_t cursor = 0;
  tbx::TextUniquePtr path;
  readSwitchesAndPath(parameters, switches, *path, &cursor);
  FileSpecOwner archive;
  if (int32_t status = makeFileSpecFromPath(kOneLinePrefixes, *path, kMakePosixPathWhenFound, false,
                                            &archive.record);
      status != 0)
    return status;
  // A folder found at the path is turned down here, before any tool is started.
  if (specIsFolder(archive.record))
    return kFileNotFoundError;
  std::string archivePath;
  if (int32_t status = posixPathOfRecord(archive.record, &archivePath); status != 0)
    return status;
  tbx::TextUniquePtr entries;
  if (int32_t status = listZipEntries(switches.data(), archivePath, *entries); status != 0)
    return status;
  const bool skipMacOSXItems = hasSwitch(switches.data(), "-SkipHiddenMacOSXItems");
  const bool skipDSStore = hasSwitch(switches.data(), "-SkipDS_Store");
  if (skipMacOSXItems || skipDSStore)
    filterListing(*entries, skipMacOSXItems, skipDSStore, listing);
  else
    listing.SetText(*entries);
  return 0;
}

} // namespace

int32_t listZipEntries(const char *switches, const std::string &archivePosixPath,
                       tbx::Text &listing) {
  // The limit is read first, so a bad one ends the call before the archive is opened.
  uint32_t timeoutTicks = 0;
  if (int32_t status = timeLimitFromSwitches(switches, &timeoutTicks); status != 0)
    return status;
  // zipinfo reads the archive through the descriptor it is handed: nothing is made anywhere.
  UniqueDescriptor archive(-1);
  if (int32_t status = openArchive(archivePosixPath, archive); status != 0)
    return status;
  int32_t exitStatus = 0;
  const int32_t status =
      runArchiveTool(timeoutTicks, {"zipinfo", "-1", handedPath()}, -1, archive.get(),
                     {{handedPath(), archivePosixPath}}, listing, &exitStatus);
  // This comes before the status is looked at, because listingLines cuts at CR and would take
  // zipinfo's LF-separated output for a single line.
  convertLineEndings(listing, kLineEndingLFtoCR);
  return exitStatus != 0 ? unzipExitStatusToOSErr(exitStatus) : status;
}

std::vector<std::u16string> listingLines(const tbx::Text &listing) {
  const uint32_t size = listing.GetSize();
  std::u16string units(size, u'\0');
  if (size > 0)
    listing.GetUnicode(units.data(), 0, size);
  std::vector<std::u16string> lines;
  std::size_t start = 0;
  while (start < units.size()) {
    std::size_t end = units.find(u'\r', start);
    if (end == std::u16string::npos)
      end = units.size();
    // Two CRs in a row make end equal to start, so "a\r\rb" yields "a" and "b". A last line
    // without a CR ends at the text's size and is kept.
    if (end > start)
      lines.push_back(units.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

int32_t getZipInfoImpl(int16_t, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                       tbx::Data &result) {
  tbx::TextUniquePtr listing;
  // A failure reaches the caller through the result, as the function itself returns 0 either way.
  setTextOrErrorResult(getZipInfo(parameters, *listing), *listing, result);
  return 0;
}

} // namespace varnel
