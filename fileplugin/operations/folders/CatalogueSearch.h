// The catalogue search of VnFile_Search: the whole volume's catalogue searched by name in
// batches through one process-wide iterator, and the hits cut down to the searched folder.
#pragma once

#include "fileplugin/core/PathParameterRecord.h"
#include "fileplugin/operations/folders/ListFolder.h"

#include "host/sdk/TbWrapper.h"

#include <CoreServices/CoreServices.h>

#include <cstdint>

namespace varnel {

// One batch of at most `capacity` hits below the root of the folder's volume. Search start 1
// begins a new search; any other start goes on with the open one. 0 while more hits may follow,
// -43 once the search is complete, else the failure (the iterator is then closed).
int32_t searchCatalogBatch(const FSRef *folder, FSRef *refs, HFSUniStr255 *names,
                           ItemCount capacity, ItemCount *count, int32_t searchStart,
                           const FolderListOptions &options);
// Closes the search's iterator when one is open.
void closeCatalogueSearch();
// Keeps the lines of the text that begin with the folder's HFS path (all of them when the
// folder is a volume's root), in their order.
int32_t keepPathsInsideFolder(const FileSpecRecord *folder, tbx::Text &text);
// True when the HFS path, less a final ":", holds no ":".
bool hfsPathIsVolume(const tbx::Text &path);

} // namespace varnel
