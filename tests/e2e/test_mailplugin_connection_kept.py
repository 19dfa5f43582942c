"""The kept connection and Clear driven through `tabrix` against a real SMTP server (aiosmtpd) on
127.0.0.1: Connect, sends over one connection, IsConnected, Disconnect with its transcript, the
refusals of Connect, a server that goes away under a kept connection, the end of a Tabrix session
with a connection kept, and the cases of Clear."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
import mail_server  # noqa: E402

ROWS = [
    "function Mailvane_Clear {( Items )}  [id 20, 0 to any parameters, flags 0xFF01]",
    "function Mailvane_Connect {( GetTranscript )}  [id 30, 0 to any parameters, flags 0xFF01]",
    "function Mailvane_Disconnect {( GetTranscript )}  [id 40, 0 to any parameters, flags 0xFF01]",
    "function Mailvane_IsConnected  [id 47, 0 to 0 parameters, flags 0xFF01]",
    "step Mailvane Clear  [id 5100, flags 0xFF007E]",
    "step Mailvane Connect  [id 5110, flags 0xFF007E]",
    "step Mailvane Disconnect  [id 5120, flags 0xFF007E]",
    "step Mailvane Is Connected  [id 5140, flags 0xFF007E]",
]

# A message in two calculations, which answer three lines together.
COMPOSE = ('Mailvane_SetFrom("Sender <sender@example.org>")', 'Mailvane_SetTo("to@example.org")')
COMPOSED = 3
ALREADY = ("ERROR: Connect: Already connected to: 127.0.0.1; Disconnect from that host before "
           "attempting a new connection.")


class InteractiveTabrix:
    """`tabrix run` over a named pipe: the test writes one line at a time, so that it can change
    the server between two calls of one Tabrix session."""

    def __init__(self, test):
        self.pipe = os.path.join(test.scratch, "script.fifo")
        os.mkfifo(self.pipe)
        self.process = subprocess.Popen(
            [harness.TABRIX, "--plugins", harness.PLUGINS_DIR, "run", self.pipe], env=test.env,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.writer = open(self.pipe, "w", encoding="utf-8")

    def write(self, line):
        self.writer.write(line + "\n")
        self.writer.flush()

    def finish(self):
        self.writer.close()
        out, err = self.process.communicate(timeout=120)
        return out.splitlines(), err


class KeptConnectionTest(harness.SandboxedTestCase):

    def write_preferences(self, text):
        mail_server.write_mail_preferences(self.env, text)

    def use_server(self, server, extra=""):
        self.write_preferences(f"Host=127.0.0.1\rPort={server.port}\rTimeout=20{extra}")

    def eval_lines(self, *calculations):
        return self.tabrix("eval", *calculations).stdout.splitlines()

    @staticmethod
    def verbs(records):
        return [command[0] for command in records["commands"]]

    def test_registration_rows(self):
        listing = self.tabrix("functions").stdout
        for row in ROWS:
            self.assertIn(row, listing)

    def test_one_connection_one_login_three_messages(self):
        with mail_server.MailServer(users={"user": "secret"}) as server:
            self.use_server(server)
            lines = self.eval_lines(
                'Mailvane_SetAuthentication("Plain"; "user"; "secret")', *COMPOSE,
                "Mailvane_IsConnected", "Mailvane_Connect", "Mailvane_IsConnected",
                "Mailvane_Send", "Mailvane_Send", "Mailvane_Send", "Mailvane_IsConnected",
                "Mailvane_Disconnect", "Mailvane_IsConnected")
            self.assertTrue(server.wait_for_sessions(1))
            records = server.records()
        self.assertEqual(lines[1 + COMPOSED:], ["0", "Connected to: 127.0.0.1.", "1"] +
                         ["Email Sent Successfully."] * 3 +
                         ["1", "Disconnected from: 127.0.0.1.", "0"])
        verbs = self.verbs(records)
        self.assertEqual(server.ended_sessions, 1)
        for verb, count in (("EHLO", 1), ("AUTH", 1), ("DATA", 3), ("QUIT", 1)):
            self.assertEqual(verbs.count(verb), count, verb)
        self.assertEqual(verbs[-1], "QUIT")
        self.assertEqual(len(records["messages"]), 3)

    def test_a_second_connect_is_refused_and_the_first_still_sends(self):
        with mail_server.MailServer() as server:
            self.write_preferences("Timeout=20")
            lines = self.eval_lines(
                *COMPOSE, f'Mailvane_SetHost("127.0.0.1"; {server.port})', "Mailvane_Connect",
                "Mailvane_Connect", "Mailvane_Send",
                # Back to the Host preference, which is the placeholder.
                'Mailvane_SetHost("")', "Mailvane_Connect", "Mailvane_Send", "Mailvane_Disconnect")
            self.assertTrue(server.wait_for_sessions(1))
            self.assertEqual(len(server.records()["messages"]), 2)
        self.assertEqual(lines[COMPOSED + 1:], [
            "Connected to: 127.0.0.1.", ALREADY, "Email Sent Successfully.", "Host Cleared.",
            "ERROR: Connect: Missing or Invalid SMTP Host.", "Email Sent Successfully.",
            "Disconnected from: 127.0.0.1."])

    def test_the_from_is_checked_for_a_plain_login_only(self):
        with mail_server.MailServer(users={"user": "secret"}) as server:
            cases = [
                ("Plain", "ERROR: Connect: Missing or Invalid From Email Address."),
                ("Login", "Connected to: 127.0.0.1."),
                ("None", "Connected to: 127.0.0.1."),
            ]
            for auth_type, answer in cases:
                with self.subTest(auth_type=auth_type):
                    self.use_server(server, "\rFrom=  MAILVANE@example.com ")
                    lines = self.eval_lines(
                        f'Mailvane_SetAuthentication("{auth_type}"; "user"; "secret")',
                        "Mailvane_Connect", "Mailvane_IsConnected")
                    self.assertEqual(lines[1:], [answer, "0" if auth_type == "Plain" else "1"])

    def test_a_failed_probe_leaves_no_connection_and_send_connects_itself(self):
        with mail_server.MailServer() as server:
            self.write_preferences(f"Host=127.0.0.1\rPort={harness.free_port()}\rTimeout=20")
            lines = self.eval_lines(*COMPOSE, "Mailvane_Connect", "Mailvane_IsConnected",
                                    f'Mailvane_SetHost("127.0.0.1"; {server.port})',
                                    "Mailvane_Send", "Mailvane_IsConnected")
            self.assertTrue(server.wait_for_sessions(1))
        connect = lines[COMPOSED]
        self.assertTrue(connect.startswith("ERROR: Connect: Error connecting to SMTP Server: "),
                        connect)
        self.assertEqual(lines[COMPOSED + 1], "0")
        self.assertEqual(lines[COMPOSED + 3:], ["Email Sent Successfully.", "0"])

    def test_failures_over_the_kept_connection_keep_it(self):
        refused = "550 5.1.1 No such user"
        first = mail_server.MailServer(refused_recipients={"nobody@example.org": refused}).start()
        self.addCleanup(first.stop)
        port = first.port
        with mail_server.MailServer() as other:
            self.use_server(first)
            tabrix = InteractiveTabrix(self)
            for line in (*COMPOSE, "Mailvane_Connect",
                         # SetHost after Connect changes nothing for the kept connection.
                         f'Mailvane_SetHost("127.0.0.1"; {other.port})', "Mailvane_Send",
                         'Mailvane_Clear("To")', 'Mailvane_SetTo("nobody@example.org")',
                         "Mailvane_Send",
                         "Mailvane_IsConnected"):
                tabrix.write(line)
            self.assertTrue(first.wait_for_commands("RCPT", 2))
            # The server goes away under the kept connection and comes back on its port.
            first.stop()
            second = mail_server.MailServer(port=port).start()
            self.addCleanup(second.stop)
            for line in ('Mailvane_Clear("To")', 'Mailvane_SetTo("to@example.org")', "Mailvane_Send",
                         "Mailvane_IsConnected", "Mailvane_Disconnect"):
                tabrix.write(line)
            lines, errors = tabrix.finish()
            self.assertEqual(other.records()["commands"], [])
        self.assertEqual(len(first.records()["messages"]), 1)
        lines = lines[COMPOSED:]
        self.assertEqual(lines[0:3], [
            "Connected to: 127.0.0.1.", f"Host set to: '127.0.0.1'; Port set to: {other.port}.",
            "Email Sent Successfully."])
        # The server's reply lines follow the error, one a line.
        failure = next(index for index, line in enumerate(lines)
                       if line.startswith("ERROR: Send: Error sending email; Server response: "))
        self.assertIn(refused, lines[failure:])
        lines = lines[lines.index("1", failure):]
        self.assertEqual(lines[1:COMPOSED], ["Cleared Tos.", "Added Tos:"], lines)
        after_restart = lines[4]
        if after_restart == "Email Sent Successfully.":
            self.assertTrue(second.wait_for_messages(1))
        else:
            self.assertTrue(after_restart.startswith("ERROR: Send: "), after_restart)
            self.assertEqual(second.records()["messages"], [])
        self.assertEqual(lines[-2:], ["1", "Disconnected from: 127.0.0.1."], errors)

    def test_disconnect_reports_only_the_lines_of_the_close(self):
        with mail_server.MailServer() as server:
            self.use_server(server)
            lines = self.tabrix("eval", *COMPOSE, "Mailvane_Connect(1)", "Mailvane_Send(1)",
                                'Mailvane_Disconnect("Yes")', 'Mailvane_Disconnect("Yes")',
                                "Mailvane_Connect", 'Mailvane_Disconnect("0")', "Mailvane_Connect",
                                'Mailvane_Disconnect("No")', "Mailvane_Connect",
                                'Mailvane_Disconnect("")', "Mailvane_Connect",
                                "Mailvane_Disconnect").stdout.split("\n")
            self.assertTrue(server.wait_for_sessions(5))
            records = server.records()
        start = lines.index("Disconnected from: 127.0.0.1.")
        end = lines.index("Disconnected from: .")
        # libcurl closes the connection through a handle of its own, which logs nothing here;
        # what matters is that no line of Connect or of the send comes back.
        self.assertEqual(lines[start:end], ["Disconnected from: 127.0.0.1.", "Transcript: "])
        self.assertIn("< RSET", lines)
        self.assertEqual(self.verbs(records).count("QUIT"), 5)
        self.assertEqual(lines[end:end + 2], ["Disconnected from: .", "Transcript: "])
        self.assertEqual(lines[-9:-1], ["Connected to: 127.0.0.1.", "Disconnected from: 127.0.0.1."] * 4)

    def test_the_steps_answer_into_their_targets(self):
        with mail_server.MailServer() as server:
            self.use_server(server)
            script = os.path.join(self.scratch, "steps.txt")
            with open(script, "w", encoding="utf-8") as file:
                file.write('Perform "Mailvane Is Connected" ()\nPerform "Mailvane Connect" (0)\n'
                           'Perform "Mailvane Is Connected" ()\nPerform "Mailvane Connect" ()\n'
                           'Perform "Mailvane Clear" ("Subject")\n'
                           'Perform "Mailvane Disconnect" (0)\n')
            lines = self.tabrix("run", script).stdout.splitlines()
        self.assertEqual(lines, [
            "0", "error 0", "Connected to: 127.0.0.1.", "error 0", "1", "error 0",
            ALREADY.replace("ERROR: Connect: ", "Mailvane Plus Connect: "), "error 1552",
            "Cleared Subject.", "error 0", "Disconnected from: 127.0.0.1.", "error 0"])

    def test_the_end_of_the_session_closes_a_kept_connection(self):
        with mail_server.MailServer() as server:
            self.use_server(server)
            self.assertEqual(self.eval_lines("Mailvane_Connect"), ["Connected to: 127.0.0.1."])
            self.assertTrue(server.wait_for_sessions(1))
            self.assertEqual(self.verbs(server.records())[-1], "QUIT")

    def test_clear(self):
        cases = [
            ("Mailvane_Clear", "Cleared All."),
            ('Mailvane_Clear("")', "Cleared All."),
            ('Mailvane_Clear("Subject")', "Cleared Subject."),
            ('Mailvane_Clear("Host¶Subject")', "Cleared Host; Subject."),
            ('Mailvane_Clear("Host")', "Cleared Host; All."),
            ('Mailvane_Clear("Subject¶Port")', "Cleared Port; Subject."),
            ('Mailvane_Clear("password")', "Cleared Authentication; All."),
            ('Mailvane_Clear("connection related")', "Cleared Connection-Related; All."),
            ('Mailvane_Clear("connection  related")',
             "Cleared Nothing. WARNING: Unknown Clear Items Specified: connection  related."),
            ('Mailvane_Clear("All")', "Cleared Nothing. WARNING: Unknown Clear Items Specified: All."),
            ('Mailvane_Clear("¶")', "Cleared Nothing."),
            ('Mailvane_Clear("Host¶Host")', "Cleared Host; Host; All."),
            ('Mailvane_Clear("Subject¶Nonsense")',
             "Cleared Subject. WARNING: Unknown Clear Items Specified: Nonsense."),
        ]
        answers = self.eval_lines(*[calculation for calculation, _ in cases])
        self.assertEqual(answers, [answer for _, answer in cases])

    def test_clear_resets_what_it_names_and_keeps_a_connection(self):
        with mail_server.MailServer(users={"user": "secret"}) as server:
            self.use_server(server)
            lines = self.eval_lines(
                'Mailvane_SetAuthentication("Plain"; "user"; "wrong")', 'Mailvane_Clear("Password")',
                *COMPOSE, "Mailvane_Send", "Mailvane_Connect",
                'Mailvane_Clear("Connection-Related")', "Mailvane_IsConnected", *COMPOSE,
                "Mailvane_Send", "Mailvane_Disconnect")
            self.assertTrue(server.wait_for_sessions(2))
            records = server.records()
        self.assertEqual(lines[1], "Cleared Authentication; All.")
        lines = lines[2 + COMPOSED:]
        self.assertEqual(lines[:4], ["Email Sent Successfully.", "Connected to: 127.0.0.1.",
                                     "Cleared Connection-Related; All.", "1"])
        self.assertEqual(lines[4 + COMPOSED:],
                         ["Email Sent Successfully.", "Disconnected from: 127.0.0.1."])
        # The session went back to the preferences, which ask for no login.
        self.assertNotIn("AUTH", self.verbs(records))
        self.assertEqual(len(records["messages"]), 2)

if __name__ == "__main__":
    unittest.main()
