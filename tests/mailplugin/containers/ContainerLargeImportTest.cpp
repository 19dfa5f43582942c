// A 200 MB file goes into a container for newer hosts in pieces, with memory use that does not
// grow with the file.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "mailplugin/containers/ContainerImport.h"
#include "mailplugin/files/HLXFileStream.h"
#include "tests/support/PeakMemory.h"
#include "tests/support/ScratchEnvironment.h"

namespace {

// What the host received through its piece-append entry point while recording.
struct AppendRecord {
  bool recording = false;
  uint64_t calls = 0;
  uint64_t bytes = 0;
  uint32_t largestPiece = 0;
  std::map<uint64_t, uint8_t> nonZeroBytes; // by offset in the file
};
AppendRecord appendRecord;

} // namespace

// Stands in front of the host's entry point: while recording it counts the pieces and keeps
// only their non-zero bytes, as a host that stores pieces away from this process would; else it
// passes the call on.
extern "C" tbx::errcode Tb_BinaryData_AddAppend(tbx::BinaryData *data, uint64_t context,
                                                uint32_t amount, const void *buffer,
                                                tbx::ErrorRecord *error) {
  if (!appendRecord.recording) {
    using EntryPoint = decltype(&Tb_BinaryData_AddAppend);
    static const EntryPoint host =
        reinterpret_cast<EntryPoint>(dlsym(RTLD_NEXT, "Tb_BinaryData_AddAppend"));
    return host(data, context, amount, buffer, error);
  }
  const auto *bytes = static_cast<const uint8_t *>(buffer);
  for (uint32_t index = 0; index < amount; ++index)
    if (bytes[index] != 0)
      appendRecord.nonZeroBytes[appendRecord.bytes + index] = bytes[index];
  ++appendRecord.calls;
  appendRecord.bytes += amount;
  appendRecord.largestPiece = std::max(appendRecord.largestPiece, amount);
  return tbx::kErrorNone;
}

namespace {

using tbx_test::peakResidentKiB;

constexpr uint64_t fileSize = 200ull * 1024 * 1024;
const std::map<uint64_t, uint8_t> markers = {
    {0, 0x11}, {1048575, 0x22}, {1048576, 0x33}, {104857603, 0x44}, {fileSize - 1, 0x55}};

// Runs in a child process of its own, so that its peak size starts at the size it forked with.
std::string importInChild(const std::string &path) {
  uint64_t peakBefore = peakResidentKiB();
  appendRecord.recording = true;
  HLXFileStream stream(0);
  if (!stream.attachToFile(HLXFileRef(ucstringFromUTF8String(path)), fileStreamRead))
    return "could not open the file";
  tbx::DataUniquePtr value;
  ucstring error =
      importContainer(*value, &stream, ucstringFromUTF8CStr("Boot:"),
                      ucstringFromUTF8CStr("large.bin"), ContainerImportHost::tabrix14Plus);
  appendRecord.recording = false;
  uint64_t peakAfter = peakResidentKiB();
  std::ostringstream report;
  report << "error=" << ucstringToUTF8String(error) << ";calls=" << appendRecord.calls
         << ";bytes=" << appendRecord.bytes << ";largest=" << appendRecord.largestPiece
         << ";markers=" << (appendRecord.nonZeroBytes == markers ? "same" : "different")
         << ";growthKiB=" << (peakAfter > peakBefore ? peakAfter - peakBefore : 0);
  return report.str();
}

std::map<std::string, std::string> fieldsOf(const std::string &report) {
  std::map<std::string, std::string> fields;
  std::istringstream in(report);
  std::string field;
  while (std::getline(in, field, ';')) {
    size_t equals = field.find('=');
    if (equals != std::string::npos)
      fields[field.substr(0, equals)] = field.substr(equals + 1);
  }
  return fields;
}

TEST(ContainerLargeImportTest, NewerHostsTakeA200MBFileInBoundedPieces) {
  tbx_test::ScratchEnvironment scratch("UTC");
  const std::string path = (scratch.root() / "large.bin").string();
  int file = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
  ASSERT_GE(file, 0);
  ASSERT_EQ(ftruncate(file, static_cast<off_t>(fileSize)), 0);
  for (const auto &[offset, byte] : markers)
    ASSERT_EQ(pwrite(file, &byte, 1, static_cast<off_t>(offset)), 1);
  close(file);

  int channel[2];
  ASSERT_EQ(pipe(channel), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(channel[0]);
    std::string report = importInChild(path);
    ssize_t written = write(channel[1], report.data(), report.size());
    _exit(written == static_cast<ssize_t>(report.size()) ? 0 : 1);
  }
  close(channel[1]);
  std::string report;
  char buffer[256];
  for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;)
    report.append(buffer, static_cast<size_t>(got));
  close(channel[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << report;

  RecordProperty("report", report);
  std::map<std::string, std::string> fields = fieldsOf(report);
  EXPECT_EQ(fields["error"], "") << report;
  EXPECT_EQ(fields["bytes"], std::to_string(fileSize));
  EXPECT_EQ(fields["calls"], "200");
  EXPECT_EQ(fields["largest"], "1048576");
  EXPECT_EQ(fields["markers"], "same");
  // One 1 MiB piece buffer and the stream, with room for a sanitizer's allocator; reading the
  // whole file would add more than 200 MiB.
  EXPECT_LT(std::stoull(fields["growthKiB"]), 32u * 1024) << report;
}

} // namespace
