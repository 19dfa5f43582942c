// The movie box moved to the front: the box tree of the movie box is rebuilt in memory, the
// media data is copied with copy_file_range where the kernel can.
#include "MovieBoxRelocation.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace avfoundation {
namespace {

// A movie box larger than this is not one our muxer writes for any file.
constexpr uint64_t kLargestMovieBox = uint64_t(1) << 30;

// Owns one file descriptor and closes it on every return path. Copying is deleted because two
// owners would close the same number twice, perhaps after another open had reused it.
class Descriptor {
public:
  explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
  Descriptor(const Descriptor &) = delete;
  Descriptor &operator=(const Descriptor &) = delete;
  ~Descriptor() {
    if (descriptor_ >= 0)
      ::close(descriptor_);
  }
  int get() const { return descriptor_; }
  // Closes now, so that a failing close is seen.
  int close() {
    const int result = ::close(descriptor_);
    // Cleared even when the close fails: Linux has released the number by then, and the destructor
    // must not close it again.
    descriptor_ = -1;
    return result;
  }

private:
  int descriptor_;
};

struct BoxHeader {
  uint32_t type = 0;
  uint64_t size = 0;       // whole box, header included
  uint64_t headerSize = 0; // 8 or 16
};

// The array of five is four letters and the terminator. Being constexpr, the result can serve as a
// case label; going through uint8_t keeps a byte above 0x7f from spreading its sign into the other
// letters.
constexpr uint32_t fourCC(const char (&code)[5]) {
  return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
         (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

uint32_t readUint32(const uint8_t *bytes) {
  return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) |
         uint32_t(bytes[3]);
}

uint64_t readUint64(const uint8_t *bytes) {
  return (uint64_t(readUint32(bytes)) << 32) | readUint32(bytes + 4);
}

void writeUint32(uint8_t *bytes, uint32_t value) {
  for (int index = 0; index < 4; ++index)
    bytes[index] = static_cast<uint8_t>(value >> (24 - 8 * index));
}

void writeUint64(uint8_t *bytes, uint64_t value) {
  writeUint32(bytes, static_cast<uint32_t>(value >> 32));
  writeUint32(bytes + 4, static_cast<uint32_t>(value));
}

// The header of the box at `offset` within `available` bytes; nothing when it does not fit.
std::optional<BoxHeader> parseHeader(const uint8_t *bytes, uint64_t available) {
  // `available` is the room the box may fill, not the number of bytes loaded: the top-level scan
  // passes 16 bytes or fewer with the rest of the file as room. Nothing past the first 16 bytes
  // may be read here.
  if (available < 8)
    return std::nullopt;
  BoxHeader header;
  header.size = readUint32(bytes);
  header.type = readUint32(bytes + 4);
  header.headerSize = 8;
  // A size of 1 means that the real size follows as 64 bits; 0 means that the box runs to the end
  // of its surroundings.
  if (header.size == 1) {
    if (available < 16)
      return std::nullopt;
    header.size = readUint64(bytes + 8);
    header.headerSize = 16;
  } else if (header.size == 0) {
    header.size = available;
  }
  // The loops over boxes rest on this: a box is at least as long as its header, so the offset
  // moves forward, and it never reaches past the end of its parent.
  if (header.size < header.headerSize || header.size > available)
    return std::nullopt;
  return header;
}

// Reads at a given offset without moving the file position, going on after short reads and
// interruptions.
bool readFully(int descriptor, uint8_t *bytes, uint64_t count, uint64_t offset) {
  while (count > 0) {
    const ssize_t got = ::pread(descriptor, bytes, count, static_cast<off_t>(offset));
    if (got <= 0) {
      if (got < 0 && errno == EINTR)
        continue;
      // An early end of file sets no errno, yet the callers return errno as the reason, so one is
      // supplied.
      if (got == 0)
        errno = EINVAL;
      return false;
    }
    bytes += got;
    count -= static_cast<uint64_t>(got);
    offset += static_cast<uint64_t>(got);
  }
  return true;
}

bool writeFully(int descriptor, const uint8_t *bytes, size_t count) {
  while (count > 0) {
    const ssize_t put = ::write(descriptor, bytes, count);
    if (put < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    bytes += put;
    count -= static_cast<size_t>(put);
  }
  return true;
}

// Adds `delta` to every entry of the chunk offset boxes under `bytes` (a run of boxes). EINVAL
// for a damaged box, EFBIG for a 32-bit offset that would overflow.
int moveChunkOffsets(uint8_t *bytes, uint64_t size, uint64_t delta) {
  uint64_t offset = 0;
  while (offset < size) {
    const std::optional<BoxHeader> header = parseHeader(bytes + offset, size - offset);
    if (!header)
      return EINVAL;
    uint8_t *body = bytes + offset + header->headerSize;
    const uint64_t bodySize = header->size - header->headerSize;
    // Only the containers on the path from a track to its sample tables are entered; other boxes
    // are stepped over by size with their bytes untouched.
    switch (header->type) {
    case fourCC("trak"):
    case fourCC("mdia"):
    case fourCC("minf"):
    case fourCC("stbl"): {
      const int status = moveChunkOffsets(body, bodySize, delta);
      if (status != 0)
        return status;
      break;
    }
    case fourCC("stco"):
    case fourCC("co64"): {
      // Both boxes hold four bytes of version and flags, a 32-bit count and then the offsets; only
      // the width of an offset differs.
      const uint64_t width = header->type == fourCC("stco") ? 4 : 8;
      if (bodySize < 8)
        return EINVAL;
      const uint64_t count = readUint32(body + 4);
      // Dividing the room cannot overflow, as multiplying the count could. With a body of 20 bytes
      // and 4-byte offsets at most 3 entries fit, so a false count cannot lead the loop outside
      // the box.
      if (count > (bodySize - 8) / width)
        return EINVAL;
      for (uint64_t entry = 0; entry < count; ++entry) {
        uint8_t *field = body + 8 + entry * width;
        if (width == 4) {
          // Summed in 64 bits so that the overflow can be seen: 4294967000 + 1000 is over
          // 4294967295 and ends in EFBIG. Earlier entries have been changed by then, so the buffer
          // is of no use after a failure.
          const uint64_t moved = uint64_t(readUint32(field)) + delta;
          if (moved > UINT32_MAX)
            return EFBIG;
          writeUint32(field, static_cast<uint32_t>(moved));
        } else {
          writeUint64(field, readUint64(field) + delta);
        }
      }
      break;
    }
    default:
      break;
    }
    offset += header->size;
  }
  return 0;
}

// The movie box with its metadata children replaced, its chunk offsets not yet moved.
std::optional<std::vector<uint8_t>> rebuildMovieBox(const std::vector<uint8_t> &movieBox,
                                                    uint64_t headerSize,
                                                    const std::string &metadataBoxes) {
  // Leaves room for the header, which is written last, when the size is known. It is always the
  // 8-byte form, even if the original had 16.
  std::vector<uint8_t> rebuilt(8);
  uint64_t offset = headerSize;
  while (offset < movieBox.size()) {
    const std::optional<BoxHeader> child =
        parseHeader(movieBox.data() + offset, movieBox.size() - offset);
    if (!child)
      return std::nullopt;
    // Only direct children of the movie box are dropped; user data inside a track is copied along
    // with its track.
    if (child->type != fourCC("udta") && child->type != fourCC("meta"))
      rebuilt.insert(rebuilt.end(), movieBox.begin() + static_cast<ptrdiff_t>(offset),
                     movieBox.begin() + static_cast<ptrdiff_t>(offset + child->size));
    offset += child->size;
  }
  rebuilt.insert(rebuilt.end(), metadataBoxes.begin(), metadataBoxes.end());
  if (rebuilt.size() > UINT32_MAX)
    return std::nullopt;
  writeUint32(rebuilt.data(), static_cast<uint32_t>(rebuilt.size()));
  writeUint32(rebuilt.data() + 4, fourCC("moov"));
  return rebuilt;
}

// Copies `count` bytes at `offset` of `from` to the end of `to`.
bool copyRange(int from, int to, uint64_t offset, uint64_t count) {
  // The kernel advances this by what it copied, and the null output offset makes it advance the
  // output's own position. The fallback loop can therefore take over in the middle of the range.
  loff_t position = static_cast<loff_t>(offset);
  while (count > 0) {
    const ssize_t copied = ::copy_file_range(from, &position, to, nullptr, count, 0);
    if (copied > 0) {
      count -= static_cast<uint64_t>(copied);
      continue;
    }
    if (copied < 0 && errno == EINTR)
      continue;
    // These results mean that the kernel cannot copy between these files, or has nothing more to
    // give, so plain reads and writes try the rest. If the file really ended early, readFully
    // fails there.
    if (copied == 0 || errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)
      break;
    return false;
  }
  std::vector<uint8_t> buffer(1 << 20);
  while (count > 0) {
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(count, buffer.size()));
    if (!readFully(from, buffer.data(), chunk, static_cast<uint64_t>(position)) ||
        !writeFully(to, buffer.data(), chunk))
      return false;
    position += static_cast<loff_t>(chunk);
    count -= chunk;
  }
  return true;
}

} // namespace

// Does its work in three stages: scan the top-level boxes, rebuild the movie box in memory, then
// write. Layout and overflow errors are found before the output is created, so they leave no file
// behind.
int writeMovieBoxFirst(const std::string &muxedPath, const std::string &outputPath,
                       const std::string &metadataBoxes) {
  Descriptor muxed(::open(muxedPath.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat status {};
  if (muxed.get() < 0 || ::fstat(muxed.get(), &status) != 0)
    return errno;
  const uint64_t fileSize = static_cast<uint64_t>(status.st_size);

  // Top level: the file type box first, the movie box last, the media data between.
  uint8_t headerBytes[16];
  uint64_t offset = 0, fileTypeSize = 0, movieOffset = 0;
  std::optional<BoxHeader> movie;
  while (offset < fileSize) {
    const uint64_t available = fileSize - offset;
    if (!readFully(muxed.get(), headerBytes, std::min<uint64_t>(16, available), offset))
      return errno;
    std::optional<BoxHeader> header = parseHeader(headerBytes, available);
    if (!header)
      return EINVAL;
    if (offset == 0 && header->type == fourCC("ftyp"))
      fileTypeSize = header->size;
    if (header->type == fourCC("moov")) {
      movie = header;
      movieOffset = offset;
    }
    offset += header->size;
  }
  // Because the scan keeps the last movie box it meets, the end of that box must be the end of the
  // file. A file type size of 0 means that the first box was of another type, since a parsed box
  // has at least 8 bytes.
  if (fileTypeSize == 0 || !movie || movieOffset + movie->size != fileSize ||
      movie->size > kLargestMovieBox)
    return EINVAL;

  std::vector<uint8_t> fileType(fileTypeSize);
  std::vector<uint8_t> movieBox(movie->size);
  if (!readFully(muxed.get(), fileType.data(), fileTypeSize, 0) ||
      !readFully(muxed.get(), movieBox.data(), movie->size, movieOffset))
    return errno;
  std::optional<std::vector<uint8_t>> rebuilt =
      rebuildMovieBox(movieBox, movie->headerSize, metadataBoxes);
  if (!rebuilt)
    return EINVAL;
  // The media data now starts later by exactly the new movie box: with a box of 5000 bytes, a
  // chunk at 40 moves to 5040. Offsets are overwritten in place, so the size used as the distance
  // stays true. The first 8 bytes are skipped because the walk expects the children, not the box
  // itself.
  const int moved = moveChunkOffsets(rebuilt->data() + 8, rebuilt->size() - 8, rebuilt->size());
  if (moved != 0)
    return moved;

  // O_EXCL makes an existing file fail with EEXIST instead of being overwritten.
  Descriptor output(::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (output.get() < 0)
    return errno;
  // The chain stops at the first failure, so errno is still that step's when it is returned; the
  // destructors run after the value is taken. The copy starts behind the file type box and stops
  // before the old movie box.
  if (!writeFully(output.get(), fileType.data(), fileType.size()) ||
      !writeFully(output.get(), rebuilt->data(), rebuilt->size()) ||
      !copyRange(muxed.get(), output.get(), fileTypeSize, movieOffset - fileTypeSize) ||
      ::fsync(output.get()) != 0 || output.close() != 0)
    return errno;
  return 0;
}

} // namespace avfoundation
