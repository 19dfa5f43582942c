// The call block's layout, read back by an independent reader: Python's ctypes with _pack_ = 1.
#include "host/sdk/TbExternCallBlock.h"

#include "tests/host/sdk/SdkTestSupport.h"
#include "tests/support/PeerProcess.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

namespace {

int16_t startScript(const tbx::Text *, const tbx::Text *, uint8_t, const tbx::Data *) {
  return 0;
}
int16_t currentEnvironment(tbx::ExprEnv *) {
  return 0;
}

// The host's table of the block, field by field, as Python declares it.
const char *const pythonReader = R"(
import ctypes, sys
class Block(ctypes.Structure):
    _pack_ = 1
    _fields_ = [
        ("extensionVersion", ctypes.c_int16),
        ("unused1", ctypes.c_uint8 * 13),
        ("message", ctypes.c_uint8),
        ("unused2", ctypes.c_uint8),
        ("parameter1", ctypes.c_uint8),
        ("parameter2", ctypes.c_uint64),
        ("parameter3", ctypes.c_uint64),
        ("bundle", ctypes.c_void_p),
        ("result", ctypes.c_int64),
        ("unused3", ctypes.c_uint64),
        ("startScript", ctypes.c_void_p),
        ("currentEnvironment", ctypes.c_void_p),
    ]
raw = bytes.fromhex(sys.stdin.read())
block = Block.from_buffer_copy(raw)
print("size", ctypes.sizeof(Block))
for name in ("extensionVersion", "message", "parameter1", "parameter2", "parameter3", "bundle",
             "result", "startScript", "currentEnvironment"):
    print(name, getattr(Block, name).offset, getattr(block, name) or 0)
)";

TEST(CallBlockLayout, PythonCtypesReadsEveryFieldAtItsOffset) {
  TbExternCallBlock block;
  std::memset(&block, 0xEE, sizeof block);
  block.extensionVersion = -12345;
  block.message = externMsgGetString;
  block.parameter1 = 131;
  block.parameter2 = 0x1122334455667788ull;
  block.parameter3 = 0x0000000100000200ull;
  block.pluginBundle = reinterpret_cast<void *>(0x7F0011223344ull);
  block.result = -2;
  block.startScript = &startScript;
  block.currentEnvironment = &currentEnvironment;

  std::string raw(reinterpret_cast<const char *>(&block), sizeof block);
  std::string hexBytes = sdk_test::hex(raw);
  hexBytes.erase(std::remove(hexBytes.begin(), hexBytes.end(), ' '), hexBytes.end());
  tbx_test::PeerResult reader = tbx_test::runPython(pythonReader, hexBytes);
  ASSERT_EQ(reader.exitCode, 0) << reader.errors;

  auto pointerValue = [](const void *pointer) {
    return std::to_string(reinterpret_cast<uintptr_t>(pointer));
  };
  std::string expected = "size 74\n"
                         "extensionVersion 0 -12345\n"
                         "message 15 7\n"
                         "parameter1 17 131\n"
                         "parameter2 18 " +
                         std::to_string(block.parameter2) +
                         "\n"
                         "parameter3 26 " +
                         std::to_string(block.parameter3) +
                         "\n"
                         "bundle 34 " +
                         pointerValue(block.pluginBundle) +
                         "\n"
                         "result 42 -2\n"
                         "startScript 58 " +
                         pointerValue(reinterpret_cast<void *>(block.startScript)) +
                         "\n"
                         "currentEnvironment 66 " +
                         pointerValue(reinterpret_cast<void *>(block.currentEnvironment)) + "\n";
  EXPECT_EQ(reader.output, expected);
}

} // namespace
