// HLXFileStream: attaching to files, buffered reads, writes and moves, and the system-call layer
// beneath them.
#include "mailplugin/files/HLXFileStream.h"

#include <CoreFoundation/CFFileAppend.h>
#include <CoreFoundation/CFFileRead.h>
#include <CoreFoundation/CoreFoundation.h>
#include <CoreServices/FileNameText.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "mailplugin/text/StrCat.h"

namespace {

constexpr const char *notAttached = "Not attached to any file.";
constexpr const char *notOpen = "File is not open.";
constexpr const char *notReadable = "File is not in Read or Read/Write Mode.";
constexpr const char *notWritable = "File is not in Write or Read/Write Mode.";
constexpr const char *nothingLeft = "No bytes left to read.";

// Offsets from the end count by size alone, so 10 and -10 mean the same place. The most negative
// int64_t has no positive counterpart and must not be passed.
int64_t magnitudeOf(int64_t value) {
  return value < 0 ? -value : value;
}

} // namespace

HLXFileStream::HLXFileStream(int32_t bufferSize) : bufferSize_(bufferSize < 0 ? 0 : bufferSize) {}

// A failed last write or close goes unnoticed here; a caller who needs to know calls
// detachFromFile first. The buffer is freed afterwards, as the detaching may still write from it.
HLXFileStream::~HLXFileStream() {
  detachFromFile();
  delete[] buffer_;
}

void HLXFileStream::setFileDescriptor(int descriptor) {
  fileDescriptor_ = descriptor;
}
int HLXFileStream::fileDescriptor() const {
  return fileDescriptor_;
}
HLXFileRef &HLXFileStream::mutablePath() {
  return path_;
}
const HLXFileRef &HLXFileStream::path() const {
  return path_;
}
void HLXFileStream::setBufferIsDirty(bool dirty) {
  bufferIsDirty_ = dirty;
}
bool HLXFileStream::bufferIsDirty() const {
  return bufferIsDirty_;
}
// In a reading stream this is the place of the next byte within the window; in a write-only one it
// is the number of bytes waiting at the buffer's front.
void HLXFileStream::setBufferPosition(int32_t position) {
  bufferPosition_ = position;
}
int32_t HLXFileStream::bufferPosition() const {
  return bufferPosition_;
}
void HLXFileStream::setBufferActualDataSize(int32_t size) {
  bufferActualDataSize_ = size;
}
int32_t HLXFileStream::bufferActualDataSize() const {
  return bufferActualDataSize_;
}
void HLXFileStream::setBufferStartFilePosition(int64_t position) {
  bufferStartFilePosition_ = position;
}
int64_t HLXFileStream::bufferStartFilePosition() const {
  return bufferStartFilePosition_;
}
void HLXFileStream::setBufferEndFilePosition(int64_t position) {
  bufferEndFilePosition_ = position;
}
int64_t HLXFileStream::bufferEndFilePosition() const {
  return bufferEndFilePosition_;
}
void HLXFileStream::setMode(HLXFileStreamMode mode) {
  mode_ = mode;
}
HLXFileStreamMode HLXFileStream::mode() const {
  return mode_;
}
void HLXFileStream::setAttached(bool attached) {
  attached_ = attached;
}
bool HLXFileStream::attached() const {
  return attached_;
}
// Does not resize a buffer already allocated, and later bounds are taken from this number, so it
// has to be set before attaching.
void HLXFileStream::setBufferSize(int32_t size) {
  bufferSize_ = size < 0 ? 0 : size;
}
int32_t HLXFileStream::bufferSize() const {
  return bufferSize_;
}
void HLXFileStream::setBuffer(uint8_t *buffer) {
  if (buffer != buffer_)
    delete[] buffer_;
  buffer_ = buffer;
}

void HLXFileStream::setSystemError(const char *what, int error) {
  setError(StrCat<ucstring>(u"") + what +
           ucstringFromString(std::to_string(CFErrnoToMacErrno(error))));
}

// A write-only stream uses the buffer as a queue of waiting bytes; the other modes use it as a
// window on the file.
bool HLXFileStream::windowed() const {
  return mode() != fileStreamWrite;
}

// Allocates on first use and, for a windowed stream, loads the window holding position(): position
// 10000 with size 4096 starts it at 8192. Null without an error text means size 0 or no memory;
// after a failed load the text tells why.
uint8_t *HLXFileStream::buffer() {
  clearTexts();
  if (bufferSize() == 0)
    return nullptr;
  if (buffer_)
    return buffer_;
  buffer_ = new (std::nothrow) uint8_t[bufferSize()];
  if (!buffer_)
    return nullptr;
  if (windowed() && !loadWindow(position() / bufferSize() * bufferSize())) {
    setBuffer(nullptr);
    return nullptr;
  }
  return buffer_;
}

// Fills the buffer from start and leaves the descriptor's offset at the window's end, which
// readBytes builds on. position() must be set beforehand, as the place in the window is reckoned
// from it. The fields change after a successful read, so a failure leaves them describing the
// earlier window.
bool HLXFileStream::loadWindow(int64_t start) {
  if (!rawRepositionFile(start, streamFromStart))
    return false;
  int32_t read = 0;
  if (size() > 0 && start < size()) {
    read = rawReadFileBytes(buffer_, bufferSize());
    if (!errorString().empty())
      return false;
  }
  setBufferStartFilePosition(start);
  setBufferActualDataSize(read);
  setBufferEndFilePosition(start + read);
  setBufferPosition(static_cast<int32_t>(position() - start));
  return true;
}

// Moves size() to the end actually found: with size 100 and 150 bytes there, one read finds 50 and
// the next none. pread leaves the descriptor's offset alone, and the bytes themselves are thrown
// away.
bool HLXFileStream::readOnToTheEnd() {
  uint8_t piece[65536];
  for (;;) {
    const ssize_t got = ::pread(fileDescriptor(), piece, sizeof piece, size());
    if (got == 0)
      return true;
    if (got > 0) {
      setSize(size() + got);
    } else if (errno != EINTR) {
      setSystemError("Could not read from file; File System Error: ", errno);
      return false;
    }
  }
}

// With start and end equal no target falls inside the window, so the next read goes to the file.
// The allocated buffer is kept.
void HLXFileStream::dropWindowAt(int64_t filePosition) {
  setBufferStartFilePosition(filePosition);
  setBufferEndFilePosition(filePosition);
  setBufferActualDataSize(0);
  setBufferPosition(0);
}

// Neither closes the descriptor nor frees the buffer; callers see to that. newFile_ and the buffer
// size are not touched, so removeNewFile can still do its work after a detach.
void HLXFileStream::resetState() {
  appending_ = false;
  appended_ = CFFileAppendRun();
  setFileDescriptor(-1);
  setMode(fileStreamRead);
  setAttached(false);
  setBufferIsDirty(false);
  setBufferPosition(0);
  setBufferActualDataSize(0);
  setBufferStartFilePosition(0);
  setBufferEndFilePosition(0);
  setSize(0);
  setPosition(0);
}

int HLXFileStream::makeNewFile(const std::string &posixPath) {
  const std::size_t slash = posixPath.rfind('/');
  if (slash == std::string::npos || slash + 1 == posixPath.size()) {
    errno = EINVAL;
    return -1;
  }
  if (int failure = newFile_.make(posixPath.substr(0, slash), posixPath.substr(slash + 1), 0666)) {
    errno = failure;
    return -1;
  }
  // The stream closes its own descriptor; the held one stays for removeNewFile.
  return ::fcntl(newFile_.descriptor(), F_DUPFD_CLOEXEC, 0);
}

// Stops if the old file's last bytes could not be written or its close failed, so that a loss is
// reported before the stream turns to another file. The buffer goes after the detach, which may
// still flush it.
bool HLXFileStream::detachForAttaching() {
  clearTexts();
  if (attached() && !detachFromFile())
    return false;
  setBuffer(nullptr);
  resetState();
  newFile_.release();
  clearTexts();
  return true;
}

// Creates a missing file unless the mode is read. An existing one is not emptied: writing starts
// at offset 0 and leaves the bytes beyond what is written.
bool HLXFileStream::attachToFile(const HLXFileRef &reference, HLXFileStreamMode mode) {
  if (!detachForAttaching())
    return false;

  HLXFileRef file = reference;
  const ucstring pathText = file.pathAsString(pathStylePOSIX, true);
  const std::string posixPath = TBXFileSystemPathOfText(ucstringToUTF8String(pathText));
  if (!file.fileExists()) {
    if (mode == fileStreamRead) {
      setError("File does not exist.");
      return false;
    }
    const int descriptor = makeNewFile(posixPath);
    if (descriptor >= 0)
      return attachDescriptor(descriptor, file, mode);
    // A file that appeared meanwhile is opened as an existing one is.
    if (errno != EEXIST) {
      setSystemError("Could not create file: File System Error: ", errno);
      return false;
    }
  }
  // A pipe, device or socket would stall the open or the reads for ever (or read without end), so
  // a reading stream opens only a regular file: without waiting, and checked on the descriptor
  // the open gave. A writing stream may write to a device, but never waits for a pipe's reader.
  const bool reads = mode != fileStreamWrite;
  if (reads && isOtherThanRegularFile(file)) {
    setError(StrCat<ucstring>(u"Not a regular file: ") + pathText);
    return false;
  }
  int access = mode == fileStreamRead ? O_RDONLY : mode == fileStreamWrite ? O_WRONLY : O_RDWR;
  // O_NONBLOCK makes a write-only open of a pipe without a reader fail instead of waiting;
  // attachDescriptor takes the flag off again. O_NOCTTY keeps a terminal from becoming the
  // process's controlling one.
  int descriptor = ::open(posixPath.c_str(), access | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (descriptor < 0) {
    setSystemError("Could not open file; File System Error: ", errno);
    return false;
  }
  return attachDescriptor(descriptor, file, mode);
}

// Does not create a missing file; the open then fails. The stream is attached in write mode, and
// appending_ sends its writes through CFFileAppendWrite.
bool HLXFileStream::attachToFileForAppending(const HLXFileRef &reference) {
  if (!detachForAttaching())
    return false;
  const ucstring pathText = reference.pathAsString(pathStylePOSIX, true);
  const std::string posixPath = TBXFileSystemPathOfText(ucstringToUTF8String(pathText));
  // A device is never opened (its driver may act on the open itself), a pipe's reader never
  // waited for; what the open gives is checked again, since the item may be exchanged meanwhile.
  if (isOtherThanRegularFile(reference)) {
    setError(StrCat<ucstring>(u"Not a regular file: ") + pathText);
    return false;
  }
  // Opened to read as well where that is allowed: FAT through fusefat takes a write at a file's
  // end only once the file's last byte was read through the descriptor (CFFileAppendWrite).
  constexpr int kAppendFlags = O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  int descriptor = ::open(posixPath.c_str(), O_RDWR | kAppendFlags);
  if (descriptor < 0 && errno == EACCES)
    descriptor = ::open(posixPath.c_str(), O_WRONLY | kAppendFlags);
  if (descriptor < 0) {
    if (errno == ENXIO)
      setError(StrCat<ucstring>(u"Not a regular file: ") + pathText);
    else
      setSystemError("Could not open file; File System Error: ", errno);
    return false;
  }
  if (!attachDescriptor(descriptor, reference, fileStreamWrite, true))
    return false;
  appending_ = true;
  setPosition(size());
  return true;
}

bool HLXFileStream::attachToNewFile(const HLXFileRef &reference) {
  if (!detachForAttaching())
    return false;
  const ucstring pathText = reference.pathAsString(pathStylePOSIX, true);
  const int descriptor = makeNewFile(TBXFileSystemPathOfText(ucstringToUTF8String(pathText)));
  if (descriptor < 0) {
    if (errno == EEXIST)
      setError(StrCat<ucstring>(u"File already exists: ") + reference.getLastItem(pathStylePOSIX));
    else
      setSystemError("Could not create file: File System Error: ", errno);
    return false;
  }
  return attachDescriptor(descriptor, reference, fileStreamWrite);
}

// True just when this stream made the file and removing it worked. The detach comes first and its
// own failure is not reported in the result; newFile_ outlasts it.
bool HLXFileStream::removeNewFile() {
  // What waits in the buffer belongs to the file that goes.
  if (attached() && mode() == fileStreamWrite)
    setBufferPosition(0);
  detachFromFile();
  return newFile_.made() && newFile_.remove() == 0;
}

bool HLXFileStream::emptyNewFileIfMovedAway() {
  return newFile_.emptyIfMovedAway();
}

// Owns the descriptor from here on: each failure closes it. The checks are made on the open
// descriptor, so what was opened counts and not what the path names by now.
bool HLXFileStream::attachDescriptor(int descriptor, const HLXFileRef &file, HLXFileStreamMode mode,
                                     bool regularOnly) {
  // Asked of the disk, so that a reading stream reads on to the end its server has (see
  // CFFileRead.h).
  struct stat status;
  if (CFFileStatusFromDisk(descriptor, &status) != 0) {
    setSystemError("Could not get File Size; File System Error: ", errno);
    ::close(descriptor);
    return false;
  }
  if ((regularOnly || mode != fileStreamWrite) && !S_ISREG(status.st_mode)) {
    ::close(descriptor);
    setError(StrCat<ucstring>(u"Not a regular file: ") + file.pathAsString(pathStylePOSIX, true));
    return false;
  }
  ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
  setFileDescriptor(descriptor);
  setSize(status.st_size);
  // The length the open file shows is only where a reading stream begins to look for its end: a
  // share's client shows the length it last learned, and its server may hold more.
  if (mode == fileStreamRead && !readOnToTheEnd()) {
    const ucstring failure = errorString();
    resetState();
    ::close(descriptor);
    setError(failure);
    return false;
  }
  // Must be set before buffer(), which asks the mode whether to load a window.
  setMode(mode);
  setAttached(true);
  mutablePath() = file;
  if (bufferSize() != 0 && !buffer()) {
    ucstring failure = errorString().empty()
                           ? ucstringFromUTF8CStr("Could not allocate the File Stream buffer.")
                           : errorString();
    detachFromFile();
    setError(failure);
    return false;
  }
  return true;
}

// A folder counts as other, a missing item does not. stat follows symbolic links, so the link's
// target decides.
bool HLXFileStream::isOtherThanRegularFile(const HLXFileRef &reference) {
  const std::string path =
      TBXFileSystemPathOfText(ucstringToUTF8String(reference.pathAsString(pathStylePOSIX, true)));
  struct stat status;
  return ::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode);
}

// Flushes, closes and resets, going on after a failure; the first failure is reported at the end.
// Bytes that could not be flushed are lost.
bool HLXFileStream::detachFromFile() {
  clearTexts();
  ucstring failure;
  if (attached() && !flushWriteBuffer())
    failure = errorString();
  // The close stands before failure.empty(), so the descriptor is closed even when the flush has
  // failed.
  if (fileDescriptor() >= 0 && ::close(fileDescriptor()) != 0 && failure.empty()) {
    setSystemError("Could not close file; File System Error: ", errno);
    failure = errorString();
  }
  resetState();
  // From here the stream is unbuffered until setBufferSize is called again, even if a new file is
  // attached.
  setBufferSize(0);
  clearTexts();
  if (!failure.empty()) {
    setError(failure);
    return false;
  }
  return true;
}

bool HLXFileStream::finishWrites() {
  clearTexts();
  if (!checkOpen() || !flushWriteBuffer())
    return false;
  // Every close of a descriptor of the file reports the failures of its delayed writes; closing a
  // copy learns of them and keeps the file open.
  const int copy = ::fcntl(fileDescriptor(), F_DUPFD_CLOEXEC, 0);
  if (copy < 0 || ::close(copy) != 0) {
    setSystemError("Could not write to file; File System Error: ", errno);
    return false;
  }
  return true;
}

// Undoes what this stream has appended, by the record in appended_. changedMeanwhile comes without
// an error text; refused has one.
HLXFileStream::TakeBack HLXFileStream::takeBackAppend() {
  clearTexts();
  if (!checkOpen())
    return TakeBack::refused;
  if (!appending_) {
    setError("The stream does not append to its file.");
    return TakeBack::refused;
  }
  // Waiting bytes are dropped, or a later flush would append them after all.
  setBufferPosition(0);
  switch (CFFileTakeBackAppend(fileDescriptor(), appended_)) {
  case kCFFileAppendTakenBack:
    break;
  case kCFFileAppendChangedMeanwhile:
    return TakeBack::changedMeanwhile;
  case kCFFileAppendNotTakenBack:
    setSystemError("Could not set File Size; File System Error: ", errno);
    return TakeBack::refused;
  }
  const off_t end = ::lseek(fileDescriptor(), 0, SEEK_END);
  if (end >= 0) {
    setSize(end);
    setPosition(end);
  }
  return TakeBack::done;
}

bool HLXFileStream::flushWriteBuffer() {
  if (!attached() || bufferSize() == 0 || mode() != fileStreamWrite || !buffer_)
    return true;
  if (bufferPosition() == 0)
    return true;
  int32_t waiting = bufferPosition();
  int32_t written = rawWriteFileBytes(buffer_, waiting);
  if (written != waiting) {
    // What was written is on disk; the rest stays waiting at the front of the buffer.
    if (written > 0) {
      // With 100 waiting and 60 written, the last 40 move to the front, so the next flush goes on
      // without repeating any. memmove is used because the two ranges can overlap.
      std::memmove(buffer_, buffer_ + written, waiting - written);
      setBufferPosition(waiting - written);
    }
    return false;
  }
  setBufferPosition(0);
  return true;
}

// The checks every read and peek begins with; false when there is nothing to do or an error is set.
bool HLXFileStream::startRead(const void *destination, int32_t count) {
  clearTexts();
  if (!destination) {
    setError("Output Buffer is NULL.");
    return false;
  }
  if (!checkOpen())
    return false;
  if (mode() == fileStreamWrite) {
    setError(notReadable);
    return false;
  }
  if (count < 1)
    return false;
  return true;
}

bool HLXFileStream::checkOpen() {
  if (!attached()) {
    setError(notAttached);
    return false;
  }
  if (fileDescriptor() < 0) {
    setError(notOpen);
    return false;
  }
  return true;
}

// Answers 0 on failure, which is also a valid offset, so callers test errorString(). The texts
// must have been cleared before, or an old error would count as a new one.
int64_t HLXFileStream::rawFilePosition() {
  off_t offset = ::lseek(fileDescriptor(), 0, SEEK_CUR);
  if (offset < 0) {
    setSystemError("Could not get File Position; File System Error:", errno);
    return 0;
  }
  return offset;
}

// Moves the descriptor's offset alone; position() and the window are the caller's to bring in
// line. Targets beyond the file's end are held to it.
bool HLXFileStream::rawRepositionFile(int64_t offset, HLXStreamDirection direction) {
  int64_t target = 0;
  switch (direction) {
  case streamFromStart:
    target = offset > size() ? size() : offset;
    break;
  case streamFromEnd: {
    if (mode() == fileStreamRead) {
      // Bytes added since the last look move the end first. With size 100 an offset of 10 gives
      // 90, one of 150 gives 0.
      if (!readOnToTheEnd())
        return false;
      target = magnitudeOf(offset) > size() ? 0 : size() - magnitudeOf(offset);
      break;
    }
    // The end as the disk has it now: another program may have appended since the file was
    // opened, and an append must begin after their bytes, never over them.
    const off_t end = ::lseek(fileDescriptor(), 0, SEEK_END);
    if (end < 0) {
      setSystemError("Could not set File Position; File System Error: ", errno);
      return false;
    }
    setSize(end);
    target = magnitudeOf(offset) > size() ? 0 : size() - magnitudeOf(offset);
    if (target == end)
      return true;
    break;
  }
  case streamFromCurrent: {
    int64_t current = rawFilePosition();
    if (!errorString().empty())
      return false;
    target = current + offset;
    if (offset < 0 && target < 0)
      target = 0;
    if (offset > 0 && target > size())
      target = size();
    break;
  }
  default:
    return true;
  }
  if (::lseek(fileDescriptor(), target, SEEK_SET) < 0) {
    setSystemError("Could not set File Position; File System Error: ", errno);
    return false;
  }
  return true;
}

// Can return fewer bytes than asked for, with an error text when a read failed part way, so both
// have to be looked at. The end of the file is a warning, not an error.
int32_t HLXFileStream::rawReadFileBytes(void *destination, int32_t count) {
  if (count < 1)
    return 0;
  int64_t offset = rawFilePosition();
  if (!errorString().empty())
    return 0;
  if (offset >= size()) {
    setWarning("Already at end of file.");
    return 0;
  }
  count = static_cast<int32_t>(std::min<int64_t>(count, size() - offset));
  int32_t total = 0;
  while (total < count) {
    ssize_t read =
        ::read(fileDescriptor(), static_cast<uint8_t *>(destination) + total, count - total);
    if (read < 0) {
      if (errno == EINTR)
        continue;
      setSystemError("Could not read from file; File System Error: ", errno);
      return total;
    }
    if (read == 0)
      break; // the file shrank under us
    total += static_cast<int32_t>(read);
  }
  return total;
}

int32_t HLXFileStream::rawWriteFileBytes(const void *source, int32_t count) {
  if (count < 1)
    return 0;
  if (appending_) {
    const auto written = static_cast<int32_t>(
        CFFileAppendWrite(fileDescriptor(), source, static_cast<size_t>(count), &appended_));
    if (written < count)
      setSystemError("Could not write to file; File System Error: ", errno);
    return written;
  }
  int32_t total = 0;
  while (total < count) {
    ssize_t written =
        ::write(fileDescriptor(), static_cast<const uint8_t *>(source) + total, count - total);
    if (written < 0) {
      if (errno == EINTR)
        continue;
      setSystemError("Could not write to file; File System Error: ", errno);
      return total;
    }
    total += static_cast<int32_t>(written);
  }
  return total;
}

int64_t HLXFileStream::fileSize() {
  clearTexts();
  if (!checkOpen())
    return 0;
  struct stat status;
  if (::fstat(fileDescriptor(), &status) != 0) {
    setSystemError("Could not get File Size; File System Error: ", errno);
    return 0;
  }
  return status.st_size;
}

// The descriptor's offset, not position(): after 10 bytes read through a full 4096-byte window
// from the start of a file it is 4096.
int64_t HLXFileStream::filePosition() {
  clearTexts();
  if (!checkOpen())
    return 0;
  return rawFilePosition();
}

// Goes past the buffer, as readFileBytes and writeFileBytes do: position() and the window do not
// follow, so a caller must not mix these with the buffered calls.
bool HLXFileStream::repositionFile(int64_t offset, HLXStreamDirection direction) {
  clearTexts();
  if (!checkOpen())
    return false;
  return rawRepositionFile(offset, direction);
}

int32_t HLXFileStream::readFileBytes(void *destination, int32_t count) {
  clearTexts();
  if (!checkOpen())
    return 0;
  if (mode() == fileStreamWrite) {
    setError(notReadable);
    return 0;
  }
  return rawReadFileBytes(destination, count);
}

int32_t HLXFileStream::writeFileBytes(const void *source, int32_t count) {
  clearTexts();
  if (!checkOpen())
    return 0;
  if (mode() == fileStreamRead) {
    setError(notWritable);
    return 0;
  }
  return rawWriteFileBytes(source, count);
}

bool HLXFileStream::reposition(int64_t offset, HLXStreamDirection direction) {
  clearTexts();
  if (!checkOpen())
    return false;
  if (mode() == fileStreamWrite || bufferSize() == 0 || !buffer_) {
    // Waiting bytes belong before the move, so they are written at the old place first.
    if (!flushWriteBuffer())
      return false;
    if (!rawRepositionFile(offset, direction))
      return false;
    int64_t now = rawFilePosition();
    if (!errorString().empty())
      return false;
    setPosition(now);
    if (windowed())
      dropWindowAt(now);
    return true;
  }
  int64_t target = position();
  switch (direction) {
  case streamFromStart:
    target = offset;
    break;
  case streamFromEnd:
    target = size() - magnitudeOf(offset);
    break;
  case streamFromCurrent:
    target = position() + offset;
    break;
  default:
    return true;
  }
  target = std::clamp<int64_t>(target, 0, size());
  // Inside the window no system call is needed: for a window from 4096 to 8192, target 5000
  // becomes buffer position 904.
  if (target >= bufferStartFilePosition() && target < bufferEndFilePosition()) {
    setPosition(target);
    setBufferPosition(static_cast<int32_t>(target - bufferStartFilePosition()));
    return true;
  }
  setPosition(target);
  return loadWindow(target / bufferSize() * bufferSize());
}

// Serves a buffered read in up to three stages: the rest of the window, whole buffer lengths
// straight into destination, and the remainder through a new window. With 4096 bytes of buffer,
// 100 left in the window and 10000 asked for, that is 100, then 8192, then 1708.
int32_t HLXFileStream::readBytes(void *destination, int32_t count) {
  if (!startRead(destination, count))
    return 0;
  auto *target = static_cast<uint8_t *>(destination);
  if (bufferSize() == 0 || !buffer_) {
    int32_t read = rawReadFileBytes(target, count);
    setPosition(position() + read);
    return read;
  }
  if (position() >= size()) {
    setWarning(nothingLeft);
    return 0;
  }
  count = static_cast<int32_t>(std::min<int64_t>(count, size() - position()));
  // A read that just empties the window is not taken here, so that the next window is loaded
  // below.
  if (bufferPosition() + count < bufferActualDataSize()) {
    std::memcpy(target, buffer_ + bufferPosition(), count);
    setPosition(position() + count);
    setBufferPosition(bufferPosition() + count);
    return count;
  }
  int32_t copied = std::max(0, bufferActualDataSize() - bufferPosition());
  if (copied > 0)
    std::memcpy(target, buffer_ + bufferPosition(), copied);
  setPosition(position() + copied);
  setBufferPosition(bufferPosition() + copied);
  // Reached when the window ended at the file's end. The warning comes even though the bytes asked
  // for may have been delivered in full.
  if (position() >= size()) {
    setWarning(nothingLeft);
    return copied;
  }
  int32_t remaining = count - copied;
  int32_t direct = remaining / bufferSize() * bufferSize();
  if (direct > 0) {
    int32_t read = rawReadFileBytes(target + copied, direct);
    copied += read;
    setPosition(position() + read);
    if (read != direct || !errorString().empty()) {
      // After a short or failed read the window no longer matches the offset, so it is emptied at
      // the place reached.
      dropWindowAt(position());
      return copied;
    }
    remaining -= direct;
  }
  // The descriptor stands at the end of the old window or of the direct read, which in buffered
  // use equals position(), so the new window begins at buffer position 0.
  int64_t start = rawFilePosition();
  if (!errorString().empty())
    return copied;
  if (!loadWindow(start)) {
    dropWindowAt(position());
    return copied;
  }
  int32_t tail = std::min(remaining, bufferActualDataSize());
  if (tail > 0)
    std::memcpy(target + copied, buffer_, tail);
  setPosition(position() + tail);
  setBufferPosition(tail);
  return copied + tail;
}

// Reads without moving position() or the window. The descriptor's offset is put back because
// readBytes expects it at the window's end.
int32_t HLXFileStream::peekBytes(void *destination, int32_t count) {
  if (!startRead(destination, count))
    return 0;
  auto *target = static_cast<uint8_t *>(destination);
  int32_t copied = 0;
  if (bufferSize() != 0 && buffer_) {
    if (position() >= size()) {
      setWarning(nothingLeft);
      return 0;
    }
    count = static_cast<int32_t>(std::min<int64_t>(count, size() - position()));
    copied = std::min(count, std::max(0, bufferActualDataSize() - bufferPosition()));
    if (copied > 0)
      std::memcpy(target, buffer_ + bufferPosition(), copied);
    if (copied == count)
      return copied;
  }
  // Beyond the window (or unbuffered): read from the file and put its offset back.
  int64_t remembered = rawFilePosition();
  if (!errorString().empty())
    return 0;
  if (!rawRepositionFile(position() + copied, streamFromStart))
    return copied;
  int32_t read = rawReadFileBytes(target + copied, count - copied);
  // Kept apart so that errorString() shows whether moving back failed; if it did, that error
  // stays, otherwise the read's own texts return.
  ucstring readError = errorString();
  ucstring readWarning = warningString();
  mutableErrorString().clear();
  if (!rawRepositionFile(remembered, streamFromStart))
    return copied + read;
  mutableErrorString() = readError;
  mutableWarningString() = readWarning;
  return copied + read;
}

// The pointer leads into the stream's own buffer and holds until the window is reloaded or the
// stream detached. Nothing is read from the file, so 0 means nothing at hand and not necessarily
// the end of the file. The error and warning texts are not touched.
int32_t HLXFileStream::bufferedBytesAtPosition(const uint8_t **bytes) {
  *bytes = nullptr;
  // The read window, as peekBytes copies from it.
  if (!attached() || fileDescriptor() < 0 || mode() == fileStreamWrite || bufferSize() == 0 ||
      !buffer_ || position() >= size())
    return 0;
  int64_t held = std::min<int64_t>(bufferActualDataSize() - bufferPosition(), size() - position());
  if (held <= 0)
    return 0;
  *bytes = buffer_ + bufferPosition();
  return static_cast<int32_t>(held);
}

// Returns the bytes taken over, which for a buffered write-only stream may still wait in memory;
// their failure shows in a later flush, finishWrites or detach.
int32_t HLXFileStream::writeBytes(const void *source, int32_t count) {
  clearTexts();
  if (!source) {
    setError("Input Buffer is NULL.");
    return 0;
  }
  if (!checkOpen())
    return 0;
  if (mode() == fileStreamRead) {
    setError(notWritable);
    return 0;
  }
  if (count < 1)
    return 0;
  int32_t accepted = 0;
  if (mode() == fileStreamReadWrite) {
    // The descriptor may stand at the window's end, away from position(). The window is dropped
    // after the write, as it may hold the old bytes.
    if (!rawRepositionFile(position(), streamFromStart))
      return 0;
    accepted = rawWriteFileBytes(source, count);
    setPosition(position() + accepted);
    dropWindowAt(position());
  } else if (bufferSize() == 0 || !buffer_) {
    accepted = rawWriteFileBytes(source, count);
    setPosition(position() + accepted);
  } else if (bufferPosition() + static_cast<int64_t>(count) <= bufferSize()) {
    std::memcpy(buffer_ + bufferPosition(), source, count);
    setBufferPosition(bufferPosition() + count);
    setPosition(position() + count);
    accepted = count;
  } else {
    // With 4096 bytes of buffer and 4000 waiting, 200 more first send out the 4000 and then wait
    // themselves; 5000 more would be written directly after them. If the flush fails, 0 tells that
    // none of the new bytes were taken.
    if (!flushWriteBuffer())
      return 0;
    if (count > bufferSize()) {
      accepted = rawWriteFileBytes(source, count);
      setPosition(position() + accepted);
    } else {
      std::memcpy(buffer_, source, count);
      setBufferPosition(count);
      setPosition(position() + count);
      accepted = count;
    }
  }
  if (position() > size())
    setSize(position());
  return accepted;
}

bool HLXFileStream::resize(int64_t length, HLXStreamDirection direction) {
  clearTexts();
  if (!checkOpen())
    return false;
  if (mode() == fileStreamRead) {
    setError("Can only set the File size in Write or Read/Write Mode.");
    return false;
  }
  // Pending bytes go out first so they never land at offsets the new size no longer has.
  if (!flushWriteBuffer())
    return false;
  if (length != size()) {
    int64_t newSize = 0;
    switch (direction) {
    case streamFromStart:
      newSize = length < 1 ? 0 : length;
      break;
    case streamFromEnd:
      // With size 100, a length of 30 from the end gives 70, and 150 gives 0.
      newSize = magnitudeOf(length) >= size() ? 0 : size() - magnitudeOf(length);
      break;
    case streamFromCurrent:
      newSize = position() + length > 0 ? position() + length : 0;
      break;
    default:
      newSize = size();
      break;
    }
    if (::ftruncate(fileDescriptor(), newSize) != 0) {
      setSystemError("Could not set File Size; File System Error: ", errno);
      return false;
    }
    struct stat status;
    if (::fstat(fileDescriptor(), &status) != 0) {
      setSystemError("Could not get File Size; File System Error: ", errno);
      return false;
    }
    setSize(status.st_size);
  }
  // Shrinking leaves the descriptor's offset where it was, so position() and the offset are both
  // brought back inside the new size; writing beyond it would leave a gap.
  if (position() > size())
    setPosition(size());
  if (!rawRepositionFile(position(), streamFromStart))
    return false;
  if (windowed())
    dropWindowAt(position());
  return true;
}
