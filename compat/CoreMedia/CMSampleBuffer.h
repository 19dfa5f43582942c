// Stands in for Core Media's sample buffers: the samples an asset reader or a capture output hands
// out, with their data or image buffer, format description, timing, validity and readiness.
#pragma once

#include <CoreMedia/CMBlockBuffer.h>
#include <CoreMedia/CMFormatDescription.h>
#include <CoreMedia/CMTime.h>
#include <CoreVideo/CVPixelBuffer.h>

typedef struct opaqueCMSampleBuffer *CMSampleBufferRef;
typedef long CMItemCount;

struct CMSampleTimingInfo {
  CMTime duration;
  CMTime presentationTimeStamp;
  CMTime decodeTimeStamp;
};

enum : OSStatus {
  kCMSampleBufferError_AllocationFailed = -12730,
  kCMSampleBufferError_RequiredParameterMissing = -12731,
  kCMSampleBufferError_InvalidEntryCount = -12735,
  kCMSampleBufferError_Invalidated = -12744,
};

typedef OSStatus (*CMSampleBufferMakeDataReadyCallback)(CMSampleBufferRef buffer, void *refcon);

CFTypeID CMSampleBufferGetTypeID();
// A buffer of numSamples samples whose bytes are in dataBuffer (retained; may be null), ready
// as dataReady says: makeDataReadyCallback must be null. Only the first timing entry is kept.
OSStatus CMSampleBufferCreate(CFAllocatorRef allocator, CMBlockBufferRef dataBuffer,
                              Boolean dataReady,
                              CMSampleBufferMakeDataReadyCallback makeDataReadyCallback,
                              void *makeDataReadyRefcon, CMFormatDescriptionRef formatDescription,
                              CMItemCount numSamples, CMItemCount numSampleTimingEntries,
                              const CMSampleTimingInfo *sampleTimingArray,
                              CMItemCount numSampleSizeEntries, const size_t *sampleSizeArray,
                              CMSampleBufferRef *sampleBufferOut);
// Not retained; null when there is none.
CMBlockBufferRef CMSampleBufferGetDataBuffer(CMSampleBufferRef buffer);
CMFormatDescriptionRef CMSampleBufferGetFormatDescription(CMSampleBufferRef buffer);
// Invalid when the buffer has no timing.
CMTime CMSampleBufferGetPresentationTimeStamp(CMSampleBufferRef buffer);
CMItemCount CMSampleBufferGetNumSamples(CMSampleBufferRef buffer);

// One video frame: a buffer of one sample holding imageBuffer (retained), ready as dataReady
// says; the format description and timing may be null. makeDataReadyCallback must be null.
OSStatus CMSampleBufferCreateForImageBuffer(
    CFAllocatorRef allocator, CVImageBufferRef imageBuffer, Boolean dataReady,
    CMSampleBufferMakeDataReadyCallback makeDataReadyCallback, void *makeDataReadyRefcon,
    CMVideoFormatDescriptionRef formatDescription, const CMSampleTimingInfo *sampleTiming,
    CMSampleBufferRef *sampleBufferOut);
// Not retained; null for a buffer without one.
CVImageBufferRef CMSampleBufferGetImageBuffer(CMSampleBufferRef buffer);
Boolean CMSampleBufferIsValid(CMSampleBufferRef buffer);
// Marks the buffer invalid for good.
OSStatus CMSampleBufferInvalidate(CMSampleBufferRef buffer);
Boolean CMSampleBufferDataIsReady(CMSampleBufferRef buffer);
OSStatus CMSampleBufferSetDataReady(CMSampleBufferRef buffer);

// Test support: sets the sample count a buffer reports, to make buffers no capture device sends.
void TBXCMSampleBufferSetNumSamples(CMSampleBufferRef buffer, CMItemCount numSamples);
