// The scratch world of the file-reference tests: a home folder, a boot volume named "Boot" and a
// volume "Data" mounted at /media/Data, with short ways to write and read texts.
#pragma once

#include <Foundation/Foundation.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "mailplugin/files/HLXFileRef.h"
#include "mailplugin/text/stringlist.h"
#include "tests/mailplugin/support/TestText.h"
#include "tests/support/ScratchEnvironment.h"

// The items of a reference joined by ", ".
inline std::string itemsOf(const HLXFileRef &reference) {
  return utf8(stringlistJoinWithString(reference.pathList(), u(", ")));
}

class FileRefTest : public ::testing::Test {
protected:
  FileRefTest() : scratch("UTC") {
    tbx_test::writeFile(scratch.root() / "mountinfo",
                        "22 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
                        "23 22 0:21 / /proc rw - proc proc rw\n"
                        "30 22 8:17 / /media/Data rw - vfat /dev/sdb1 rw\n");
    scratch.set("TBX_MOUNTINFO", (scratch.root() / "mountinfo").string());
    scratch.set("TBX_ROOT_VOLUME_NAME", "Boot");
    scratch.set("XDG_DESKTOP_DIR", "");
    std::filesystem::create_directories(scratch.home() / "Desktop");
    std::filesystem::create_directories(scratch.root() / "tree");
  }

  // The scratch folder for files, as a POSIX path text.
  std::string tree() const { return (scratch.root() / "tree").string(); }
  ucstring treePath(const std::string &relative = {}) const {
    return u(relative.empty() ? tree() : tree() + "/" + relative);
  }
  // The home folder's items below the boot volume, joined by ", ".
  std::string homeItems() const {
    std::string joined = "Volumes, Boot";
    for (const auto &part : scratch.home())
      if (part != "/")
        joined += ", " + part.string();
    return joined;
  }

  tbx_test::ScratchEnvironment scratch;
};
