"""Attachments, inline images, priority and character set driven through `tabrix`: registration,
the temporary copies of container data that a session owns, and messages sent to a real server
(aiosmtpd) and read back with Python's email package."""

import base64
import email
import email.policy
import hashlib
import os
import sqlite3
import subprocess
import sys
import unittest
import struct
import zlib

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
import mail_server  # noqa: E402

ROWS = [
    "function Mailvane_SetAttachment ( Attachment[s] {; Mailvane_Append } )  "
    "[id 90, 0 to any parameters, flags 0xFF01]",
    "function Mailvane_SetInlineImage ( Image[s] {; Type {; Mailvane_Append }} )  "
    "[id 200, 0 to any parameters, flags 0xFF01]",
    "function Mailvane_SetPriority ( Priority )  [id 220, 0 to any parameters, flags 0xFF01]",
    "function Mailvane_SetCharSet ( CharSet )  [id 135, 1 to 1 parameters, flags 0xFF01]",
    "step Mailvane Add Attachment  [id 5010, flags 0xFF007E]",
    "step Mailvane Add Attachment From Container  [id 5020, flags 0xFF007E]",
    "step Mailvane Add Inline Image  [id 5060, flags 0xFF007E]",
    "step Mailvane Add Inline Image From Container  [id 5070, flags 0xFF007E]",
    "step Mailvane Set Character Set  [id 5200, flags 0xFF007E]",
    "function Mailvane_SetAttachmentWithDialog {( StartPath {; Prompt {; Mailvane_Append }} )}  "
    "[id 100, 0 to any parameters, flags 0xFF01]",
    "function Mailvane_SetInlineImageWithDialog {( Type {; StartPath {; Prompt {; "
    "Mailvane_Append }}} )}  [id 210, 0 to any parameters, flags 0xFF01]",
    "step Mailvane Add Attachment From Dialog  [id 5030, flags 0xFF007E]",
    "step Mailvane Add Inline Image From Dialog  [id 5080, flags 0xFF007E]",
]


def one_pixel_png():
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data)))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(b"\x00\xff\x00\x00")) + chunk(b"IEND", b""))


def md5sum(path):
    """The digest as the md5sum program gives it, the peer the bytes are checked against."""
    return subprocess.run(["md5sum", path], check=True, capture_output=True,
                          text=True).stdout.split()[0]


class MailpluginAttachmentsTest(harness.SandboxedTestCase):

    def temporary_folder(self):
        return os.path.join(self.env["TMPDIR"], "Mailvane Temp")

    def send(self, server, *calculations, database=None):
        """Sends one message set up by the calculations; answers the parsed message."""
        mail_server.write_mail_preferences(
            self.env, f"Host=127.0.0.1\rPort={server.port}\rFrom=Sender <s@example.org>")
        arguments = ["--db", database] if database else []
        lines = self.tabrix(*arguments, "eval", 'Mailvane_SetTo("to@example.org")',
                            *calculations, "Mailvane_Send").stdout.splitlines()
        self.assertEqual(lines[:2], ["Added Tos:", "to@example.org"])
        self.assertEqual(lines[-1], "Email Sent Successfully.", lines)
        self.assertTrue(server.wait_for_sessions(1))
        content = server.records()["messages"][-1]["content"]
        return email.message_from_string(content, policy=email.policy.default), lines[2:]

    def test_registration_rows(self):
        listing = self.tabrix("functions").stdout
        for row in ROWS:
            self.assertIn(row, listing)

    def test_container_copies_live_as_long_as_the_session(self):
        copy = os.path.join(self.temporary_folder(), "hello.txt")
        lines = self.tabrix(
            "eval", 'Mailvane_SetAttachment(Base64Decode("aGVsbG8="; "hello.txt"))',
            'Mailvane_SetAttachment("")',
            # Naming the copy as a path succeeds only while the file is there.
            f'Mailvane_SetAttachment("{copy}")').stdout.splitlines()
        self.assertEqual(lines, [f"Added Attachment: hello.txt={copy}", "Attachments Cleared.",
                                 f"Added Attachment: {copy}"])
        # The copy outlived the cleared list, and went with the session that owned it.
        self.assertFalse(os.path.exists(copy))

        # Clear without items deletes the copies while the session goes on.
        lines = self.tabrix(
            "eval", 'Mailvane_SetAttachment(Base64Decode("aGVsbG8="; "hello.txt"))',
            "Mailvane_Clear", f'Mailvane_SetAttachment("{copy}")').stdout.splitlines()
        self.assertEqual(lines[0], f"Added Attachment: hello.txt={copy}")
        self.assertEqual(lines[-1], "ERROR: SetAttachment: No Path Found.")

    def test_attachments_and_an_inline_image_arrive_whole(self):
        source = os.path.join(self.scratch, "report.pdf")
        with open(source, "wb") as file:
            file.write(os.urandom(50000))
        photo = os.path.join(self.scratch, "photo.bin")
        with open(photo, "wb") as file:
            file.write(os.urandom(20000) + b"\x00\r\n.\r\n")
        database = os.path.join(self.scratch, "files.sqlite")
        with sqlite3.connect(database) as connection:
            connection.execute("create table Files (Photo blob)")
            with open(photo, "rb") as file:
                connection.execute("insert into Files values (?)", (file.read(),))
        png = one_pixel_png()
        encoded = base64.b64encode(png).decode()
        with mail_server.MailServer() as server:
            parsed, lines = self.send(
                server,
                f'Mailvane_SetAttachment("{source}")',
                'Mailvane_SetAttachment(Files::Photo; 1)',
                'Mailvane_SetBody("see <img src=\\"dot.png\\"> here"; "HTML")',
                'Mailvane_SetBody("plain text")',
                f'Mailvane_SetInlineImage(Base64Decode("{encoded}"; "dot.png"))',
                database=database)
        self.assertTrue(lines[1].startswith("Added Attachment: Photo="), lines)
        attachments = list(parsed.iter_attachments())
        names = [part.get_filename() for part in attachments]
        self.assertEqual(names, ["report.pdf", "Photo"])
        for part, path in zip(attachments, (source, photo)):
            self.assertEqual(hashlib.md5(part.get_content()).hexdigest(), md5sum(path))
        [related] = [part for part in parsed.walk()
                     if part.get_content_type() == "multipart/related"]
        html = related.get_body(("html",))
        [image] = [part for part in related.iter_parts() if part.get_content_type() == "image/png"]
        self.assertEqual(image.get_content(), png)
        content_id = image["Content-ID"].strip("<>")
        self.assertIn(f'src="cid:{content_id}"', html.get_content())

    def test_priority_header(self):
        for priority, header in (("1", "1 (Highest)"), ("3", None), ("low", "4 (Low)")):
            with self.subTest(priority=priority), mail_server.MailServer() as server:
                parsed, _ = self.send(server, f'Mailvane_SetPriority("{priority}")',
                                      'Mailvane_SetBody("text")')
                self.assertEqual(parsed["X-Priority"], header)

    def test_character_sets_label_and_encode_the_body(self):
        cases = [
            ("UTF-8", "utf-8", "Grüße, Привет, 日本語"),
            ("ISO-8859-2", "iso-8859-2", "Zażółć gęślą jaźń"),
            ("KOI8-R", "koi8-r", "Съешь же ещё этих мягких булок"),
            ("ISO-2022-JP", "iso-2022-jp", "日本語のテキスト"),
        ]
        for name, label, body in cases:
            with self.subTest(name=name), mail_server.MailServer() as server:
                parsed, lines = self.send(server, f'Mailvane_SetCharSet("{name}")',
                                          f'Mailvane_SetBody("{body}")')
                self.assertEqual(lines[0], f"CharSet set to: {name}")
                text = parsed.get_body(("plain",))
                self.assertEqual(text.get_content_charset(), label)
                self.assertEqual(text.get_content().rstrip("\r\n"), body)


if __name__ == "__main__":
    unittest.main()
