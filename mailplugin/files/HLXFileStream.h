// HLXFileStream: a stream over a POSIX file descriptor with an optional read-ahead or
// write-behind buffer.
#pragma once

#include "mailplugin/files/HLXFileRef.h"
#include "mailplugin/files/HLXStream.h"
#include "mailplugin/files/HeldNewFile.h"

#include <CoreFoundation/CFFileAppend.h>

enum HLXFileStreamMode : int32_t {
  fileStreamRead = 0,
  fileStreamWrite = 1,
  fileStreamReadWrite = 2,
};

// Read mode keeps a window of the file in the buffer; write mode gathers bytes in it until it is
// full or the stream moves, resizes or detaches. Read-write mode reads through the window and
// writes straight to the file, dropping the window, so nothing waits in memory.
class HLXFileStream final : public HLXStream {
public:
  // The buffer size callers use; 0 makes every call a system call.
  static constexpr int32_t defaultBufferSize = 16384;

  explicit HLXFileStream(int32_t bufferSize = 0);
  ~HLXFileStream() override;

  virtual void setFileDescriptor(int descriptor);
  virtual int fileDescriptor() const;
  virtual HLXFileRef &mutablePath();
  virtual const HLXFileRef &path() const;
  virtual void setBufferIsDirty(bool dirty);
  virtual bool bufferIsDirty() const;
  virtual void setBufferPosition(int32_t position);
  virtual int32_t bufferPosition() const;
  virtual void setBufferActualDataSize(int32_t size);
  virtual int32_t bufferActualDataSize() const;
  virtual void setBufferStartFilePosition(int64_t position);
  virtual int64_t bufferStartFilePosition() const;
  virtual void setBufferEndFilePosition(int64_t position);
  virtual int64_t bufferEndFilePosition() const;
  virtual void setMode(HLXFileStreamMode mode);
  virtual HLXFileStreamMode mode() const;
  virtual void setAttached(bool attached);
  virtual bool attached() const;
  virtual void setBufferSize(int32_t size);
  virtual int32_t bufferSize() const;
  virtual void setBuffer(uint8_t *buffer);
  // Allocates the buffer on first use and, in read and read-write mode, loads the window that
  // holds the position; null when unbuffered or when that fails.
  virtual uint8_t *buffer();

  bool resize(int64_t length, HLXStreamDirection direction) override;
  bool reposition(int64_t offset, HLXStreamDirection direction) override;
  int32_t readBytes(void *destination, int32_t count) override;
  int32_t peekBytes(void *destination, int32_t count) override;
  int32_t bufferedBytesAtPosition(const uint8_t **bytes) override;
  int32_t writeBytes(const void *source, int32_t count) override;

  // Write and read-write modes create a missing file (as attachToNewFile does, but taking a file
  // that appears meanwhile); read mode requires it. Read and read-write modes attach only a
  // regular file: anything else fails at once with "Not a regular file: " and the path. No mode
  // waits for a pipe's other end.
  bool attachToFile(const HLXFileRef &reference, HLXFileStreamMode mode);
  // Write mode at the end of the existing regular file at the reference, as a shell's `>>`
  // writes: every write lands where the file ends as the disk has it then (O_APPEND), after what
  // another program appended meanwhile, and the stream keeps no position of its own. Anything but
  // a regular file (a folder, pipe, device or socket, links followed) fails with "Not a regular
  // file: " and the path, and nothing is written to it; a missing file fails too.
  bool attachToFileForAppending(const HLXFileRef &reference);
  // Write mode into a new file that this stream makes at the reference and holds from its
  // creation (HeldNewFile.h): "File already exists: " and the name when an item is there, and
  // nothing there is opened. Until the stream attaches to another file, removeNewFile() takes the
  // file away again, only while its name still leads to it.
  bool attachToNewFile(const HLXFileRef &reference);
  // Detaches, and removes the file attachToNewFile made while its name leads to it; true when
  // it was removed.
  bool removeNewFile();
  // True when attachToNewFile made the file and its name no longer leads to it: someone who may
  // change its folder renamed it away (and may have put another item under its name). The file
  // is then emptied through its descriptor where it stands, so that they receive nothing of it.
  bool emptyNewFileIfMovedAway();
  // True when an item other than a regular file (a folder, pipe, device or socket) is at the
  // reference, links followed: what attachToFile refuses.
  static bool isOtherThanRegularFile(const HLXFileRef &reference);
  // Writes what waits in the buffer and closes the file; false (with the error text) when a
  // pending write or the close failed.
  bool detachFromFile();
  // Writes what waits in the buffer and learns, while the file stays open, of a write failure
  // that the system reports only when the file is closed (network and FUSE disks), so that a
  // writer may still cut the file back; false (with the error text) on a failure.
  bool finishWrites();
  // How takeBackAppend left the file.
  enum class TakeBack { done, changedMeanwhile, refused };
  // For an append (attachToFileForAppending) that failed: drops what waits in the buffer and cuts
  // the file back to where the append's first byte landed, only while everything from there to
  // the file's end reads back as what the append wrote (CFFileTakeBackAppend); changedMeanwhile
  // when anything else stands there, another program's bytes between or after its writes or
  // written after a cut (the file is left as it is), refused (with the error text) when the disk
  // refused the cut or to be read.
  TakeBack takeBackAppend();
  bool flushWriteBuffer();

  // The direct system-call layer.
  int64_t fileSize();
  int64_t filePosition();
  bool repositionFile(int64_t offset, HLXStreamDirection direction);
  int32_t readFileBytes(void *destination, int32_t count);
  // Writes every byte, retrying short writes; answers the bytes written.
  int32_t writeFileBytes(const void *source, int32_t count);

private:
  bool checkOpen();
  bool startRead(const void *destination, int32_t count);
  void setSystemError(const char *what, int error);
  int64_t rawFilePosition();
  bool rawRepositionFile(int64_t offset, HLXStreamDirection direction);
  int32_t rawReadFileBytes(void *destination, int32_t count);
  int32_t rawWriteFileBytes(const void *source, int32_t count);
  // Reads the window that starts at the given file offset.
  bool loadWindow(int64_t start);
  // A reading stream's size grown to where a read first answers nothing past it; false with the
  // error set when a read fails.
  bool readOnToTheEnd();
  void dropWindowAt(int64_t filePosition);
  bool windowed() const;
  void resetState();
  // Lets go of the file attached before: false when its pending writes failed.
  bool detachForAttaching();
  // Makes the missing file at the path for writing: its descriptor, -1 with errno set.
  int makeNewFile(const std::string &posixPath);
  // Attaches the open descriptor (which it then owns) in the mode. A stream that reads, or one
  // asked for `regularOnly`, attaches only a regular file: anything else is closed and fails with
  // "Not a regular file: " and the path.
  bool attachDescriptor(int descriptor, const HLXFileRef &file, HLXFileStreamMode mode,
                        bool regularOnly = false);

  // Whether the stream appends, and what its writes appended.
  bool appending_ = false;
  CFFileAppendRun appended_;
  int fileDescriptor_ = -1;
  HLXFileRef path_;
  HeldNewFile newFile_;
  bool bufferIsDirty_ = false;
  int32_t bufferPosition_ = 0;
  int32_t bufferActualDataSize_ = 0;
  int64_t bufferStartFilePosition_ = 0;
  int64_t bufferEndFilePosition_ = 0;
  HLXFileStreamMode mode_ = fileStreamRead;
  bool attached_ = false;
  int32_t bufferSize_ = 0;
  uint8_t *buffer_ = nullptr;
};
