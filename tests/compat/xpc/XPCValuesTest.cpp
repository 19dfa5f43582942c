// Tests of XPC values and of the wire form of messages, fed random, truncated and oversized input.
#include "compat/xpc/XPCMessageCodec.h"

#include <xpc/xpc.h>

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using tbx_xpc::decodeMessage;
using tbx_xpc::Dictionary;
using tbx_xpc::encodeMessage;
using tbx_xpc::MessageRoute;

TEST(XPCValues, DictionariesHoldStringsDataAndIntegersByKey) {
  xpc_object_t dictionary = xpc_dictionary_create(nullptr, nullptr, 0);
  EXPECT_EQ(xpc_get_type(dictionary), XPC_TYPE_DICTIONARY);
  xpc_dictionary_set_string(dictionary, "msg", "convert");
  // The zero byte in the middle shows that data travels by its length: read as a C string it would
  // end after two of the four bytes.
  const char bytes[] = {'%', '!', 0, 'P'};
  xpc_dictionary_set_data(dictionary, "PSData", bytes, sizeof bytes);
  xpc_dictionary_set_int64(dictionary, "n", -7);

  EXPECT_STREQ(xpc_dictionary_get_string(dictionary, "msg"), "convert");
  // The odd starting value proves that the lookup writes the length itself.
  size_t length = 99;
  const void *data = xpc_dictionary_get_data(dictionary, "PSData", &length);
  ASSERT_EQ(length, sizeof bytes);
  EXPECT_EQ(std::string(static_cast<const char *>(data), length), std::string(bytes, 4));
  EXPECT_EQ(xpc_dictionary_get_int64(dictionary, "n"), -7);

  // A value of another type, or a missing key, reads as absent.
  EXPECT_EQ(xpc_dictionary_get_string(dictionary, "PSData"), nullptr);
  // The length still holds 4 from the lookup above, so the zero checked next shows that a failed
  // lookup clears it.
  EXPECT_EQ(xpc_dictionary_get_data(dictionary, "msg", &length), nullptr);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(xpc_dictionary_get_data(dictionary, "missing", &length), nullptr);
  // The three keys are msg, PSData and n; the failed lookups added none.
  EXPECT_EQ(xpc_dictionary_get_count(dictionary), 3u);
  // Setting a null value removes the key, which takes the count from 3 to 2.
  xpc_dictionary_set_value(dictionary, "n", nullptr);
  EXPECT_EQ(xpc_dictionary_get_count(dictionary), 2u);

  // Only a message received with a reply expected can be answered.
  EXPECT_EQ(xpc_dictionary_create_reply(dictionary), nullptr);
  xpc_release(dictionary);
}

TEST(XPCValues, ConnectionErrorsAreDistinctAndDescribed) {
  EXPECT_EQ(xpc_get_type(XPC_ERROR_CONNECTION_INVALID), XPC_TYPE_ERROR);
  EXPECT_EQ(xpc_get_type(XPC_ERROR_CONNECTION_INTERRUPTED), XPC_TYPE_ERROR);
  // The errors are compared as pointers, so a handler can tell them apart by identity alone.
  EXPECT_NE(XPC_ERROR_CONNECTION_INVALID, XPC_ERROR_CONNECTION_INTERRUPTED);
  // An error object also answers dictionary lookups, here for its description.
  EXPECT_STREQ(xpc_dictionary_get_string(XPC_ERROR_CONNECTION_INVALID, XPC_ERROR_KEY_DESCRIPTION),
               "Connection invalid");
  // The shared errors survive any number of releases.
  xpc_release(XPC_ERROR_CONNECTION_INVALID);
  EXPECT_EQ(xpc_get_type(XPC_ERROR_CONNECTION_INVALID), XPC_TYPE_ERROR);
}

// Builds the valid frame that the round-trip and corruption tests start from. The dictionary is a
// local object passed to the C functions by address, so it is not released; the returned bytes
// don't depend on it. The 300-byte value has a length that one byte could not express.
std::vector<uint8_t> sampleFrame() {
  Dictionary message;
  xpc_dictionary_set_string(&message, "msg", "convert");
  std::string program(300, 'x');
  xpc_dictionary_set_data(&message, "PSData", program.data(), program.size());
  xpc_dictionary_set_int64(&message, "count", 12345);
  return encodeMessage(message, MessageRoute{7, 0, true});
}

TEST(XPCMessageCodec, RoundTripsAMessageAndItsRoute) {
  std::vector<uint8_t> frame = sampleFrame();
  // The length in the header counts only the payload, not the header itself.
  ASSERT_EQ(tbx_xpc::frameLength(frame.data()), frame.size() - tbx_xpc::kFrameHeaderLength);
  std::string error;
  // The decoder takes the payload alone, so both the pointer and the length skip the header.
  tbx_xpc::ObjectReference decoded =
      decodeMessage(frame.data() + tbx_xpc::kFrameHeaderLength,
                    frame.size() - tbx_xpc::kFrameHeaderLength, error);
  ASSERT_TRUE(decoded) << error;
  EXPECT_STREQ(xpc_dictionary_get_string(decoded.get(), "msg"), "convert");
  EXPECT_EQ(xpc_dictionary_get_int64(decoded.get(), "count"), 12345);
  size_t length = 0;
  xpc_dictionary_get_data(decoded.get(), "PSData", &length);
  EXPECT_EQ(length, 300u);
  // The route comes back as a field of the decoded dictionary, not as one of its keys, so it
  // cannot collide with the message's own entries.
  const auto &route = static_cast<Dictionary &>(*decoded).route;
  EXPECT_EQ(route.identifier, 7u);
  EXPECT_TRUE(route.expectsReply);
}

// Follows one reference to the bytes from owner to owner. The test gives up its own references to
// the dispatch data and then to the XPC data, which leaves the dictionary as the last holder; the
// counter tells when the bytes are let go.
TEST(XPCValues, DataOverDispatchDataHoldsItsBytesWithoutACopy) {
  static const char program[] = "%!PS showpage";
  int destructions = 0;
  dispatch_data_t bytes =
      dispatch_data_create(program, sizeof program, nullptr, [&destructions] { ++destructions; });
  xpc_object_t data = xpc_data_create_with_dispatch_data(bytes);
  dispatch_release(bytes);
  xpc_object_t dictionary = xpc_dictionary_create(nullptr, nullptr, 0);
  xpc_dictionary_set_value(dictionary, "PSData", data);
  xpc_release(data);
  size_t length = 0;
  // Comparing addresses, not contents, is what proves that no copy was made. The length is 14:
  // thirteen characters and the terminator, which sizeof includes.
  EXPECT_EQ(xpc_dictionary_get_data(dictionary, "PSData", &length), program);
  EXPECT_EQ(length, sizeof program);
  EXPECT_EQ(destructions, 0);
  xpc_release(dictionary);
  // The destructor must have run by the time the release returns, as nothing here waits for it.
  EXPECT_EQ(destructions, 1);
}

// A large data value goes out from where it lies and comes back pointing into the buffer the
// message arrived in, which it holds; the frame is the same as written in one piece.
TEST(XPCMessageCodec, LargeDataIsSentFromWhereItLiesAndDecodedInPlace) {
  Dictionary message;
  // Seventeen bytes above the threshold make this value large enough to be borrowed, while the
  // three bytes of "small" are written into the frame itself. That is why exactly one borrowed
  // piece is expected below.
  std::string program(tbx_xpc::kBorrowedDataLength + 17, 'p');
  program[0] = '%';
  xpc_dictionary_set_data(&message, "PSData", program.data(), program.size());
  xpc_dictionary_set_data(&message, "small", "abc", 3);
  xpc_dictionary_set_string(&message, "msg", "convert");
  // The address is taken from the dictionary, not from the string, because the pieces are compared
  // with the place where the message holds its bytes.
  const void *held = xpc_dictionary_get_data(&message, "PSData", nullptr);

  const tbx_xpc::EncodedFrame frame = tbx_xpc::encodeFrame(message, MessageRoute{3, 0, true});
  ASSERT_EQ(frame.borrowed.size(), 1u);
  std::vector<uint8_t> gathered;
  bool sentInPlace = false;
  // Joining the pieces in order gives the bytes that a gathering write would send.
  for (const iovec &piece : frame.pieces()) {
    sentInPlace = sentInPlace || piece.iov_base == held;
    const auto *start = static_cast<const uint8_t *>(piece.iov_base);
    gathered.insert(gathered.end(), start, start + piece.iov_len);
  }
  EXPECT_TRUE(sentInPlace);
  // Both encodings need the same route, since it is part of the bytes compared.
  ASSERT_EQ(gathered, encodeMessage(message, MessageRoute{3, 0, true}));
  ASSERT_EQ(tbx_xpc::frameLength(gathered.data()), gathered.size() - tbx_xpc::kFrameHeaderLength);

  int destructions = 0;
  const uint8_t *payload = gathered.data() + tbx_xpc::kFrameHeaderLength;
  const size_t payloadLength = gathered.size() - tbx_xpc::kFrameHeaderLength;
  // A custom destructor makes dispatch use the buffer in place. This one only counts, and the
  // vector still owns the memory, so the vector must outlive the decoded message.
  dispatch_data_t storage =
      dispatch_data_create(payload, payloadLength, nullptr, [&destructions] { ++destructions; });
  std::string error;
  // Passing the storage lets decoded values point into it. Once the test releases its own
  // reference, only the decoded message keeps it alive.
  tbx_xpc::ObjectReference decoded = decodeMessage(payload, payloadLength, error, storage);
  dispatch_release(storage);
  ASSERT_TRUE(decoded) << error;
  size_t length = 0;
  const auto *bytes =
      static_cast<const uint8_t *>(xpc_dictionary_get_data(decoded.get(), "PSData", &length));
  ASSERT_EQ(length, program.size());
  // The lower bound is strict because the value cannot start the payload: the route comes before
  // it.
  EXPECT_TRUE(bytes > payload && bytes + length <= payload + payloadLength);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(bytes), length), program);
  const void *small = xpc_dictionary_get_data(decoded.get(), "small", &length);
  EXPECT_EQ(std::string(static_cast<const char *>(small), length), "abc");
  EXPECT_EQ(destructions, 0);
  decoded.reset();
  EXPECT_EQ(destructions, 1);
}

TEST(XPCMessageCodec, RejectsMalformedPayloadsWithAReason) {
  const struct {
    const char *what;
    std::vector<uint8_t> payload;
  } cases[] = {
      {"empty", {}},
      {"route only", std::vector<uint8_t>(17, 0)},
      {"not a dictionary",
       [] {
         // The 17 zero bytes fill the route, so the next byte is the type of the top value. Here
         // it is 2, where the cases below use 1 for a dictionary.
         std::vector<uint8_t> bytes(17, 0);
         bytes.push_back(2);
         return bytes;
       }()},
      {"count beyond the end",
       [] {
         std::vector<uint8_t> bytes(17, 0);
         // After the dictionary type comes a little-endian count of 0x7FFFFFFF entries, with no
         // bytes left to hold even one.
         bytes.insert(bytes.end(), {1, 0xFF, 0xFF, 0xFF, 0x7F});
         return bytes;
       }()},
      {"nested too deeply",
       [] {
         std::vector<uint8_t> bytes(17, 0);
         // Each round adds ten bytes: type 1, a count of one, a key length of one and the key "k".
         // The value of that key is the next round's dictionary, so 40 rounds nest 40 deep.
         for (int depth = 0; depth < 40; ++depth)
           bytes.insert(bytes.end(), {1, 1, 0, 0, 0, 1, 0, 0, 0, 'k'});
         return bytes;
       }()},
  };
  for (const auto &example : cases) {
    std::string error;
    EXPECT_FALSE(decodeMessage(example.payload.data(), example.payload.size(), error))
        << example.what;
    EXPECT_FALSE(error.empty()) << example.what;
  }
}

// Random bytes, truncations and flipped bytes of a valid frame decode or fail cleanly; the run
// is reproducible from its seed, and the sanitizers watch every read.
TEST(XPCMessageCodec, SurvivesRandomTruncatedAndCorruptedPayloads) {
  // The standard fixes this generator's output for a given seed, and taking remainders avoids the
  // library distributions, whose results may differ between implementations.
  std::mt19937 random(20261213);
  std::vector<uint8_t> frame = sampleFrame();
  std::vector<uint8_t> payload(frame.begin() + tbx_xpc::kFrameHeaderLength, frame.end());
  for (int round = 0; round < 20000; ++round) {
    std::vector<uint8_t> input;
    switch (round % 3) {
    case 0:
      input.resize(random() % 200);
      for (auto &byte : input)
        byte = static_cast<uint8_t>(random());
      break;
    case 1:
      // The remainder stays below the payload's size, so this is always a true prefix, from empty
      // to one byte short.
      input.assign(payload.begin(), payload.begin() + static_cast<long>(random() % payload.size()));
      break;
    default:
      input = payload;
      // A position can be drawn twice, or a byte replaced by its own value, so the input may even
      // stay valid.
      for (int flips = 0; flips < 4; ++flips)
        input[random() % input.size()] = static_cast<uint8_t>(random());
    }
    std::string error;
    tbx_xpc::ObjectReference decoded = decodeMessage(input.data(), input.size(), error);
    // Either outcome is accepted, but a failure without a reason is not.
    EXPECT_TRUE(decoded || !error.empty());
  }
}

} // namespace
