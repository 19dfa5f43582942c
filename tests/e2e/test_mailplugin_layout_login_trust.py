"""Text bodies that keep their layout, logins that are not skipped, the machine's trusted
authorities and a kept connection the server closed, driven through `tabrix` against aiosmtpd
on loopback and read back with Python's email package."""

import email
import email.policy
import os
import shutil
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
import mail_server  # noqa: E402
from test_mailplugin_connection_kept import InteractiveTabrix  # noqa: E402
from test_mailplugin_message_encoding import literal  # noqa: E402

SENT = "Email Sent Successfully."
NOT_OFFERED = "Authentication not offered by the server."


def unflowed(text):
    """The text of a format=flowed body (RFC 3676, DelSp=no): one blank taken from the front of
    a stuffed line, lines ending in a blank joined to the next, the signature separator kept."""
    lines, current = [], ""
    for line in text.split("\n"):
        if line.startswith(" "):
            line = line[1:]
        if line.endswith(" ") and line != "-- ":
            current += line
        else:
            lines.append(current + line)
            current = ""
    if current:
        lines.append(current)
    return "\n".join(lines)


class LayoutLoginTrustTest(harness.SandboxedTestCase):

    def preferences(self, server, extra=""):
        mail_server.write_mail_preferences(
            self.env, f"Host=127.0.0.1\rPort={server.port}\rFrom=Sender <s@example.org>\r"
            f"Timeout=20{extra}")

    def send_bodies(self, bodies):
        """Sends one message per (character set, body lines); answers the text parts."""
        with mail_server.MailServer() as server:
            self.preferences(server)
            calculations = []
            for charset, body in bodies:
                calculations += ["Mailvane_Clear", 'Mailvane_SetTo("to@example.org")',
                                 f"Mailvane_SetCharSet({literal(charset)})",
                                 f"Mailvane_SetBody({literal(chr(13).join(body))})", "Mailvane_Send"]
            output = self.tabrix("eval", *calculations).stdout
            self.assertEqual(output.count(SENT), len(bodies), output)
            self.assertTrue(server.wait_for_messages(len(bodies)))
            raws = [message["content"].encode("latin-1")
                    for message in server.records()["messages"]]
        parts = []
        for raw in raws:
            for line in raw[:-2].split(b"\r\n"):
                self.assertLessEqual(len(line), 998)
            part = email.message_from_bytes(raw, policy=email.policy.default).get_body(("plain",))
            text = part.get_content().replace("\r\n", "\n").rstrip("\n")
            if (part.get_param("format") or "").lower() == "flowed":
                text = unflowed(text)
            parts.append((part, text))
        return parts

    def test_text_bodies_keep_their_layout(self):
        layout = ["A list:", "    indented by four blanks", "\tindented by a tab", " one blank",
                  "From the start", ">quoted", "> > nested", "x" * 70 + " From there",
                  "  " + "  ".join("word%d" % index for index in range(40)),
                  "-- ", "Signature"]
        accented = ["  Grüße,", "From München", ">  zitiert"]
        cases = [("ISO-8859-1", layout), ("UTF-8", layout), ("ISO-8859-1", accented),
                 ("ISO-2022-JP", ["  日本語", "From 東京", "> 引用"])]
        for (charset, body), (part, text) in zip(cases, self.send_bodies(cases)):
            with self.subTest(charset=charset, body=body[0]):
                self.assertEqual(text, "\n".join(body))

    def test_a_run_too_long_for_a_line_arrives_whole(self):
        run = "x" * 1500
        cases = [("UTF-8", ["before", run, "after"]), ("ISO-8859-1", [run + " tail"]),
                 ("ISO-2022-JP", ["日本語" * 500]), ("UTF-8", [("word " * 300).strip()])]
        for (charset, body), (part, text) in zip(cases, self.send_bodies(cases)):
            with self.subTest(charset=charset, body=body[0][:10]):
                self.assertEqual(text, "\n".join(body))
                # Text that wraps at blanks keeps its form.
                self.assertEqual(part["Content-Transfer-Encoding"],
                                 "7bit" if body[0].startswith("word") else "quoted-printable")

    def test_a_login_that_was_asked_for_is_never_skipped(self):
        cases = [
            # (logins the server offers, AuthType asked for, answer)
            (None, "Login", "ERROR: Send: Error connecting to SMTP Server: " + NOT_OFFERED),
            (None, "Auto", "ERROR: Send: Error connecting to SMTP Server: " + NOT_OFFERED),
            ({"user": "secret"}, "DIGEST-MD5",
             "ERROR: Send: Error connecting to SMTP Server: " + NOT_OFFERED),
            (None, "None", SENT),
            ({"user": "secret"}, "Login", SENT),
        ]
        for users, auth_type, answer in cases:
            with self.subTest(users=users, auth=auth_type), \
                    mail_server.MailServer(users=users) as server:
                self.preferences(server)
                lines = self.tabrix(
                    "eval", f'Mailvane_SetAuthentication("{auth_type}"; "user"; "secret")',
                    'Mailvane_QuickSet("s@example.org"; "to@example.org"; "Hi"; "Body")',
                    "Mailvane_Send").stdout.splitlines()
                self.assertEqual(lines[-1], answer)
                server.wait_for_sessions(1)
                records = server.records()
                verbs = [command[0] for command in records["commands"]]
                self.assertEqual(len(records["messages"]), 1 if answer == SENT else 0)
                if answer != SENT:
                    self.assertNotIn("MAIL", verbs)
        with mail_server.MailServer() as server:
            self.preferences(server)
            lines = self.tabrix("eval", 'Mailvane_SetAuthentication("Plain"; "user"; "secret")',
                                'Mailvane_SetFrom("s@example.org")', "Mailvane_Connect",
                                "Mailvane_IsConnected").stdout.splitlines()
        self.assertEqual(lines[-2:], ["ERROR: Connect: Error connecting to SMTP Server: "
                                      + NOT_OFFERED, "0"])

    def test_an_authority_of_the_machines_trust_store_is_trusted(self):
        certificates = tempfile.mkdtemp(prefix="tbx-trust-")
        self.addCleanup(shutil.rmtree, certificates, True)
        authority = mail_server.make_certificates(certificates)
        for tls, tls_type in (("implicit", "BeforeConnect"), ("starttls", "AfterConnect")):
            for trusted in (True, False):
                with self.subTest(tls=tls, trusted=trusted), mail_server.MailServer(
                        tls=tls, certificates=certificates) as server:
                    self.preferences(server, f"\rTLSType={tls_type}")
                    self.env.pop("SSL_CERT_FILE", None)
                    self.env.pop("SSL_CERT_DIR", None)
                    if trusted:
                        self.env["SSL_CERT_FILE"] = authority
                    lines = self.tabrix(
                        "eval", 'Mailvane_QuickSet("s@example.org"; "to@example.org"; "Hi"; "x")',
                        "Mailvane_Send").stdout.splitlines()
                    if trusted:
                        self.assertEqual(lines[-1], SENT)
                        self.assertTrue(server.wait_for_messages(1))
                    else:
                        self.assertTrue(lines[-1].startswith(
                            "ERROR: Send: Error connecting to SMTP Server: "), lines[-1])
                        self.assertEqual(server.records()["messages"], [])

    def test_is_connected_answers_0_once_the_server_closed_the_kept_connection(self):
        marker = os.path.join(self.scratch, "connected")
        with mail_server.MailServer() as server:
            self.preferences(server)
            tabrix = InteractiveTabrix(self)
            for line in ("Mailvane_Connect", "Mailvane_IsConnected",
                         f"Mailvane_File_Write(\"done\"; {literal(marker)})"):
                tabrix.write(line)
            # Once the kept connection is open and idle, the server closes it.
            while not os.path.exists(marker):
                self.assertIsNone(tabrix.process.poll(), "tabrix ended early")
                time.sleep(0.05)
            server.close_connections()
            self.assertTrue(server.wait_for_sessions(1))
            for line in ("Mailvane_IsConnected", "Mailvane_Connect", "Mailvane_IsConnected",
                         "Mailvane_Disconnect", "Mailvane_IsConnected"):
                tabrix.write(line)
            lines, errors = tabrix.finish()
        self.assertEqual([lines[0], lines[1]] + lines[3:],
                         ["Connected to: 127.0.0.1.", "1", "0", "Connected to: 127.0.0.1.", "1",
                          "Disconnected from: 127.0.0.1.", "0"], errors)

if __name__ == "__main__":
    unittest.main()
