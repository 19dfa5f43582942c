"""The e-mail plug-in's file and folder functions over items a hostile folder can hold: names that
are not UTF-8, names with leading and trailing blanks or line breaks, and pipes, devices and sockets
where a file is read. Every run is bounded by the subprocess time-out, so a stall fails the test
instead of hanging it; no assertion depends on how fast the machine is."""

import os
import socket
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402

# Generous, so that it holds on a machine running several builds; a run that stalls never ends.
BOUND_SECONDS = 60

NOT_UTF8_PAIR = [b"\x80a", b"\xffb"]
NOT_UTF8_ALL = [bytes([byte]) for byte in range(0x80, 0x100)]
BLANKS = [b" leading", b"trailing ", b"  ", b" both  "]
LINE_BREAKS = [b"evil\nMacintosh HD:etc:passwd", b"cr\rname", b"\r\n", b"pipe||field"]


def listed_name(name, field_separator="||", row_separator="\r"):
    """The name as a listing row shows it: Mac Roman where the bytes are not UTF-8, and each
    character that would end the row or the field (a line break, or where a separator would begin,
    counting the field separator that follows the name) escaped as %XX of its UTF-8 bytes."""
    try:
        text = name.decode("utf-8")
    except UnicodeDecodeError:
        text = name.decode("mac_roman")
    followed = text + field_separator
    shown = ""
    for index, character in enumerate(text):
        if (character in "\r\n" or followed.startswith(field_separator, index)
                or followed.startswith(row_separator, index)):
            shown += "".join(f"%{byte:02X}" for byte in character.encode("utf-8"))
        else:
            shown += character
    return shown


class MailpluginHostileItemsTest(harness.SandboxedTestCase):

    def run_lines(self, lines):
        """Runs the lines as one script within the bound; answers its output exactly as written
        (carriage returns kept), one text."""
        script = os.path.join(self.scratch, "script.txt")
        with open(script, "w", encoding="utf-8") as handle:
            handle.write("\n".join(lines) + "\n")
        command = [harness.TABRIX, "--plugins", harness.PLUGINS_DIR, "run", script]
        result = subprocess.run(command, env=self.env, capture_output=True, timeout=BOUND_SECONDS)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout.decode("utf-8")

    def make_folder(self, names):
        """A folder holding a file of each name, and a sub-folder holding the same again."""
        folder = os.path.join(self.scratch, "hostile")
        os.makedirs(os.path.join(folder, "sub"))
        for parent in (folder.encode(), os.path.join(folder, "sub").encode()):
            for name in names:
                with open(os.path.join(parent, name), "wb") as handle:
                    handle.write(b"x")
        return folder

    def test_folders_of_hostile_names_are_listed_whole_and_deleted(self):
        # With the default separators the host prints each row's carriage return as a line feed,
        # so a name's own line break would show as a row of its own.
        cases = [
            ("two names that are not UTF-8", NOT_UTF8_PAIR, None),
            ("every single byte that is not UTF-8", NOT_UTF8_ALL, None),
            ("leading and trailing blanks", BLANKS, None),
            ("line breaks and separators", LINE_BREAKS, None),
            ("separators of the caller's own", [b"a;b", b"c#d", b"50%", b"plain"], (";", "#")),
        ]
        for label, names, separators in cases:
            with self.subTest(label):
                folder = self.make_folder(names)
                if separators is None:
                    field_separator, row_separator, escaped_row_separator = "||", "\n", "\r"
                    listing_call = f'Mailvane_Folder_List("{folder}")'
                else:
                    field_separator, row_separator = separators
                    escaped_row_separator = row_separator
                    listing_call = f'Mailvane_Folder_List("{folder}"; ""; "{field_separator}"; "{row_separator}")'
                output = self.run_lines([listing_call, f'Mailvane_Folder_Delete("{folder}"; 1)'])
                listing, _, deleted = output.rpartition(row_separator + "\n")
                rows = listing.split(row_separator)
                self.assertEqual(len(rows), len(names) + 1, rows)
                fields = [row.split(field_separator) for row in rows]
                self.assertTrue(all(len(row) == 4 for row in fields), fields)
                self.assertEqual(sorted(row[0] for row in fields if row[1] == "file"),
                                 sorted(listed_name(name, field_separator, escaped_row_separator)
                                        for name in names))
                self.assertEqual([row[0] for row in fields if row[1] == "dir"], ["sub"])
                self.assertEqual(deleted, f"Deleted: {folder}\n")
                self.assertFalse(os.path.lexists(folder))

    def test_files_only_removal_keeps_the_folders(self):
        folder = self.make_folder(NOT_UTF8_PAIR + BLANKS)
        output = self.run_lines([f'Mailvane_Folder_Delete("{folder}"; 2)'])
        self.assertEqual(output, f"Deleted: {folder}\n")
        self.assertEqual(os.listdir(folder), ["sub"])
        self.assertEqual(os.listdir(os.path.join(folder, "sub")), [])

    def test_a_listed_name_reaches_its_item_again(self):
        names = NOT_UTF8_PAIR + [b"caf\x8e", b" blank ", b"50%25off", b"x%2Fy"]
        folder = os.path.join(self.scratch, "names")
        os.makedirs(folder)
        for index, name in enumerate(names):
            with open(os.path.join(folder.encode(), name), "wb") as handle:
                handle.write(b"content %d" % index)
        listing = self.run_lines([f'Mailvane_Folder_List("{folder}"; ""; "|"; "#")'])
        listed = [row.split("|")[0] for row in listing.rstrip("\n").split("#")[:-1]]
        self.assertEqual(len(listed), len(names))
        lines = []
        for name in listed:
            path = f"{folder}/{name}"
            lines += [f'Mailvane_File_Exists("{path}")', f'Mailvane_File_Read("{path}")',
                      f'Mailvane_File_Delete("{path}")']
        answers = self.run_lines(lines).split("\n")[:-1]
        contents = sorted(answers[1::3])
        self.assertEqual(answers[0::3], ["1"] * len(names))
        self.assertEqual(contents, sorted(f"content {index}" for index in range(len(names))))
        self.assertTrue(all(answer.startswith("Deleted: ") for answer in answers[2::3]), answers)
        self.assertEqual(os.listdir(folder), [])

    def test_readers_refuse_pipes_devices_and_sockets_at_once(self):
        fifo = os.path.join(self.scratch, "fifo")
        os.mkfifo(fifo)
        socket_path = os.path.join(self.scratch, "socket")
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.addCleanup(listener.close)
        listener.bind(socket_path)
        listener.listen(1)
        readers = [
            ("Mailvane_File_Read", "ERROR: File_Read: Could not open file for reading: Not a regular file: "),
            ("Mailvane_File_Import", "ERROR: File_Import: Could not open File for reading. Not a regular file: "),
            ("Mailvane_SetBodyWithFile", "ERROR: SetBodyWithFile: Could not Open File for Reading: "),
            ("Mailvane_SetAttachment", "ERROR: SetAttachment: Attachment is not a regular file: "),
        ]
        for item in (fifo, "/dev/zero", socket_path):
            lines = [f'{reader}("{item}")' for reader, _ in readers]
            lines.append("Mailvane_GetSendValue(\"Attachments\")")
            answers = self.run_lines(lines).split("\n")
            for (reader, expected), answer in zip(readers, answers):
                with self.subTest(reader=reader, item=item):
                    self.assertTrue(answer.startswith(expected), answer)
                    self.assertIn(item, answer)
            # The refused attachment never joined the message.
            self.assertEqual(answers[len(readers)], "", answers)


if __name__ == "__main__":
    unittest.main()
