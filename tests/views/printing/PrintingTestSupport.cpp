// Print settings and PDF checks for the printing tests.
#include "PrintingTestSupport.h"

#include <gtest/gtest.h>

#include "tests/support/PeerProcess.h"

// Builds print settings that send a job to a PDF file, then has two outside tools read the file
// back, so a test prints with those settings before it asks for the report.
NSRef<NSPrintInfo *> savingTo(const std::filesystem::path &path) {
  NSRef<NSPrintInfo *> info = NSObject::make<NSPrintInfo>();
  CFURLRef url = CFURLCreateFromFileSystemRepresentation(
      nullptr, reinterpret_cast<const UInt8 *>(path.c_str()),
      static_cast<CFIndex>(path.string().size()), false);
  CFDictionarySetValue(info->dictionary(), NSPrintJobSavingURL, url);
  CFDictionarySetValue(info->dictionary(), NSPrintJobDisposition, NSPrintSaveJob);
  // The Create call left this function owning one reference to the URL, so it is given back once
  // the entry is set.
  CFRelease(url);
  return info;
}

std::string pdfinfo(const std::filesystem::path &path) {
  const tbx_test::PeerResult info = tbx_test::runPeer({"pdfinfo", path.string()});
  // A failed expectation does not stop the function: qpdf still runs and the caller still gets a
  // report.
  EXPECT_EQ(info.exitCode, 0) << info.errors;
  const tbx_test::PeerResult check = tbx_test::runPeer({"qpdf", "--check", path.string()});
  EXPECT_EQ(check.exitCode, 0) << check.output << check.errors;
  return info.output;
}
