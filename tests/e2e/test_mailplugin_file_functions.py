"""The e-mail plug-in's nineteen file and folder functions and their steps, driven through
`tabrix run` over a scratch tree: what each answers, the error prefixes of functions and steps, and
the answers steps give Tabrix."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402


class MailpluginFileFunctionsTest(harness.SandboxedTestCase):

    def run_lines(self, lines):
        """Runs the lines as one script; answers its output lines."""
        script = os.path.join(self.scratch, "script.txt")
        with open(script, "w", encoding="utf-8") as handle:
            handle.write("\n".join(lines) + "\n")
        return self.tabrix("run", script).stdout.split("\n")[:-1]

    def test_every_function_and_step_over_a_scratch_tree(self):
        tree = os.path.join(self.scratch, "tree")
        os.makedirs(tree)
        at = lambda *parts: os.path.join(tree, *parts)  # noqa: E731
        lines_and_answers = [
            (f'Mailvane_Folder_Create("{at("a")}")', None),
            (f'Mailvane_File_Write("hello"; "{at("a", "x.txt")}")', "Wrote to file: " + at("a", "x.txt")),
            (f'Mailvane_File_Exists("{at("a", "x.txt")}")', "1"),
            (f'Mailvane_File_Size("{at("a", "x.txt")}")', "5"),
            (f'Mailvane_File_Read("{at("a", "x.txt")}")', "hello"),
            (f'Mailvane_File_Copy("{at("a", "x.txt")}"; "{at("a", "y.txt")}")',
             "Copied: " + at("a", "x.txt") + " to: " + at("a", "y.txt")),
            (f'Mailvane_File_Move("{at("a", "y.txt")}"; "{at("a", "z.txt")}")',
             "Moved: " + at("a", "y.txt") + " to: " + at("a", "z.txt")),
            (f'Mailvane_File_Rename("{at("a", "z.txt")}"; "w.txt")', None),
            (f'Mailvane_File_Export("some text"; "{at("a")}"; "exported")',
             "Exported file to: " + at("a")),
            (f'Mailvane_Folder_Exists("{at("a")}")', "1"),
            (f'Mailvane_Folder_GetPath("Documents")', None),
            (f'Mailvane_Folder_Rename("{at("a")}"; "b")', None),
            (f'Mailvane_File_Delete("{at("b", "w.txt")}")', "Deleted: " + at("b", "w.txt")),
            (f'Mailvane_File_Timestamp("{at("none.txt")}")', "ERROR: File_TimeStamp: File does not exist."),
            (f'Mailvane_File_Copy("{at("none.txt")}"; "{at("b")}")', "ERROR: File_Copy: Source file does not exist."),
            (f'Mailvane_File_Import("{at("b")}")', "ERROR: File_Import: File does not exist."),
            (f'Mailvane_File_Write("x"; "{at("b", "x.txt")}"; "later"; "Klingon")',
             'ERROR: File_Write: Invalid FileExistsAction; specify "Abort", "Overwrite", "Backup", '
             '"Append", or "Unique".'),
            (f'Mailvane_File_Write("x"; "{at("b", "x.txt")}"; "abort"; "Klingon")',
             "ERROR: File_Write: Unknown character set: Klingon"),
            ('Mailvane_File_SelectWithDialog', "ERROR: File_SelectWithDialog: Dialog cancelled."),
            ('Mailvane_Folder_SelectWithDialog', ""),
            ('Mailvane_File_SelectWithDialog(""; ""; "save as")',
             "ERROR: File_SelectWithDialog: Unknown dialog type: SAVE AS"),
            (f'Perform "Mailvane File Copy" ("{at("b", "x.txt")}"; "{at("b", "c.txt")}")', None),
            ("error", "error 0"),
            (f'Perform "Mailvane File Move" ("{at("b", "c.txt")}"; "{at("b", "m.txt")}")', None),
            ("error", "error 0"),
            (f'Perform "Mailvane File Rename" ("{at("b", "m.txt")}"; "r.txt")', None),
            ("error", "error 0"),
            (f'Perform "Mailvane File Exists" ("{at("b", "r.txt")}")', "1"),
            ("error", "error 0"),
            (f'Perform "Mailvane File Size" ("{at("b", "r.txt")}")', "5"),
            ("error", "error 0"),
            (f'Perform "Mailvane File Timestamp" ("{at("b", "r.txt")}"; 0)', None),
            ("error", "error 0"),
            (f'Perform "Mailvane File Read" ("{at("b", "r.txt")}")', "hello"),
            ("error", "error 0"),
            (f'Perform "Mailvane File Write" ("more"; "{at("b", "n.txt")}"; 1; 2; 2; 0)',
             "Wrote to file: " + at("b", "n.txt")),
            ("error", "error 0"),
            (f'Perform "Mailvane File Export" ("step text"; "{at("b")}"; "step")',
             "Exported file to: " + at("b")),
            ("error", "error 0"),
            (f'Perform "Mailvane File Import" ("{at("b", "none.pdf")}"; 0)',
             "Mailvane Plus File Import: File does not exist."),
            ("error", "error 0"),
            (f'Perform "Mailvane File Delete" ("{at("b", "r.txt")}")', "Deleted: " + at("b", "r.txt")),
            ("error", "error 0"),
            (f'Perform "Mailvane Folder Create" ("{at("c")}")', None),
            ("error", "error 0"),
            (f'Perform "Mailvane Folder Exists" ("{at("c")}")', "1"),
            ("error", "error 0"),
            (f'Perform "Mailvane Folder Rename" ("{at("c")}"; "d")', None),
            ("error", "error 0"),
            (f'Perform "Mailvane Folder List" ("{at("d")}")', ""),
            ("error", "error 0"),
            ('Perform "Mailvane Folder Get Path" (4)', os.path.join(self.scratch, "home", "Desktop")),
            ("error", "error 0"),
            (f'Perform "Mailvane Folder Delete" ("{at("d")}"; 0)', None),
            ("error", "error 0"),
            ('Perform "Mailvane File Select With Dialog" ("";  ""; 3; "")',
             "Mailvane Plus File Select With Dialog: Dialog cancelled."),
            ("error", "error 1552"),
            ('Perform "Mailvane Folder Select With Dialog" ("";  "")', ""),
            ("error", "error 0"),
            (f'Perform "Mailvane Folder Delete" ("{at("none")}"; 0)',
             "Mailvane Plus Folder Delete: Folder does not exist."),
            ("error", "error 1552"),
        ]
        os.makedirs(os.path.join(self.scratch, "home", "Desktop"))
        lines = [line for line, _ in lines_and_answers if line != "error"]
        output = self.run_lines(lines)
        self.assertEqual(len(output), len(lines_and_answers), "\n".join(output))
        for (line, expected), answer in zip(lines_and_answers, output):
            if expected is not None:
                self.assertEqual(answer, expected, line)
            elif line.startswith("Perform"):
                self.assertFalse(answer.startswith("Mailvane Plus"), f"{line}: {answer}")
            else:
                self.assertFalse(answer.startswith("ERROR"), f"{line}: {answer}")
        with open(at("b", "exported.txt"), encoding="utf-8") as handle:
            self.assertEqual(handle.read(), "some text")
        with open(at("b", "n.txt"), "rb") as handle:
            self.assertEqual(handle.read(), b"more")
        self.assertFalse(os.path.exists(at("d")))

    def test_registration_rows_come_first(self):
        listing = self.tabrix("functions").stdout.split("\n")
        names = [line.split()[1] for line in listing if line.startswith("  function Mailvane_")]
        self.assertEqual(names[:3], ["Mailvane_File_Copy", "Mailvane_Folder_Create",
                                     "Mailvane_File_Delete"])
        self.assertLess(names.index("Mailvane_Folder_SelectWithDialog"), names.index("Mailvane_File_Size"))
        self.assertLess(names.index("Mailvane_File_Write"), names.index("Mailvane_Version"))
        steps = [line for line in listing if line.startswith("  step Mailvane F")]
        self.assertEqual(len(steps), 19)
        self.assertIn("  step Mailvane Folder Get Path  [id 7160, flags 0xFF007E]", steps)


if __name__ == "__main__":
    unittest.main()
