// Making and freeing a session's libcurl handle.
#include "mailplugin/transport/CURLHandle.h"

#include <string>

#include "mailplugin/transport/CurlLibrary.h"

std::unique_ptr<CURLHandle> CURLHandle::create(ucstring *error) {
  std::string missing;
  const CurlFunctions *library = loadLibcurl(&missing);
  if (library == nullptr) {
    *error = ucstringFromUTF8String(missing);
    return nullptr;
  }
  CURL *handle = library->easyInit();
  if (handle == nullptr) {
    *error = "Could not initialize cURL."_uc;
    return nullptr;
  }
  // The private constructor rules out std::make_unique here.
  return std::unique_ptr<CURLHandle>(new CURLHandle(handle));
}

CURLHandle::~CURLHandle() {
  // errorBuffer_, which libcurl may still write to during cleanup, outlives this call because
  // members are destroyed after the destructor body.
  libcurl().easyCleanup(handle_);
}

CURLHandle *sessionCURLHandle(const PluginSessionState &session) {
  // The cast also gives null for a connection of another SessionConnectionHandle type.
  return dynamic_cast<CURLHandle *>(session.connection.get());
}
