// The one owner of a session's libcurl handle: made with libcurl's first use, given its options,
// probed and used for transfers by the SMTP session, and freed (libcurl then says QUIT to a server
// that is still there) when its owner lets it go.
#pragma once

#include <curl/curl.h>

#include <memory>

#include "mailplugin/core/PluginSessionState.h"
#include "mailplugin/text/ucstring.h"

class CURLHandle final : public SessionConnectionHandle {
public:
  // A new handle, or null with `error` saying why: libcurl cannot be loaded, or it made no handle.
  static std::unique_ptr<CURLHandle> create(ucstring *error);
  ~CURLHandle() override;
  CURLHandle(const CURLHandle &) = delete;
  CURLHandle &operator=(const CURLHandle &) = delete;

  CURL *handle() const { return handle_; }
  // Where libcurl writes what failed last (CURLOPT_ERRORBUFFER); lives as long as the handle.
  char *errorBuffer() { return errorBuffer_; }

private:
  explicit CURLHandle(CURL *handle) : handle_(handle) {}

  CURL *handle_;
  char errorBuffer_[CURL_ERROR_SIZE] = {};
};

// The session's libcurl handle; null when the session keeps none.
CURLHandle *sessionCURLHandle(const PluginSessionState &session);
