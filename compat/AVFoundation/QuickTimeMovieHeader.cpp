// A bounds-checked walk of the movie box: every read goes through a cursor that refuses to run
// past the box it is in, so a cut or altered file gives no header rather than a wild read.
#include "QuickTimeMovieHeader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace avfoundation {
namespace {

// Finds a file's movie box by stepping over its top-level boxes, loads the payload into memory and
// turns it into a MovieHeader. Parsing then goes down the box tree: forEachBox walks the children
// of a box, and the known ones go to parsers that fill a TrackHeader or MovieHeader passed by
// reference. A false from a parser stops the walks above it, and the half-filled result is
// dropped. Fields are read through Cursor, whose failure is sticky, so a parser can read a run of
// fields and check once at the end. Box types are compared as big-endian numbers.
constexpr uint32_t fourCC(const char (&code)[5]) {
  return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 |
         uint32_t(uint8_t(code[2])) << 8 | uint32_t(uint8_t(code[3]));
}

// Big-endian reads over a span; a read past the end marks the cursor failed and yields 0.
class Cursor {
public:
  Cursor(const uint8_t *data, size_t length) : data_(data), length_(length) {}

  bool failed() const { return failed_; }
  size_t remaining() const { return failed_ ? 0 : length_ - offset_; }
  const uint8_t *here() const { return data_ + offset_; }

  // Compares with the bytes left instead of adding to offset_, so a huge count cannot wrap the
  // sum. After a failure offset_ stays put and later calls fail too, which lets callers test
  // failed() once after several reads.
  bool skip(size_t count) {
    if (failed_ || count > length_ - offset_) {
      failed_ = true;
      return false;
    }
    offset_ += count;
    return true;
  }
  // Skips first, so the bytes wanted are the width bytes just before the new offset_. They are
  // shifted in from the top: 00 00 02 58 gives 600.
  uint64_t read(size_t width) {
    if (!skip(width))
      return 0;
    uint64_t value = 0;
    for (size_t index = 0; index < width; ++index)
      value = value << 8 | data_[offset_ - width + index];
    return value;
  }
  uint8_t u8() { return static_cast<uint8_t>(read(1)); }
  uint16_t u16() { return static_cast<uint16_t>(read(2)); }
  uint32_t u32() { return static_cast<uint32_t>(read(4)); }
  uint64_t u64() { return read(8); }

private:
  const uint8_t *data_;
  size_t length_;
  size_t offset_ = 0;
  bool failed_ = false;
};

// The payload pointer refers into the buffer being parsed and owns nothing, so a Box is valid only
// while that buffer lives.
struct Box {
  uint32_t type = 0;
  const uint8_t *payload = nullptr;
  size_t length = 0;
};

// Calls visit(box) for each child box of a payload; false when a box header is malformed or a
// box runs past the payload.
template <typename Visitor> bool forEachBox(const uint8_t *data, size_t length, Visitor visit) {
  Cursor cursor(data, length);
  // Fewer than 8 trailing bytes cannot hold a box header; they are ignored and the walk still
  // succeeds.
  while (cursor.remaining() >= 8) {
    const uint8_t *start = cursor.here();
    const size_t available = cursor.remaining();
    uint64_t size = cursor.u32();
    const uint32_t type = cursor.u32();
    size_t header = 8;
    // Size 1 means a 64-bit size follows the type; size 0 means the box fills the rest of its
    // parent.
    if (size == 1) {
      size = cursor.u64();
      header = 16;
    } else if (size == 0) {
      size = available;
    }
    // The size counts the header too. The lower bound keeps size - header from wrapping, and
    // available was taken before the header was read, so the upper bound keeps the payload inside
    // the parent.
    if (cursor.failed() || size < header || size > available)
      return false;
    if (!visit(Box{type, start + header, static_cast<size_t>(size - header)}))
      return false;
    cursor.skip(static_cast<size_t>(size - header));
  }
  return true;
}

double fixed16(uint32_t value) {
  return static_cast<int32_t>(value) / 65536.0;
}

bool parseMovieHeaderBox(const Box &box, MovieHeader &movie) {
  Cursor cursor(box.payload, box.length);
  const uint8_t version = cursor.u8();
  cursor.skip(3);
  // Version 1 stores the two dates and the duration in 64 bits, so 16 bytes precede the time scale
  // instead of 8.
  if (version == 1) {
    cursor.skip(16);
    movie.timeScale = cursor.u32();
    movie.duration = cursor.u64();
  } else {
    cursor.skip(8);
    movie.timeScale = cursor.u32();
    movie.duration = cursor.u32();
  }
  movie.preferredRate = static_cast<int32_t>(cursor.u32());
  return !cursor.failed();
}

bool parseTrackHeaderBox(const Box &box, TrackHeader &track) {
  Cursor cursor(box.payload, box.length);
  const uint8_t version = cursor.u8();
  cursor.skip(3);
  cursor.skip(version == 1 ? 16 : 8);
  track.trackID = cursor.u32();
  cursor.skip(4);
  cursor.skip(version == 1 ? 8 : 4);
  cursor.skip(8 + 2 + 2 + 2 + 2);
  // The matrix is stored as nine terms, row by row; the third of each row is skipped, which leaves
  // the six of an affine transform.
  const uint32_t a = cursor.u32(), b = cursor.u32();
  cursor.skip(4);
  const uint32_t c = cursor.u32(), d = cursor.u32();
  cursor.skip(4);
  const uint32_t tx = cursor.u32(), ty = cursor.u32();
  cursor.skip(4);
  track.matrix = {fixed16(a), fixed16(b), fixed16(c), fixed16(d), fixed16(tx), fixed16(ty)};
  // The size is unsigned, so it does not go through fixed16: 0x07800000 gives 1920.
  track.width = cursor.u32() / 65536.0;
  track.height = cursor.u32() / 65536.0;
  return !cursor.failed();
}

// Has no failure result: an entry too short for its fields is still returned with its format, but
// with an empty name or no timecode.
SampleEntry parseSampleEntry(const Box &entry, uint32_t handlerType) {
  SampleEntry sample;
  sample.format = entry.type;
  Cursor cursor(entry.payload, entry.length);
  if (handlerType == fourCC("vide")) {
    // reserved, data reference, version, revision, vendor, qualities, size, resolutions,
    // data size and frame count come before the 32-byte Pascal compressor name.
    if (cursor.skip(6 + 2 + 2 + 2 + 4 + 4 + 4 + 2 + 2 + 4 + 4 + 4 + 2) &&
        cursor.remaining() >= 32) {
      const size_t nameLength = std::min<size_t>(cursor.here()[0], 31);
      sample.compressorName.assign(reinterpret_cast<const char *>(cursor.here() + 1), nameLength);
      // Cuts the name at its first zero byte, in case the length byte counts padding: a length of
      // 31 over "H.264" and zeros gives 5 characters.
      sample.compressorName.resize(std::strlen(sample.compressorName.c_str()));
    }
  } else if (entry.type == fourCC("tmcd") || entry.type == fourCC("tc64")) {
    cursor.skip(6 + 2 + 4);
    TimecodeSampleEntry timecode;
    timecode.flags = cursor.u32();
    timecode.timeScale = cursor.u32();
    timecode.frameDuration = cursor.u32();
    timecode.frameQuanta = cursor.u8();
    if (!cursor.failed())
      sample.timecode = timecode;
  }
  return sample;
}

bool parseSampleDescriptions(const Box &box, TrackHeader &track) {
  Cursor cursor(box.payload, box.length);
  cursor.skip(4);
  const uint32_t count = cursor.u32();
  if (cursor.failed())
    return false;
  uint32_t seen = 0;
  return forEachBox(cursor.here(), cursor.remaining(), [&](const Box &entry) {
    // Entries past the stated count are still checked as boxes but not kept; fewer entries than
    // stated are accepted.
    if (seen++ < count)
      track.sampleEntries.push_back(parseSampleEntry(entry, track.handlerType));
    return true;
  });
}

bool parseSampleSizes(const Box &box, TrackHeader &track) {
  Cursor cursor(box.payload, box.length);
  cursor.skip(4);
  const uint32_t commonSize = cursor.u32();
  const uint32_t count = cursor.u32();
  if (cursor.failed())
    return false;
  track.sampleCount = count;
  // A nonzero common size stands for every sample, so no table is read: 4 bytes × 48000 samples
  // gives 192000. Widening before the multiplication keeps the product from wrapping at 32 bits.
  if (commonSize != 0) {
    track.sampleDataLength = uint64_t(commonSize) * count;
    return true;
  }
  // Rejects a short table before the loop starts: 100 bytes left hold at most 25 sizes.
  if (cursor.remaining() / 4 < count)
    return false;
  uint64_t total = 0;
  for (uint32_t index = 0; index < count; ++index)
    total += cursor.u32();
  track.sampleDataLength = total;
  return true;
}

bool parseSampleTable(const Box &box, TrackHeader &track) {
  return forEachBox(box.payload, box.length, [&](const Box &child) {
    if (child.type == fourCC("stsd"))
      return parseSampleDescriptions(child, track);
    if (child.type == fourCC("stsz"))
      return parseSampleSizes(child, track);
    return true;
  });
}

bool parseMedia(const Box &box, TrackHeader &track) {
  // The handler comes before the sample table in every writer's order, but is read first
  // regardless, because the sample descriptions are read by handler type.
  bool handlerFound = forEachBox(box.payload, box.length, [&](const Box &child) {
    if (child.type == fourCC("hdlr")) {
      Cursor cursor(child.payload, child.length);
      cursor.skip(8);
      track.handlerType = cursor.u32();
      return !cursor.failed();
    }
    if (child.type == fourCC("mdhd")) {
      Cursor cursor(child.payload, child.length);
      const uint8_t version = cursor.u8();
      cursor.skip(3 + (version == 1 ? 16 : 8));
      track.mediaTimeScale = cursor.u32();
      return !cursor.failed();
    }
    return true;
  });
  // False here means a malformed child, not an absent handler: without an 'hdlr' box the walk
  // succeeds and handlerType stays 0.
  if (!handlerFound)
    return false;
  return forEachBox(box.payload, box.length, [&](const Box &child) {
    if (child.type != fourCC("minf"))
      return true;
    return forEachBox(child.payload, child.length, [&](const Box &grandchild) {
      return grandchild.type != fourCC("stbl") || parseSampleTable(grandchild, track);
    });
  });
}

bool parseTrack(const Box &box, TrackHeader &track) {
  return forEachBox(box.payload, box.length, [&](const Box &child) {
    if (child.type == fourCC("tkhd"))
      return parseTrackHeaderBox(child, track);
    if (child.type == fourCC("mdia"))
      return parseMedia(child, track);
    return true;
  });
}

// Lets a unique_ptr close a descriptor instead of deleting memory. It points at the caller's local
// int, which must be declared before the unique_ptr so that it outlives it.
struct FileCloser {
  void operator()(const int *descriptor) const { ::close(*descriptor); }
};

// pread may return fewer bytes than asked, so the loop goes on from where it stopped. Reaching the
// end of the file early is a failure.
bool readExactly(int descriptor, uint8_t *target, size_t length, uint64_t offset) {
  while (length > 0) {
    const ssize_t count = ::pread(descriptor, target, length, static_cast<off_t>(offset));
    if (count <= 0)
      return false;
    target += count;
    length -= static_cast<size_t>(count);
    offset += static_cast<uint64_t>(count);
  }
  return true;
}

} // namespace

std::optional<MovieHeader> parseMovieBox(const uint8_t *payload, size_t length) {
  MovieHeader movie;
  bool headerFound = false;
  const bool complete = forEachBox(payload, length, [&](const Box &box) {
    if (box.type == fourCC("mvhd")) {
      headerFound = parseMovieHeaderBox(box, movie);
      return headerFound;
    }
    if (box.type == fourCC("trak")) {
      // One malformed track fails the whole movie, while a track without a 'tkhd' or 'mdia' box is
      // kept with default values.
      TrackHeader track;
      if (!parseTrack(box, track))
        return false;
      movie.tracks.push_back(std::move(track));
    }
    return true;
  });
  if (!complete || !headerFound)
    return std::nullopt;
  return movie;
}

std::optional<MovieHeader> readMovieHeader(const std::string &path,
                                           uint64_t maximumMovieBoxLength) {
  int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0)
    return std::nullopt;
  std::unique_ptr<int, FileCloser> closer(&descriptor);
  const off_t fileEnd = ::lseek(descriptor, 0, SEEK_END);
  if (fileEnd < 0)
    return std::nullopt;
  const uint64_t fileLength = static_cast<uint64_t>(fileEnd);
  uint64_t offset = 0;
  // The size check below keeps offset from passing fileLength, so this subtraction cannot wrap.
  while (fileLength - offset >= 8) {
    uint8_t header[16];
    if (!readExactly(descriptor, header, 8, offset))
      return std::nullopt;
    Cursor cursor(header, 8);
    uint64_t size = cursor.u32();
    const uint32_t type = cursor.u32();
    uint64_t headerLength = 8;
    if (size == 1) {
      if (fileLength - offset < 16 || !readExactly(descriptor, header + 8, 8, offset + 8))
        return std::nullopt;
      Cursor large(header + 8, 8);
      size = large.u64();
      headerLength = 16;
    } else if (size == 0) {
      size = fileLength - offset;
    }
    // A size of at least headerLength also moves offset forward by 8 or more, so the loop ends.
    if (size < headerLength || size > fileLength - offset)
      return std::nullopt;
    if (type == fourCC("moov")) {
      const uint64_t payloadLength = size - headerLength;
      // Checked before the buffer is allocated, so a size stated in the file cannot demand more
      // memory than the caller allows.
      if (payloadLength > maximumMovieBoxLength)
        return std::nullopt;
      std::vector<uint8_t> payload(static_cast<size_t>(payloadLength));
      if (!readExactly(descriptor, payload.data(), payload.size(), offset + headerLength))
        return std::nullopt;
      return parseMovieBox(payload.data(), payload.size());
    }
    offset += size;
  }
  return std::nullopt;
}

} // namespace avfoundation
