// The certificate-authority file's failures that come before the bundle's resource is read; the
// copy itself is checked through the plug-in's start-up in the end-to-end tests.
#include <gtest/gtest.h>

#include <filesystem>

#include "mailplugin/files/HLXFileRef.h"
#include "mailplugin/transport/CertificateAuthorityFile.h"
#include "tests/support/ScratchEnvironment.h"

namespace {

HLXFileRef referenceTo(const std::filesystem::path &path) {
  HLXFileRef reference;
  reference.parsePath(ucstringFromUTF8String(path.string()));
  return reference;
}

TEST(CertificateAuthorityFile, AMissingFolderIsNamed) {
  tbx_test::ScratchEnvironment scratch("UTC");
  std::filesystem::path missing = scratch.root() / "no such folder";
  // The starting text is a marker: if it is still there afterwards, the failed export did not
  // write to its output.
  std::string path = "unchanged";
  ucstring error = exportCURLCAFile(referenceTo(missing), &path);
  EXPECT_EQ(ucstringToUTF8String(error), "Path does not exist: " + missing.string());
  EXPECT_EQ(path, "unchanged");
}

// The test program has no plug-in bundle, so the export fails when it looks for one. The older
// copy must already be removed by then, or a failed export would leave outdated certificates in
// use.
TEST(CertificateAuthorityFile, WithoutThePluginsBundleAnOlderCopyIsGone) {
  tbx_test::ScratchEnvironment scratch("UTC");
  std::filesystem::path folder = scratch.root() / "prefs";
  tbx_test::writeFile(folder / kCertificateAuthorityFileName, "old copy\r\n");
  std::string path;
  ucstring error = exportCURLCAFile(referenceTo(folder), &path);
  EXPECT_EQ(ucstringToUTF8String(error), "Could not get Bundle Ref");
  // The path stays empty on this failure, so a caller has no file name to pass on.
  EXPECT_TRUE(path.empty());
  EXPECT_FALSE(std::filesystem::exists(folder / kCertificateAuthorityFileName));
}

} // namespace
