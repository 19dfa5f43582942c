"""The packed call block checked independently with ctypes: the block the host sends, read at
its byte offsets, and a block built by Python that a plug-in answers."""

import ctypes
import os
import unittest

import harness
from call_block import CallBlock

TEST_PLUGIN_OBJECT = os.path.join(harness.TEST_PLUGINS_DIR, "TabrixTestPlugin.tbplugin", "Contents",
                                  "MacOS", "TabrixTestPlugin")


class CallBlockTest(harness.SandboxedTestCase):
    def test_layout_matches_the_offsets(self):
        expected = {"extension_version": 0, "message": 15, "parameter1": 17, "parameter2": 18,
                    "parameter3": 26, "plugin_bundle": 34, "result": 42, "start_script": 58,
                    "current_environment": 66}
        for name, offset in expected.items():
            self.assertEqual(getattr(CallBlock, name).offset, offset, name)
        self.assertEqual(ctypes.sizeof(CallBlock), 74)

    def test_host_sends_init_in_the_packed_layout(self):
        result = self.tabrix("--plugins", harness.TEST_PLUGINS_DIR, "--api-version", "61",
                             "--product", "2", "eval", "Test_CallBlock")
        raw = bytes.fromhex(result.stdout.strip())
        self.assertEqual(len(raw), ctypes.sizeof(CallBlock))
        block = CallBlock.from_buffer_copy(raw)
        self.assertEqual(block.extension_version, 61)
        self.assertEqual(block.message, 0)
        self.assertEqual(block.parameter1, 2)
        self.assertNotEqual(block.parameter2, 0)
        self.assertEqual(block.result, 0)
        self.assertTrue(block.plugin_bundle)
        self.assertTrue(block.start_script)
        self.assertTrue(block.current_environment)
        self.assertEqual(bytes(block.reserved1), bytes(13))

    def test_plugin_answers_a_block_built_by_python(self):
        with open(TEST_PLUGIN_OBJECT, "rb") as stream:
            if b"libasan" in stream.read():
                self.skipTest("a sanitizer build's plug-in loads only into programs started "
                              "with the sanitizer's runtime")
        plugin = ctypes.CDLL(TEST_PLUGIN_OBJECT)
        entry = plugin.TbExternCallProc
        entry.argtypes = [ctypes.POINTER(CallBlock)]
        entry.restype = None
        for capacity, expected in ((64, "Tabrix Test Plug-In"), (6, "Tabrix")):
            buffer = (ctypes.c_uint16 * (capacity + 1))()
            block = CallBlock(extension_version=60, message=7, parameter1=128, parameter3=capacity,
                              result=ctypes.addressof(buffer))
            entry(ctypes.byref(block))
            units = list(buffer)[:capacity]
            text = "".join(chr(unit) for unit in units[:units.index(0)] if unit) \
                if 0 in units else "".join(chr(unit) for unit in units)
            self.assertEqual(text, expected)
        untouched = (ctypes.c_uint16 * 8)(*([0x41] * 8))
        block = CallBlock(extension_version=60, message=7, parameter1=130, parameter3=8,
                          result=ctypes.addressof(untouched))
        entry(ctypes.byref(block))
        self.assertEqual(list(untouched), [0x41] * 8)


if __name__ == "__main__":
    unittest.main()
