// The file plug-in's parameter readers: texts, numbers, timestamps and containers read by
// position into buffers of any capacity, in any encoding, and as path or container parameters.
//
// Input: a byte of choices, then parameters, each a kind byte and a two-byte counted text (for a
// container, its bytes).
#include "fileplugin/core/ParametersAndResults.h"
#include "fileplugin/core/PathParameterRecord.h"
#include "host/sdk/HostValues.h"

#include "fuzz/support/FuzzInput.h"

#include <memory>

namespace {

const int32_t kEncodings[] = {0, tbx::kEncodingUTF8, 4, 30, 4200, -5};

void pushParameter(tbx::DataVect &parameters, uint8_t kind, std::string_view bytes) {
  tbx::DataUniquePtr value;
  tbx::TextUniquePtr text;
  tbx_host::assignUtf8(*text, bytes);
  tbx::LocaleUniquePtr locale;
  switch (kind % 5) {
  case 0:
    value->SetAsText(*text, *locale);
    break;
  case 1:
    value->SetAsText(*text, *locale);
    value->ConvertData(tbx::Data::kTypeNumber);
    break;
  case 2:
    value->SetAsText(*text, *locale);
    value->ConvertData(tbx::Data::kTypeTimeStamp);
    break;
  case 3: {
    tbx::BinaryDataUniquePtr container(*text, static_cast<uint32_t>(bytes.size()), bytes.data());
    value->SetBinaryData(*container);
    break;
  }
  default:
    tbx_host::setContainerReferenceLines(*value, tbx_host::textToUtf16(*text));
    break;
  }
  parameters.PushBack(*value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  tbx_fuzz::FuzzInput input(data, size);
  const uint32_t capacity = 1 + input.takeByte();
  const int32_t encoding = kEncodings[input.takeChoice(std::size(kEncodings))];
  try {
    tbx::DataVectUniquePtr parameters;
    while (!input.empty()) {
      const uint8_t kind = input.takeByte();
      pushParameter(*parameters, kind, input.takeCounted());
    }
    const uint32_t count = parameters->Size();
    std::unique_ptr<char[]> buffer(new char[capacity]);
    for (uint32_t start = 0; start <= count; ++start) {
      uint32_t cursor = start;
      varnel::getParamAsCString(*parameters, buffer.get(), capacity, &cursor, encoding);
      cursor = start;
      tbx::TextUniquePtr text;
      varnel::getParamAsText(*parameters, *text, &cursor);
      cursor = start;
      varnel::readParamInteger(*parameters, &cursor);
      cursor = start;
      varnel::getParamAsInteger(*parameters, &cursor);
      cursor = start;
      tbx::DateTimeUniquePtr dateTime;
      varnel::getParamAsTimestamp(*parameters, *dateTime, &cursor);
      cursor = start;
      tbx::BinaryDataUniquePtr container;
      varnel::getParamAsBinaryData(*parameters, *container, &cursor);
      cursor = start;
      varnel::FileSpecRecord *record = nullptr;
      varnel::makeFileSpecFromParam(*parameters, &cursor, varnel::kSeveralLinePrefixes, 0x15, false,
                                    &record);
      varnel::disposeFileSpec(&record);
    }
  } catch (const tbx::GeneralError &) {
    // A refusal reported through the error record is a clear error.
  }
  return 0;
}
