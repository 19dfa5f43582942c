// Small DNG camera raw files for the raw-file tests: the structure LibRaw identifies (a 128×96
// 16-bit colour-filter-array image in the first directory, DNG version and camera tags, an
// optional JPEG preview in a sub-directory, stored last in the file), made in memory.
#pragma once

#include <filesystem>
#include <string>

namespace tbx_test {

struct DngDescription {
  std::string make = "Testmaker";
  std::string model = "Model One";
  int orientation = 0; // the TIFF Orientation tag; 0 writes none
  std::string preview; // JPEG bytes of the preview; empty writes no preview
};

std::string makeDng(const DngDescription &description);

// Writes makeDng's bytes to `path`.
void writeDng(const std::filesystem::path &path, const DngDescription &description);

} // namespace tbx_test
