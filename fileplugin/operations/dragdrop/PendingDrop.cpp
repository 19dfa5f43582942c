// The drop waiting for the next idle message, the run of its target's script, and the removal of
// the promised file the drop left.
#include "fileplugin/operations/dragdrop/PendingDrop.h"

#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileAccess.h"
#include "fileplugin/core/HostTexts.h"
#include "fileplugin/core/PluginState.h"
#include "fileplugin/core/SystemServices.h"
#include "fileplugin/core/TextFromBytes.h"
#include "fileplugin/operations/dragdrop/DropPasteboard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

namespace varnel {

namespace {

// Keeps at most one waiting drop, as a flag and a pointer to a record of the drop-target table,
// and later starts that record's script with the drop text as parameter. The text is stored in the
// record itself, and the pointer does not own the record, so forgetPendingDrop has to be called
// when the table is freed. After the script call the text is cleared and the promised file is
// deleted, if it lies in the drop folder.
constexpr uint8_t kScriptControlResume = 3;
constexpr int16_t kHostFileMissingError = 100;
constexpr int32_t kFirstHostVersionOfTbs12 = 12000;

bool gDropPending = false;
DropTargetRecord *gPendingTarget = nullptr;

// The POSIX path of a file URL's text; empty for anything else.
std::string pathOfFileUrl(CFStringRef text) {
  CFURLRef url = CFURLCreateWithString(kCFAllocatorDefault, text, nullptr);
  if (url == nullptr)
    return {};
  std::string path;
  if (CFStringRef scheme = CFURLCopyScheme(url)) {
    if (CFStringCompare(scheme, CFSTR("file"), kCFCompareCaseInsensitive) == kCFCompareEqualTo)
      if (CFStringRef posixPath = CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle)) {
        const std::unique_ptr<char[]> bytes(cfStringToNewUtf8(posixPath));
        if (bytes)
          path = bytes.get();
        CFRelease(posixPath);
      }
    CFRelease(scheme);
  }
  CFRelease(url);
  return path;
}

// Without the host's entry the answer is -1, which differs from the missing-file error 100, so the
// caller makes no second attempt.
int16_t startScript(const tbx::Text &fileName, const tbx::Text &scriptName,
                    const tbx::Data &parameter) {
  if (gCallBlock == nullptr || gCallBlock->startScript == nullptr)
    return -1;
  return gCallBlock->startScript(&fileName, &scriptName, kScriptControlResume, &parameter);
}

} // namespace

void setPendingDrop(DropTargetRecord *target, const tbx::Text &dropText) {
  copyText(dropText, *target->dropResult);
  gPendingTarget = target;
  gDropPending = true;
}

void forgetPendingDrop() {
  gDropPending = false;
  gPendingTarget = nullptr;
}

void runPendingDropScript() {
  if (!gDropPending || existingDropTargetTable() == nullptr || gPendingTarget == nullptr)
    return;
  DropTargetRecord &target = *gPendingTarget;
  tbx::DataUniquePtr parameter;
  tbx::LocaleUniquePtr locale(tbx::Locale::kCurrent);
  parameter->SetAsText(*target.dropResult, *locale, tbx::Data::kTypeText);
  // Forgotten before the script is started, so an idle message arriving meanwhile does not run the
  // same drop again. The parameter already holds the text.
  forgetPendingDrop();
  // Only a name with a dot is tried twice: "Orders.v2" answered with 100 becomes "Orders.v2.tbs12"
  // from host version 12000 on, and "Orders.v2.tb7" below it.
  if (startScript(*target.fileName, *target.scriptName, *parameter) == kHostFileMissingError &&
      textContainsCString(*target.fileName, ".")) {
    // The file may be open under the name with its file extension.
    tbx::TextUniquePtr fileWithExtension;
    copyText(*target.fileName, *fileWithExtension);
    appendCString(target.hostVersionCode >= kFirstHostVersionOfTbs12 ? ".tbs12" : ".tb7",
                  *fileWithExtension, kEncodingMacRoman);
    startScript(*fileWithExtension, *target.scriptName, *parameter);
  }
  target.dropResult->DeleteText(0, tbx::Text::npos);
  if (target.promisedFileToDelete != nullptr) {
    deletePromisedDropFile(target.promisedFileToDelete);
    CFRelease(target.promisedFileToDelete);
    // Set to null so that neither the next drop nor the record's destructor releases it again.
    target.promisedFileToDelete = nullptr;
  }
}

int32_t deletePromisedDropFile(CFStringRef fileUrl) {
  if (fileUrl == nullptr)
    return 0;
  const std::string path = pathOfFileUrl(fileUrl);
  // Cut at the last slash, "/t/VarnelTEMPDRAGFOLDER/a.pdf" gives the folder
  // "/t/VarnelTEMPDRAGFOLDER" and the name "a.pdf". The folder must equal the drop folder exactly,
  // so an item in a subfolder is left alone.
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return 0;
  const std::string folder = path.substr(0, slash);
  const std::string name = path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..")
    return 0;
  std::string dropFolder;
  if (getTempDropFolder(&dropFolder, "") != 0 || folder != dropFolder)
    return 0;
  // Only a regular file directly inside the folder, which is opened without following a link.
  const int folderDescriptor = open(dropFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (folderDescriptor < 0)
    return errnoToOSErr();
  struct stat status {};
  int32_t result = 0;
  // Check and removal both go through the open descriptor, so they act in the same folder even if
  // its path is renamed in between. A file already gone is no error. The error is read before
  // close, which could change errno.
  if (fstatat(folderDescriptor, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISREG(status.st_mode) && unlinkat(folderDescriptor, name.c_str(), 0) != 0)
    result = errnoToOSErr();
  close(folderDescriptor);
  return result;
}

} // namespace varnel
