// What the thumbnail and icon tests share: a direct call whose container result comes back as
// its streams, and ImageMagick's reading of an encoded image.
#pragma once

#include "fileplugin/core/Dispatcher.h"
#include "host/sdk/TbWrapper.h"
#include "tests/fileplugin/media/MediaTestSupport.h"
#include "tests/fileplugin/support/LinkedVarnelPlugin.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace thumbnail_test {

// The result of one call: its text when it is no container, else its streams by type.
struct Outcome {
  std::string text;
  std::map<std::string, std::string> streams;
  bool isContainer = false;
  bool has(const char *type) const { return streams.count(type) != 0; }
  // The SIZE stream's width and height.
  std::pair<int, int> size;
};

// A parameter: text unless it is marked as a number.
struct Parameter {
  std::string value;
  bool number = false;
};
inline Parameter number(long value) {
  return {std::to_string(value), true};
}

inline Outcome call(varnel::Implementation implementation, int16_t id,
                    const std::vector<Parameter> &parameters) {
  tbx::ExprEnvUniquePtr environment;
  tbx::DataVectUniquePtr vector;
  tbx::DataUniquePtr value, result;
  tbx::TextUniquePtr text;
  tbx::LocaleUniquePtr locale;
  for (const Parameter &parameter : parameters) {
    if (parameter.number) {
      tbx::FixPtUniquePtr fixed(std::stol(parameter.value));
      value->SetAsNumber(*fixed);
    } else {
      text->Assign(parameter.value.c_str(), tbx::kEncodingUTF8);
      value->SetAsText(*text, *locale);
    }
    vector->PushBack(*value);
  }
  text->Assign("untouched", tbx::kEncodingUTF8);
  result->SetAsText(*text, *locale);
  EXPECT_EQ(implementation(id, *environment, *vector, *result), 0);
  Outcome outcome;
  if (result->GetNativeType() != tbx::Data::kTypeContainer) {
    outcome.text = tbx_test::utf8OfText(result->GetAsText());
    return outcome;
  }
  outcome.isContainer = true;
  const tbx::BinaryData &container = result->GetBinaryData();
  for (int32_t index = 0; index < container.GetCount(); ++index) {
    tbx::QuadCharUniquePtr type;
    container.GetType(index, *type);
    std::string name;
    for (int32_t letter = 0; letter < 4; ++letter)
      name.push_back(static_cast<char>((*type)[letter]));
    std::string bytes(container.GetSize(index), '\0');
    container.GetData(index, 0, static_cast<uint32_t>(bytes.size()), bytes.data());
    outcome.streams[name] = bytes;
  }
  int16_t width = 0, height = 0;
  if (container.GetSIZEData(width, height) == 0)
    outcome.size = {width, height};
  return outcome;
}

// ImageMagick's "width height format" of an encoded image, written to path first.
inline std::string identify(const std::filesystem::path &path, const std::string &bytes) {
  tbx_test::writeFile(path, bytes);
  return media_test::runTool({"identify", "-format", "%w %h %m", path.string()});
}

// The red, green, blue and alpha samples (0-255) of one pixel of an encoded image.
inline std::vector<int> pixel(const std::filesystem::path &path, int x, int y) {
  const std::string bytes = media_test::runTool(
      {media_test::kImageMagickConvert, path.string(), "-alpha", "on", "-crop",
       "1x1+" + std::to_string(x) + "+" + std::to_string(y), "-depth", "8", "rgba:-"});
  std::vector<int> samples;
  for (char byte : bytes)
    samples.push_back(static_cast<uint8_t>(byte));
  return samples;
}

} // namespace thumbnail_test
