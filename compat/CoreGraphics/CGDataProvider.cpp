// Data providers: counted objects over bytes their creator hands over until the last release.
#include <CoreGraphics/CGDataProvider.h>

#include <CoreFoundation/CFRuntime.h>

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
  if (!data && size > 0) {
    if (releaseData)
      releaseData(info, data, size);
    return nullptr;
  }
  return new CGDataProvider(info, data, size, releaseData);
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

CFDataRef CGDataProviderCopyData(CGDataProviderRef provider) {
  if (!provider)
    return nullptr;
  return CFDataCreate(kCFAllocatorDefault, static_cast<const UInt8 *>(provider->data),
                      static_cast<CFIndex>(provider->size));
}
