"""VnFile_DragAndDrop and its steps through tabrix with the shipped companion bundle: the switches
that install nothing, the refusals, and a zone the bundle cannot lay out without a document
window, which takes no target's place. Drops on a real zone are driven by the companion bundle's
own tests."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402


class DragAndDropTest(harness.SandboxedTestCase):
    def run_lines(self, lines):
        script = os.path.join(self.scratch, "drag.tbs")
        with open(script, "w") as stream:
            stream.write("\n".join(lines) + "\n")
        return self.tabrix("--api-version", "57", "run", script).stdout.split("\n")[:-1]

    def test_functions_and_steps_through_the_shipped_bundle(self):
        lines = self.run_lines([
            'VnFile_DragAndDrop("-CopyCursor -AllowMailDrops"; "Sales"; "Drop")',
            'VnFile_DragAndDrop("-AddDragAndDropHandler"; ""; "Drop")',
            'VnFile_DragAndDrop("-AddDragAndDropHandler"; "Sales"; "")',
            # tabrix shows no document window: the bundle finds no view for the zone.
            'VnFile_DragAndDrop("-AddDragAndDropHandler"; "Sales"; "Drop"; "10 20 110 220")',
            'VnFile_DragAndDrop("-AddDragAndDropHandler"; "Sales"; "Drop")',
            'VnFile_DragAndDrop("-AddDragAndDropHandler"; "Sales"; "Drop")',
            'VnFile_DragAndDrop("-AddDragAndDropHandler"; "Sales"; "Drop")',
            'VnFile_DragAndDrop("-StopDragAndDrop"; "Sales"; "Drop")',
            'VnFile_DragAndDrop("-AddDragAndDropHandler"; "Sales"; "Drop")',
            'VnFile_DragAndDrop("-StopDragAndDrop"; ""; "")',
        ])
        self.assertEqual(lines, ["0", "$$-50", "$$-50", "$$-5600", "$$-5600", "$$-5600",
                                 "$$-4223", "0", "$$-5600", "0"])


if __name__ == "__main__":
    unittest.main()
