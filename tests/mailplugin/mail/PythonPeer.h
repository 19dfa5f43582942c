// Hands bytes to Python's email and codec modules and reads back what they make of them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/PeerProcess.h"

namespace mail_test {

// Bytes as hex digits behind an "x", so that an empty text still makes a field.
inline std::string hex(const std::string &bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out = "x";
  out.reserve(bytes.size() * 2);
  for (const char byte : bytes) {
    out.push_back(digits[static_cast<unsigned char>(byte) >> 4]);
    out.push_back(digits[static_cast<unsigned char>(byte) & 15]);
  }
  return out;
}

// Runs the script with one input record a line (fields joined by blanks, bytes as hex) and
// answers its output; a failed run fails the test.
inline std::string runPythonOver(const std::string &script,
                                 const std::vector<std::string> &records) {
  std::string input;
  for (const std::string &record : records)
    input += record + "\n";
  const tbx_test::PeerResult result = tbx_test::runPython(script, input);
  EXPECT_EQ(result.exitCode, 0) << result.errors;
  return result.output;
}

} // namespace mail_test
