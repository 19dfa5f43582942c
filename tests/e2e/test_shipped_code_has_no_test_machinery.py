"""What ships carries no test machinery: the in-process host harness that tests drive the
plug-ins through is a library of its own, which the tabrix program and the bundles never link."""

import glob
import os
import subprocess
import unittest

import harness


def symbols(binary):
    return subprocess.run(["nm", "-C", binary], check=True, capture_output=True,
                          text=True).stdout


class ShippedCodeTest(unittest.TestCase):
    def test_tabrix_and_the_bundles_hold_no_harness_code(self):
        # The host library as well as the program: a linker leaves out of a program what it
        # does not call, so only the library shows whether the harness could be linked in.
        shipped = [os.path.join(harness.BUILD_DIR, "bin", "tabrix"),
                   os.path.join(harness.BUILD_DIR, "lib", "static", "libtabrixhost.a")]
        shipped += glob.glob(os.path.join(harness.BUILD_DIR, "plugins", "*.tbplugin", "Contents",
                                          "MacOS", "*"))
        for binary in shipped:
            with self.subTest(binary=os.path.relpath(binary, harness.BUILD_DIR)):
                self.assertTrue(os.path.isfile(binary), binary)
                self.assertNotIn("PluginTestHarness", symbols(binary))


if __name__ == "__main__":
    unittest.main()
