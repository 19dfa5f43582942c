"""Mailvane_Send and the "Mailvane Send" step driven through `tabrix`: registration, the checks of
sender, recipients and host that refuse a message before any connection is made (the server of
these tests records that nothing reached it), and a message merged from the database and sent with
a login to a real server, read back with Python's email package."""

import email
import email.policy
import os
import sqlite3
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
import mail_server  # noqa: E402

ROWS = [
    "function Mailvane_Send {( GetTranscript {; ShowResultDialog } )}  "
    "[id 80, 0 to any parameters, flags 0xFF01]",
    "step Mailvane Send  [id 5170, flags 0xFF007E]",
]


class MailpluginSendTest(harness.SandboxedTestCase):

    def write_preferences(self, text):
        mail_server.write_mail_preferences(self.env, text)

    def eval_lines(self, *calculations):
        return self.tabrix("eval", *calculations).stdout.splitlines()

    def test_registration_rows(self):
        listing = self.tabrix("functions").stdout
        for row in ROWS:
            self.assertIn(row, listing)

    def test_refusals_before_any_connection(self):
        with mail_server.MailServer() as server:
            # A placeholder sender is refused with a display name or without, as the From
            # preference's default or stored in its place.
            placeholder = "ERROR: Send: Missing or Invalid From Email Address."
            cases = [
                ("", placeholder),
                (f"Host=127.0.0.1\rPort={server.port}\rFrom=mailvane@example.com", placeholder),
                (f"Host=127.0.0.1\rPort={server.port}\rFrom=  YOU@Example.COM  ", placeholder),
                (f"Host=127.0.0.1\rPort={server.port}\rFrom=Someone <you@example.com>",
                 placeholder),
                (f"Host=127.0.0.1\rPort={server.port}\rFrom=Mailvane Plus <MAILVANE@example.com>",
                 placeholder),
                (f"Host=127.0.0.1\rPort={server.port}\rFrom=Someone <someone@ok.example>",
                 "ERROR: Send: Missing Recipient Email Addresses."),
            ]
            for preferences, answer in cases:
                with self.subTest(preferences=preferences):
                    self.write_preferences(preferences)
                    self.assertEqual(self.eval_lines("Mailvane_Send", "Mailvane_Send(1; 1; 1)"),
                                     [answer, answer])
            self.assertEqual(server.records()["commands"], [])

    def test_mail_leaves_only_from_a_sender_someone_set(self):
        """With fresh preferences, and after SetFrom refused a sender, Send refuses and the server
        hears nothing; a sender set by SetFrom or stored by Configure sends."""
        # Three lines: "Added Tos:", the address, the body's answer.
        compose = ['Mailvane_SetTo("r@ok.example")', 'Mailvane_SetBody("x")']
        refused = "ERROR: Send: Missing or Invalid From Email Address."
        with mail_server.MailServer() as server:
            self.write_preferences(f"Host=127.0.0.1\rPort={server.port}")
            self.assertEqual(
                self.eval_lines(*compose, "Mailvane_Send", 'Mailvane_SetFrom("not an address")',
                                "Mailvane_Send")[3:],
                [refused, "ERROR: SetFrom: Invalid From: not an address; From Cleared.", refused])
            self.assertEqual(server.records()["commands"], [])
            self.assertEqual(
                self.eval_lines(*compose, 'Mailvane_SetFrom("Me <me@ok.example>")', "Mailvane_Send",
                                'Mailvane_Configure("SET"; "From"; "Kept <kept@ok.example>")',
                                'Mailvane_SetFrom("")', "Mailvane_Send")[4:],
                ["Email Sent Successfully.", "Preference set.", "From Cleared.",
                 "Email Sent Successfully."])
            self.assertTrue(server.wait_for_messages(2))
            messages = server.records()["messages"]
        self.assertEqual([message["mail_from"] for message in messages],
                         ["me@ok.example", "kept@ok.example"])
        self.assertEqual([email.message_from_string(message["content"])["From"]
                          for message in messages],
                         ["Me <me@ok.example>", "Kept <kept@ok.example>"])

    def test_a_field_holding_a_nul_is_refused_never_cut(self):
        """Database fields holding a NUL reach the plug-in whole: the recipient entry holding it
        is refused and named, the rest of the field kept; a subject holding it, given or merged,
        a From and a path holding it are refused, and the server hears only the message to the
        entry beside it."""
        database = os.path.join(self.scratch, "fields.sqlite")
        with sqlite3.connect(database) as connection:
            connection.execute("create table Fields (Recipients text, Subject text, Sender text, "
                               "Attachment text)")
            # The attachment names the database itself, then a NUL and more.
            connection.execute("insert into Fields values (?, ?, ?, ?)",
                               ("a@example.org\0, b@example.org", "sub\0ject",
                                "me@example.org\0x", database + "\0.txt"))
        compose = ['Mailvane_SetFrom("me@example.org")', 'Mailvane_SetBody("x")']
        with mail_server.MailServer() as server:
            self.write_preferences(f"Host=127.0.0.1\rPort={server.port}")
            output = self.tabrix(
                "--db", database, "eval", *compose, "Mailvane_SetTo(Fields::Recipients)",
                "Mailvane_Send", "Mailvane_SetSubject(Fields::Subject)", "Mailvane_Send",
                'Mailvane_SetSubject("<<Fields::Subject>>")', "Mailvane_Send",
                "Mailvane_SetFrom(Fields::Sender)", "Mailvane_SetAttachment(Fields::Attachment)",
                "Mailvane_File_Exists(Fields::Attachment)").stdout
            self.assertTrue(server.wait_for_messages(1))
            records = server.records()
        self.assertEqual(output.split("\n")[2:], [
            "Added Tos:", "b@example.org", "Invalid Tos:", "a@example.org\0",
            "Email Sent Successfully.",
            "Added to Subject: sub\0ject", "ERROR: Send: Invalid character in Subject: sub\0ject",
            "Added to Subject: <<Fields::Subject>>",
            "ERROR: Send: Invalid character in Subject: sub\0ject",
            "ERROR: SetFrom: Invalid From: me@example.org\0x; From Cleared.",
            "ERROR: SetAttachment: No Path Found.", "0", ""])
        [message] = records["messages"]
        self.assertEqual(message["rcpt_tos"], ["b@example.org"])
        self.assertEqual(sum(command[0] == "MAIL" for command in records["commands"]), 1)

    def test_the_step_answers_its_prefix_and_error_1552(self):
        script = os.path.join(self.scratch, "send.txt")
        with open(script, "w", encoding="utf-8") as file:
            file.write('Perform "Mailvane Send" (1; 0)\nPerform "Mailvane Send" ()\n')
        self.assertEqual(self.tabrix("run", script).stdout.splitlines(),
                         ["Mailvane Plus Send: Missing or Invalid From Email Address.",
                          "error 1552"] * 2)

    def test_a_merged_message_with_a_login_reaches_the_server(self):
        database = os.path.join(self.scratch, "people.sqlite")
        with sqlite3.connect(database) as connection:
            connection.execute("create table People (Name text)")
            connection.execute("insert into People values ('Ada')")
        with mail_server.MailServer(users={"user": "secret"}) as server:
            self.write_preferences(f"Host=127.0.0.1\rPort={server.port}\rFQDN=client.test")
            lines = self.tabrix(
                "--db", database, "eval",
                'Mailvane_SetAuthentication("Plain"; "user"; "secret")',
                'Mailvane_QuickSet("Sender <sender@example.org>"; "to@example.org"; '
                '"Hello <<People::Name>>"; "Dear &lt;&lt;People::Name&gt;&gt;,¶.¶after")',
                'Mailvane_SetBCC("hidden@example.org")',
                "Mailvane_Send(1)").stdout.split("\n")
            self.assertTrue(server.wait_for_sessions(1))
            records = server.records()
        # tabrix prints the list's carriage returns as line ends.
        transcript = "\n".join(lines[lines.index("Email Sent Successfully."):])
        self.assertTrue(transcript.startswith("Email Sent Successfully.\nTranscript: \nInfo: "))
        self.assertIn("\n< AUTH PLAIN\n> 334\n< [CENSORED]\n> 235 ", transcript)
        self.assertIn("\n< DATA\n> 354 End data with <CR><LF>.<CR><LF>\n< Sent Email Content\n",
                      transcript)
        for secret in ("secret", "AHVzZXIAc2VjcmV0"):
            self.assertNotIn(secret, transcript)
        self.assertIn(["AUTH", "PLAIN"], records["commands"])
        self.assertIn(["EHLO", "client.test"], records["commands"])
        [message] = records["messages"]
        self.assertEqual(message["rcpt_tos"], ["to@example.org", "hidden@example.org"])
        parsed = email.message_from_string(message["content"], policy=email.policy.default)
        self.assertEqual(parsed["Subject"], "Hello Ada")
        self.assertEqual(parsed["To"], "to@example.org")
        self.assertIsNone(parsed["Bcc"])
        self.assertEqual(parsed["X-Mailer"], "Mailvane Plus (OSX 6.0.0)")
        self.assertEqual(parsed.get_content().replace("\r\n", "\n").split("\n")[:3],
                         ["Dear Ada,", ".", "after"])


if __name__ == "__main__":
    unittest.main()
