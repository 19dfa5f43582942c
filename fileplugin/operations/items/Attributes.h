// VnFile_GetFileAttribute, VnFile_SetFileAttribute and its step, VnFile_GetFileCreator,
// VnFile_GetFileType and VnFile_GetExtension: the Finder attributes of an item.
#pragma once

#include "fileplugin/core/PathParameterRecord.h"

#include "host/sdk/TbWrapper.h"

#include <cstdint>

namespace varnel {

// The changes one call of VnFile_SetFileAttribute asks for.
struct FileAttributeRequest {
  uint8_t lock = 0;
  uint8_t unlock = 0;
  uint8_t setArchive = 0; // accepted; the catalogue has no archive attribute
  uint8_t resetArchive = 0;
  uint8_t hide = 0;
  uint8_t unhide = 0;
  uint8_t setCreator = 0;
  uint8_t setFileType = 0;
  uint8_t setComment = 0;
  uint8_t setLabel = 0;
  int32_t labelNumber = 0; // 0 to 7
};

enum class CatalogAttribute { lock, archive, hidden, label, finderComment };

// VnFile_GetFileAttribute.
int32_t getFileAttributeImpl(int16_t id, const tbx::ExprEnv &environment,
                             const tbx::DataVect &parameters, tbx::Data &result);
// VnFile_SetFileAttribute with its step.
int32_t setFileAttributeImpl(int16_t id, const tbx::ExprEnv &environment,
                             const tbx::DataVect &parameters, tbx::Data &result);
// VnFile_GetFileCreator and VnFile_GetFileType.
int32_t getFileCreatorTypeImpl(int16_t id, const tbx::ExprEnv &environment,
                               const tbx::DataVect &parameters, tbx::Data &result);
// VnFile_GetExtension.
int32_t getExtensionImpl(int16_t id, const tbx::ExprEnv &environment,
                         const tbx::DataVect &parameters, tbx::Data &result);

// Sets the result to the attribute's value; 0 or the error (the result then unset).
int32_t getCatalogAttribute(CatalogAttribute attribute, const FileSpecRecord *record,
                            const tbx::DataVect &parameters, tbx::Data &result);
// Carries out the request; the text is the creator, type or comment. A lock or visibility change
// made before a later failure stays.
int32_t setCatalogAttributes(const FileAttributeRequest &request, const FileSpecRecord *record,
                             const tbx::Text &text);

} // namespace varnel
