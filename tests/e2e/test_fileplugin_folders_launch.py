"""Special folders, opening and revealing through tabrix: VnFile_FindFolder over the scratch
home's XDG folders, and VnFile_Launch, VnFile_Reveal and their five steps in one script, with a
recording desktop opener that must receive each POSIX path as its one argument."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import hfs  # noqa: E402


class FoldersLaunchTest(harness.SandboxedTestCase):
    def test_script_of_every_function_and_step(self):
        self.env["TBX_ROOT_VOLUME_NAME"] = "Macintosh HD"
        root = os.path.realpath(os.path.join(self.scratch, "work"))
        os.makedirs(os.path.join(root, "folder"))
        document = os.path.join(root, "say $(touch pwned) 'q'.txt")
        with open(document, "w") as handle:
            handle.write("x")
        opener = os.path.join(self.scratch, "opener")
        log = os.path.join(self.scratch, "opener.log")
        with open(opener, "w") as handle:
            handle.write(f"#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '{log}'\n")
        os.chmod(opener, 0o755)
        self.env["TBX_DESKTOP_OPENER"] = opener
        folder = hfs(os.path.join(root, "folder"))
        doc = hfs(document)
        lines = [
            'VnFile_FindFolder("preferences")',
            'VnFile_FindFolder("startup")',
            'VnFile_FindFolder("no such word")',
            f'VnFile_Launch(""; "{doc}")',
            f'VnFile_Reveal(""; "{doc}")',
            f'Perform "Launch File" (""; "{doc}")',
            f'Perform "Launch Application" (""; "{doc}"; "ignored")',
            f'Perform "Open Folder" (""; "{folder}")',
            f'Perform "Reveal File" (""; "{doc}")',
            f'Perform "Reveal Folder" (""; "{folder}")',
        ]
        script = os.path.join(self.scratch, "script.txt")
        with open(script, "w", encoding="utf-8") as handle:
            handle.write("\n".join(lines) + "\n")
        output = self.tabrix("--api-version", "57", "run", script).stdout.split("\n")[:-1]
        config = hfs(self.env["XDG_CONFIG_HOME"]) + ":"
        self.assertEqual(output, [config, "Macintosh HD:", "$$-1", "0", "0",
                                  "0", "error 0", "0", "error 0", "0", "error 0", "0", "error 0",
                                  "0", "error 0"])
        with open(log) as handle:
            calls = handle.read().splitlines()
        self.assertEqual(calls, [f"1|{document}", f"1|{root}", f"1|{document}", f"1|{document}",
                                 f"1|{os.path.join(root, 'folder')}", f"1|{root}", f"1|{root}"])
        self.assertFalse(os.path.exists(os.path.join(root, "pwned")))


if __name__ == "__main__":
    unittest.main()
