// VnFile_Exists, VnFile_IsFree, VnFile_GetTypeOfItem, the three size functions and
// VnFile_GetFolderSize: questions about one item that change nothing.
#pragma once

#include "fileplugin/core/PathParameterRecord.h"

#include "host/sdk/TbWrapper.h"

#include <cstdint>

namespace varnel {

// VnFile_Exists.
int32_t existsImpl(int16_t id, const tbx::ExprEnv &environment, const tbx::DataVect &parameters,
                   tbx::Data &result);
// VnFile_IsFree.
int32_t isFreeImpl(int16_t id, const tbx::ExprEnv &environment, const tbx::DataVect &parameters,
                   tbx::Data &result);
// VnFile_GetTypeOfItem.
int32_t getTypeOfItemImpl(int16_t id, const tbx::ExprEnv &environment,
                          const tbx::DataVect &parameters, tbx::Data &result);
// VnFile_GetDataSize, VnFile_GetFileSize (the allocated size) and VnFile_GetResForkSize.
int32_t getFileSizeImpl(int16_t id, const tbx::ExprEnv &environment,
                        const tbx::DataVect &parameters, tbx::Data &result);
// VnFile_GetFolderSize.
int32_t getFolderSizeImpl(int16_t id, const tbx::ExprEnv &environment,
                          const tbx::DataVect &parameters, tbx::Data &result);

// The logical size (st_size) and the allocated size (blocks times 512) of the item itself, a final
// symbolic link not followed; both 0 on failure. An empty file is measured a second time through
// an open stream.
int32_t getPosixFileSizes(FileSpecRecord *record, int64_t *logicalSize, uint64_t *allocatedSize);
// The length of the resource fork; 0 when the file has none.
int32_t getResourceForkSize(const FileSpecRecord *record, uint64_t *size);

} // namespace varnel
