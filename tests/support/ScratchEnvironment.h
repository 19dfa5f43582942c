// A private scratch folder for one test, with HOME, XDG_* and TMPDIR pointed into it.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace tbx_test {

// Creates a fresh folder under $TBX_TEST_TMP, else the TMPDIR the test program was started with,
// else /tmp, with a home holding a Desktop, and points HOME, XDG_CONFIG_HOME, XDG_DATA_HOME,
// XDG_CACHE_HOME and TMPDIR at sub-folders of it; the destructor restores the previous environment
// and removes the folder. Optionally sets TZ.
class ScratchEnvironment {
public:
  explicit ScratchEnvironment(std::optional<std::string> timeZone = std::nullopt);
  ~ScratchEnvironment();
  ScratchEnvironment(const ScratchEnvironment &) = delete;
  ScratchEnvironment &operator=(const ScratchEnvironment &) = delete;

  const std::filesystem::path &root() const { return root_; }
  std::filesystem::path home() const { return root_ / "home"; }
  std::filesystem::path temporary() const { return root_ / "tmp"; }

  // Sets a variable for the lifetime of this object (restored afterwards).
  void set(const std::string &name, const std::string &value);

private:
  std::filesystem::path root_;
  std::map<std::string, std::optional<std::string>> saved_;
};

// Writes text to a file, creating parent folders.
void writeFile(const std::filesystem::path &path, const std::string &contents);
// Reads a whole file as bytes; throws std::runtime_error naming the path when it cannot.
std::string readFile(const std::filesystem::path &path);

} // namespace tbx_test
