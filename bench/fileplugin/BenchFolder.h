// The scratch folder a file benchmark works in (bench/support/BenchFolder.h), and the HFS paths of
// its files.
#pragma once

#include "bench/support/BenchFolder.h"

#include <filesystem>
#include <string>

namespace bench_files {

using bench_support::benchFolder;

// The HFS path the plug-in takes for a POSIX path on the boot volume ("Macintosh HD").
inline std::string hfsOf(const std::filesystem::path &path) {
  std::string hfs = "Macintosh HD";
  for (char byte : path.string())
    hfs.push_back(byte == '/' ? ':' : byte == ':' ? '/' : byte);
  return hfs;
}

} // namespace bench_files
