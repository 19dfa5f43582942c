// Sample buffers holding their block buffer and format description.
#include <CoreMedia/CMSampleBuffer.h>

#include <CoreFoundation/CFRuntime.h>

struct opaqueCMSampleBuffer final : CFRuntimeBase {
  CFTypeID typeID() const override { return CMSampleBufferGetTypeID(); }
  std::string description() const override { return "<CMSampleBuffer>"; }
  ~opaqueCMSampleBuffer() override {
    if (dataBuffer != nullptr)
      CFRelease(dataBuffer);
    if (formatDescription != nullptr)
      CFRelease(formatDescription);
  }

  CMBlockBufferRef dataBuffer = nullptr;
  CMFormatDescriptionRef formatDescription = nullptr;
  CMItemCount sampleCount = 0;
  CMSampleTimingInfo timing{kCMTimeInvalid, kCMTimeInvalid, kCMTimeInvalid};
};

CFTypeID CMSampleBufferGetTypeID() {
  static const CFTypeID typeID = CFRuntimeRegisterTypeID();
  return typeID;
}

OSStatus CMSampleBufferCreate(CFAllocatorRef, CMBlockBufferRef dataBuffer, Boolean,
                              CMSampleBufferMakeDataReadyCallback makeDataReadyCallback, void *,
                              CMFormatDescriptionRef formatDescription, CMItemCount numSamples,
                              CMItemCount numSampleTimingEntries,
                              const CMSampleTimingInfo *sampleTimingArray, CMItemCount,
                              const size_t *, CMSampleBufferRef *sampleBufferOut) {
  if (sampleBufferOut == nullptr || makeDataReadyCallback != nullptr)
    return kCMSampleBufferError_RequiredParameterMissing;
  if (numSamples < 0 || numSampleTimingEntries < 0 ||
      (numSampleTimingEntries > 0 && sampleTimingArray == nullptr))
    return kCMSampleBufferError_InvalidEntryCount;
  auto *buffer = new opaqueCMSampleBuffer;
  if (dataBuffer != nullptr)
    buffer->dataBuffer = static_cast<CMBlockBufferRef>(const_cast<void *>(CFRetain(dataBuffer)));
  if (formatDescription != nullptr)
    buffer->formatDescription = static_cast<CMFormatDescriptionRef>(CFRetain(formatDescription));
  buffer->sampleCount = numSamples;
  if (numSampleTimingEntries > 0)
    buffer->timing = sampleTimingArray[0];
  *sampleBufferOut = buffer;
  return 0;
}

CMBlockBufferRef CMSampleBufferGetDataBuffer(CMSampleBufferRef buffer) {
  return buffer == nullptr ? nullptr : buffer->dataBuffer;
}

CMFormatDescriptionRef CMSampleBufferGetFormatDescription(CMSampleBufferRef buffer) {
  return buffer == nullptr ? nullptr : buffer->formatDescription;
}

CMTime CMSampleBufferGetPresentationTimeStamp(CMSampleBufferRef buffer) {
  return buffer == nullptr ? kCMTimeInvalid : buffer->timing.presentationTimeStamp;
}

CMItemCount CMSampleBufferGetNumSamples(CMSampleBufferRef buffer) {
  return buffer == nullptr ? 0 : buffer->sampleCount;
}
