"""Dialogs shown by a plug-in inside tabrix, answered by --ui-script and drawn by --ui-snapshots;
without a script a dialog ends at once and says so."""

import os
import subprocess
import unittest

import harness

DIALOG_PLUGINS_DIR = os.path.join(harness.BUILD_DIR, "tests", "dialogplugins")


class UserInterfaceScriptTest(harness.SandboxedTestCase):
    def ask(self, *options, check=True):
        return self.tabrix("--plugins", DIALOG_PLUGINS_DIR, *options, "eval",
                           'Dialog_Ask("Name Please")', check=check)

    def script(self, text):
        path = os.path.join(self.scratch, "actions.txt")
        with open(path, "w", encoding="utf-8") as file:
            file.write(text)
        return path

    def test_a_script_types_into_the_dialog_and_presses_its_default_button(self):
        path = self.script('# answer the question\n'
                           '"Name Please" click #1\n'
                           '"Name Please" type "Zoë"\n'
                           'key key Return\n')
        result = self.ask("--ui-script", path)
        self.assertEqual(result.stdout, "Zoë\n")
        self.assertEqual(result.stderr, "")

    def test_escape_presses_cancel(self):
        result = self.ask("--ui-script", self.script('"Name Please" key Escape\n'))
        self.assertEqual(result.stdout, "cancelled\n")

    def test_without_a_script_the_dialog_ends_at_once_and_stderr_names_it(self):
        result = self.ask()
        self.assertEqual(result.stdout, "aborted\n")
        self.assertIn('"Name Please"', result.stderr)
        self.assertIn("no user action", result.stderr)

    def test_an_action_for_another_window_is_refused(self):
        result = self.ask("--ui-script", self.script('"Elsewhere" click "OK"\n'))
        self.assertEqual(result.stdout, "aborted\n")
        self.assertIn('"Elsewhere" click "OK"', result.stderr)

    def test_a_script_that_cannot_be_read_stops_before_anything_runs(self):
        result = self.ask("--ui-script", self.script('"Name Please" wiggle #1\n'), check=False)
        self.assertEqual(result.returncode, 2)
        self.assertIn("line 1", result.stderr)
        self.assertEqual(result.stdout, "")

    def test_left_over_actions_are_reported(self):
        result = self.ask("--ui-script", self.script('key key Return\n"Later" click "OK"\n'))
        self.assertIn("1 user action was left over", result.stderr)

    def test_snapshots_are_pngs_of_the_window_that_pngcheck_and_pil_accept(self):
        folder = os.path.join(self.scratch, "shots")
        path = self.script('"Name Please" click #2\n"Name Please" type "hunter2"\n'
                           '"Name Please" snapshot "%s"\nkey key Escape\n'
                           % os.path.join(self.scratch, "typed.png"))
        self.ask("--ui-script", path, "--ui-snapshots", folder)
        shots = sorted(os.listdir(folder))
        self.assertEqual(shots, ["001-Name_Please.png"])
        for shot in (os.path.join(folder, shots[0]), os.path.join(self.scratch, "typed.png")):
            subprocess.run(["pngcheck", "-q", shot], check=True, capture_output=True)
            probe = subprocess.run(["/usr/bin/python3", "-c",
                                    "import sys; from PIL import Image; "
                                    "print(*Image.open(sys.argv[1]).size)", shot],
                                   check=True, capture_output=True, text=True)
            # 320 by 130 of content under a 22-point title bar.
            self.assertEqual(probe.stdout.split(), ["320", "152"])


if __name__ == "__main__":
    unittest.main()
