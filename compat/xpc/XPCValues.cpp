// XPC values: strings, integers, data, dictionaries and the two connection errors.
#include "XPCObject.h"

#include <cstring>

using namespace tbx_xpc;

// The address of each of these objects is the type's identity: the XPC_TYPE_ macros take it and
// the checks in this code compare pointers, so the text inside plays no part in them.
const _xpc_type_s _xpc_type_dictionary{"dictionary"};
const _xpc_type_s _xpc_type_string{"string"};
const _xpc_type_s _xpc_type_data{"data"};
const _xpc_type_s _xpc_type_int64{"int64"};
const _xpc_type_s _xpc_type_error{"error"};
const _xpc_type_s _xpc_type_connection{"connection"};

namespace {

// The errors are shared by the whole process and handed to any number of handlers, so no balance
// of retains and releases may end them.
xpc_object_t immortalError(const char *text) {
  auto *error = new Error(text);
  error->makeImmortal();
  return error;
}

} // namespace

// Created once at program start, since handlers recognise an error by its pointer. Another file's
// static initialiser may run earlier and still read null here.
const xpc_object_t _xpc_error_connection_interrupted = immortalError("Connection interrupted");
const xpc_object_t _xpc_error_connection_invalid = immortalError("Connection invalid");

CFTypeID xpc_object_s::typeID() const {
  // A Core Foundation type must keep one identifier for the life of the process. The static
  // registers it on the first call, once even when threads race, and later calls return the same
  // number.
  static const CFTypeID identifier = CFRuntimeRegisterTypeID();
  return identifier;
}

// The checked cast on which the dictionary functions rest: for null or another type it gives null,
// so setters then do nothing and getters answer null or 0.
Dictionary *tbx_xpc::asDictionary(xpc_object_t object) {
  return object && object->type == XPC_TYPE_DICTIONARY ? static_cast<Dictionary *>(object)
                                                       : nullptr;
}

xpc_type_t xpc_get_type(xpc_object_t object) {
  return object ? object->type : nullptr;
}

xpc_object_t xpc_retain(xpc_object_t object) {
  if (object)
    object->retain();
  return object;
}

void xpc_release(xpc_object_t object) {
  if (object)
    object->release();
}

// Null becomes an empty string here, whereas xpc_dictionary_set_string ignores a null string and
// leaves the key as it was.
xpc_object_t xpc_string_create(const char *string) {
  return new String(string ? string : "");
}

// The pointer leads into the object's own storage, so it must not be used after the object is
// gone.
const char *xpc_string_get_string_ptr(xpc_object_t object) {
  if (object && object->type == XPC_TYPE_STRING)
    return static_cast<String *>(object)->value.c_str();
  return nullptr;
}

xpc_object_t xpc_int64_create(int64_t value) {
  return new Int64(value);
}

// 0 is also the answer for null or another type; xpc_get_type tells a stored 0 from these.
int64_t xpc_int64_get_value(xpc_object_t object) {
  return object && object->type == XPC_TYPE_INT64 ? static_cast<Int64 *>(object)->value : 0;
}

xpc_object_t xpc_data_create(const void *bytes, size_t length) {
  // The default destructor makes dispatch copy the bytes, so the caller may free its buffer at
  // once. Null bytes count as empty whatever the length: null with length 5 is created with length
  // 0.
  dispatch_data_t copy =
      dispatch_data_create(bytes, bytes ? length : 0, nullptr, DISPATCH_DATA_DESTRUCTOR_DEFAULT);
  if (!copy)
    return nullptr;
  xpc_object_t data = xpc_data_create_with_dispatch_data(copy);
  // Drops only the reference made above; the new value keeps the mapped object it was given.
  dispatch_release(copy);
  return data;
}

xpc_object_t xpc_data_create_with_dispatch_data(dispatch_data_t ddata) {
  const void *bytes = nullptr;
  size_t length = 0;
  // Dispatch data may consist of several separate regions, while readers here expect one pointer
  // and one length. The pointer is valid only as long as the mapped object lives, so Data receives
  // both.
  dispatch_data_t contiguous = dispatch_data_create_map(ddata, &bytes, &length);
  return new Data(contiguous, static_cast<const uint8_t *>(bytes), length);
}

const void *xpc_data_get_bytes_ptr(xpc_object_t object) {
  if (!object || object->type != XPC_TYPE_DATA)
    return nullptr;
  const auto *data = static_cast<Data *>(object);
  // Empty data also answers null, so null alone does not mean that the object is of another type.
  return data->length ? data->bytes : nullptr;
}

size_t xpc_data_get_length(xpc_object_t object) {
  return object && object->type == XPC_TYPE_DATA ? static_cast<Data *>(object)->length : 0;
}

xpc_object_t xpc_dictionary_create(const char *const *keys, const xpc_object_t *values,
                                   size_t count) {
  auto *dictionary = new Dictionary;
  // Null keys or values give an empty dictionary whatever count says. Pairs are applied in order,
  // so a later one wins: keys a, a with values x, null store x and then remove it, leaving a count
  // of 0.
  for (size_t index = 0; keys && values && index < count; ++index)
    xpc_dictionary_set_value(dictionary, keys[index], values[index]);
  return dictionary;
}

xpc_object_t xpc_dictionary_create_reply(xpc_object_t original) {
  Dictionary *message = asDictionary(original);
  // Only a message that wants a reply, and is not itself a reply, can be answered; replyTo 0 marks
  // the latter. A message with identifier 7 yields a reply whose replyTo is 7, and asking for a
  // reply to that one gives null.
  if (!message || !message->route.expectsReply || message->route.replyTo != 0)
    return nullptr;
  auto *reply = new Dictionary;
  reply->route.replyTo = message->route.identifier;
  return reply;
}

void xpc_dictionary_set_value(xpc_object_t dictionary, const char *key, xpc_object_t value) {
  Dictionary *target = asDictionary(dictionary);
  if (!target || !key)
    return;
  if (!value) {
    target->values.erase(key);
    return;
  }
  // The dictionary takes a reference of its own and the caller keeps the one it had. The retain
  // comes before the old value is let go, so storing the value a key already holds does not
  // destroy it.
  target->values[key] = ObjectReference(xpc_retain(value));
}

// The result is borrowed: retain it if it must outlive a change of this key or the dictionary
// itself.
xpc_object_t xpc_dictionary_get_value(xpc_object_t dictionary, const char *key) {
  Dictionary *source = asDictionary(dictionary);
  if (!source || !key)
    return nullptr;
  auto found = source->values.find(key);
  return found == source->values.end() ? nullptr : found->second.get();
}

size_t xpc_dictionary_get_count(xpc_object_t dictionary) {
  Dictionary *source = asDictionary(dictionary);
  return source ? source->values.size() : 0;
}

namespace {

// Stores a new value under key and lets go of the creation reference.
void setNew(xpc_object_t dictionary, const char *key, xpc_object_t value) {
  // The dictionary retains before the creation reference is released, so the value ends up with
  // one owner. With a null key nothing is stored, and the release then frees the value instead of
  // leaking it.
  xpc_dictionary_set_value(dictionary, key, value);
  xpc_release(value);
}

} // namespace

void xpc_dictionary_set_string(xpc_object_t dictionary, const char *key, const char *string) {
  // Both are checked before a value is created. A null string leaves an existing entry alone,
  // unlike a null value given to xpc_dictionary_set_value, which removes it.
  if (asDictionary(dictionary) && string)
    setNew(dictionary, key, xpc_string_create(string));
}

const char *xpc_dictionary_get_string(xpc_object_t dictionary, const char *key) {
  // Error events are dictionaries on the platform, holding their description.
  if (dictionary && dictionary->type == XPC_TYPE_ERROR && key &&
      std::strcmp(key, XPC_ERROR_KEY_DESCRIPTION) == 0)
    return static_cast<Error *>(dictionary)->descriptionText.c_str();
  xpc_object_t value = xpc_dictionary_get_value(dictionary, key);
  return value && value->type == XPC_TYPE_STRING ? xpc_string_get_string_ptr(value) : nullptr;
}

void xpc_dictionary_set_data(xpc_object_t dictionary, const char *key, const void *bytes,
                             size_t length) {
  if (asDictionary(dictionary))
    setNew(dictionary, key, xpc_data_create(bytes, length));
}

const void *xpc_dictionary_get_data(xpc_object_t dictionary, const char *key, size_t *length) {
  xpc_object_t value = xpc_dictionary_get_value(dictionary, key);
  bool isData = value && value->type == XPC_TYPE_DATA;
  // Written on every path when the caller asks for it, so it can be read without checking the
  // result first. Empty data and a missing key look alike here: null and 0.
  if (length)
    *length = isData ? xpc_data_get_length(value) : 0;
  return isData ? xpc_data_get_bytes_ptr(value) : nullptr;
}

void xpc_dictionary_set_int64(xpc_object_t dictionary, const char *key, int64_t value) {
  if (asDictionary(dictionary))
    setNew(dictionary, key, xpc_int64_create(value));
}

int64_t xpc_dictionary_get_int64(xpc_object_t dictionary, const char *key) {
  // A missing key, a null key or a wrong dictionary arrives as null, which xpc_int64_get_value
  // turns into 0.
  return xpc_int64_get_value(xpc_dictionary_get_value(dictionary, key));
}
