"""Mailvane_Send and the "Mailvane Send" step driven through `tabrix`: registration, and the
checks of sender, recipients and host that refuse a message before any connection is made (the
server of these tests records that nothing reached it)."""

import os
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
        folder = os.path.join(self.env["XDG_CONFIG_HOME"], "Preferences", "HLX", "Mailvane Plus",
                              "6.0")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "Mailvane Plus Prefs"), "wb") as file:
            file.write(text.encode("utf-8"))

    def eval_lines(self, *calculations):
        return self.tabrix("eval", *calculations).stdout.splitlines()

    def test_registration_rows(self):
        listing = self.tabrix("functions").stdout
        for row in ROWS:
            self.assertIn(row, listing)

    def test_refusals_before_any_connection(self):
        with mail_server.MailServer() as server:
            cases = [
                # The From preference's default names a sender with a display name: it passes.
                ("", "ERROR: Send: Missing Recipient Email Addresses."),
                (f"Host=127.0.0.1\rPort={server.port}\rFrom=mailvane@example.com",
                 "ERROR: Send: Missing or Invalid From Email Address."),
                (f"Host=127.0.0.1\rPort={server.port}\rFrom=  YOU@Example.COM  ",
                 "ERROR: Send: Missing or Invalid From Email Address."),
                (f"Host=127.0.0.1\rPort={server.port}\rFrom=Someone <you@example.com>",
                 "ERROR: Send: Missing Recipient Email Addresses."),
            ]
            for preferences, answer in cases:
                with self.subTest(preferences=preferences):
                    self.write_preferences(preferences)
                    self.assertEqual(self.eval_lines("Mailvane_Send", "Mailvane_Send(1; 1; 1)"),
                                     [answer, answer])
            self.assertEqual(server.records()["commands"], [])

    def test_the_step_answers_its_prefix_and_error_1552(self):
        script = os.path.join(self.scratch, "send.txt")
        with open(script, "w", encoding="utf-8") as file:
            file.write('Perform "Mailvane Send" (1; 0)\nPerform "Mailvane Send" ()\n')
        self.assertEqual(self.tabrix("run", script).stdout.splitlines(),
                         ["Mailvane Plus Send: Missing Recipient Email Addresses.", "error 1552"] * 2)


if __name__ == "__main__":
    unittest.main()
