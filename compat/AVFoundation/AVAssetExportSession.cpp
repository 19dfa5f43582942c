// The pass-through export: libavformat copies the streams into a hidden file beside the output,
// the movie box is then written ahead of the media data with the session's metadata items, and
// the hidden file is removed whatever the outcome. Every name is reached through the output's
// path as given, so that an output named through a held folder (/proc/self/fd/N/name) keeps the
// hidden file and the output in that folder wherever it is moved.
#include <AVFoundation/AVAssetExportSession.h>

#include "MetadataKeyMapping.h"

#include "MovieBoxRelocation.h"
#include "MovieRemux.h"
#include <Foundation/NSString.h>

#include <Foundation/NSURL.h>

extern "C" {
#include <libavutil/error.h>
}

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A hidden file created in the output's folder, removed when this goes away.
class MuxedFile {
public:
  // Puts the file in the output's own folder: "/a/out.mov" gives the pattern
  // "/a/.out.mov.export-XXXXXX", and a bare "out.mov" uses ".". An output in the root has an empty
  // folder text, and the added slash still makes the path right.
  explicit MuxedFile(const std::string &outputPath) {
    const size_t slash = outputPath.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : outputPath.substr(0, slash);
    const std::string name = slash == std::string::npos ? outputPath : outputPath.substr(slash + 1);
    std::string pattern = folder + "/." + name + ".export-XXXXXX";
    // mkostemp writes the chosen name over the X's and creates the file itself, so the name is
    // already taken when it returns.
    const int descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (descriptor < 0)
      return;
    ::close(descriptor);
    // Set only after success. An empty path therefore tells the caller that creation failed and
    // tells the destructor that there is nothing to remove.
    path_ = pattern;
  }
  // A copy would remove the same file a second time, or while the other object still needs it.
  MuxedFile(const MuxedFile &) = delete;
  MuxedFile &operator=(const MuxedFile &) = delete;
  ~MuxedFile() {
    if (!path_.empty())
      ::unlink(path_.c_str());
  }
  const std::string &path() const { return path_; }

private:
  std::string path_;
};

} // namespace

NSRef<AVAssetExportSession *> AVAssetExportSession::exportSessionWithAsset(AVAsset *asset,
                                                                           CFStringRef presetName) {
  if (asset == nullptr || presetName == nullptr ||
      CFStringCompare(presetName, AVAssetExportPresetPassthrough, 0) != kCFCompareEqualTo)
    return nullptr;
  NSRef<AVAssetExportSession *> session =
      NSRef<AVAssetExportSession *>::adopt(new AVAssetExportSession);
  session->asset_ = NSRef<AVAsset *>::retain(asset);
  // The queue belongs to this session, so one session's export does not wait behind another's.
  session->queue_ = dispatch_queue_create("AVAssetExportSession", DISPATCH_QUEUE_SERIAL);
  return session;
}

AVAssetExportSession::~AVAssetExportSession() {
  if (queue_ != nullptr)
    dispatch_release(queue_);
}

void AVAssetExportSession::exportAsynchronouslyWithCompletionHandler(
    std::function<void()> handler) {
  AVAssetExportSessionStatus expected = AVAssetExportSessionStatusUnknown;
  // Only the first call moves the status from unknown to waiting. A later call returns without
  // exporting, and its handler is not called.
  if (!status_.compare_exchange_strong(expected, AVAssetExportSessionStatusWaiting))
    return;
  // The block captures a bare pointer, so this reference keeps the session alive until the handler
  // has returned, even if the caller drops its own. The matching release must stay the block's
  // last step, because it may destroy the session.
  CFRetain(this);
  dispatch_async(queue_, [this, handler = std::move(handler)] {
    run();
    if (handler)
      handler();
    CFRelease(this);
  });
}

// The error is stored before the status, so a thread that sees the failed status can read the
// error. When a cancel has been requested, the status becomes cancelled instead, though the error
// is still set.
void AVAssetExportSession::fail(CFStringRef domain, CFIndex code) {
  error_ = NSRef<CFErrorRef>::adopt(CFErrorCreate(kCFAllocatorDefault, domain, code, nullptr));
  status_.store(cancelled_.load() ? AVAssetExportSessionStatusCancelled
                                  : AVAssetExportSessionStatusFailed);
}

void AVAssetExportSession::run() {
  status_.store(AVAssetExportSessionStatusExporting);
  // Catches a cancel made while the export was waiting, before a file is created.
  if (cancelled_.load()) {
    status_.store(AVAssetExportSessionStatusCancelled);
    return;
  }
  // A missing URL and one that is not a file URL both give null here and end in the same unknown
  // error.
  const NSRef<CFStringRef> outputText =
      outputURL_ && NSURL::isFileURL(outputURL_.get()) ? NSURL::path(outputURL_.get()) : nullptr;
  if (!outputText || !outputFileType_ ||
      CFStringCompare(outputFileType_.get(), AVFileTypeQuickTimeMovie, 0) != kCFCompareEqualTo)
    return fail(AVFoundationErrorDomain, AVErrorUnknown);
  const std::string outputPath = NSString::UTF8String(outputText.get());
  struct stat existing {};
  if (outputPath.empty())
    return fail(AVFoundationErrorDomain, AVErrorUnknown);
  // lstat does not follow links, so a symbolic link at the output path counts as an existing file
  // even when its target is missing.
  if (::lstat(outputPath.c_str(), &existing) == 0)
    return fail(AVFoundationErrorDomain, AVErrorFileAlreadyExists);

  // Lives until run returns, so the hidden file is gone on each path out, before the completion
  // handler is called.
  const MuxedFile muxed(outputPath);
  if (muxed.path().empty())
    return errno == ENOSPC ? fail(AVFoundationErrorDomain, AVErrorDiskFull)
                           : fail(kCFErrorDomainPOSIX, errno);
  // The flag itself is passed, not its value, so a cancel made during the copy can be seen there.
  const int remuxed = avfoundation::remuxMovie(asset_->TBXFilePath(), muxed.path(), cancelled_);
  if (remuxed == AVERROR(ENOSPC))
    return fail(AVFoundationErrorDomain, AVErrorDiskFull);
  if (remuxed == AVERROR_INVALIDDATA)
    return fail(AVFoundationErrorDomain, AVErrorFileFormatNotRecognized);
  // libav wraps system errors as small negative numbers, so -5 becomes POSIX error 5 (EIO). Its
  // own error tags lie far below -4096 and must not be passed off as errno values.
  if (remuxed < 0 && remuxed > -4096)
    return fail(kCFErrorDomainPOSIX, -remuxed);
  if (remuxed < 0)
    return fail(AVFoundationErrorDomain, AVErrorUnknown);

  // The result is 0 or a positive errno value, unlike the negative codes of the copy before it.
  const int written = avfoundation::writeMovieBoxFirst(
      muxed.path(), outputPath, avfoundation::encodeMetadataBoxes(metadata_));
  if (written != 0) {
    ::unlink(outputPath.c_str());
    if (written == ENOSPC)
      return fail(AVFoundationErrorDomain, AVErrorDiskFull);
    return fail(kCFErrorDomainPOSIX, written);
  }
  // A cancel that came too late to stop the copying still ends as cancelled here, without an
  // error. One that comes after this check changes nothing, and the export completes.
  if (cancelled_.load()) {
    ::unlink(outputPath.c_str());
    status_.store(AVAssetExportSessionStatusCancelled);
    return;
  }
  status_.store(AVAssetExportSessionStatusCompleted);
}
