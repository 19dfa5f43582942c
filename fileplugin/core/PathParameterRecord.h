// The FileSpec record: one file, folder or piece of container data named by a path or container
// parameter, with the parsing of HFS paths and container references into it.
#pragma once

#include "host/sdk/TbWrapper.h"

#include <CoreFoundation/CoreFoundation.h>
#include <CoreServices/Files.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace varnel {

// Prefix flags of makeFileSpecFromPath and stripContainerPrefixes.
inline constexpr uint32_t kAcceptFileMacPrefix = 0x1;
inline constexpr uint32_t kAcceptImageMacPrefix = 0x10;
inline constexpr uint32_t kAcceptMovieMacPrefix = 0x100;
inline constexpr uint32_t kAllowSeveralLines = 0x1000000;
inline constexpr uint32_t kOneLinePrefixes = 0x333;
inline constexpr uint32_t kSeveralLinePrefixes = 0x1000333;

// Resolver flags.
inline constexpr uint32_t kMakePosixPathWhenFound = 0x4;
inline constexpr uint32_t kMakePosixPathAlways = 0x8;
inline constexpr uint32_t kMakePosixPathText = 0x10;

// The longest POSIX path text a record keeps, terminator excluded.
inline constexpr uint32_t kMaximumPosixPathText = 1023;

struct FileSpecRecord {
  uint8_t parentOnly = 0;
  FSRef itemRef{};
  FSRef parentRef{};
  CFStringRef leafName = nullptr;
  CFStringRef posixPath = nullptr;
  FILE *file = nullptr;
  char *posixPathText = nullptr;
  tbx::BinaryDataUniquePtr *containerData = nullptr;
  int32_t streamIndex = 0;
  uint32_t streamSize = 0;
  int64_t position = 0;
  int32_t forkRef = 0;
};

int32_t newFileSpec(FileSpecRecord **out);
int32_t newFileSpecFromRef(const FSRef *ref, FileSpecRecord **out);
// A record of the folder holding the record's item; a volume's root folder gives a zero reference.
int32_t newParentFileSpec(const FileSpecRecord *record, FileSpecRecord **out);
// Parses a path parameter. A record is handed out on success and, with -43 or another failure,
// while the record is parent-only; otherwise *out is null.
int32_t makeFileSpecFromPath(uint32_t prefixFlags, const tbx::Text &text, uint32_t resolverFlags,
                             bool appendColon, FileSpecRecord **out);
// For an item to be created: a missing item gives 0 (parent-only record), an existing one -48.
int32_t makeFileSpecForNewItem(uint32_t prefixFlags, const tbx::Text &text, uint32_t resolverFlags,
                               bool appendColon, FileSpecRecord **out);
// The parameter at the cursor (advanced by one): container data with streams, or a path.
int32_t makeFileSpecFromParam(const tbx::DataVect &parameters, uint32_t *cursor,
                              uint32_t prefixFlags, uint32_t resolverFlags, bool appendColon,
                              FileSpecRecord **out);
// Frees the record and what it owns (not an open stream or fork) and nulls the pointer.
void disposeFileSpec(FileSpecRecord **record);

// Owns a record for one scope: it is freed on every way out.
struct FileSpecOwner {
  FileSpecRecord *record = nullptr;
  FileSpecOwner() = default;
  FileSpecOwner(const FileSpecOwner &) = delete;
  FileSpecOwner &operator=(const FileSpecOwner &) = delete;
  ~FileSpecOwner() { disposeFileSpec(&record); }
};
CFStringRef getFileSpecPathString(const FileSpecRecord *record);
// The record's POSIX path in UTF-8; empty when it has none.
std::string posixPathOf(const FileSpecRecord *record);
// Gives the record its POSIX path when the item exists, resolving a parent-only record whose item
// has appeared since.
int32_t resolveSpecPath(FileSpecRecord *record);
// resolveSpecPath for a caller that reads the file or replaces it: a file replaced at its name by
// another regular file since the record was made (a program that saves by rename) is the file
// there now, looked up again, so that the call reads or replaces one of its versions instead of
// failing.
int32_t resolveSpecPathOfFile(FileSpecRecord *record);

// Reduces a container-reference text in place to the HFS path it names; 0 or -4254.
int32_t stripContainerPrefixes(uint32_t prefixFlags, tbx::Text &text);
// 0 for none, else the kind of the line's prefix (1 "filemac:" ... 10 "size:").
int32_t containerPrefixKind(const tbx::Text &text);
bool replaceContainerPrefix(tbx::Text &text, const char *prefix, char separator);

int32_t resolvePathIntoFileSpec(uint32_t length, const char *path, uint32_t resolverFlags,
                                FileSpecRecord *record);
int32_t posixPathToFileSpec(const char *posixPath, FileSpecRecord *record, bool *isFolderOut);
// The HFS path of the record's item (useItem) or of its parent folder and leaf name.
int32_t fileSpecToHFSPath(const FileSpecRecord *record, char *buffer, uint32_t size,
                          uint32_t *lengthOut, bool useItem);
int32_t fileSpecToHFSPathText(const FileSpecRecord *record, tbx::Text &text, bool useItem);

} // namespace varnel
