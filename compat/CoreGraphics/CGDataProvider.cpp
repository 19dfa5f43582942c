// Data providers: counted objects over bytes their creator hands over until the last release, or
// over the bytes read from a file.
#include <CoreGraphics/CGDataProvider.h>

#include "CGPrivate.h"

#include <CoreFoundation/CFRuntime.h>

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

// Wraps a pointer and a size in a counted object, with a callback that disposes of the bytes on
// destruction. The CFData and file variants both go through CGDataProviderCreateWithData and
// differ in that callback: one releases the retained data, the other frees a malloc buffer. The
// accessors lend the stored pointer, which is good only while the provider lives, whereas
// CGDataProviderCopyData makes an independent copy.
struct CGDataProvider final : CFRuntimeBase {
  CGDataProvider(void *providerInfo, const void *providerData, size_t providerSize,
                 CGDataProviderReleaseDataCallback providerReleaseData)
      : info(providerInfo), data(providerData), size(providerSize),
        releaseData(providerReleaseData) {}
  ~CGDataProvider() override {
    if (releaseData)
      releaseData(info, data, size);
  }
  CFTypeID typeID() const override { return CGDataProviderGetTypeID(); }
  std::string description() const override {
    return "<CGDataProvider of " + std::to_string(size) + " bytes>";
  }

  void *info;
  const void *data;
  size_t size;
  CGDataProviderReleaseDataCallback releaseData;
};

CFTypeID CGDataProviderGetTypeID() {
  static const CFTypeID identifier = CFRuntimeRegisterTypeID();
  return identifier;
}

CGDataProviderRef CGDataProviderCreateWithData(void *info, const void *data, size_t size,
                                               CGDataProviderReleaseDataCallback releaseData) {
  // The bytes are handed over even when creation fails, so the callback runs here and the caller
  // must not release them again. Null data with size 0 is accepted as an empty provider.
  if (!data && size > 0) {
    if (releaseData)
      releaseData(info, data, size);
    return nullptr;
  }
  return new CGDataProvider(info, data, size, releaseData);
}

namespace {

void releaseData(void *data, const void *, size_t) {
  CFRelease(static_cast<CFDataRef>(data));
}

} // namespace

CGDataProviderRef CGDataProviderCreateWithCFData(CFDataRef data) {
  if (data == nullptr)
    return nullptr;
  // The retained data travels as info, so its byte pointer stays valid until releaseData drops
  // this reference.
  CFRetain(data);
  return CGDataProviderCreateWithData(const_cast<void *>(static_cast<const void *>(data)),
                                      CFDataGetBytePtr(data),
                                      static_cast<size_t>(CFDataGetLength(data)), releaseData);
}

CGDataProviderRef CGDataProviderRetain(CGDataProviderRef provider) {
  if (provider)
    CFRetain(provider);
  return provider;
}

void CGDataProviderRelease(CGDataProviderRef provider) {
  if (provider)
    CFRelease(provider);
}

std::pair<const void *, size_t> CGDataProviderBytes(CGDataProviderRef provider) {
  return provider ? std::pair{provider->data, provider->size} : std::pair<const void *, size_t>{};
}

CFDataRef CGDataProviderCopyData(CGDataProviderRef provider) {
  if (!provider)
    return nullptr;
  return CFDataCreate(kCFAllocatorDefault, static_cast<const UInt8 *>(provider->data),
                      static_cast<CFIndex>(provider->size));
}

namespace {

void freeFileBytes(void *, const void *data, size_t) {
  std::free(const_cast<void *>(data));
}

// The whole contents of a regular file, in a buffer from malloc; false when it cannot be read.
bool readRegularFile(const char *path, void **bytes, size_t *size) {
  const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC);
  if (descriptor < 0)
    return false;
  struct stat status {};
  bool complete = false;
  void *buffer = nullptr;
  size_t filled = 0;
  // Asking the open descriptor, not the path, ensures that the type and size belong to the very
  // file that is read.
  if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
    const size_t expected = static_cast<size_t>(status.st_size);
    // malloc(0) may return null, which would make an empty file look like a failed allocation.
    buffer = std::malloc(expected > 0 ? expected : 1);
    while (buffer != nullptr) {
      // Tested before reading, so an empty file completes without a read. Bytes added to the file
      // after fstat are ignored.
      if (filled == expected) {
        complete = true;
        break;
      }
      // A read may return less than asked: a 10-byte file can arrive as 6 bytes and then 4, the
      // second call writing at offset 6.
      const ssize_t count =
          ::read(descriptor, static_cast<char *>(buffer) + filled, expected - filled);
      // A signal interrupted the call before any data came, so it is simply repeated.
      if (count < 0 && errno == EINTR)
        continue;
      // Zero here means the file ended before its expected size; that counts as failure, as does a
      // read error.
      if (count <= 0)
        break;
      filled += static_cast<size_t>(count);
    }
  }
  ::close(descriptor);
  if (!complete) {
    std::free(buffer);
    return false;
  }
  *bytes = buffer;
  *size = filled;
  return true;
}

} // namespace

CGDataProviderRef CGDataProviderCreateWithURL(CFURLRef url) {
  UInt8 path[PATH_MAX];
  if (!url || !CFURLGetFileSystemRepresentation(url, true, path, sizeof path))
    return nullptr;
  void *bytes = nullptr;
  size_t size = 0;
  if (!readRegularFile(reinterpret_cast<const char *>(path), &bytes, &size))
    return nullptr;
  // The buffer now belongs to the provider, and freeFileBytes frees it.
  return CGDataProviderCreateWithData(nullptr, bytes, size, freeFileBytes);
}

const void *TBXDataProviderGetBytes(CGDataProviderRef provider) {
  return provider ? provider->data : nullptr;
}

size_t TBXDataProviderGetSize(CGDataProviderRef provider) {
  return provider ? provider->size : 0;
}
