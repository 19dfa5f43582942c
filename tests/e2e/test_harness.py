"""The end-to-end harness itself: sandboxing and the loopback SMTP peer."""

import os
import smtplib
import unittest

import harness


class CollectingHandler:
    def __init__(self):
        self.messages = []

    async def handle_DATA(self, server, session, envelope):
        self.messages.append((envelope.mail_from, list(envelope.rcpt_tos), envelope.content))
        return "250 Message accepted for delivery"


class HarnessTest(harness.SandboxedTestCase):
    def test_environment_points_into_the_scratch_folder(self):
        for name in ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "TMPDIR"):
            self.assertTrue(self.env[name].startswith(self.scratch), name)
            self.assertTrue(os.path.isdir(self.env[name]), name)

    def test_smtp_server_receives_on_loopback_and_stops(self):
        handler = CollectingHandler()
        with harness.smtp_server(handler) as (port, _):
            with smtplib.SMTP("127.0.0.1", port, timeout=10) as client:
                client.sendmail("a@example.org", ["b@example.org"], b"Subject: hi\r\n\r\nbody\r\n")
        self.assertEqual(len(handler.messages), 1)
        self.assertEqual(handler.messages[0][0], "a@example.org")
        with self.assertRaises(OSError):
            smtplib.SMTP("127.0.0.1", port, timeout=2)


if __name__ == "__main__":
    unittest.main()
