// The objects behind xpc_object_t: one counted base with a type, and the value classes.
#pragma once

#include <xpc/xpc.h>

#include <dispatch/data.h>

#include <CoreFoundation/CFRuntime.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct _xpc_type_s {
  const char *name;
};

struct xpc_object_s : CFRuntimeBase {
  explicit xpc_object_s(xpc_type_t objectType) : type(objectType) {}
  CFTypeID typeID() const override;
  std::string description() const override { return std::string("<xpc ") + type->name + ">"; }

  const xpc_type_t type;
};

namespace tbx_xpc {

// The identity of a message on its connection, kept so that a reply can name what it answers.
struct MessageRoute {
  uint64_t identifier = 0;   // this message's number on its connection, 0 when unsent
  uint64_t replyTo = 0;      // the message this one answers, 0 for a new message
  bool expectsReply = false; // the sender waits for an answer
};

struct String final : xpc_object_s {
  explicit String(std::string text) : xpc_object_s(XPC_TYPE_STRING), value(std::move(text)) {}
  const std::string value;
};

// Bytes held by dispatch data, which may be shared: a decoded message's values point into the
// buffer the message arrived in, and a sent value is written from where it lies.
struct Data final : xpc_object_s {
  // Takes over a reference to storage, and the view of length bytes at start within it.
  Data(dispatch_data_t storage, const uint8_t *start, size_t length)
      : xpc_object_s(XPC_TYPE_DATA), bytes(start), length(length), storage_(storage) {}
  ~Data() override { dispatch_release(storage_); }

  const uint8_t *const bytes;
  const size_t length;

private:
  dispatch_data_t storage_;
};

struct Int64 final : xpc_object_s {
  explicit Int64(int64_t number) : xpc_object_s(XPC_TYPE_INT64), value(number) {}
  const int64_t value;
};

struct Error final : xpc_object_s {
  explicit Error(std::string text)
      : xpc_object_s(XPC_TYPE_ERROR), descriptionText(std::move(text)) {}
  const std::string descriptionText;
};

// An owning reference to an XPC object.
struct ObjectRelease {
  void operator()(xpc_object_t object) const { xpc_release(object); }
};
using ObjectReference = std::unique_ptr<xpc_object_s, ObjectRelease>;

struct Dictionary final : xpc_object_s {
  Dictionary() : xpc_object_s(XPC_TYPE_DICTIONARY) {}
  std::map<std::string, ObjectReference> values;
  MessageRoute route;
};

// The dictionary behind object, or null when it is none.
Dictionary *asDictionary(xpc_object_t object);

} // namespace tbx_xpc
