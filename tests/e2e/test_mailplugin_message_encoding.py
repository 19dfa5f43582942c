"""Messages that every server accepts and every reader shows as written, sent through `tabrix`
to a real SMTP server (aiosmtpd) and read back with Python's email package (policy.default):
text a character set cannot hold goes out in UTF-8, text it holds in that set byte for byte;
display names without the address cleaner's quotes; long header lines folded; long attachment
and inline-image names within the line limit."""

import email
import email.policy
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
import mail_server  # noqa: E402
from test_mailplugin_attachments import one_pixel_png  # noqa: E402

# The 25 character sets with the codec Python reads their label with and a text each holds.
CHARSETS = [
    ("UCS-2", "utf-8", "Grüße 😀 東京"),
    ("UTF-8", "utf-8", "Grüße 😀 東京"),
    ("ISO-8859-1", "latin-1", "Grüße café"),
    ("ISO-8859-2", "iso8859_2", "Łódź član"),
    ("ISO-8859-3", "iso8859_3", "Ħħ Ĝ"),
    ("ISO-8859-4", "iso8859_4", "Āā Į"),
    ("ISO-8859-5", "iso8859_5", "Привет мир"),
    ("ISO-8859-6", "iso8859_6", "مرحبا"),
    ("ISO-8859-9", "iso8859_9", "Ğış çay"),
    ("ISO-8859-15", "iso8859_15", "€ ŠŽ"),
    ("ISO-2022-JP", "iso2022_jp", "日本語と ASCII カナ"),
    ("MacRoman", "mac_roman", "café †™Æ"),
    ("MacCentEurope", "utf-8", "Łódź član"),
    ("Windows-1250", "cp1250", "Łódź član"),
    ("Windows-1251", "cp1251", "Привет мир"),
    ("Windows-1252", "cp1252", "€ café Œuvre ‰"),
    ("Windows-1253", "cp1253", "Καλημέρα"),
    ("Windows-1254", "cp1254", "Ğış çay"),
    ("Windows-1255", "cp1255", "שלום"),
    ("Windows-1256", "cp1256", "مرحبا"),
    ("Windows-1257", "cp1257", "Āā Šūn"),
    ("Big5", "big5", "中文繁體 abc"),
    ("GB2312", "gb2312", "中文简体 abc"),
    ("KOI8-R", "koi8_r", "Привет мир"),
    ("KS-C-5601-1987", "euc_kr", "한국어 abc"),
]
# No 8-bit set holds it all.
UNFITTING = "Grüße 😀 東京"
# Labels whose bytes are the sets' own (the others are written as UTF-8).
SENT_AS_UTF8 = {"UCS-2", "UTF-8", "MacCentEurope"}


def literal(text):
    """A text as a literal of the host's calculations."""
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("\r", "¶") + '"'


def words(count, width=7):
    """`count` characters of words and blanks."""
    text = " ".join("w%0*d" % (width - 1, index) for index in range(count // (width + 1) + 1))
    return text[:count].rstrip() + "x" * (count - len(text[:count].rstrip()))


class MailpluginMessageEncodingTest(harness.SandboxedTestCase):

    def send_all(self, messages, server_options=None):
        """Sends each message (a list of calculations that set it up) over one kept connection;
        answers the raw messages the server received, in order."""
        with mail_server.MailServer(**(server_options or {})) as server:
            mail_server.write_mail_preferences(
                self.env, f"Host=127.0.0.1\rPort={server.port}\rFrom=Sender <s@example.org>\r"
                "Subject=")
            calculations = ["Mailvane_Connect"]
            for setup in messages:
                calculations += ["Mailvane_Clear", 'Mailvane_SetTo("to@example.org")', *setup,
                                 "Mailvane_Send"]
            calculations.append("Mailvane_Disconnect")
            output = self.tabrix("eval", *calculations).stdout
            self.assertEqual(output.count("Email Sent Successfully."), len(messages), output)
            self.assertTrue(server.wait_for_messages(len(messages)))
            raws = [message["content"].encode("latin-1")
                    for message in server.records()["messages"]]
        for raw in raws:
            self.check_lines(raw)
        return raws

    def check_lines(self, raw):
        self.assertTrue(raw.endswith(b"\r\n"))
        for line in raw[:-2].split(b"\r\n"):
            self.assertLessEqual(len(line), 998, line[:80])
            self.assertNotIn(b"\r", line)
            self.assertNotIn(b"\n", line)

    @staticmethod
    def parse(raw):
        return email.message_from_bytes(raw, policy=email.policy.default)

    def header_lines(self, raw):
        return raw.split(b"\r\n\r\n", 1)[0].split(b"\r\n")

    def test_every_character_set_keeps_what_it_holds_and_sends_the_rest_as_utf8(self):
        messages = []
        cases = []
        for charset, codec, fitting in CHARSETS:
            for text in (fitting, UNFITTING):
                messages.append([
                    f"Mailvane_SetCharSet({literal(charset)})",
                    f"Mailvane_SetSubject({literal(text)})",
                    f"Mailvane_SetTo({literal(text + ' <to@example.org>')})",
                    f"Mailvane_SetFrom({literal(text + ' <from@example.org>')})",
                    f"Mailvane_SetCC({literal(text + ' <cc@example.org>')})",
                    f"Mailvane_SetReplyTo({literal(text + ' <reply@example.org>')})",
                    f"Mailvane_SetBody({literal('Body: ' + text)})",
                    f"Mailvane_SetBody({literal('<p>' + text + '</p>')}; \"HTML\")",
                ])
                cases.append((charset, codec, text))
        for raw, (charset, codec, text) in zip(self.send_all(messages), cases):
            with self.subTest(charset=charset, text=text):
                parsed = self.parse(raw)
                self.assertEqual(parsed["Subject"], text)
                for header, address in (("To", "to"), ("From", "from"), ("CC", "cc"),
                                        ("Reply-To", "reply")):
                    [mailbox] = parsed[header].addresses
                    self.assertEqual((mailbox.display_name, mailbox.addr_spec),
                                     (text, f"{address}@example.org"), header)
                holds = text == CHARSETS[[c[0] for c in CHARSETS].index(charset)][2]
                label = ("UTF-8" if charset in SENT_AS_UTF8 or not holds else charset)
                subject_line = [line for line in self.header_lines(raw)
                                if line.startswith(b"Subject:")][0]
                self.assertIn(f"=?{label}?B?".encode(), subject_line)
                for kind, expected in (("plain", "Body: " + text), ("html", f"<p>{text}</p>")):
                    part = parsed.get_body((kind,))
                    self.assertEqual(part.get_content_charset().upper(), label.upper())
                    self.assertEqual(part.get_content().rstrip("\r\n"), expected)
                    if label == charset and codec != "iso2022_jp":
                        payload = part.get_payload(decode=True).rstrip(b"\r\n")
                        self.assertEqual(payload, expected.encode(codec))

    def test_display_names_arrive_without_the_cleaners_quotes(self):
        names = [
            ("Jörg Müller", "Jörg Müller"),
            ("Jörg", "Jörg"),
            # Quotes inside a typed name quote the word they enclose, as RFC 5322 (and Python)
            # reads them; quotes that are part of the name are escaped inside a quoted string.
            ('Jo "JJ" Smith', 'Jo JJ Smith'),
            ('Jö "JJ" Smith', 'Jö JJ Smith'),
            ('"Jo \\"JJ\\" Smith"', 'Jo "JJ" Smith'),
            ('"Jö \\"JJ\\" Smith"', 'Jö "JJ" Smith'),
            ("Back\\slash", "Back\\slash"),
            ("Bäck\\slash", "Bäck\\slash"),
            ('"Smith, John"', "Smith, John"),
            ('"Müller; Jörg"', "Müller; Jörg"),
            ("Plain Name", "Plain Name"),
            ("John Q. Public", "John Q. Public"),
        ]
        messages = []
        for charset in ("ISO-8859-1", "UTF-8", "ISO-2022-JP", "Windows-1252"):
            for typed, _ in names:
                messages.append([f"Mailvane_SetCharSet({literal(charset)})"] + [
                    f"Mailvane_{function}({literal(typed + ' <' + address + '@example.org>')})"
                    for function, address in (("SetTo", "to"), ("SetFrom", "from"),
                                              ("SetCC", "cc"), ("SetBCC", "bcc"),
                                              ("SetReplyTo", "reply"))])
        raws = self.send_all(messages)
        for index, raw in enumerate(raws):
            typed, shown = names[index % len(names)]
            with self.subTest(typed=typed, message=index):
                parsed = self.parse(raw)
                for header, address in (("To", "to"), ("From", "from"), ("CC", "cc"),
                                        ("Reply-To", "reply")):
                    [mailbox] = parsed[header].addresses
                    self.assertEqual((mailbox.display_name, mailbox.addr_spec),
                                     (shown, f"{address}@example.org"), header)
                self.assertIsNone(parsed["BCC"])
                for line in self.header_lines(raw):
                    for word in re.findall(rb"=\?[^?]+\?[bBqQ]\?[^?]*\?=", line):
                        decoded = str(email.header.make_header(email.header.decode_header(
                            word.decode())))
                        self.assertFalse(decoded.startswith('"'), line)

    def test_long_header_values_are_folded_and_read_back_exactly(self):
        values = {
            "1500 with blanks": words(1500),
            "1200 without a blank": "x" * 1200,
            "76": words(76),
            "998 with blanks": words(998),
            "998 without a blank": "y" * 998,
            "5000 with blanks": words(5000),
            "5000 without a blank": "z" * 5000,
            "5000 accented with blanks": words(2500).replace("w", "ü") + " 東京 " + words(2490),
            "blank runs": "a   b" + " " * 5 + "c" * 1000 + "  " + "d" * 1000 + "   e",
        }
        header = words(1900)
        messages = [[f"Mailvane_SetSubject({literal(value)})"] for value in values.values()]
        messages.append(['Mailvane_SetSubject("")'])
        messages.append([f"Mailvane_AddEmailHeader({literal('X-Long: ' + header)})",
                         f"Mailvane_AddEmailHeader({literal('X-Run: ' + 'r' * 1900)})"])
        raws = self.send_all(messages)
        for raw, (name, value) in zip(raws, values.items()):
            with self.subTest(subject=name):
                self.assertEqual(self.parse(raw)["Subject"], value)
                # Words of a few characters leave no line longer than 78 characters; runs too
                # long for a line of their own become encoded words.
                for line in self.header_lines(raw):
                    self.assertLessEqual(len(line), 78, line[:100])
        self.assertIsNone(self.parse(raws[len(values)])["Subject"])
        extra = self.parse(raws[-1])
        self.assertEqual(extra["X-Long"], header)
        self.assertEqual(extra["X-Run"], "r" * 1900)

    def test_long_attachment_and_inline_image_names(self):
        source = os.path.join(self.scratch, "data.bin")
        with open(source, "wb") as file:
            file.write(b"attachment bytes")
        image = os.path.join(self.scratch, "dot.png")
        with open(image, "wb") as file:
            file.write(one_pixel_png())
        names = []
        for length in (1, 128, 320, 1000):
            names += ["a" * length, ("Übergröße " * 100)[:length - 1] + "ß",
                      ("東京の資料" * 200)[:length]]
        messages = [[f"Mailvane_SetCharSet({literal(charset)})",
                     f"Mailvane_SetAttachment({literal(name + '=' + source)})",
                     'Mailvane_SetBody("text")']
                    for name in names for charset in ("UTF-8", "ISO-8859-1", "ISO-2022-JP")]
        image_name = "Ü" * 200
        messages.append([f"Mailvane_SetInlineImage({literal(image_name + '=' + image)})",
                         f"Mailvane_SetBody({literal('<img src=' + chr(34) + image_name + chr(34) + '>')}; \"HTML\")"])
        raws = self.send_all(messages)
        for index, raw in enumerate(raws[:-1]):
            name = names[index // 3]
            with self.subTest(length=len(name), name=name[:10], message=index):
                [attachment] = self.parse(raw).iter_attachments()
                self.assertEqual(attachment.get_filename(), name)
                self.assertEqual(attachment["Content-Type"].params["name"], name)
                self.assertEqual(attachment.get_content(), b"attachment bytes")
                if name == "a":
                    self.assertIn(b'filename="a"', raw)
                # A name too long for one encoded word is folded within 78 characters.
                part_header = raw.split(b"\r\n\r\n")[-3]
                if b"filename*0*=" in part_header:
                    for line in part_header.split(b"\r\n")[1:]:
                        self.assertLessEqual(len(line), 78, line)
        related = self.parse(raws[-1])
        [png] = [part for part in related.walk() if part.get_content_type() == "image/png"]
        self.assertEqual(png.get_filename(), image_name)
        content_id = png["Content-ID"].strip("<>")
        self.assertIn(f'src="cid:{content_id}"', related.get_body(("html",)).get_content())

    def test_the_issue_inputs_in_the_default_character_set(self):
        [raw] = self.send_all([[
            f"Mailvane_SetSubject({literal('Grüße, 東京')})",
            f"Mailvane_SetBody({literal('Preis: 20 €')})",
            f"Mailvane_SetTo({literal('Zoë 東 <to@example.org>')})",
        ]])
        parsed = self.parse(raw)
        self.assertEqual(parsed["Subject"], "Grüße, 東京")
        self.assertEqual(parsed.get_body(("plain",)).get_content().rstrip("\r\n"), "Preis: 20 €")
        self.assertEqual(parsed["To"].addresses[0].display_name, "Zoë 東")


if __name__ == "__main__":
    unittest.main()
