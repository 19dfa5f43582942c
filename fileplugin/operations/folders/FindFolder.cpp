// The special folders by word, looked up on the system disk without creating them.
#include "fileplugin/operations/folders/FindFolder.h"

#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/ParametersAndResults.h"
#include "fileplugin/core/PathParameterRecord.h"
#include "fileplugin/core/Switches.h"

#include <CoreServices/CoreServices.h>

#include <vector>

namespace varnel {

namespace {

// Turns a word in the first parameter into a folder type, asks the Folder Manager for that folder
// and answers with its HFS path. An unknown word and a folder that does not exist both end as -1,
// so a caller cannot tell them apart. For the root folder type the answer is the parent of the
// folder found, if it has one.
constexpr int32_t kNoSuchFolderError = -1;

struct FolderWord {
  const char *word;
  OSType folderType;
};

// Tested in this order; the first word found anywhere in the parameter wins.
constexpr FolderWord kFolderWords[] = {
    {"desktop", kDesktopFolderType},
    {"system", kSystemFolderType},
    {"trash", kTrashFolderType},
    {"startup", kRootFolderType},
    {"shutdown", kShutdownFolderType},
    {"applemenu", kAppleMenuFolderType},
    {"controlpanels", kControlPanelFolderType},
    {"extensions", kExtensionFolderType},
    {"preferences", kPreferencesFolderType},
    {"temporary", kTemporaryFolderType},
    {"root", kRootFolderType},
};

// A reference with every byte zero stands for "no parent" in findFolder.
bool isZeroRef(const FSRef &ref) {
  for (unsigned char byte : ref.hidden)
    if (byte != 0)
      return false;
  return true;
}

int32_t findFolder(const tbx::DataVect &parameters, tbx::Text &path) {
  if (parameters.Size() == 0)
    return kParameterError;
  std::vector<char> words(kSwitchesBufferSize, '\0');
  uint32_t cursor = 0;
  getParamAsCString(parameters, words.data(), kSwitchesBufferSize, &cursor, kEncodingNative);
  const FolderWord *found = nullptr;
  // Table order decides, not the order in the parameter: "trash desktop" finds the desktop.
  for (const FolderWord &entry : kFolderWords) {
    if (hasSwitch(words.data(), entry.word)) {
      found = &entry;
      break;
    }
  }
  if (!found)
    return kNoSuchFolderError;
  FileSpecOwner folder;
  if (int32_t status = newFileSpec(&folder.record); status != 0)
    return status;
  if (OSErr error = FSFindFolder(kOnSystemDisk, found->folderType, kDontCreateFolder,
                                 &folder.record->itemRef);
      error != noErr)
    return error == fnfErr ? kNoSuchFolderError : error;
  // Tested after the lookup, so an unknown word or an absent folder still gives -1 with this
  // switch.
  if (hasSwitch(words.data(), "-ReturnFSSpec"))
    return kRelativePathError;
  // answer points at one of the two records without owning it, so parent is declared outside the
  // if block to last until the path is made.
  FileSpecOwner parent;
  const FileSpecRecord *answer = folder.record;
  if (found->folderType == kRootFolderType) {
    if (int32_t status = newParentFileSpec(folder.record, &parent.record); status != 0)
      return status;
    // The root of the system's volume has no parent: it is its own answer.
    if (!isZeroRef(parent.record->itemRef))
      answer = parent.record;
  }
  const int32_t status = fileSpecToHFSPathText(answer, path, true);
  return status == kFileNotFoundError ? kNoSuchFolderError : status;
}

} // namespace

int32_t findFolderImpl(int16_t, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                       tbx::Data &result) {
  tbx::TextUniquePtr path;
  setTextOrErrorResult(findFolder(parameters, *path), *path, parameters, result);
  return 0;
}

} // namespace varnel
