"""Mailvane_Send through `tabrix` over TLS and with each login, and the faults a server or the
network can cause once a connection is made. The plug-in trusts the test CA because the tests run
it from a copy of the bundle whose certificate-authority resource holds that CA (the plug-in copies
the resource into its preferences folder at start-up and hands it to libcurl)."""

import email
import email.policy
import os
import shutil
import socket
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
import mail_server  # noqa: E402

BUNDLE = "Mailvane_Plus.tbplugin"
SENT = "Email Sent Successfully."
CONNECT_ERROR = "ERROR: Send: Error connecting to SMTP Server: "
SEND_ERROR = "ERROR: Send: Error sending email; Server response: "
MESSAGE = ('Mailvane_QuickSet("Sender <sender@example.org>"; "to@example.org"; "Subject line"; '
           '"first¶.¶after")')

TLS_TYPES = [(None, "None"), ("starttls", "AfterConnect"), ("implicit", "BeforeConnect")]
# AuthType -> the mechanism the server must see (None: no AUTH at all).
LOGINS = [("Plain", "PLAIN"), ("Login", "LOGIN"), ("CRAM-MD5", "CRAM-MD5"), ("None", None)]


class SilentServer:
    """Accepts connections on 127.0.0.1 and never says a word, until stopped."""

    def __init__(self):
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(4)
        self.port = self.listener.getsockname()[1]
        self.accepted = []
        self.thread = threading.Thread(target=self._accept, daemon=True)

    def _accept(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            self.accepted.append(connection)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exception):
        self.listener.close()
        for connection in self.accepted:
            connection.close()


class SendOverTLSTest(harness.SandboxedTestCase):

    @classmethod
    def setUpClass(cls):
        cls.shared = tempfile.mkdtemp(prefix="tbx-send-tls-")
        cls.certificates = os.path.join(cls.shared, "certificates")
        os.makedirs(cls.certificates)
        ca = mail_server.make_certificates(cls.certificates)
        cls.plugins = os.path.join(cls.shared, "plugins")
        shutil.copytree(os.path.join(harness.PLUGINS_DIR, BUNDLE), os.path.join(cls.plugins, BUNDLE))
        shutil.copyfile(ca, os.path.join(cls.plugins, BUNDLE, "Contents", "Resources",
                                         "curl-ca-bundle.crt"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.shared, ignore_errors=True)

    def server(self, **keywords):
        return mail_server.MailServer(certificates=self.certificates, **keywords)

    def send(self, port, preferences="", before=(), send="Mailvane_Send"):
        """Sends MESSAGE to 127.0.0.1:port; answers the lines tabrix printed for Send."""
        mail_server.write_mail_preferences(
            self.env, f"Host=127.0.0.1\rPort={port}\rFQDN=client.test\r" + preferences)
        lines = self.tabrix("eval", *before, MESSAGE, send, plugins=self.plugins).stdout
        # QuickSet answers several lines, the last of them the body's "after".
        lines = lines.split("\n")[:-1]
        return lines[lines.index("after") + 1:]

    def test_each_tls_type_with_each_login(self):
        for tls, tls_type in TLS_TYPES:
            for auth_type, mechanism in LOGINS:
                with self.subTest(tls=tls_type, auth=auth_type), \
                        self.server(tls=tls, users={"user": "secret"}) as server:
                    lines = self.send(server.port, before=(
                        f'Mailvane_SetAuthentication("{auth_type}"; "user"; "secret"; "{tls_type}")',))
                    self.assertEqual(lines, [SENT])
                    self.assertTrue(server.wait_for_sessions(1))
                    records = server.records()
                    verbs = [command[0] for command in records["commands"]]
                    self.assertEqual("STARTTLS" in verbs, tls == "starttls")
                    auth = [argument for verb, argument in records["commands"] if verb == "AUTH"]
                    if mechanism is None:
                        self.assertEqual(auth, [])
                    else:
                        self.assertEqual([argument.split(" ")[0] for argument in auth], [mechanism])
                    [message] = records["messages"]
                    parsed = email.message_from_string(message["content"],
                                                       policy=email.policy.default)
                    self.assertEqual(parsed["Subject"], "Subject line")
                    self.assertEqual(parsed["X-Mailer"], "Mailvane Plus (OSX 6.0.0)")
                    self.assertEqual(parsed.get_content().replace("\r\n", "\n").split("\n")[:3],
                                     ["first", ".", "after"])

    def test_auto_picks_a_mechanism_the_server_offers(self):
        with self.server(tls="starttls", users={"user": "secret"}) as server:
            lines = self.send(server.port, before=(
                'Mailvane_SetAuthentication("Auto"; "user"; "secret"; "AfterConnect")',))
            self.assertEqual(lines, [SENT])
            self.assertTrue(server.wait_for_sessions(1))
            auth = [argument.split(" ")[0] for verb, argument in server.records()["commands"]
                    if verb == "AUTH"]
            self.assertEqual(len(auth), 1)
            self.assertIn(auth[0], ("PLAIN", "LOGIN", "CRAM-MD5"))

    def test_mechanisms_the_server_does_not_offer_fail(self):
        for auth_type in ("Digest-MD5", "NTLM"):
            with self.subTest(auth=auth_type), self.server(users={"user": "secret"}) as server:
                [line] = self.send(server.port, before=(
                    f'Mailvane_SetAuthentication("{auth_type}"; "user"; "secret"; "None")',))
                self.assertTrue(line.startswith(CONNECT_ERROR), line)
                self.assertEqual(server.records()["messages"], [])

    def test_the_login_follows_preferences_then_set_authentication(self):
        with self.server(users={"user": "secret", "pref": "preferred"}) as server:
            # The preferences name a user whose password only the session call gives.
            lines = self.send(server.port, preferences="AuthType=Login\rUsername=pref",
                              before=('Mailvane_SetAuthentication("Plain"; "user"; "secret")',))
            self.assertEqual(lines, [SENT])
            self.assertTrue(server.wait_for_sessions(1))
            auth = [argument for verb, argument in server.records()["commands"] if verb == "AUTH"]
            self.assertEqual([argument.split(" ")[0] for argument in auth], ["PLAIN"])

    def test_certificate_faults_and_their_preferences(self):
        cases = [
            # certificate, the preference that lets it pass
            ("unknown-ca", "SSLVerifyPeer=0"),
            ("other-name", "SSLVerifyHost=0"),
        ]
        for certificate, allowing in cases:
            with self.subTest(certificate=certificate), \
                    self.server(tls="implicit", certificate=certificate) as server:
                [refused] = self.send(server.port, preferences="TLSType=BeforeConnect")
                self.assertTrue(refused.startswith(CONNECT_ERROR), refused)
                self.assertEqual(server.records()["messages"], [])
                self.assertEqual(
                    self.send(server.port, preferences="TLSType=BeforeConnect\r" + allowing),
                    [SENT])
                self.assertTrue(server.wait_for_messages(1))

    def test_connection_faults(self):
        with self.server(users={"user": "secret"}) as server:
            [line] = self.send(server.port, before=(
                'Mailvane_SetAuthentication("Plain"; "user"; "wrong")',))
            self.assertTrue(line.startswith(CONNECT_ERROR), line)
            self.assertEqual(server.records()["messages"], [])
        with self.server() as server:
            [line] = self.send(server.port, preferences="TLSType=AfterConnect")
            self.assertTrue(line.startswith(CONNECT_ERROR), line)
            # libcurl gives up before any envelope when the server offers no STARTTLS.
            self.assertNotIn("MAIL", [verb for verb, _ in server.records()["commands"]])
            self.assertEqual(server.records()["messages"], [])
        [line] = self.send(harness.free_port())
        self.assertTrue(line.startswith(CONNECT_ERROR), line)
        with SilentServer() as silent:
            [line] = self.send(silent.port, preferences="Timeout=2")
            self.assertTrue(line.startswith(CONNECT_ERROR), line)

    def test_server_refusals_after_the_greeting(self):
        cases = [
            ({"refused_recipients": {"to@example.org": "550 5.1.1 No such user"}},
             "550 5.1.1 No such user"),
            ({"mail_reply": "451 4.3.0 Try again later"}, "451 4.3.0 Try again later"),
            ({"data_reply": "554 5.6.0 Message rejected"}, "554 5.6.0 Message rejected"),
        ]
        for keywords, reply in cases:
            with self.subTest(reply=reply), self.server(**keywords) as server:
                # The reply lines come joined with CR, which tabrix prints as line ends.
                text = "\n".join(self.send(server.port))
                self.assertTrue(text.startswith(SEND_ERROR), text)
                self.assertIn(reply, text)
                if "data_reply" not in keywords:  # (a refused DATA is recorded, then refused)
                    self.assertEqual(server.records()["messages"], [])

    def test_port_fallback_and_clears_subject(self):
        with self.server() as server:
            # A negative session port falls back to the Port preference; after the first
            # success the subject is cleared, so the second message goes without it.
            lines = self.send(server.port, preferences="Clears=Subject",
                              before=('Mailvane_SetHost("127.0.0.1"; -1)',),
                              send='Mailvane_Send & "|" & Mailvane_Send')
            self.assertTrue(server.wait_for_messages(2))
            first, second = server.records()["messages"]
        self.assertEqual(lines, [SENT + "|" + SENT])
        parse = lambda message: email.message_from_string(message["content"],
                                                          policy=email.policy.default)
        self.assertEqual(parse(first)["Subject"], "Subject line")
        # The cleared subject gives way to the Subject preference's default.
        self.assertEqual(parse(second)["Subject"], "Email from Mailvane Plus")

if __name__ == "__main__":
    unittest.main()
