// The wire form of XPC messages: a 32-bit little-endian length, then the message's route and its
// dictionary.
#pragma once

#include "XPCObject.h"

#include <dispatch/data.h>

#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tbx_xpc {

constexpr size_t kFrameHeaderLength = 4;

// What a service sends first on every connection it takes: a frame with nothing in it, which no
// message is. A client whose connection ends before the greeting knows no instance read from it.
constexpr uint8_t kGreetingFrame[kFrameHeaderLength] = {0, 0, 0, 0};

// The largest frame either side reads: TBX_XPC_MAX_MESSAGE_BYTES when set, else 256 MiB.
size_t maximumFrameLength();

// Data values of at least this many bytes are sent from where they lie instead of being copied
// into the frame.
constexpr size_t kBorrowedDataLength = 64 * 1024;

// A frame in pieces: its own bytes (header, route, tags, keys, small values), with the large
// data values of the message, held, going in at their places among them.
struct EncodedFrame {
  std::vector<uint8_t> own;
  // Where in own each large value goes, in order, and the value.
  std::vector<std::pair<size_t, ObjectReference>> borrowed;

  // The pieces to write, in order; valid while the frame is.
  std::vector<iovec> pieces() const;
};

// The frame of a dictionary sent with the given route, large data values borrowed.
EncodedFrame encodeFrame(const Dictionary &message, const MessageRoute &route);
// The same frame (header included) in one buffer.
std::vector<uint8_t> encodeMessage(const Dictionary &message, const MessageRoute &route);
// The payload length a frame header announces.
uint32_t frameLength(const uint8_t header[kFrameHeaderLength]);
// The dictionary a frame's payload holds, with its route; null when the payload does not decode.
// The error text says what was wrong. When storage is given, it holds the payload, and data values
// point into it (holding it) instead of copying their bytes.
ObjectReference decodeMessage(const uint8_t *payload, size_t length, std::string &error,
                              dispatch_data_t storage = nullptr);

} // namespace tbx_xpc
