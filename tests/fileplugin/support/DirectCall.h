// Calls a file plug-in implementation directly, so that fewer parameters than the host would
// allow reach it.
#pragma once

#include "fileplugin/core/Dispatcher.h"
#include "host/sdk/TbWrapper.h"
#include "tests/fileplugin/support/LinkedVarnelPlugin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tbx_test {

// The parameters are texts; the result starts as "untouched" and comes back as UTF-8.
inline std::string callDirectly(varnel::Implementation implementation, int16_t id,
                                const std::vector<std::string> &texts) {
  tbx::ExprEnvUniquePtr environment;
  tbx::DataVectUniquePtr parameters;
  tbx::DataUniquePtr value, result;
  tbx::TextUniquePtr text;
  tbx::LocaleUniquePtr locale;
  for (const std::string &parameter : texts) {
    text->Assign(parameter.c_str(), tbx::kEncodingUTF8);
    value->SetAsText(*text, *locale);
    parameters->PushBack(*value);
  }
  text->Assign("untouched", tbx::kEncodingUTF8);
  result->SetAsText(*text, *locale);
  EXPECT_EQ(implementation(id, *environment, *parameters, *result), 0);
  return utf8OfText(result->GetAsText());
}

} // namespace tbx_test
