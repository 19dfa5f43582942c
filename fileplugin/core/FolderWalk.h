// A walk over a folder tree that adds up file sizes (resource forks included) or lists
// entries, and the search for the first plain file in a folder.
#pragma once

#include "fileplugin/core/PathParameterRecord.h"

#include <cstdint>
#include <string>

namespace varnel {

struct FolderWalkOptions {
  bool includeFiles = false;
  bool listFolders = false;
  bool listDotEntries = false;
  bool includeHidden = false;
  bool includeLinks = false;
  bool recurse = false;
  bool sumSizes = false;
};

// Walks the folder of the record's POSIX path text (resolver flag 0x10); -50 without one. The
// total in bytes is added to *total.
int32_t getFolderSizeOfSpec(const FileSpecRecord *record, const FolderWalkOptions &options,
                            tbx::Text &listing, uint64_t *total);
// Walks the folder basePath + name; basePath grows by the name and "/" during the walk and is
// restored afterwards. A folder that may not be read (-47) is skipped with 0.
int32_t walkFolder(std::string &basePath, std::size_t rootLength, const std::string &name,
                   const FolderWalkOptions &options, tbx::Text &listing, uint64_t *total);
// Appends the entry's path relative to the walk's root and a CR (Mac OS Roman bytes).
void appendListingLine(const std::string &folderPath, std::size_t rootLength,
                       const std::string &name, tbx::Text &listing);
// The name of the first plain file (d_type regular) of a folder; "/" is appended to folderPath.
// -43 when there is none; a folder that may not be read gives 0 with the name unchanged.
int32_t findRegularFileInFolder(std::string &folderPath, std::string *name, bool skipHidden);

} // namespace varnel
