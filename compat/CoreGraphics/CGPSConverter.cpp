// PostScript converters: counted objects that hand a provider's bytes to the interpreter and the
// PDF it makes to a consumer.
#include <CoreGraphics/CGPSConverter.h>

#include "CGPostScriptInterpreter.h"
#include "CGPrivate.h"

#include <CoreFoundation/CFRuntime.h>

#include <atomic>

// Wraps PostScript to PDF conversion in a counted object that keeps the caller's callback table,
// its info pointer and a cancel request. A conversion runs the provider's bytes through
// tbx_cg::convertPostScriptToPDF and puts the result to the consumer in one call. Another thread
// may cancel meanwhile through the shared abort member, which the running conversion watches.
struct CGPSConverter final : CFRuntimeBase {
  CGPSConverter(void *converterInfo, const CGPSConverterCallbacks &converterCallbacks)
      : info(converterInfo), callbacks(converterCallbacks) {}
  ~CGPSConverter() override {
    if (callbacks.releaseInfo)
      callbacks.releaseInfo(info);
  }
  CFTypeID typeID() const override { return CGPSConverterGetTypeID(); }
  std::string description() const override { return "<CGPSConverter>"; }

  void *info;
  CGPSConverterCallbacks callbacks;
  tbx_cg::ConversionAbort abort;
  std::atomic<bool> converting{false};
};

CFTypeID CGPSConverterGetTypeID() {
  static const CFTypeID identifier = CFRuntimeRegisterTypeID();
  return identifier;
}

CGPSConverterRef CGPSConverterCreate(void *info, const CGPSConverterCallbacks *callbacks,
                                     CFDictionaryRef) {
  // Checked before an object exists, so when this returns null releaseInfo has not run and info is
  // still the caller's.
  if (!callbacks || callbacks->version != 0)
    return nullptr;
  return new CGPSConverter(info, *callbacks);
}

namespace {

void noteMessage(CGPSConverterRef converter, const std::string &text) {
  if (!converter->callbacks.noteMessage)
    return;
  CFStringRef message = CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8);
  converter->callbacks.noteMessage(converter->info, message);
  CFRelease(message);
}

} // namespace

bool CGPSConverterConvert(CGPSConverterRef converter, CGDataProviderRef provider,
                          CGDataConsumerRef consumer, CFDictionaryRef) {
  if (!converter || !provider || !consumer)
    return false;
  // Null arguments have returned by now without a callback; from here on both ways out call
  // endDocument, so the client sees a matched pair.
  if (converter->callbacks.beginDocument)
    converter->callbacks.beginDocument(converter->info);
  std::string failure;
  if (!tbx_cg::ghostscriptAvailable(&failure)) {
    noteMessage(converter, failure);
    if (converter->callbacks.endDocument)
      converter->callbacks.endDocument(converter->info, false);
    return false;
  }
  const auto [program, length] = CGDataProviderBytes(provider);
  converter->converting = true;
  std::optional<std::vector<uint8_t>> pdf = tbx_cg::convertPostScriptToPDF(
      static_cast<const uint8_t *>(program), length, tbx_cg::postScriptLimitsFromEnvironment(),
      &converter->abort, &failure);
  converter->converting = false;
  // An abort is used up by the conversion it ended.
  if (converter->abort.take()) {
    // A cancel that comes just as the interpreter finishes still wins: the finished PDF is dropped
    // before the consumer gets it.
    pdf.reset();
    failure = "the conversion was cancelled";
  }
  // A short write counts as a failure. When no PDF was made, the reason convertPostScriptToPDF
  // gave is kept.
  bool written = pdf && CGDataConsumerPutBytes(consumer, pdf->data(), pdf->size()) == pdf->size();
  if (pdf && !written)
    failure = "the PDF cannot be written to its consumer";
  if (!written)
    noteMessage(converter, failure);
  if (converter->callbacks.endDocument)
    converter->callbacks.endDocument(converter->info, written);
  return written;
}

bool CGPSConverterAbort(CGPSConverterRef converter) {
  if (!converter)
    return false;
  // Makes readable the descriptor that the waiting conversion polls, so it wakes before its
  // deadline.
  converter->abort.raise();
  return converter->converting;
}
