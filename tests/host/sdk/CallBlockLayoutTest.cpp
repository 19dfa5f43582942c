// The call block's layout, read back by an independent reader: Python's ctypes with _pack_ = 1,
// through the declaration the end-to-end tests use.
#include "host/sdk/TbExternCallBlock.h"

#include "tests/host/sdk/SdkTestSupport.h"
#include "tests/support/PeerProcess.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// Stands in the block for its address, which the reader prints; the test makes no call through it.
int16_t startScript(const tbx::Text *, const tbx::Text *, uint8_t, const tbx::Data *) {
  return 0;
}
int16_t currentEnvironment(tbx::ExprEnv *) {
  return 0;
}

// The block as the end-to-end tests declare it with ctypes, read field by field.
std::string pythonReader() {
  // The block arrives as hex digits on standard input and each field is printed as name, offset
  // and value. ctypes gives None for a null pointer, which "or 0" turns into a number.
  return "import ctypes, sys\n"
         "sys.path.insert(0, '" TBX_SOURCE_DIR "/tests/e2e')\n"
         "from call_block import CallBlock as Block\n"
         "raw = bytes.fromhex(sys.stdin.read())\n"
         "block = Block.from_buffer_copy(raw)\n"
         "print('size', ctypes.sizeof(Block))\n"
         "for name in ('extension_version', 'message', 'parameter1', 'parameter2', 'parameter3',\n"
         "             'plugin_bundle', 'result', 'start_script', 'current_environment'):\n"
         "    print(name, getattr(Block, name).offset, getattr(block, name) or 0)\n";
}

TEST(CallBlockLayout, PythonCtypesReadsEveryFieldAtItsOffset) {
  TbExternCallBlock block;
  // Filling with EE first gives bytes outside the assigned fields a known value. If a field were
  // read from the wrong place, these bytes would show up in its number.
  std::memset(&block, 0xEE, sizeof block);
  // Negative, so the reader must take the field as signed, as it must for result below.
  block.extensionVersion = -12345;
  block.message = externMsgGetString;
  block.parameter1 = 131;
  // Eight different bytes, so a shift by one byte or a read of half the field changes the number.
  block.parameter2 = 0x1122334455667788ull;
  // Has a bit above the lower 32, so a reader that cuts the field short gives 512 instead.
  block.parameter3 = 0x0000000100000200ull;
  block.pluginBundle = reinterpret_cast<void *>(0x7F0011223344ull);
  block.result = -2;
  block.startScript = &startScript;
  block.currentEnvironment = &currentEnvironment;

  std::string raw(reinterpret_cast<const char *>(&block), sizeof block);
  std::string hexBytes = sdk_test::hex(raw);
  // Leaves one unbroken row of digits, two for each byte of the block.
  hexBytes.erase(std::remove(hexBytes.begin(), hexBytes.end(), ' '), hexBytes.end());
  tbx_test::PeerResult reader = tbx_test::runPython(pythonReader(), hexBytes);
  // Without a clean exit the output means nothing, so the test stops here and shows Python's own
  // messages.
  ASSERT_EQ(reader.exitCode, 0) << reader.errors;

  // ctypes gives a pointer as an integer, printed in decimal, so the expected address is written
  // that way too.
  auto pointerValue = [](const void *pointer) {
    return std::to_string(reinterpret_cast<uintptr_t>(pointer));
  };
  // Offsets such as 15 and 17 exist because nothing is padded: the two-byte message covers 15 and
  // 16, and parameter1 takes the one byte at 17 before parameter2 at 18. The last pointer starts
  // at 66 and its eight bytes end the block at 74.
  std::string expected = "size 74\n"
                         "extension_version 0 -12345\n"
                         "message 15 7\n"
                         "parameter1 17 131\n"
                         "parameter2 18 " +
                         std::to_string(block.parameter2) +
                         "\n"
                         "parameter3 26 " +
                         std::to_string(block.parameter3) +
                         "\n"
                         "plugin_bundle 34 " +
                         pointerValue(block.pluginBundle) +
                         "\n"
                         "result 42 -2\n"
                         "start_script 58 " +
                         pointerValue(reinterpret_cast<void *>(block.startScript)) +
                         "\n"
                         "current_environment 66 " +
                         pointerValue(reinterpret_cast<void *>(block.currentEnvironment)) + "\n";
  EXPECT_EQ(reader.output, expected);
}

} // namespace
