// The scratch folder a benchmark works in. The folder lies under $TBX_BENCH_DIR (default: the
// temporary folder, $TMPDIR), is made on first use and is removed with everything in it when the
// run ends, since the data can be gigabytes.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace bench_support {

inline const std::filesystem::path &benchFolder(const char *name) {
  namespace fs = std::filesystem;
  static const fs::path folder = [name] {
    const char *base = std::getenv("TBX_BENCH_DIR");
    fs::path path = fs::path(base && *base ? base : fs::temp_directory_path().c_str()) /
                    (std::string(name) + "-" + std::to_string(getpid()));
    fs::create_directories(path);
    return fs::canonical(path);
  }();
  // Made after the folder, so destroyed before it: the folder's path is still whole here.
  static const struct Remover {
    fs::path path;
    ~Remover() {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  } remover{folder};
  return folder;
}

} // namespace bench_support
