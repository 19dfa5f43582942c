"""The e-mail examples under examples/mail, run as the demo runs them (scripts/demo-mail), and
what a real SMTP server received from them, read back by Python's email package."""

import email
import email.policy
import glob
import os
import subprocess
import unittest

import harness

DEMO_MAIL = os.path.join(harness.SOURCE_DIR, "scripts", "demo-mail")


class MailExamplesTest(harness.SandboxedTestCase):
    def run_demo(self, *options):
        work = os.path.join(self.scratch, "demo")
        done = subprocess.run(["/usr/bin/python3", DEMO_MAIL, harness.BUILD_DIR, work, *options],
                              env=self.env, capture_output=True, text=True, timeout=600)
        return done, work

    def test_the_examples_deliver_what_they_build(self):
        done, work = self.run_demo()
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertNotIn("ERROR", done.stdout)
        files = sorted(glob.glob(os.path.join(work, "message-*.eml")))
        self.assertEqual(len(files), 3, done.stdout)
        messages = []
        for path in files:
            with open(path, "rb") as file:
                messages.append(email.message_from_binary_file(file, policy=email.policy.default))

        full = messages[0]
        self.assertEqual(str(full["Subject"]), "Grüße aus Tabrix – Quartalsbericht")
        self.assertEqual(full["To"].addresses[0].addr_spec, "ada@example.org")
        self.assertEqual(full["Cc"].addresses[0].addr_spec, "grace@example.org")
        self.assertIsNone(full["Bcc"])
        self.assertIn("envelope: from demo@example.org to ada@example.org, grace@example.org, "
                      "archive@example.org", done.stdout)
        self.assertIn("Hello Ada,", full.get_body(("plain",)).get_content())
        [related] = [part for part in full.walk()
                     if part.get_content_type() == "multipart/related"]
        html = related.get_body(("html",)).get_content()
        [image] = [part for part in related.iter_parts()
                   if part.get_content_type() == "image/png"]
        self.assertIn(f'src="cid:{image["Content-ID"].strip("<>")}"', html)
        with open(os.path.join(work, "logo.png"), "rb") as file:
            self.assertEqual(image.get_content(), file.read())
        [attachment] = list(full.iter_attachments())
        self.assertEqual(attachment.get_filename(), "quarterly-report.csv")
        with open(os.path.join(work, "quarterly-report.csv"), "rb") as file:
            self.assertEqual(attachment.get_payload(decode=True), file.read())

        self.assertEqual([str(message["Subject"]) for message in messages[1:]],
                         ["First of two over one connection", "Second of two over one connection"])
        self.assertEqual([message["To"].addresses[0].addr_spec for message in messages[1:]],
                         ["ada@example.org", "grace@example.org"])

    def test_a_server_that_goes_away_is_reported_and_the_demo_still_ends(self):
        done, work = self.run_demo("--stop-server-after", "1")
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        self.assertIn("ERROR: kept-connection.tbx: 0 of 2 messages sent", done.stdout)
        self.assertIn("1 messages delivered", done.stdout)
        self.assertEqual(len(glob.glob(os.path.join(work, "message-*.eml"))), 1)


if __name__ == "__main__":
    unittest.main()
