"""VnFile_DragAndDrop and its steps through tabrix with the shipped companion bundle: the switches
that install nothing, the refusals, a zone the bundle cannot lay out without a document window,
which takes no target's place, and files and a folder dropped by the user on a zone over the
document window, which reach the target's script at the next idle time as HFS-style paths."""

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


    def test_files_dropped_on_the_zone_reach_the_script_as_hfs_paths(self):
        # One volume, the root: the scratch paths are on it whatever the machine mounts.
        mountinfo = os.path.join(self.scratch, "mountinfo")
        open(mountinfo, "w").close()
        self.env.update(TBX_MOUNTINFO=mountinfo, TBX_ROOT_VOLUME_NAME="Macintosh HD")
        report = os.path.join(self.scratch, "Quarterly report.txt")
        with open(report, "w") as stream:
            stream.write("numbers\n")
        photos = os.path.join(self.scratch, "Photos")
        os.mkdir(photos)
        actions = os.path.join(self.scratch, "drops.txt")
        with open(actions, "w") as stream:
            stream.write(f'"Sales" drop-files "{report}" "{photos}/"\n')
        script = os.path.join(self.scratch, "drag.tbs")
        with open(script, "w") as stream:
            stream.write('VnFile_DragAndDrop("-AddDragAndDropHandler"; "Sales"; "Drop")\n'
                         'VnFile_DragAndDrop("-StopDragAndDrop"; ""; "")\n')
        result = self.tabrix("--api-version", "57", "--document-window", "Sales",
                             "--ui-script", actions, "run", script)

        hfs_scratch = "Macintosh HD" + ":".join(
            part.replace(":", "/") for part in self.scratch.split("/"))
        expected_text = (hfs_scratch + ":Quarterly report.txt\n" + hfs_scratch + ":Photos:")
        self.assertEqual(result.stdout,
                         "0\n"
                         f'started script "Drop" in "Sales" (control 3) with "{expected_text}"\n'
                         "0\n", result.stderr)
        self.assertNotIn("left over", result.stderr)

    def test_without_a_zone_a_drop_is_taken_by_nobody(self):
        report = os.path.join(self.scratch, "report.txt")
        open(report, "w").close()
        actions = os.path.join(self.scratch, "drops.txt")
        with open(actions, "w") as stream:
            stream.write(f'"Sales" drop-files "{report}"\n')
        result = self.tabrix("--api-version", "57", "--document-window", "Sales",
                             "--ui-script", actions, "eval", '"nothing"')
        self.assertEqual(result.stdout, "nothing\n")
        self.assertIn("nothing in the middle of the window takes the drop", result.stderr)


if __name__ == "__main__":
    unittest.main()
