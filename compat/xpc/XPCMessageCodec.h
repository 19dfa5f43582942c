// The wire form of XPC messages: a 32-bit little-endian length, then the message's route and its
// dictionary.
#pragma once

#include "XPCObject.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tbx_xpc {

constexpr size_t kFrameHeaderLength = 4;

// What a service sends first on every connection it takes: a frame with nothing in it, which no
// message is. A client whose connection ends before the greeting knows no instance read from it.
constexpr uint8_t kGreetingFrame[kFrameHeaderLength] = {0, 0, 0, 0};

// The largest frame either side reads: TBX_XPC_MAX_MESSAGE_BYTES when set, else 256 MiB.
size_t maximumFrameLength();

// The frame (header included) of a dictionary sent with the given route.
std::vector<uint8_t> encodeMessage(const Dictionary &message, const MessageRoute &route);
// The payload length a frame header announces.
uint32_t frameLength(const uint8_t header[kFrameHeaderLength]);
// The dictionary a frame's payload holds, with its route; null when the payload does not decode.
// The error text says what was wrong.
ObjectReference decodeMessage(const uint8_t *payload, size_t length, std::string &error);

} // namespace tbx_xpc
