"""The version functions, constants and version script step of the e-mail plug-in, and their
registration, driven through `tabrix`."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402

VERSION_TEXT = "Mailvane Plus v.6.0.0 (HLX Core v.6.0.0)"
FUNCTION_ROWS = [
    "function Mailvane_Append  [id 1020, 0 to 0 parameters, flags 0x1]",
    "function Mailvane_Assign  [id 1021, 0 to 0 parameters, flags 0x1]",
    "function Mailvane_Version  [id 1000, 0 to any parameters, flags 0xFF01]",
    "function Mailvane_VersionNumber  [id 1003, 0 to 0 parameters, flags 0xFF01]",
]
STEP_ROW = "step Mailvane Version  [id 6050, flags 0xFF007E]"


class MailpluginVersionFunctionsTest(harness.SandboxedTestCase):

    def eval_lines(self, *calculations):
        result = self.tabrix("eval", *calculations)
        self.assertNotIn("tabrix:", result.stderr)
        return result.stdout.splitlines()

    def version_folder(self):
        return os.path.join(self.env["XDG_CONFIG_HOME"], "Preferences", "HLX", "Mailvane Plus",
                            "6.0")

    def test_version_and_its_options(self):
        cases = [
            ('Mailvane_Version("")', VERSION_TEXT),
            ("Mailvane_Version", VERSION_TEXT),
            ('Mailvane_Version("Something Else")', VERSION_TEXT),
            ('Mailvane_Version("Number")', "06000000"),
            ('Mailvane_Version(" number ")', "06000000"),
            ('Mailvane_Version("AutoUpdate")', "06000000"),
            ('Mailvane_Version("Auto Update")', "06000000"),
            ("Mailvane_VersionNumber", "06000000"),
            ("Mailvane_Append", "1"),
            ("Mailvane_Assign", "0"),
            ('Mailvane_Version("") & "|" & Mailvane_Append', VERSION_TEXT + "|1"),
        ]
        lines = self.eval_lines(*(calculation for calculation, _ in cases))
        self.assertEqual(lines, [expected for _, expected in cases])

    def test_version_script_step(self):
        script = os.path.join(self.scratch, "version.txt")
        with open(script, "w", encoding="utf-8") as file:
            file.write('Perform "Mailvane Version" (0)\n'
                       'Perform "Mailvane Version" (1)\n'
                       'Perform "Mailvane Version" ("")\n')
        result = self.tabrix("--api-version", "57", "run", script)
        self.assertEqual(result.stdout.splitlines(), [
            VERSION_TEXT, "error 0", "06000000", "error 0", VERSION_TEXT, "error 0"])

    def test_registered_rows_by_extension_version(self):
        for version, has_steps in (("56", False), ("57", True), ("255", True)):
            with self.subTest(version=version):
                result = self.tabrix("--api-version", version, "functions")
                # The rows listed under the e-mail plug-in, up to the next plug-in's heading.
                section = result.stdout.split("plug-in Mailvane_Plus ", 1)[1].split("\nplug-in ")[0]
                lines = [line.strip() for line in section.splitlines()]
                for row in FUNCTION_ROWS:
                    self.assertIn(row, lines)
                steps = [line for line in lines if line.startswith("step ")]
                # Steps are registered from extension version 57 on, the other e-mail steps
                # beside the version step.
                if has_steps:
                    self.assertIn(STEP_ROW, steps)
                else:
                    self.assertEqual(steps, [])

    def test_start_up_makes_the_preferences_folders_and_reads_the_file(self):
        self.tabrix("eval", "Mailvane_VersionNumber")
        folder = self.version_folder()
        self.assertTrue(os.path.isdir(folder))
        self.assertEqual(os.listdir(folder), [], "reading preferences writes no file")

        # Registration still works with a hand-written file that turns function help off, and a
        # file that is not valid preferences text does not stop the plug-in.
        for contents in (b"\xef\xbb\xbfAddHelp=0\rPort=587", b"=\x00\xff garbage"):
            with self.subTest(contents=contents):
                with open(os.path.join(folder, "Mailvane Plus Prefs"), "wb") as file:
                    file.write(contents)
                result = self.tabrix("functions")
                for row in FUNCTION_ROWS:
                    self.assertIn(row, result.stdout)
                self.assertEqual(self.eval_lines("Mailvane_VersionNumber"), ["06000000"])


if __name__ == "__main__":
    unittest.main()
