"""VnFile_Search through tabrix with each of its engines over a scratch tree: the enumeration
beside find, the metadata query, and the catalogue search of a small volume that the volume list
names."""

import os
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402

MARKER = "@@@@"


def hfs(path, volume="Macintosh HD", mount="/"):
    relative = os.path.relpath(path, mount)
    return volume + ":" + relative.replace(":", "/").replace("/", ":")


class FilepluginSearchTest(harness.SandboxedTestCase):

    def setUp(self):
        super().setUp()
        self.env["TBX_ROOT_VOLUME_NAME"] = "Macintosh HD"
        self.env["TBX_SYSTEM_VERSION"] = "10.15"

    def tree(self, top):
        for relative in ("Report.txt", "sub/old REPORT.doc", "sub/unrelated.txt", ".report hidden",
                         "Tool.app/Contents/report inside", "report folder/x"):
            path = os.path.join(top, relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            open(path, "wb").close()
        return top

    def search(self, api_version, switches, folder, name):
        command = [harness.TABRIX, "--plugins", harness.PLUGINS_DIR, "--api-version",
                   str(api_version), "eval",
                   f'VnFile_Search("{switches}"; "{folder}"; "{name}")', f'"{MARKER}"']
        result = subprocess.run(command, env=self.env, capture_output=True, timeout=300)
        self.assertEqual(result.returncode, 0, result.stderr)
        output = result.stdout.decode("utf-8")
        self.assertTrue(output.endswith(MARKER + "\n"), output)
        return sorted(line for line in output[:-len(MARKER) - 2].replace("\r", "\n").split("\n")
                      if line)

    def test_the_enumeration_and_the_metadata_query_find_what_find_finds(self):
        top = self.tree(os.path.realpath(os.path.join(self.scratch, "files")))
        found = subprocess.run(["find", top, "-mindepth", "1", "-iname", "*report*"],
                               capture_output=True, text=True, check=True).stdout.split("\n")
        expected = sorted(hfs(path) + (":" if os.path.isdir(path) else "") for path in found
                          if path and "/." not in path and ".app/" not in path)
        self.assertEqual(len(expected), 3)
        self.assertEqual(self.search(57, "-Files -Folders", hfs(top) + ":", "report"), expected)
        # The metadata query, like an index, also sees what packages hold.
        inside = hfs(os.path.join(top, "Tool.app/Contents/report inside"))
        self.assertEqual(self.search(57, "-Files -Folders -UseSpotlight", hfs(top) + ":", "report"),
                         sorted(expected + [inside]))

    def test_the_catalogue_search_of_a_small_volume(self):
        mount = os.path.join("/mnt", f"tbx-search-e2e-{os.getpid()}", "Vol")
        try:
            os.makedirs(mount)
        except OSError:
            self.skipTest("no folder can be made under /mnt to stand for a mounted volume")
        self.addCleanup(shutil.rmtree, os.path.dirname(mount), True)
        self.tree(os.path.join(mount, "tree"))
        self.tree(os.path.join(mount, "elsewhere"))
        mountinfo = os.path.join(self.scratch, "mountinfo")
        with open(mountinfo, "w") as handle:
            handle.write("22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                         f"40 22 8:17 / {mount} rw - ext4 /dev/sdb1 rw\n")
        self.env["TBX_MOUNTINFO"] = mountinfo
        # The catalogue holds what packages hold too.
        self.assertEqual(self.search(54, "files", "Vol:tree:", "report"),
                         ["Vol:tree:Report.txt", "Vol:tree:Tool.app:Contents:report inside",
                          "Vol:tree:sub:old REPORT.doc"])
        self.assertEqual(len(self.search(54, "files", "Vol:", "report")), 6)

    def test_a_name_holding_a_line_end_is_one_escaped_hit_with_every_engine(self):
        names = ["report\nsecond.txt", "report\rthird.txt", "100%0Areport.txt"]
        escaped = ["report%0Asecond.txt", "report%0Dthird.txt", "100%250Areport.txt"]

        def make(top):
            os.makedirs(os.path.join(top, "report"))
            for name in names:
                open(os.path.join(top, name), "wb").close()
            return top

        top = make(os.path.realpath(os.path.join(self.scratch, "lines")))
        mount = os.path.join("/mnt", f"tbx-search-lines-{os.getpid()}", "Vol")
        engines = [(57, "-Files", hfs(top) + ":", hfs(top) + ":"),
                   (57, "-Files -UseSpotlight", hfs(top) + ":", hfs(top) + ":")]
        try:
            os.makedirs(mount)
        except OSError:
            mount = None  # no stand-in volume: the catalogue search is left out
        if mount is not None:
            self.addCleanup(shutil.rmtree, os.path.dirname(mount), True)
            make(os.path.join(mount, "tree"))
            mountinfo = os.path.join(self.scratch, "mountinfo")
            with open(mountinfo, "w") as handle:
                handle.write("22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                             f"40 22 8:17 / {mount} rw - ext4 /dev/sdb1 rw\n")
            self.env["TBX_MOUNTINFO"] = mountinfo
            engines.append((54, "files", "Vol:tree:", "Vol:tree:"))
        for api_version, switches, folder, prefix in engines:
            with self.subTest(switches=switches, api_version=api_version):
                # One hit a name, never a line that names the folder "report" on its own.
                self.assertEqual(self.search(api_version, switches, folder, "report"),
                                 sorted(prefix + name for name in escaped))


if __name__ == "__main__":
    unittest.main()
