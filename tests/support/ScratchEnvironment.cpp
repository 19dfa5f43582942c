// Scratch folders and environment for tests.
#include "tests/support/ScratchEnvironment.h"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tbx_test {

namespace {
// Under $TBX_TEST_TMP, else the temporary folder the test program was started with ($TMPDIR,
// else /tmp): read once, before any scratch folder points TMPDIR into itself, so that scratch
// folders made one inside another's lifetime still lie side by side.
std::filesystem::path makeUniqueFolder() {
  static const std::string base = [] {
    for (const char *name : {"TBX_TEST_TMP", "TMPDIR"})
      if (const char *value = std::getenv(name); value != nullptr && *value != '\0')
        return std::string(value);
    return std::string("/tmp");
  }();
  std::string pattern = base + "/tbx-test-XXXXXX";
  if (!mkdtemp(pattern.data()))
    throw std::runtime_error("cannot create a scratch folder from " + pattern);
  return pattern;
}
} // namespace

ScratchEnvironment::ScratchEnvironment(std::optional<std::string> timeZone)
    : root_(makeUniqueFolder()) {
  // A home as a desktop user has it: code that falls back to "/" when the Desktop is missing must
  // never write there from a test running as root.
  for (const char *sub :
       {"home", "home/Desktop", "home/.config", "home/.local/share", "home/.cache", "tmp"})
    std::filesystem::create_directories(root_ / sub);
  set("HOME", home().string());
  set("XDG_CONFIG_HOME", (home() / ".config").string());
  set("XDG_DATA_HOME", (home() / ".local/share").string());
  set("XDG_CACHE_HOME", (home() / ".cache").string());
  set("TMPDIR", temporary().string());
  // The plug-ins keep their log files a few folders above the host's bundle; a test's host lives
  // deep enough inside the scratch folder that none of them climbs out of it.
  const std::filesystem::path hostBundle =
      root_ / "host/Library/Application Support/Tabrix/Applications/Tabrix Studio/Tabrix.app";
  std::filesystem::create_directories(hostBundle);
  set("TBX_HOST_BUNDLE", hostBundle.string());
  if (timeZone) {
    set("TZ", *timeZone);
    tzset();
  }
}

ScratchEnvironment::~ScratchEnvironment() {
  for (const auto &[name, value] : saved_) {
    if (value)
      setenv(name.c_str(), value->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
  tzset();
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

void ScratchEnvironment::set(const std::string &name, const std::string &value) {
  if (!saved_.count(name)) {
    const char *previous = std::getenv(name.c_str());
    saved_[name] = previous ? std::optional<std::string>(previous) : std::nullopt;
  }
  setenv(name.c_str(), value.c_str(), 1);
}

void writeFile(const std::filesystem::path &path, const std::string &contents) {
  if (path.has_parent_path())
    std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << contents;
  if (!out)
    throw std::runtime_error("cannot write " + path.string());
}

std::string readFile(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw std::runtime_error("cannot read " + path.string());
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

} // namespace tbx_test
