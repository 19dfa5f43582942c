"""The functions that fill the e-mail plug-in's message, driven through `tabrix`: registration
rows, answers, and one message sent to a real SMTP server (aiosmtpd) on loopback and read back
with Python's email parser."""

import email
import email.policy
import os
import sys
import threading
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402

ROWS = [
    "function Mailvane_AddEmailHeader ( Header[s] )  [id 10, 0 to any parameters, flags 0xFF01]",
    "function Mailvane_QuickSet ( From ; To ; Subject ; TextBody )  [id 70, 4 to 4 parameters, flags 0xFF01]",
    "function Mailvane_SetBCC ( BCC[s] {; Mailvane_Append } )  [id 120, 0 to any parameters, flags 0xFF01]",
    "function Mailvane_SetBody ( Content {; Type {; Mailvane_Append }} )  [id 240, 0 to any parameters, flags 0xFF01]",
    "function Mailvane_SetBodyFooter ( Content {; Type {; Mailvane_Append }} )  [id 260, 0 to any parameters, flags 0xFF01]",
    "function Mailvane_SetBodyHeader ( Content {; Type {; Mailvane_Append }} )  [id 270, 0 to any parameters, flags 0xFF01]",
    "function Mailvane_SetBodyWithFile ( File {; Type {; Mailvane_Append {; FileCharSet }}} )  [id 250, 0 to any parameters, flags 0xFF01]",
    "function Mailvane_SetCC ( CC[s] {; Mailvane_Append } )  [id 130, 0 to any parameters, flags 0xFF01]",
    "function Mailvane_SetFrom ( From )  [id 140, 0 to any parameters, flags 0xFF01]",
    "function Mailvane_SetReplyTo ( ReplyTo )  [id 225, 1 to 1 parameters, flags 0xFF01]",
    "function Mailvane_SetSubject ( Subject {; Mailvane_Append } )  [id 230, 0 to any parameters, flags 0xFF01]",
    "function Mailvane_SetTo ( To[s] {; Mailvane_Append } )  [id 280, 0 to any parameters, flags 0xFF01]",
    "step Mailvane Add Body  [id 5040, flags 0xFF007E]",
    "step Mailvane Add Email Header  [id 5050, flags 0xFF007E]",
    "step Mailvane Add Recipient  [id 5090, flags 0xFF007E]",
    "step Mailvane Quick Set  [id 5160, flags 0xFF007E]",
    "step Mailvane Set From  [id 5210, flags 0xFF007E]",
    "step Mailvane Set Reply-To  [id 5230, flags 0xFF007E]",
    "step Mailvane Set Subject  [id 5240, flags 0xFF007E]",
]


class Collector:
    """Keeps every message the server accepts: envelope and content."""

    def __init__(self):
        self.messages = []
        self.arrived = threading.Event()

    async def handle_DATA(self, server, session, envelope):
        self.messages.append((envelope.mail_from, list(envelope.rcpt_tos), envelope.content))
        self.arrived.set()
        return "250 OK"


class MailpluginMessageFunctionsTest(harness.SandboxedTestCase):

    def eval_text(self, *calculations):
        """The answers, one a line; carriage returns inside an answer read as line feeds."""
        return self.tabrix("eval", *calculations).stdout

    def eval_lines(self, *calculations):
        return self.eval_text(*calculations).split("\n")[:-1]

    def test_registration_rows(self):
        listing = [line.strip() for line in self.tabrix("functions").stdout.splitlines()]
        for row in ROWS:
            self.assertIn(row, listing)

    def test_answers_through_the_host(self):
        answers = self.eval_text('Mailvane_SetTo("a@example.com; b@example.com")',
                                 'Mailvane_SetFrom("nobody")',
                                 'Mailvane_SetSubject("Hello ") & Mailvane_SetSubject("World"; Mailvane_Append)',
                                 'Mailvane_AddEmailHeader("X-Tracking: 123")',
                                 'Mailvane_SetBodyWithFile("/nowhere/at/all.txt"; "Text"; 0; "EBCDIC-42")')
        self.assertEqual(answers, "\n".join(line.replace("\r", "\n") for line in [
            "Added Tos:\ra@example.com\rb@example.com",
            "ERROR: SetFrom: Invalid From: nobody; From Cleared.",
            "Added to Subject: Hello Added to Subject: World",
            "Email Headers Added:\rX-Tracking=123",
            "ERROR: SetBodyWithFile: Unknown character set: EBCDIC-42",
        ]) + "\n")

    def send_available(self):
        return "function Mailvane_Send" in self.tabrix("functions").stdout

    def test_one_message_through_a_real_server(self):
        if not self.send_available():
            self.skipTest("Mailvane_Send is not part of this build yet")
        collector = Collector()
        with harness.smtp_server(collector) as (port, _):
            calls = [
                f'Mailvane_SetHost("127.0.0.1"; {port})',
                'Mailvane_SetTo("to1@example.com, to2@example.com")',
                'Mailvane_SetCC("cc@example.com")',
                'Mailvane_SetBCC("hidden@example.com")',
                'Mailvane_SetFrom("Sender Name <sender@example.com>")',
                'Mailvane_SetReplyTo("reply@example.com")',
                'Mailvane_SetSubject("Subject line")',
                'Mailvane_AddEmailHeader("X-Tracking: 123")',
                'Mailvane_SetBodyHeader("Text header")',
                'Mailvane_SetBody("Text body")',
                'Mailvane_SetBodyFooter("Text footer")',
                'Mailvane_SetBodyHeader("<p>HTML header</p>"; "HTML")',
                'Mailvane_SetBody("<p>HTML body</p>"; "HTML")',
                'Mailvane_SetBodyFooter("<p>HTML footer</p>"; "HTML")',
                "Mailvane_Send",
            ]
            lines = self.eval_lines(*calls)
            self.assertTrue(lines[-1].startswith("Email Sent Successfully."), lines[-1])
            self.assertTrue(collector.arrived.wait(30))
        mail_from, recipients, content = collector.messages[0]
        self.assertEqual(mail_from, "sender@example.com")
        self.assertEqual(sorted(recipients), ["cc@example.com", "hidden@example.com",
                                              "to1@example.com", "to2@example.com"])
        message = email.message_from_bytes(content, policy=email.policy.default)
        self.assertEqual(message["To"], "to1@example.com, to2@example.com")
        self.assertEqual(message["Cc"], "cc@example.com")
        self.assertIsNone(message["Bcc"])
        self.assertNotIn(b"hidden@example.com", content)
        self.assertEqual(message["From"].addresses[0].display_name, "Sender Name")
        self.assertEqual(message["From"].addresses[0].addr_spec, "sender@example.com")
        self.assertEqual(message["Reply-To"], "reply@example.com")
        self.assertEqual(message["Subject"], "Subject line")
        self.assertEqual(message["X-Tracking"], "123")
        text = message.get_body(("plain",)).get_content()
        html = message.get_body(("html",)).get_content()
        self.assertLess(text.index("Text header"), text.index("Text body"))
        self.assertLess(text.index("Text body"), text.index("Text footer"))
        self.assertLess(html.index("HTML header"), html.index("HTML body"))
        self.assertLess(html.index("HTML body"), html.index("HTML footer"))

    def test_line_breaks_never_make_header_lines(self):
        if not self.send_available():
            self.skipTest("Mailvane_Send is not part of this build yet")
        collector = Collector()
        with harness.smtp_server(collector) as (port, _):
            lines = self.eval_lines(
                f'Mailvane_SetHost("127.0.0.1"; {port})',
                'Mailvane_QuickSet("me@example.com¶Bcc: x@example.com"; "to@example.com"; "Hi"; "Body")',
                "Mailvane_Send")
            # The refused address is named as given, its line break included.
            self.assertTrue(lines[-2].startswith("ERROR: Send: Invalid character in Email Address: "),
                            lines)
            self.assertEqual(collector.messages, [])
            lines = self.eval_lines(
                f'Mailvane_SetHost("127.0.0.1"; {port})',
                'Mailvane_QuickSet("me@example.com"; "to@example.com"; "Two¶Lines"; "Body")',
                "Mailvane_Send")
            self.assertTrue(lines[-1].startswith("Email Sent Successfully."), lines[-1])
            self.assertTrue(collector.arrived.wait(30))
        message = email.message_from_bytes(collector.messages[0][2], policy=email.policy.default)
        self.assertEqual(message["Subject"], "Two Lines")
        self.assertIsNone(message["Lines"])


if __name__ == "__main__":
    unittest.main()
