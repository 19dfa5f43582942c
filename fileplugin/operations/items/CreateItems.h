// VnFile_CreateFile, VnFile_CreateFolder and their steps, and the two building blocks other
// operations create their files and folders with.
#pragma once

#include "fileplugin/core/PathParameterRecord.h"

#include "host/sdk/TbWrapper.h"

#include <cstdint>

namespace varnel {

// VnFile_CreateFile with its step.
int32_t createFileImpl(int16_t id, const tbx::ExprEnv &environment, const tbx::DataVect &parameters,
                       tbx::Data &result);
// VnFile_CreateFolder with its step.
int32_t createFolderImpl(int16_t id, const tbx::ExprEnv &environment,
                         const tbx::DataVect &parameters, tbx::Data &result);

// Creates an empty file at the path with that creator and type in its Finder information (each 0
// when its flag is set; a file with neither gets no Finder information). -48 when the item
// exists, also when it appears between the check and the creation, which never touches it. With
// an out pointer the caller receives a record of the new file (with its POSIX path when the
// options hold 0x4) and frees it.
int32_t createEmptyFile(bool noCreator, bool noType, const tbx::Text &path, uint32_t creator,
                        uint32_t type, FileSpecRecord **newFileOut, uint32_t options);
// The creation step of createEmptyFile on a record made for the new file: -48 when the record
// names an existing item, the record maker's code when it is not parent-only.
int32_t createEmptyFileAtRecord(const FileSpecRecord *record, uint32_t creator, uint32_t type,
                                FSRef *newRefOut);
// Creates the folder and the folders missing above it, top down. Folders created before a
// failure stay. With an out pointer the caller receives a record of the new folder.
int32_t createFolderPath(const tbx::Text &path, FileSpecRecord **newFolderOut);
int32_t createFolders(const tbx::Text &path);
// Appends the path up to and including its last ":" (nothing for a folder path, a path without a
// ":" or one whose container prefix cannot be taken off).
void getParentFolderPath(const tbx::Text &path, tbx::Text &parentOut);

} // namespace varnel
