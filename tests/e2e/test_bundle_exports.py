"""Every built bundle exports exactly its entry points and nothing else, so that two plug-ins
loaded into one host never resolve each other's symbols."""

import glob
import os
import subprocess
import unittest

import harness


def defined_dynamic_symbols(binary):
    listing = subprocess.run(["nm", "-D", "--defined-only", binary], check=True,
                             capture_output=True, text=True).stdout
    return {line.split()[-1] for line in listing.splitlines() if line.strip()}


class BundleExportsTest(unittest.TestCase):
    def test_each_bundle_exports_only_its_entry_points(self):
        manifests = sorted(glob.glob(os.path.join(harness.BUILD_DIR, "bundle-exports", "*.txt")))
        if not manifests:
            self.skipTest("no bundle is built yet")
        for manifest in manifests:
            with open(manifest) as lines:
                binary, *exports = [line.strip() for line in lines if line.strip()]
            with self.subTest(bundle=os.path.basename(binary)):
                self.assertTrue(os.path.isfile(binary), binary)
                self.assertEqual(defined_dynamic_symbols(binary), set(exports))
                contents = os.path.dirname(os.path.dirname(binary))
                self.assertTrue(os.path.isfile(os.path.join(contents, "Info.plist")))
                self.assertTrue(os.path.isdir(os.path.join(contents, "Resources")))


if __name__ == "__main__":
    unittest.main()
