// Sample buffers holding their block buffer or image buffer and format description.
#include <CoreMedia/CMSampleBuffer.h>

#include <CoreFoundation/CFRuntime.h>

#include <atomic>

// Ties media data to its format, timing and sample count in one reference-counted object.
// CMSampleBufferCreate fills it around a block buffer and CMSampleBufferCreateForImageBuffer
// around one image; each retains what it is given, and the destructor gives those references back.
// The getters lend out the stored pointers without retaining them. Readiness and validity are
// separate flags that can change after creation, and neither affects what the other getters
// return.
struct opaqueCMSampleBuffer final : CFRuntimeBase {
  CFTypeID typeID() const override { return CMSampleBufferGetTypeID(); }
  std::string description() const override { return "<CMSampleBuffer>"; }
  ~opaqueCMSampleBuffer() override {
    if (dataBuffer != nullptr)
      CFRelease(dataBuffer);
    if (formatDescription != nullptr)
      CFRelease(formatDescription);
    // Needs no null check, because CVBufferRelease accepts null, whereas CFRelease does not.
    CVBufferRelease(imageBuffer);
  }

  CMBlockBufferRef dataBuffer = nullptr;
  CMFormatDescriptionRef formatDescription = nullptr;
  CMItemCount sampleCount = 0;
  // Remains invalid when the creator supplies no timing, which is how
  // CMSampleBufferGetPresentationTimeStamp comes to return an invalid time.
  CMSampleTimingInfo timing{kCMTimeInvalid, kCMTimeInvalid, kCMTimeInvalid};
  CVImageBufferRef imageBuffer = nullptr;
  // Both flags are atomic, so one thread may set them while another asks. The other fields are
  // plain.
  std::atomic<bool> dataReady{true};
  std::atomic<bool> valid{true};
};

CFTypeID CMSampleBufferGetTypeID() {
  static const CFTypeID typeID = CFRuntimeRegisterTypeID();
  return typeID;
}

OSStatus CMSampleBufferCreate(CFAllocatorRef, CMBlockBufferRef dataBuffer, Boolean dataReady,
                              CMSampleBufferMakeDataReadyCallback makeDataReadyCallback, void *,
                              CMFormatDescriptionRef formatDescription, CMItemCount numSamples,
                              CMItemCount numSampleTimingEntries,
                              const CMSampleTimingInfo *sampleTimingArray, CMItemCount,
                              const size_t *, CMSampleBufferRef *sampleBufferOut) {
  if (sampleBufferOut == nullptr || makeDataReadyCallback != nullptr)
    return kCMSampleBufferError_RequiredParameterMissing;
  // An entry count of 0 is accepted with or without an array; a positive count needs one, since
  // entry 0 is read below. numSamples is not compared with the size of dataBuffer.
  if (numSamples < 0 || numSampleTimingEntries < 0 ||
      (numSampleTimingEntries > 0 && sampleTimingArray == nullptr))
    return kCMSampleBufferError_InvalidEntryCount;
  auto *buffer = new opaqueCMSampleBuffer;
  // CFRetain must not be given null, hence the test. It returns a const pointer, so const is cast
  // away here, while CMFormatDescriptionRef already points to const and needs no such cast.
  if (dataBuffer != nullptr)
    buffer->dataBuffer = static_cast<CMBlockBufferRef>(const_cast<void *>(CFRetain(dataBuffer)));
  if (formatDescription != nullptr)
    buffer->formatDescription = static_cast<CMFormatDescriptionRef>(CFRetain(formatDescription));
  buffer->sampleCount = numSamples;
  buffer->dataReady = dataReady;
  // Entry 0 carries the presentation time of the first sample, so a buffer of 1024 samples with
  // one entry reports that entry's time for the whole buffer.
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

OSStatus
CMSampleBufferCreateForImageBuffer(CFAllocatorRef, CVImageBufferRef imageBuffer, Boolean dataReady,
                                   CMSampleBufferMakeDataReadyCallback makeDataReadyCallback,
                                   void *, CMVideoFormatDescriptionRef formatDescription,
                                   const CMSampleTimingInfo *sampleTiming,
                                   CMSampleBufferRef *sampleBufferOut) {
  if (sampleBufferOut == nullptr || imageBuffer == nullptr || makeDataReadyCallback != nullptr)
    return kCMSampleBufferError_RequiredParameterMissing;
  auto *buffer = new opaqueCMSampleBuffer;
  // imageBuffer was checked for null above, so a buffer made here has an image, while its
  // dataBuffer stays null.
  buffer->imageBuffer = CVBufferRetain(imageBuffer);
  if (formatDescription != nullptr)
    buffer->formatDescription = static_cast<CMFormatDescriptionRef>(CFRetain(formatDescription));
  buffer->sampleCount = 1;
  buffer->dataReady = dataReady;
  if (sampleTiming != nullptr)
    buffer->timing = *sampleTiming;
  *sampleBufferOut = buffer;
  return 0;
}

CVImageBufferRef CMSampleBufferGetImageBuffer(CMSampleBufferRef buffer) {
  return buffer == nullptr ? nullptr : buffer->imageBuffer;
}

Boolean CMSampleBufferIsValid(CMSampleBufferRef buffer) {
  return buffer != nullptr && buffer->valid;
}

OSStatus CMSampleBufferInvalidate(CMSampleBufferRef buffer) {
  if (buffer == nullptr)
    return kCMSampleBufferError_RequiredParameterMissing;
  // exchange returns the earlier value, so when several threads invalidate the same buffer exactly
  // one gets 0 and the rest get kCMSampleBufferError_Invalidated. No function here sets valid back
  // to true.
  if (!buffer->valid.exchange(false))
    return kCMSampleBufferError_Invalidated;
  return 0;
}

Boolean CMSampleBufferDataIsReady(CMSampleBufferRef buffer) {
  return buffer != nullptr && buffer->dataReady;
}

OSStatus CMSampleBufferSetDataReady(CMSampleBufferRef buffer) {
  if (buffer == nullptr)
    return kCMSampleBufferError_RequiredParameterMissing;
  // Setting it again does no harm and still returns 0. Validity is not consulted, so an
  // invalidated buffer can be marked ready too.
  buffer->dataReady = true;
  return 0;
}

// The count is stored unchecked, negative values included, and the data and timing stay as they
// were.
void TBXCMSampleBufferSetNumSamples(CMSampleBufferRef buffer, CMItemCount numSamples) {
  if (buffer != nullptr)
    buffer->sampleCount = numSamples;
}
