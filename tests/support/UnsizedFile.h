// A regular file whose size the system cannot tell (it reports 0 however much it holds), with
// contents the test chooses: the command line of a waiting child process, /proc/PID/cmdline.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tbx_test {

class UnsizedFile {
public:
  // The contents are a fixed start (the shell's own arguments), then each argument followed by
  // a zero byte. Arguments hold no zero byte and are below 128 KiB each.
  explicit UnsizedFile(const std::vector<std::string> &arguments);
  UnsizedFile(const UnsizedFile &) = delete;
  UnsizedFile &operator=(const UnsizedFile &) = delete;
  // Ends the child and everything it started.
  ~UnsizedFile();

  std::filesystem::path path() const;
  const std::string &contents() const { return contents_; }

private:
  void waitForCommandLine() const;

  pid_t pid_ = -1;
  std::string contents_;
};

} // namespace tbx_test
