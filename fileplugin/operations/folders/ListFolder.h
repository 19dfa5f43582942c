// VnFile_ListFolder and the folder lister: the names a folder holds, filtered and recursively,
// one relative name a line.
#pragma once

#include "host/sdk/TbWrapper.h"

#include <CoreServices/CoreServices.h>

#include <cstdint>

namespace varnel {

inline constexpr int32_t kShortNamesError = -4266;
// The lister's walk over one folder; the catalogue search drives the lister in mode 0.
inline constexpr int16_t kListModeCatalogueSearch = 0;
inline constexpr int16_t kListModeFolder = 1;
inline constexpr int16_t kListModeObsolete = 2;

struct FolderListOptions {
  bool listFiles = false;
  bool listFolders = false;
  bool showPointDirs = false; // read from the switches, used by nothing
  bool showInvisibles = false;
  bool showAliases = false;
  int16_t listMode = kListModeFolder;
  bool exactName = false;
  const unsigned char *searchName = nullptr; // length-prefixed, catalogue search only
  bool longNames = true;
  bool recursive = false;
  const tbx::Text *pathPrefix = nullptr; // the relative path of the folder being listed
  bool showPackageContents = false;
  bool encodeSlashes = false;
  char folderSuffix = 0;
};

// VnFile_ListFolder.
int32_t listFolderImpl(int16_t id, const tbx::ExprEnv &environment, const tbx::DataVect &parameters,
                       tbx::Data &result);
// Appends a line for every kept entry of the folder (and, recursively, of its subfolders) to
// the text; 0 or the error that ended the listing.
int32_t listFolderEntries(const FSRef *folder, int32_t searchStart, tbx::Text &text,
                          FolderListOptions options);

} // namespace varnel
