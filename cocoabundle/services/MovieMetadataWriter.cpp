// The movie metadata writer: the request's items replace the asset's, a pass-through export
// writes the copy into a private folder in the destination's folder, held by descriptor, and the
// system's file replacement puts it in the destination's place.
#include "cocoabundle/services/MovieMetadataWriter.h"

#include "cocoabundle/services/MovieMetadataText.h"
#include "cocoabundle/services/ResultCodes.h"
#include "cocoabundle/services/SystemVersion.h"
#include "fileplugin/core/FileAccess.h"
#include "fileplugin/core/FileRewrite.h"
#include "fileplugin/core/Switches.h"

#include <AVFoundation/AVFoundation.h>
#include <CoreServices/WholeFileWriter.h>
#include <CoreServices/WorkFolder.h>
#include <Foundation/NSString.h>
#include <Foundation/NSURL.h>
#include <dispatch/dispatch.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace vn7 {
namespace {

inline constexpr int32_t kCancelledError = -1;
inline constexpr int32_t kNotAFileError = -1302; // errFSNotAFile
inline constexpr int32_t kFailedWithoutError = -4225;

enum class Mode { List, CreationDate, Title, Description, Location };

struct ModeSwitch {
  const char *word;
  Mode mode;
};

// Tested in this order; the first present wins.
constexpr ModeSwitch kModeSwitches[] = {
    {"-SetWithXML", Mode::List}, {"-SetCreationDate", Mode::CreationDate},
    {"-SetTitle", Mode::Title},  {"-SetDescription", Mode::Description},
    {"-SetGPS", Mode::Location},
};

// A file error as the plug-in reports it: the errno mapping, always negative.
int32_t fileError(int linuxErrno) {
  errno = linuxErrno;
  const int32_t mapped = varnel::errnoToOSErr();
  return mapped > 0 ? -mapped : mapped;
}

CFStringRef keySpaceText(MetadataKeySpace keySpace) {
  switch (keySpace) {
  case MetadataKeySpace::Common:
    return AVMetadataKeySpaceCommon;
  case MetadataKeySpace::QuickTimeMetadata:
    return AVMetadataKeySpaceQuickTimeMetadata;
  default:
    return AVMetadataKeySpaceQuickTimeUserData;
  }
}

bool equalTexts(CFStringRef left, const std::string &right) {
  return left != nullptr && NSString::UTF8String(left) == right;
}

// Removes the items the change replaces and adds its item when its value is not empty.
void applyChange(AVMetadataItemArray &items, const MetadataChange &change) {
  std::erase_if(items, [&change](const NSRef<AVMetadataItem *> &item) {
    switch (change.keySpace) {
    case MetadataKeySpace::Common:
      return equalTexts(item->commonKey(), change.key);
    case MetadataKeySpace::QuickTimeMetadata:
      return equalTexts(item->key(), change.key);
    default: {
      std::string identifier = "udta/";
      for (char byte : change.key)
        identifier += byte == '@' ? std::string("%A9") : std::string(1, byte);
      return equalTexts(item->identifier(), identifier);
    }
    }
  });
  const bool location = change.keySpace == MetadataKeySpace::Common &&
                        change.key == NSString::UTF8String(AVMetadataCommonKeyLocation);
  const std::string value = location ? iso6709Location(change.value) : change.value;
  if (value.empty())
    return;
  const NSRef<CFStringRef> key = NSString::stringWithUTF8String(change.key.c_str());
  const NSRef<CFStringRef> text = NSString::stringWithUTF8String(value.c_str());
  if (!key || !text)
    return;
  NSRef<AVMutableMetadataItem *> item = AVMutableMetadataItem::metadataItem();
  item->setKey(key.get());
  item->setKeySpace(keySpaceText(change.keySpace));
  item->setValue(text.get());
  items.push_back(std::move(item));
}

std::vector<MetadataChange> changesOf(Mode mode, const std::string &text) {
  switch (mode) {
  case Mode::List:
    return parseMetadataList(text);
  case Mode::CreationDate:
    return {
        {NSString::UTF8String(AVMetadataCommonKeyCreationDate), MetadataKeySpace::Common, text}};
  case Mode::Title:
    return {{NSString::UTF8String(AVMetadataCommonKeyTitle), MetadataKeySpace::Common, text}};
  case Mode::Description:
    return {{NSString::UTF8String(AVMetadataCommonKeyDescription), MetadataKeySpace::Common, text}};
  default:
    return {{NSString::UTF8String(AVMetadataCommonKeyLocation), MetadataKeySpace::Common, text}};
  }
}

// The export's private folder in the destination's folder, held from creation to removal: the
// export writes through its descriptor, so that another user who may rename entries there can move
// it away or put another folder under its name and the movie still goes where it belongs, and
// nothing of the caller's under that name is written, installed or removed. Removed with what is
// left in it, unless kept.
class ExportFolder {
public:
  // 0, or the errno of the failure.
  int make(const std::string &destination) {
    const size_t slash = destination.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".")
                               : slash == 0               ? std::string("/")
                                                          : destination.substr(0, slash);
    movieName_ = slash == std::string::npos ? destination : destination.substr(slash + 1);
    // Opened only to make the private folder in: a folder that may be written but not read will do.
    const int parent = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0)
      return errno;
    const int failure = work_.make(parent, "." + movieName_ + ".");
    ::close(parent);
    return failure;
  }
  int descriptor() const { return work_.descriptor(); }
  const std::string &movieName() const { return movieName_; }
  // The movie's path through the held folder, for the export in this process.
  std::string moviePath() const { return work_.path(movieName_); }
  // Leaves the folder and what is in it where they are.
  void keep() { work_.keep(); }

private:
  std::string movieName_;
  TBXWorkFolder work_;
};

std::atomic<void (*)(MovieExportStep)> exportObserver{nullptr};

void reportExportStep(MovieExportStep step) {
  if (void (*observer)(MovieExportStep) = exportObserver.load())
    observer(step);
}

struct ExportOutcome {
  AVAssetExportSessionStatus status = AVAssetExportSessionStatusUnknown;
  NSRef<CFErrorRef> error;
};

int32_t resultOfFailure(CFErrorRef error) {
  if (error == nullptr || CFErrorGetCode(error) == 0)
    return kFailedWithoutError;
  const CFIndex code = CFErrorGetCode(error);
  const NSRef<CFStringRef> domain = NSRef<CFStringRef>::retain(CFErrorGetDomain(error));
  if (domain && CFStringCompare(domain.get(), kCFErrorDomainPOSIX, 0) == kCFCompareEqualTo)
    return fileError(static_cast<int>(code));
  return static_cast<int32_t>(code);
}

// Runs the export and waits for its completion handler without a time limit.
ExportOutcome exportAndWait(AVAssetExportSession *session) {
  auto outcome = std::make_shared<ExportOutcome>();
  dispatch_semaphore_t done = dispatch_semaphore_create(0);
  session->exportAsynchronouslyWithCompletionHandler([session, outcome, done] {
    outcome->status = session->status();
    outcome->error = NSRef<CFErrorRef>::retain(session->error());
    dispatch_semaphore_signal(done);
  });
  dispatch_semaphore_wait(done, DISPATCH_TIME_FOREVER);
  dispatch_release(done);
  return *outcome;
}

} // namespace

void observeMovieExports(void (*observer)(MovieExportStep step)) {
  exportObserver = observer;
}

int32_t setMovieMetadataAV(const char *switches, CFStringRef sourcePath,
                           CFStringRef destinationPath, CFStringRef value) {
  if (systemIsOlderThan(10, 10))
    return kNotAvailableError;
  if (switches == nullptr || sourcePath == nullptr || destinationPath == nullptr ||
      value == nullptr)
    return kMissingArgumentError;
  const ModeSwitch *chosen = nullptr;
  for (const ModeSwitch &candidate : kModeSwitches)
    if (chosen == nullptr && varnel::hasSwitch(switches, candidate.word))
      chosen = &candidate;
  if (chosen == nullptr)
    return kMissingArgumentError;

  const NSRef<CFURLRef> sourceURL = NSURL::fileURLWithPath(sourcePath);
  const NSRef<CFURLRef> destinationURL = NSURL::fileURLWithPath(destinationPath);
  if (!sourceURL || !destinationURL)
    return kNoFileURLError;
  const std::string source = NSString::UTF8String(NSURL::path(sourceURL.get()).get());
  const std::string destination = NSString::UTF8String(NSURL::path(destinationURL.get()).get());

  struct stat sourceStatus {};
  if (::stat(source.c_str(), &sourceStatus) != 0)
    return fileError(errno);
  struct stat destinationStatus {};
  if (::stat(destination.c_str(), &destinationStatus) == 0) {
    if (destinationStatus.st_dev == sourceStatus.st_dev &&
        destinationStatus.st_ino == sourceStatus.st_ino)
      return kMissingArgumentError;
    if (S_ISDIR(destinationStatus.st_mode))
      return kNotAFileError;
  } else if (errno != ENOENT) {
    return fileError(errno);
  }

  const NSRef<AVURLAsset *> asset = AVURLAsset::URLAssetWithURL(sourceURL.get(), nullptr);
  if (!asset)
    return AVErrorFileFormatNotRecognized;
  AVMetadataItemArray items = asset->metadata();
  for (const MetadataChange &change : changesOf(chosen->mode, NSString::UTF8String(value)))
    applyChange(items, change);

  ExportFolder folder;
  if (int failure = folder.make(destination))
    return fileError(failure);
  reportExportStep(MovieExportStep::folderMade);
  const NSRef<AVAssetExportSession *> session =
      AVAssetExportSession::exportSessionWithAsset(asset.get(), AVAssetExportPresetPassthrough);
  const NSRef<CFStringRef> moviePath = NSString::stringWithUTF8String(folder.moviePath().c_str());
  const NSRef<CFURLRef> movieURL =
      moviePath ? NSURL::fileURLWithPath(moviePath.get(), false) : nullptr;
  if (!session || !movieURL)
    return kFailedWithoutError;
  session->setMetadata(std::move(items));
  session->setShouldOptimizeForNetworkUse(true);
  session->setOutputURL(movieURL.get());
  session->setOutputFileType(AVFileTypeQuickTimeMovie);

  const ExportOutcome outcome = exportAndWait(session.get());
  switch (outcome.status) {
  case AVAssetExportSessionStatusCancelled:
    return kCancelledError;
  case AVAssetExportSessionStatusCompleted: {
    reportExportStep(MovieExportStep::exported);
    TBXFileReplacement replacement;
    TBXReplacementOptions options;
    options.keptPrefix = varnel::kKeptFilePrefix;
    std::string error;
    int failure = replacement.beginWithCompleteFile(destination, folder.descriptor(),
                                                    folder.movieName(), error, options);
    if (failure == 0)
      failure = replacement.commit(error);
    // The destination holds part of the movie: the whole one stays in the folder, which the
    // answer's system-log line names.
    if (failure != 0 && replacement.changedBeforeFailing())
      folder.keep();
    return varnel::commitStatus(replacement, failure, error);
  }
  default:
    return resultOfFailure(outcome.error.get());
  }
}

} // namespace vn7
