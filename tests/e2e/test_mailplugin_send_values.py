"""GetSendValue after real sends through `tabrix` to aiosmtpd, compared with what arrived, and
MergeText against a SQLite record and variables, with field texts that try to call a function."""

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
    "function Mailvane_GetSendValue ( Which )  [id 45, 1 to 1 parameters, flags 0xFF01]",
    "function Mailvane_MergeText ( Text )  [id 65, 1 to 1 parameters, flags 0xFF01]",
    "step Mailvane Get Send Value  [id 5130, flags 0xFF007E]",
    "step Mailvane Merge Text  [id 5150, flags 0xFF007E]",
    "function Mailvane_StatusWindow ( Action {; Left {; Top {; WindowTitle }}} )  "
    "[id 290, 0 to any parameters, flags 0xFF01]",
    "step Mailvane Status Window  [id 5250, flags 0xFF007E]",
    "function Mailvane_SendWithDialog {( Type {; AddressList {; MergeFields {; Containers {; "
    "SendEmail {; GetTranscript {; ShowResultDialog }}}}}} )}  "
    "[id 85, 0 to any parameters, flags 0xFF01]",
    "step Mailvane Send With Dialog  [id 5180, flags 0xFF007E]",
]

UNKNOWN = ('ERROR: GetSendValue: Unknown Value. Please specify "To", "CC", "BCC", "From", '
           '"Reply-To", "Subject", "Priority", "Message-ID", "TextBody", "HTMLBody", '
           '"Attachment1", "Attachment2", "Attachment3", "Attachments", or "InlineImages".')


class MailpluginSendValuesTest(harness.SandboxedTestCase):

    def run_script(self, *lines, database=None):
        script = os.path.join(self.scratch, "script.txt")
        with open(script, "w", encoding="utf-8") as file:
            file.write("\n".join(lines) + "\n")
        arguments = ["--db", database] if database else []
        return self.tabrix(*arguments, "run", script).stdout.splitlines()

    def test_registration_rows(self):
        listing = self.tabrix("functions").stdout
        for row in ROWS:
            self.assertIn(row, listing)

    def test_values_of_the_last_message_sent(self):
        attachment = os.path.join(self.scratch, "report.txt")
        with open(attachment, "w", encoding="utf-8") as file:
            file.write("report\n")
        with mail_server.MailServer() as server:
            mail_server.write_mail_preferences(
                self.env, f"Host=127.0.0.1\rPort={server.port}\rFrom=Sender <s@example.org>")
            keywords = ["From", " from ", "Subject", "Reply-To", "REPLYTO", "reply to", "To", "CC",
                        "BCC", "Body", "TextBody", "Text Body", "HTML Body", "HTMLBody",
                        "Attachment1", "Attachment2", "Attachments", "Inline Images", "Priority",
                        "Message-ID", "HTML", "Attachment4", ""]
            lines = self.run_script(
                'Mailvane_GetSendValue("Subject")',
                'Mailvane_QuickSet("Sender <s@example.org>"; "a@example.org¶b@example.org"; '
                '"Hello"; "first line¶second line")',
                'Mailvane_SetCC("c@example.org")', 'Mailvane_SetBCC("d@example.org")',
                'Mailvane_SetReplyTo("r@example.org")',
                'Mailvane_SetBody("<p>html</p>"; "HTML")',
                f'Mailvane_SetAttachment("{attachment}")', 'Mailvane_SetPriority(1)',
                "Mailvane_Send",
                *[f'"[" & Mailvane_GetSendValue("{which}") & "]"' for which in keywords],
                'Perform "Mailvane Get Send Value" ()',
                # A send that fails while the message is prepared keeps the values above.
                'Perform "Mailvane Add Attachment" ("/no/such/file")',
                'Mailvane_SetSubject("Other")',
                "Mailvane_Send", 'Mailvane_GetSendValue("Subject")',
                'Mailvane_GetSendValue("Attachment1")')
            self.assertTrue(server.wait_for_sessions(1))
            [message] = server.records()["messages"]
        parsed = email.message_from_string(message["content"], policy=email.policy.default)
        self.assertEqual(lines[0], "")
        self.assertIn("Email Sent Successfully.", lines)
        answers = "\n".join(lines[lines.index("Email Sent Successfully.") + 1:])
        expected = [
            "[Sender <s@example.org>]", "[Sender <s@example.org>]", "[Hello]",
            "[r@example.org]", "[r@example.org]", "[r@example.org]",
            "[a@example.org\nb@example.org]", "[c@example.org]", "[d@example.org]",
            "[first line\nsecond line]", "[first line\nsecond line]",
            "[first line\nsecond line]", "[<p>html</p>]", "[<p>html</p>]",
            f"[{attachment}]", "[]", f"[{attachment}]", "[]", "[Highest]",
            f"[{parsed['Message-ID']}]", f"[{UNKNOWN}]", f"[{UNKNOWN}]",
            "[ERROR: GetSendValue: You must specify Which Send Value to return ('Which' "
            "parameter).]",
            "a@example.org\nb@example.org", "error 0",
            "Added Attachment: /no/such/file", "error 0", "Added to Subject: Other",
            "ERROR: Send: Attachment does not exist: /no/such/file", "Hello", attachment]
        self.assertEqual(answers, "\n".join(expected))
        self.assertEqual(parsed["X-Priority"], "1 (Highest)")

    def test_priority_of_a_message_sent_as_normal(self):
        with mail_server.MailServer() as server:
            mail_server.write_mail_preferences(
                self.env, f"Host=127.0.0.1\rPort={server.port}\rFrom=Sender <s@example.org>")
            lines = self.tabrix("eval", 'Mailvane_SetTo("a@example.org")', "Mailvane_Send",
                                'Mailvane_GetSendValue("priority")').stdout.splitlines()
            self.assertTrue(server.wait_for_sessions(1))
        self.assertEqual(lines[-2:], ["Email Sent Successfully.", "Normal"])

    def test_merge_text_from_a_record_and_variables(self):
        database = os.path.join(self.scratch, "people.sqlite")
        with sqlite3.connect(database) as connection:
            connection.execute("create table People (Name text, City text)")
            connection.execute("insert into People values ('Ada', 'London')")
            connection.execute("create table Audit (Note text)")
        # The test plug-in's Test_SQL beside the e-mail plug-in: a field text that managed to call
        # it would leave a row in Audit.
        plugins = os.path.join(self.scratch, "plugins")
        os.makedirs(plugins)
        for folder in (harness.PLUGINS_DIR, harness.TEST_PLUGINS_DIR):
            for name in os.listdir(folder):
                os.symlink(os.path.join(folder, name), os.path.join(plugins, name))
        self.env["USER"] = "tester"
        calculations = [
            "Get(CurrentTime)",
            'Let($x = "X"; Mailvane_MergeText("<<//>>|<<::>>|<<||>>|<<@@>>|<<$x>>|'
            '<<People::City>>|<<Name>>"))',
            "Get(CurrentTime)", "Get(CurrentDate)",
            'Mailvane_MergeText("<<Name>> and <<People::Missing>> and <<City>>")',
            'Mailvane_MergeText("[<<x\\") & Test_SQL(\\"insert into Audit values (1)\\") & '
            '(\\"y>>]")',
            'Mailvane_MergeText("[<<$a & Test_SQL(\\"insert into Audit values (2)\\")>>]")',
        ]
        lines = harness.subprocess.run(
            [harness.TABRIX, "--plugins", plugins, "--db", database, "eval", *calculations],
            env=self.env, capture_output=True, text=True, check=True,
            timeout=120).stdout.splitlines()
        before, merged, after, today = lines[0], lines[1], lines[2], lines[3]
        fields = merged.split("|")
        self.assertEqual(fields[0], today)
        # The host writes hours without a leading zero when it prints a time by itself.
        self.assertIn(fields[1].lstrip("0"), {before.lstrip("0"), after.lstrip("0")})
        self.assertEqual(fields[2:], ["tester", "1", "X", "London", "Ada"])
        self.assertTrue(lines[4].startswith("Ada and <<Error Evaluating "), lines[4])
        self.assertTrue(lines[4].endswith(" and London"), lines[4])
        for line in lines[5:7]:
            self.assertTrue(line.startswith("[<<Error Evaluating "), line)
        with sqlite3.connect(database) as connection:
            self.assertEqual(connection.execute("select count(*) from Audit").fetchone(), (0,))


if __name__ == "__main__":
    unittest.main()
