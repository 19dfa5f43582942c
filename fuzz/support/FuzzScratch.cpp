// A private scratch folder for the fuzz targets, removed when the process exits.
#include "fuzz/support/FuzzScratch.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

namespace tbx_fuzz {
namespace {

// The first scratchFolder() call creates the folder tree, redirects the environment and registers
// the removal; later calls return the stored path. That call has to come before code that caches
// HOME or TMPDIR. writeScratchFile() uses its path as given, without prepending the folder.
std::filesystem::path madeFolder;

void removeScratchFolder() {
  // The error_code overload does not throw on a failed removal; an exception leaving an exit
  // handler would terminate the process.
  std::error_code ignored;
  std::filesystem::remove_all(madeFolder, ignored);
}

std::filesystem::path makeScratchFolder() {
  const char *temporary = std::getenv("TMPDIR");
  std::string pattern =
      std::string(temporary && *temporary ? temporary : "/tmp") + "/tbx-fuzz-XXXXXX";
  // mkdtemp() replaces the X's in place, so pattern holds the real path afterwards.
  if (!::mkdtemp(pattern.data())) {
    std::perror("fuzz: cannot make a private scratch folder");
    std::_Exit(2);
  }
  madeFolder = pattern;
  // The handler reads madeFolder because the static in scratchFolder() is completed after this
  // registration, and so destroyed before the handler runs.
  std::atexit(removeScratchFolder);
  const std::filesystem::path home = madeFolder / "home";
  for (const auto &folder : {home / "Desktop", home / "Documents", madeFolder / "config",
                             madeFolder / "data", madeFolder / "cache", madeFolder / "tmp"})
    std::filesystem::create_directories(folder);
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (madeFolder / "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (madeFolder / "data").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (madeFolder / "cache").c_str(), 1);
  ::setenv("TMPDIR", (madeFolder / "tmp").c_str(), 1);
  ::setenv("TZ", "UTC", 1);
  return madeFolder;
}

} // namespace

const std::filesystem::path &scratchFolder() {
  static const std::filesystem::path folder = makeScratchFolder();
  return folder;
}

void writeScratchFile(const std::filesystem::path &path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace tbx_fuzz
