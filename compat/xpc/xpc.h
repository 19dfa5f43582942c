// Stands in for XPC: typed values (dictionaries, strings, data, errors), their types and their
// counting. Connections are in <xpc/connection.h>, which this header includes.
#pragma once

#include <dispatch/data.h>

#include <cstddef>
#include <cstdint>
#include <functional>

// Every XPC value and connection; counted like Core Foundation objects (xpc_retain, xpc_release
// and CFRetain, CFRelease are interchangeable). Create and Copy calls return a reference the
// caller releases; Get calls do not.
typedef struct xpc_object_s *xpc_object_t;
typedef const struct _xpc_type_s *xpc_type_t;

extern const struct _xpc_type_s _xpc_type_dictionary;
extern const struct _xpc_type_s _xpc_type_string;
extern const struct _xpc_type_s _xpc_type_data;
extern const struct _xpc_type_s _xpc_type_int64;
extern const struct _xpc_type_s _xpc_type_error;
extern const struct _xpc_type_s _xpc_type_connection;
#define XPC_TYPE_DICTIONARY (&_xpc_type_dictionary)
#define XPC_TYPE_STRING (&_xpc_type_string)
#define XPC_TYPE_DATA (&_xpc_type_data)
#define XPC_TYPE_INT64 (&_xpc_type_int64)
#define XPC_TYPE_ERROR (&_xpc_type_error)
#define XPC_TYPE_CONNECTION (&_xpc_type_connection)

// The error events of a connection; immortal, compared by identity.
extern const xpc_object_t _xpc_error_connection_interrupted;
extern const xpc_object_t _xpc_error_connection_invalid;
// The peer went away (the service ended or crashed); the connection may be used again.
#define XPC_ERROR_CONNECTION_INTERRUPTED _xpc_error_connection_interrupted
// The connection was cancelled, or the service cannot be found or reached; it is finished.
#define XPC_ERROR_CONNECTION_INVALID _xpc_error_connection_invalid
// The key of an error's description string.
#define XPC_ERROR_KEY_DESCRIPTION "XPCErrorDescription"

// Blocks become std::function.
typedef std::function<void(xpc_object_t object)> xpc_handler_t;

xpc_type_t xpc_get_type(xpc_object_t object);
// Null-tolerant counting; xpc_retain answers its argument.
xpc_object_t xpc_retain(xpc_object_t object);
void xpc_release(xpc_object_t object);

xpc_object_t xpc_string_create(const char *string);
// The string's UTF-8 bytes, or null when object is not a string.
const char *xpc_string_get_string_ptr(xpc_object_t object);

xpc_object_t xpc_int64_create(int64_t value);
int64_t xpc_int64_get_value(xpc_object_t object);

// A data object holding a copy of length bytes.
xpc_object_t xpc_data_create(const void *bytes, size_t length);
// A data object over the bytes of ddata (retained), copying none of them.
xpc_object_t xpc_data_create_with_dispatch_data(dispatch_data_t ddata);
// The data's bytes, or null when object is not data or holds no bytes.
const void *xpc_data_get_bytes_ptr(xpc_object_t object);
size_t xpc_data_get_length(xpc_object_t object);

// A dictionary of the count keys and values given (retained), empty when count is 0.
xpc_object_t xpc_dictionary_create(const char *const *keys, const xpc_object_t *values,
                                   size_t count);
// An empty dictionary that, sent on the connection the message came from, answers that
// message; null when original is not a message received with a reply expected.
xpc_object_t xpc_dictionary_create_reply(xpc_object_t original);
// Sets (retaining) or, for a null value, removes the value of key.
void xpc_dictionary_set_value(xpc_object_t dictionary, const char *key, xpc_object_t value);
xpc_object_t xpc_dictionary_get_value(xpc_object_t dictionary, const char *key);
size_t xpc_dictionary_get_count(xpc_object_t dictionary);
void xpc_dictionary_set_string(xpc_object_t dictionary, const char *key, const char *string);
// Null when key is missing or its value is not a string.
const char *xpc_dictionary_get_string(xpc_object_t dictionary, const char *key);
void xpc_dictionary_set_data(xpc_object_t dictionary, const char *key, const void *bytes,
                             size_t length);
// Null when key is missing or its value is not data; *length is set to 0 then.
const void *xpc_dictionary_get_data(xpc_object_t dictionary, const char *key, size_t *length);
void xpc_dictionary_set_int64(xpc_object_t dictionary, const char *key, int64_t value);
// 0 when key is missing or its value is not an integer.
int64_t xpc_dictionary_get_int64(xpc_object_t dictionary, const char *key);

#include <xpc/connection.h>
