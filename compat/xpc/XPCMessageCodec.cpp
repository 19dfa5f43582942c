// Encoding and decoding of XPC messages: tagged values, dictionaries nested to a fixed depth.
#include "XPCMessageCodec.h"

#include <cstdlib>
#include <cstring>

namespace tbx_xpc {
namespace {

// These numbers go over the wire, so changing one breaks the exchange with a peer built with the
// old value.
enum Tag : uint8_t { kDictionaryTag = 1, kStringTag = 2, kDataTag = 3, kInt64Tag = 4 };
// Bounds the recursion of the reader. The message itself is depth 0, so depths 0 to 15 decode and
// a dictionary at depth 16 is refused.
constexpr int kMaximumDepth = 16;

// Both the length count and the writer ask this, so they agree on which bytes stay out of the
// frame: 65536 bytes are borrowed, 65535 are copied.
bool isBorrowed(const xpc_object_s &object) {
  return object.type == XPC_TYPE_DATA &&
         static_cast<const Data &>(object).length >= kBorrowedDataLength;
}

// The bytes a value takes in a frame's own bytes, so that they are written into one buffer of
// their size.
size_t encodedLength(const xpc_object_s &object) {
  // The branches mirror those of Writer::value and have to change with them. A dictionary holding
  // the number 5 under "a" takes 5 for tag and count, 4 + 1 for the key and 9 for the number, 19
  // in all.
  if (object.type == XPC_TYPE_DICTIONARY) {
    size_t length = 1 + 4;
    for (const auto &[key, entry] : static_cast<const Dictionary &>(object).values)
      length += 4 + key.size() + encodedLength(*entry);
    return length;
  }
  if (object.type == XPC_TYPE_STRING)
    return 1 + 4 + static_cast<const String &>(object).value.size();
  if (object.type == XPC_TYPE_DATA)
    return 1 + 4 + (isBorrowed(object) ? 0 : static_cast<const Data &>(object).length);
  if (object.type == XPC_TYPE_INT64)
    return 1 + 8;
  return 1 + 4;
}

class Writer {
public:
  // Only a reservation: a wrong length would cost a reallocation, not correctness, since the
  // buffer grows as bytes are appended.
  explicit Writer(size_t length) { frame.own.reserve(length); }

  // Writes the low byte first whatever the machine's byte order: 258 in four bytes becomes 2, 1,
  // 0, 0.
  void integer(uint64_t value, int bytes) {
    for (int index = 0; index < bytes; ++index)
      frame.own.push_back(static_cast<uint8_t>(value >> (8 * index)));
  }
  void bytes(const void *start, size_t length) {
    const auto *first = static_cast<const uint8_t *>(start);
    frame.own.insert(frame.own.end(), first, first + length);
  }
  void value(const xpc_object_s &object) {
    if (object.type == XPC_TYPE_DICTIONARY) {
      const auto &dictionary = static_cast<const Dictionary &>(object);
      integer(kDictionaryTag, 1);
      integer(dictionary.values.size(), 4);
      // The map iterates in key order, so equal contents give equal bytes.
      for (const auto &[key, entry] : dictionary.values) {
        integer(key.size(), 4);
        bytes(key.data(), key.size());
        value(*entry);
      }
    } else if (object.type == XPC_TYPE_STRING) {
      const std::string &text = static_cast<const String &>(object).value;
      integer(kStringTag, 1);
      integer(text.size(), 4);
      bytes(text.data(), text.size());
    } else if (object.type == XPC_TYPE_DATA) {
      const auto &data = static_cast<const Data &>(object);
      integer(kDataTag, 1);
      integer(data.length, 4);
      if (isBorrowed(object)) {
        // The frame takes its own reference because it may outlive the message. The recorded
        // offset lies just after the tag and length written above, which is where the bytes belong
        // in the stream.
        xpc_object_t held = xpc_retain(const_cast<xpc_object_s *>(&object));
        frame.borrowed.emplace_back(frame.own.size(), ObjectReference(held));
        borrowedLength += data.length;
      } else {
        bytes(data.bytes, data.length);
      }
    } else if (object.type == XPC_TYPE_INT64) {
      integer(kInt64Tag, 1);
      // Negative numbers travel as their two's complement bits, -1 as eight bytes of 255, and the
      // reader casts them back.
      integer(static_cast<uint64_t>(static_cast<const Int64 &>(object).value), 8);
    } else {
      // Connections and errors do not cross processes; they travel as an empty dictionary.
      integer(kDictionaryTag, 1);
      integer(0, 4);
    }
  }

  EncodedFrame frame;
  size_t borrowedLength = 0;
};

// Walks the payload once from cursor to end. Each read checks what remains before it moves the
// cursor, and a failure travels up as false or a null reference with its reason in error.
class Reader {
public:
  Reader(const uint8_t *start, size_t length, dispatch_data_t storage)
      : cursor(start), end(start + length), storage(storage) {}

  bool integer(uint64_t &value, int bytes) {
    // Compares with the bytes that remain instead of advancing first, so no pointer past the end
    // is formed. With 3 bytes left, a 4-byte read fails and leaves the cursor in place.
    if (static_cast<size_t>(end - cursor) < static_cast<size_t>(bytes))
      return fail("truncated integer");
    value = 0;
    for (int index = 0; index < bytes; ++index)
      value |= static_cast<uint64_t>(cursor[index]) << (8 * index);
    cursor += bytes;
    return true;
  }
  // Hands out a pointer into the payload, not a copy. A length of zero succeeds even at the very
  // end.
  bool span(size_t length, const uint8_t *&start) {
    if (static_cast<size_t>(end - cursor) < length)
      return fail("length beyond the end of the message");
    start = cursor;
    cursor += length;
    return true;
  }
  // The depth is the one a dictionary found here would have; the other kinds of value ignore it.
  ObjectReference value(int depth) {
    uint64_t tag = 0, length = 0;
    const uint8_t *start = nullptr;
    if (!integer(tag, 1))
      return nullptr;
    switch (tag) {
    case kDictionaryTag:
      return dictionary(depth);
    case kStringTag:
      if (!integer(length, 4) || !span(length, start))
        return nullptr;
      if (std::memchr(start, 0, length)) {
        fail("string holding a zero byte");
        return nullptr;
      }
      return ObjectReference(
          new String(std::string(reinterpret_cast<const char *>(start), length)));
    case kDataTag:
      if (!integer(length, 4) || !span(length, start))
        return nullptr;
      if (storage) {
        // Data takes over this reference and releases it in its destructor. Even a small value
        // therefore keeps the whole received buffer alive.
        dispatch_retain(storage);
        return ObjectReference(new Data(storage, start, length));
      }
      if (ObjectReference copy{xpc_data_create(start, length)})
        return copy;
      fail("no memory for a data value of " + std::to_string(length) + " bytes");
      return nullptr;
    case kInt64Tag:
      if (!integer(length, 8))
        return nullptr;
      // Here length carries the number's bits, not a length.
      return ObjectReference(new Int64(static_cast<int64_t>(length)));
    default:
      fail("unknown value tag " + std::to_string(tag));
      return nullptr;
    }
  }
  ObjectReference dictionary(int depth) {
    if (depth >= kMaximumDepth) {
      fail("dictionaries nested too deeply");
      return nullptr;
    }
    uint64_t count = 0;
    if (!integer(count, 4))
      return nullptr;
    ObjectReference result(new Dictionary);
    auto &values = static_cast<Dictionary &>(*result).values;
    // Nothing is allocated from count up front, so a huge count with few bytes behind it ends at
    // the first entry that cannot be read.
    for (uint64_t index = 0; index < count; ++index) {
      uint64_t keyLength = 0;
      const uint8_t *key = nullptr;
      if (!integer(keyLength, 4) || !span(keyLength, key))
        return nullptr;
      ObjectReference entry = value(depth + 1);
      if (!entry)
        return nullptr;
      // A key that occurs twice keeps its last value; the earlier one is released.
      values[std::string(reinterpret_cast<const char *>(key), keyLength)] = std::move(entry);
    }
    return result;
  }
  bool atEnd() const { return cursor == end; }
  bool fail(std::string text) {
    // Keeps the first reason, the one closest to the fault. Returning false lets a check fail and
    // report in one statement.
    if (error.empty())
      error = std::move(text);
    return false;
  }

  const uint8_t *cursor;
  const uint8_t *end;
  const dispatch_data_t storage;
  std::string error;
};

} // namespace

size_t maximumFrameLength() {
  constexpr size_t kDefault = 256u << 20;
  const char *setting = std::getenv("TBX_XPC_MAX_MESSAGE_BYTES");
  if (!setting || !*setting)
    return kDefault;
  char *rest = nullptr;
  unsigned long long value = std::strtoull(setting, &rest, 10);
  // The whole text must be a number from 1 to the largest length four header bytes can express.
  // "64k" stops at the k and "0" is out of range, so both fall back to the default.
  return *rest == '\0' && value > 0 && value <= 0xFFFFFFFFull ? static_cast<size_t>(value)
                                                              : kDefault;
}

std::vector<iovec> EncodedFrame::pieces() const {
  std::vector<iovec> result;
  // At most one own piece precedes each borrowed value and one follows the last. With 100 own
  // bytes and a value at offset 60, the pieces are own bytes 0 to 59, the value, then own bytes 60
  // to 99.
  result.reserve(2 * borrowed.size() + 1);
  size_t ownStart = 0;
  auto addOwn = [&](size_t ownEnd) {
    // Leaves out empty pieces, as when a borrowed value ends the message and no own bytes follow
    // it.
    if (ownEnd > ownStart)
      result.push_back({const_cast<uint8_t *>(own.data() + ownStart), ownEnd - ownStart});
    ownStart = ownEnd;
  };
  for (const auto &[offset, value] : borrowed) {
    addOwn(offset);
    const auto &data = static_cast<const Data &>(*value);
    result.push_back({const_cast<uint8_t *>(data.bytes), data.length});
  }
  addOwn(own.size());
  return result;
}

EncodedFrame encodeFrame(const Dictionary &message, const MessageRoute &route) {
  constexpr size_t kRouteLength = 8 + 8 + 1;
  Writer writer(kFrameHeaderLength + kRouteLength + encodedLength(message));
  // Holds the header's place until the length is known.
  writer.integer(0, kFrameHeaderLength);
  writer.integer(route.identifier, 8);
  writer.integer(route.replyTo, 8);
  writer.integer(route.expectsReply ? 1 : 0, 1);
  writer.value(message);
  // The header counts neither itself nor where the bytes lie, so borrowed ones are added. An empty
  // message has 4 + 17 + 5 own bytes and announces 22, which keeps it distinct from the greeting's
  // 0.
  uint64_t length = writer.frame.own.size() + writer.borrowedLength - kFrameHeaderLength;
  for (size_t index = 0; index < kFrameHeaderLength; ++index)
    writer.frame.own[index] = static_cast<uint8_t>(length >> (8 * index));
  // The move is needed because frame is a member, and its owning references cannot be copied.
  return std::move(writer.frame);
}

std::vector<uint8_t> encodeMessage(const Dictionary &message, const MessageRoute &route) {
  const EncodedFrame frame = encodeFrame(message, route);
  // The pieces point into frame and its held values, so frame has to live until the copying below
  // is done.
  const std::vector<iovec> pieces = frame.pieces();
  size_t length = 0;
  for (const iovec &piece : pieces)
    length += piece.iov_len;
  std::vector<uint8_t> bytes;
  bytes.reserve(length);
  for (const iovec &piece : pieces) {
    const auto *start = static_cast<const uint8_t *>(piece.iov_base);
    bytes.insert(bytes.end(), start, start + piece.iov_len);
  }
  return bytes;
}

uint32_t frameLength(const uint8_t header[kFrameHeaderLength]) {
  // Each byte is widened before the shift; a top byte of 128 or more would otherwise be shifted
  // into the sign bit of an int.
  return static_cast<uint32_t>(header[0]) | static_cast<uint32_t>(header[1]) << 8 |
         static_cast<uint32_t>(header[2]) << 16 | static_cast<uint32_t>(header[3]) << 24;
}

ObjectReference decodeMessage(const uint8_t *payload, size_t length, std::string &error,
                              dispatch_data_t storage) {
  Reader reader(payload, length, storage);
  MessageRoute route;
  uint64_t expectsReply = 0, tag = 0;
  ObjectReference message;
  // Reads the fields in the order encodeFrame writes them and stops at the first that is cut
  // short. The tag is read here, not through value, because only a dictionary may be a message.
  if (reader.integer(route.identifier, 8) && reader.integer(route.replyTo, 8) &&
      reader.integer(expectsReply, 1) && reader.integer(tag, 1)) {
    if (tag == kDictionaryTag)
      message = reader.dictionary(0);
    else
      reader.fail("a message that is not a dictionary");
  }
  // The dictionary must use up the payload exactly; leftover bytes mean that its lengths and the
  // frame's disagree.
  if (message && !reader.atEnd()) {
    reader.fail("bytes after the end of the message");
    message.reset();
  }
  if (message && expectsReply > 1) {
    reader.fail("a malformed reply flag");
    message.reset();
  }
  if (!message) {
    error = reader.error;
    return nullptr;
  }
  route.expectsReply = expectsReply == 1;
  // The route is stored only once everything has decoded, so that a reply can name this message's
  // identifier.
  static_cast<Dictionary &>(*message).route = route;
  return message;
}

} // namespace tbx_xpc
