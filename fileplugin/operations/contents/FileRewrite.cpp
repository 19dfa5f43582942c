// The in-place rewrite through a temporary file, and the temporary file itself.
#include "fileplugin/operations/contents/FileRewrite.h"

#include "fileplugin/core/ByteHelpers.h"
#include "fileplugin/core/Dates.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileAccess.h"
#include "fileplugin/core/SystemServices.h"
#include "fileplugin/operations/copy/CatalogueCopyEngine.h"
#include "fileplugin/operations/items/CreateItems.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace varnel {

namespace {

// Rewrites a file so that a failed operation can be undone, either in place or into a new
// destination. RewriteTarget chooses between the two and passes in-place work to InPlaceRewrite,
// which relies on makeTempFileSpec for a temporary file on the same file system. That file is
// either a backup copy, while the original is rewritten directly, or the place for the new
// contents, which are exchanged with the original at the end. Callers run prepare, write, then
// finish with their status; a destructor reached without finish cleans up as after a failure.
const uint32_t kTrashCode = makeFourCharCode('t', 'r', 's', 'h');

// A path that cannot be converted comes back as an empty string, which callers test before they
// unlink or rename anything.
std::string posixPathOf(const FileSpecRecord *record) {
  std::unique_ptr<char[]> path(cfStringToNewUtf8(getFileSpecPathString(record)));
  return path ? std::string(path.get()) : std::string();
}

std::string folderOf(const std::string &path) {
  // "/a/b" gives "/a", "/b" gives "/", and a bare "b" gives the current folder.
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : slash == 0 ? "/" : path.substr(0, slash);
}

// A folder only we may read or change: ours, not a link, no rights for group and others.
bool isPrivateFolder(const struct stat &status) {
  return S_ISDIR(status.st_mode) && status.st_uid == geteuid() && (status.st_mode & 077) == 0;
}

// The per-user temporary folder when it lies on the file's file system and is ours alone; else
// a private folder made beside the file, which the caller removes again.
int32_t temporaryFolderFor(const std::string &filePath, std::string *folder,
                           std::string *privateFolder) {
  const std::string fileFolder = folderOf(filePath);
  struct stat fileFolderStatus {};
  if (stat(fileFolder.c_str(), &fileFolderStatus) != 0)
    return errnoToOSErr();
  FSRef temporaryRef{};
  // A failure in here is not an error: control falls through to the private folder beside the
  // file.
  if (FSFindFolder(kOnSystemDisk, kTemporaryFolderType, kCreateFolder, &temporaryRef) == noErr) {
    FileSpecRecord *record = nullptr;
    if (newFileSpecFromRef(&temporaryRef, &record) == 0) {
      FileSpecOwner owner;
      owner.record = record;
      resolveSpecPath(record);
      const std::string temporary = posixPathOf(record);
      struct stat status {};
      // The device must match because a rename cannot cross file systems. lstat refuses a link in
      // the folder's place, and the mask 022 refuses a folder that group or others may write to.
      if (!temporary.empty() && lstat(temporary.c_str(), &status) == 0 &&
          status.st_dev == fileFolderStatus.st_dev && S_ISDIR(status.st_mode) &&
          status.st_uid == geteuid() && (status.st_mode & 022) == 0) {
        *folder = temporary;
        return 0;
      }
    }
  }
  const std::string made = fileFolder + "/.TemporaryItems." + std::to_string(geteuid());
  // A folder that already exists is accepted here, and the checks below decide whether it may be
  // used.
  if (mkdir(made.c_str(), 0700) != 0 && errno != EEXIST)
    return errnoToOSErr();
  struct stat status {};
  if (lstat(made.c_str(), &status) != 0)
    return errnoToOSErr();
  // An existing entry of this name may be a link or belong to another user, so it has to pass the
  // same test as a new folder.
  if (!isPrivateFolder(status) || status.st_dev != fileFolderStatus.st_dev)
    return kPermissionError;
  *folder = made;
  *privateFolder = made;
  return 0;
}

} // namespace

void getFileTypeCreator(const FileSpecRecord *record, uint32_t *creator, uint32_t *type) {
  uint8_t info[16] = {};
  // Without a record or readable Finder information the file counts as plain text, with type
  // 'TEXT' and creator 'ttxt'.
  if (record == nullptr || getSpecTypeCreator(record, info) != 0) {
    *creator = makeFourCharCode('t', 't', 'x', 't');
    *type = makeFourCharCode('T', 'E', 'X', 'T');
    return;
  }
  FileInfo finder{};
  std::memcpy(&finder, info, sizeof finder);
  *type = finder.fileType;
  *creator = finder.fileCreator;
}

// An empty destination means the source itself. Otherwise the paths are compared unit by unit, so
// two spellings of one file, such as "a" and "A", count as different.
bool writesInPlace(const tbx::Text &sourcePath, const tbx::Text &destinationPath) {
  const uint32_t size = sourcePath.GetSize();
  if (destinationPath.GetSize() == 0)
    return true;
  if (size != destinationPath.GetSize())
    return false;
  std::unique_ptr<uint16_t[]> source(new uint16_t[size + 1]), destination(new uint16_t[size + 1]);
  if (size > 0) {
    sourcePath.GetUnicode(source.get(), 0, size);
    destinationPath.GetUnicode(destination.get(), 0, size);
  }
  return std::equal(source.get(), source.get() + size, destination.get());
}

bool rewritesCopyFirst() {
  int32_t major = 0, minor = 0;
  callGestalt(makeFourCharCode('s', 'y', 's', '1'), &major);
  callGestalt(makeFourCharCode('s', 'y', 's', '2'), &minor);
  return major > 9 && minor > 12;
}

int32_t makeTempFileSpec(const FileSpecRecord *source, const char *extension, uint32_t options,
                         FileSpecRecord **temporaryOut, bool copyFirst,
                         std::string *privateFolderOut) {
  *temporaryOut = nullptr;
  // Stays empty unless a private folder is used, so the rmdir calls that test it never touch the
  // per-user temporary folder.
  privateFolderOut->clear();
  if (source == nullptr)
    return kParameterError;
  uint32_t seconds = 0;
  currentMacSeconds(&seconds);
  std::string name = "_VARNELTMP" + std::to_string(seconds);
  if (extension != nullptr && *extension != '\0')
    name += std::string(".") + extension;
  std::string folder;
  if (int32_t status = temporaryFolderFor(posixPathOf(source), &folder, privateFolderOut);
      status != 0)
    return status;
  FSRef folderRef{};
  if (OSStatus error =
          FSPathMakeRef(reinterpret_cast<const UInt8 *>(folder.c_str()), &folderRef, nullptr);
      error != noErr)
    return error;
  tbx::TextUniquePtr nameText;
  nameText->Assign(name.c_str(), tbx::kEncodingUTF8);
  FSRef newRef{};
  int32_t status = 0;
  // A copy carries the former contents and serves as the backup; otherwise an empty file is made
  // to take the new contents.
  if (copyFirst) {
    HFSUniStr255 hfsName{};
    hfsName.length = static_cast<UInt16>(name.size());
    for (std::size_t index = 0; index < name.size(); ++index)
      hfsName.unicode[index] = static_cast<UniChar>(name[index]);
    status = copyFileSystemObject(&source->itemRef, &folderRef, &hfsName, &newRef);
  } else {
    status = createFileWithUnicodeName(&folderRef, *nameText, kTrashCode, kTrashCode, &newRef);
  }
  if (status == 0)
    status = newFileSpecFromRef(&newRef, temporaryOut);
  if (status == 0 && (options & (kMakePosixPathWhenFound | kMakePosixPathText)) != 0)
    resolveSpecPath(*temporaryOut);
  // rmdir removes only an empty folder, so a temporary file that another rewrite keeps there holds
  // it in place.
  if (status != 0 && !privateFolderOut->empty())
    rmdir(privateFolderOut->c_str());
  return status;
}

// A rewrite abandoned without finish is treated as failed, so the former contents are kept or put
// back.
InPlaceRewrite::~InPlaceRewrite() {
  if (!finished_)
    finish(kIOError);
  disposeFileSpec(&temporary_);
}

int32_t InPlaceRewrite::prepare(const char *extension, bool mayCopyFirst) {
  copyFirst_ = mayCopyFirst && rewritesCopyFirst();
  resolveSpecPath(file_);
  const int32_t status = makeTempFileSpec(file_, extension, kMakePosixPathWhenFound, &temporary_,
                                          copyFirst_, &privateFolder_);
  // After a failed prepare there is nothing to undo, and this keeps the destructor from calling
  // finish.
  finished_ = status != 0;
  return status;
}

int32_t InPlaceRewrite::finish(int32_t status) {
  if (finished_)
    return status;
  // Set before the work starts, so a later finish or the destructor cannot exchange or restore a
  // second time.
  finished_ = true;
  // Both files are closed before either is exchanged, renamed or unlinked.
  closeSpecFile(file_);
  closeSpecFile(temporary_);
  if (status == 0)
    status = keepNewContents();
  else
    restoreFormerContents();
  // The temporary file has to go first, since the rmdir that follows fails on a folder that still
  // holds it.
  removeTemporaryFile();
  if (!privateFolder_.empty())
    rmdir(privateFolder_.c_str());
  // The file's reference is renewed: an exchange or a restore gives the path a new item.
  const std::string path = posixPathOf(file_);
  if (!path.empty())
    FSPathMakeRef(reinterpret_cast<const UInt8 *>(path.c_str()), &file_->itemRef, nullptr);
  return status;
}

int32_t InPlaceRewrite::keepNewContents() {
  // The new contents were written straight into the file, so only the backup is left to remove.
  if (copyFirst_)
    return 0;
  // Taken before the exchange. Afterwards this path holds the former contents, and the renewed
  // reference lets removeTemporaryFile delete those and not the new ones.
  const std::string temporaryPath = posixPathOf(temporary_);
  const int32_t status = FSExchangeObjects(&file_->itemRef, &temporary_->itemRef);
  // Both paths hold other items now (or, after a failure, still their own).
  FSPathMakeRef(reinterpret_cast<const UInt8 *>(temporaryPath.c_str()), &temporary_->itemRef,
                nullptr);
  return status;
}

void InPlaceRewrite::restoreFormerContents() {
  // Without a copy the new contents went to the temporary file and the original was not exchanged,
  // so there is nothing to put back.
  if (!copyFirst_)
    return;
  // The copy, untouched and with the file's information, takes the file's place again.
  const std::string filePath = posixPathOf(file_);
  const std::string temporaryPath = posixPathOf(temporary_);
  // The rename replaces the damaged file in one step. The record is then dropped, because the copy
  // has become the file and must not be removed as a temporary.
  if (!filePath.empty() && !temporaryPath.empty() &&
      std::rename(temporaryPath.c_str(), filePath.c_str()) == 0)
    disposeFileSpec(&temporary_);
}

void InPlaceRewrite::removeTemporaryFile() {
  if (temporary_ == nullptr)
    return;
  const std::string path = posixPathOf(temporary_);
  if (!path.empty())
    unlink(path.c_str());
  disposeFileSpec(&temporary_);
}

// Removes a new destination unless finish reported success. An in-place rewrite makes no
// destination record and leaves its cleanup to rewrite_.
RewriteTarget::~RewriteTarget() {
  if (destinationKept_ || destination_.record == nullptr)
    return;
  resolveSpecPath(destination_.record);
  const std::string path = posixPathOf(destination_.record);
  if (!path.empty())
    unlink(path.c_str());
}

int32_t RewriteTarget::prepare(bool inPlace, const tbx::Text &destinationPath, bool noCreator,
                               bool noType, const char *extension, bool mayCopyFirst) {
  inPlace_ = inPlace;
  if (inPlace)
    return rewrite_.prepare(extension, mayCopyFirst);
  uint32_t creator = 0, type = 0;
  getFileTypeCreator(source_, &creator, &type);
  const int32_t status = createEmptyFile(noCreator, noType, destinationPath, creator, type,
                                         &destination_.record, kMakePosixPathWhenFound);
  // If creation failed, whatever stands at that path is not this object's to delete, so it is
  // marked as kept.
  destinationKept_ = status != 0;
  return status;
}

int32_t RewriteTarget::finish(int32_t status) {
  if (inPlace_)
    return rewrite_.finish(status);
  // Only the decision is stored here; the destructor does the unlinking when the status is not 0.
  destinationKept_ = status == 0;
  return status;
}

} // namespace varnel
