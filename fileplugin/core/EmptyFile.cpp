// Creating empty files with their type and creator.
#include "fileplugin/core/EmptyFile.h"

#include "fileplugin/core/ErrorCodes.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace varnel {

namespace {

// Longer names are cut to their first 2000 UTF-16 units, not refused.
constexpr CFIndex kMaximumNameUnits = 2000;

// A null string counts as length 0 and gives an empty vector, so the copy below is skipped.
std::vector<UniChar> unitsOfString(CFStringRef string) {
  const CFIndex length =
      std::min<CFIndex>(string ? CFStringGetLength(string) : 0, kMaximumNameUnits);
  std::vector<UniChar> units(static_cast<std::size_t>(length));
  if (length > 0)
    CFStringGetCharacters(string, CFRangeMake(0, length), units.data());
  return units;
}

} // namespace

int32_t handOutRecordOfRef(const FSRef &ref, FileSpecRecord **out, uint32_t options) {
  if (out == nullptr)
    return 0;
  const int32_t status = newFileSpecFromRef(&ref, out);
  // A failed record is not resolved; its status goes back to the caller unchanged.
  if (status == 0 && (options & kMakePosixPathWhenFound) != 0)
    resolveSpecPath(*out);
  return status;
}

int32_t createEmptyFileAtRecord(const FileSpecRecord *record, uint32_t creator, uint32_t type,
                                FSRef *newRefOut) {
  if (record == nullptr)
    return kParameterError;
  // Without parentOnly the record names an item that is already there, and the creation is refused
  // before the disk is touched.
  if (!record->parentOnly)
    return kDuplicateFileError;
  const std::vector<UniChar> name = unitsOfString(record->leafName);
  FSCatalogInfo info{};
  const FileInfo finder{type, creator, 0, {0, 0}, 0};
  // The catalogue record holds Finder information as raw bytes, so the structure is copied in
  // whole.
  std::memcpy(info.finderInfo, &finder, sizeof finder);
  return FSCreateFileUnicode(&record->parentRef, name.size(), name.data(), kFSCatInfoFinderInfo,
                             &info, newRefOut, nullptr);
}

int32_t createEmptyFile(bool noCreator, bool noType, const tbx::Text &path, uint32_t creator,
                        uint32_t type, FileSpecRecord **newFileOut, uint32_t options) {
  // Cleared first, so that each error return below leaves the caller with null.
  if (newFileOut != nullptr)
    *newFileOut = nullptr;
  FileSpecOwner record;
  int32_t status = makeFileSpecFromPath(kSeveralLinePrefixes, path, kMakePosixPathWhenFound, false,
                                        &record.record);
  // Success here is the failure case: the path led to an existing item.
  if (status == 0)
    return kDuplicateFileError;
  // Creation goes on only from "not found" with a parent-only record, which supplies the folder
  // and the new name.
  if (status != kFileNotFoundError || record.record == nullptr || !record.record->parentOnly)
    return status;
  FSRef newRef{};
  status =
      createEmptyFileAtRecord(record.record, noCreator ? 0 : creator, noType ? 0 : type, &newRef);
  if (status != 0)
    return status;
  return handOutRecordOfRef(newRef, newFileOut, options);
}

} // namespace varnel
