// VnFile_Search: reading its switches, choosing the engine and shaping the list of hits.
#include "fileplugin/operations/folders/Search.h"

#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/HostTexts.h"
#include "fileplugin/core/ParametersAndResults.h"
#include "fileplugin/core/PathParameterRecord.h"
#include "fileplugin/core/PluginState.h"
#include "fileplugin/core/Switches.h"
#include "fileplugin/core/SystemServices.h"
#include "fileplugin/operations/folders/CatalogueSearch.h"
#include "fileplugin/operations/folders/ListFolder.h"
#include "fileplugin/operations/folders/SystemQuerySearch.h"

#include <CoreServices/CoreServices.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace varnel {

namespace {

// Reads the switches, the folder and the search name in that order through one cursor, and picks
// the engine before the name because the engine decides the form the name is read in. The
// catalogue engine is driven here through the folder lister, while the other two share one call
// that gets the switch text itself. Hits or an error code come back to searchImpl, which turns
// either into the result text.
constexpr uint32_t kMaximumSearchNameBytes = 255;
constexpr char kExhaustiveSwitch[] = "-Exhaustive";

// Frees a record on every way out.
// The search name as a length-prefixed string of at most 255 bytes of UTF-8.
std::vector<unsigned char> lengthPrefixedName(const tbx::DataVect &parameters, uint32_t *cursor) {
  std::vector<char> utf8(kSwitchesBufferSize, '\0');
  getParamAsCString(parameters, utf8.data(), kSwitchesBufferSize, cursor, kEncodingUtf8);
  // The length has to fit the single leading byte, so a longer name is cut: 300 bytes become 255,
  // and the vector holds 256.
  const size_t length = std::min<size_t>(std::strlen(utf8.data()), kMaximumSearchNameBytes);
  std::vector<unsigned char> name(length + 1);
  name[0] = static_cast<unsigned char>(length);
  std::memcpy(name.data() + 1, utf8.data(), length);
  return name;
}

int32_t search(const tbx::DataVect &parameters, tbx::Text &hits, bool *returnAtEnd) {
  if (parameters.Size() < 3)
    return kParameterError;
  // Room for the switches and the word the engine choice may add.
  std::vector<char> switches(kSwitchesBufferSize + sizeof kExhaustiveSwitch, '\0');
  uint32_t cursor = 0;
  getParamAsCString(parameters, switches.data(), kSwitchesBufferSize, &cursor, kEncodingNative);
  *returnAtEnd = hasSwitch(switches.data(), "-ReturnAtEnd");
  const bool useSpotlight = hasSwitch(switches.data(), "-UseSpotlight");
  int32_t systemMajor = 0;
  int32_t systemMinor = 0;
  callGestalt(gestaltSystemVersionMajor, &systemMajor);
  callGestalt(gestaltSystemVersionMinor, &systemMinor);
  const SearchEngine engine =
      chooseSearchEngine(hostExtensionVersion(), systemMajor, systemMinor, useSpotlight,
                         hasSwitch(switches.data(), kExhaustiveSwitch));
  // searchWithSystemQuery is not told the engine; it looks for this word in the switches. Without
  // it, an enumeration chosen by version would run as a metadata query.
  if (engine == SearchEngine::Enumeration && !hasSwitch(switches.data(), kExhaustiveSwitch))
    std::strcat(switches.data(), kExhaustiveSwitch);

  tbx::TextUniquePtr folderPath;
  getParamAsText(parameters, *folderPath, &cursor);
  FileSpecOwner folder;
  // The folder is resolved whichever engine runs, so a bad path ends the search here, although
  // only the catalogue search goes on to use this record.
  if (int32_t status =
          makeFileSpecFromPath(kOneLinePrefixes, *folderPath, 0x1, true, &folder.record);
      status != 0)
    return status;
  tbx::TextUniquePtr searchNameText;
  std::vector<unsigned char> searchName;
  if (engine == SearchEngine::CatalogueSearch)
    searchName = lengthPrefixedName(parameters, &cursor);
  else
    getParamAsText(parameters, *searchNameText, &cursor);

  FolderListOptions options;
  options.listFiles = hasSwitch(switches.data(), "files");
  options.listFolders = hasSwitch(switches.data(), "folders");
  options.showPointDirs = hasSwitch(switches.data(), "showpointdirs");
  options.showInvisibles = hasSwitch(switches.data(), "showinvisibles");
  options.exactName = hasSwitch(switches.data(), "exactname");
  options.showAliases =
      hasSwitch(switches.data(), "showaliases") || hasSwitch(switches.data(), "showshortcuts");
  options.longNames = !hasSwitch(switches.data(), "shortnames");
  if (!options.listFiles && !options.listFolders)
    return kParameterError;
  // The options above serve these engines only for the check that files or folders were asked for;
  // the filters are read again from the switch text.
  if (engine != SearchEngine::CatalogueSearch)
    return searchWithSystemQuery(switches.data(), *folderPath, *searchNameText, hits);
  options.listMode = kListModeCatalogueSearch;
  // Points into the local vector, which has to outlive the listing call below.
  options.searchName = searchName.data();
  options.recursive = false;
  if (int32_t status = listFolderEntries(&folder.record->itemRef, 1, hits, options); status != 0)
    return status;
  return keepPathsInsideFolder(folder.record, hits);
}

} // namespace

SearchEngine chooseSearchEngine(int32_t extensionVersion, int32_t systemMajor, int32_t systemMinor,
                                bool useSpotlight, bool exhaustive) {
  // "-Exhaustive" in the switches always reaches the enumeration, also beside "-UseSpotlight".
  if (exhaustive)
    return SearchEngine::Enumeration;
  if (useSpotlight)
    return SearchEngine::MetadataQuery;
  // With extension version 55, system 10.10 gets the enumeration and 10.9 the catalogue search.
  if (extensionVersion >= 55 && systemMajor >= 10 && systemMinor >= 10)
    return SearchEngine::Enumeration;
  return SearchEngine::CatalogueSearch;
}

int32_t searchImpl(int16_t, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                   tbx::Data &result) {
  tbx::TextUniquePtr hits;
  bool returnAtEnd = false;
  const int32_t status = search(parameters, *hits, &returnAtEnd);
  if (status != 0) {
    // Hits gathered before the failure are dropped, so the result is either a list or an error,
    // not a mixture.
    hits->DeleteText(0, tbx::Text::npos);
    errorCodeToText(status, *hits);
  } else if (!returnAtEnd) {
    // Hit lines end in a carriage return, so the last one is taken off unless the caller asked to
    // keep it. Error texts are not shortened.
    removeLastChars(*hits, 1);
  }
  setResultTextInLocaleOfFirst(*hits, parameters, result);
  return 0;
}

} // namespace varnel
