// What the image and metadata tests share: file-spec records over scratch files and container
// data, fixtures made by real tools, and a file's bytes and extended attributes.
#pragma once

#include "fileplugin/core/FileAccess.h"
#include "fileplugin/core/PathParameterRecord.h"
#include "host/sdk/TbWrapper.h"
#include "tests/support/FixtureTools.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/ScratchEnvironment.h"

#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <clocale>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace media_test {

using tbx_test::kImageMagickConvert;
using tbx_test::runTool;
using tbx_test::writePortablePixmap;

// A record over an existing item, with its POSIX path; freed (and its stream closed) at the end.
class RecordHolder {
public:
  explicit RecordHolder(const std::filesystem::path &path) {
    varnel::newFileSpec(&record_);
    FSPathMakeRef(reinterpret_cast<const UInt8 *>(path.c_str()), &record_->itemRef, nullptr);
    varnel::resolveSpecPath(record_);
  }
  // A record over container data with one stream of the given type.
  RecordHolder(const char type[4], const std::string &bytes) {
    varnel::newFileSpec(&record_);
    record_->containerData = new tbx::BinaryDataUniquePtr();
    tbx::QuadCharUniquePtr code(type[0], type[1], type[2], type[3]);
    (**record_->containerData).Add(*code, static_cast<uint32_t>(bytes.size()), bytes.data());
  }
  ~RecordHolder() {
    varnel::closeSpecFile(record_);
    varnel::disposeFileSpec(&record_);
  }
  RecordHolder(const RecordHolder &) = delete;
  RecordHolder &operator=(const RecordHolder &) = delete;
  varnel::FileSpecRecord *get() const { return record_; }

private:
  varnel::FileSpecRecord *record_ = nullptr;
};

// An extended attribute's value, or nothing when the item has none of that name.
inline std::optional<std::string> attribute(const std::filesystem::path &path, const char *name) {
  const ssize_t size = getxattr(path.c_str(), name, nullptr, 0);
  if (size < 0)
    return std::nullopt;
  std::string value(static_cast<std::size_t>(size), '\0');
  const ssize_t got = getxattr(path.c_str(), name, value.data(), value.size());
  value.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
  return value;
}

// Whether the scratch folder's file system keeps user attributes (tmpfs and ext4 do).
inline bool keepsUserAttributes(const std::filesystem::path &folder) {
  const std::filesystem::path probe = folder / ".attribute-probe";
  tbx_test::writeFile(probe, "");
  const bool kept = setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
  std::filesystem::remove(probe);
  return kept;
}

// Switches the whole process to a German locale (decimal comma) for its lifetime, compiled with
// localedef into the scratch folder when the machine has none installed; active() tells whether
// it took hold.
class GermanLocale {
public:
  explicit GermanLocale(tbx_test::ScratchEnvironment &scratch)
      : previous_(std::setlocale(LC_ALL, nullptr)) {
    const std::filesystem::path folder = scratch.root() / "locales";
    std::filesystem::create_directories(folder);
    tbx_test::runPeer(
        {"localedef", "-i", "de_DE", "-f", "UTF-8", (folder / "de_DE.UTF-8").string()});
    scratch.set("LOCPATH", folder.string());
    active_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr &&
              std::string(std::localeconv()->decimal_point) == ",";
  }
  ~GermanLocale() { std::setlocale(LC_ALL, previous_.c_str()); }
  GermanLocale(const GermanLocale &) = delete;
  GermanLocale &operator=(const GermanLocale &) = delete;
  bool active() const { return active_; }

private:
  std::string previous_;
  bool active_ = false;
};

} // namespace media_test
