"""Addresses written only inside a quoted name or a comment, typed into To, CC, BCC and From alone
or after a good address, and merged from a database whose e-mail field is empty, sent through
`tabrix` to a real SMTP server (aiosmtpd): such an entry is refused (in Reply-To and by the syntax
check too), mail goes only to the good entries beside it, and every message's envelope holds
exactly the addresses Python's `email.utils.getaddresses` reads in the same text."""

import email
import email.errors
import email.headerregistry
import email.utils
import os
import re
import sqlite3
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
import mail_server  # noqa: E402
from test_mailplugin_address_lists import answered_lists  # noqa: E402
from test_mailplugin_message_encoding import literal  # noqa: E402

SENDER = "s@ok.example"
GOOD = "good@ok.example"

# An address only inside a quoted string or a comment, as people type it and as a merge of a name
# field into "{name}" <{email}> or {email} ({name}) makes it with the e-mail field empty.
INSIDE = [
    '"Support <help@evil.org>" <>',
    '"Support <help@evil.org>"',
    '"<help@evil.org>"',
    'Bob "<help@evil.org>"',
    "(<help@evil.org>)",
    " (Pat <help@evil.org>)",
    # The quote after S opens a quoted string up to the one before a, so the separator inside it
    # splits nothing, and the last quote stays open to the end.
    'S" <r@ok.example>;"a;b"@q.ok.example',
]
INSIDE_FROM = INSIDE + ['"Boss <boss@evil.org>" <>', "(Boss <boss@evil.org>)"]
FORBIDDEN = ("help@evil.org", "boss@evil.org", "r@ok.example")

# (field, the entries of its text): each case alone and after a good address.
ROWS = [(field, parts) for field in ("To", "CC", "BCC") for case in INSIDE
        for parts in ([case], [GOOD, case])]
ROWS += [("From", parts) for case in INSIDE_FROM for parts in ([case], [GOOD, case])]

FUNCTIONS = {"To": "Mailvane_SetTo", "CC": "Mailvane_SetCC", "BCC": "Mailvane_SetBCC",
             "From": "Mailvane_SetFrom"}


def sendable(address):
    """True when Python's header parser reads the text as a local part and a domain."""
    try:
        return bool(email.headerregistry.Address(addr_spec=address).domain)
    except (ValueError, IndexError, email.errors.HeaderParseError):
        return False


def python_addresses(parts):
    """The addresses mail to the entries goes to, as Python reads each of them. Python reads a
    list it cannot read whole as no address at all; where it reads the whole, it must agree."""
    addresses = [address for part in parts for _, address in email.utils.getaddresses([part])
                 if sendable(address)]
    whole = email.utils.getaddresses([", ".join(parts)])
    if whole != [("", "")]:
        assert addresses == [address for _, address in whole if sendable(address)], parts
    return addresses


def python_sender(text):
    """The one sender Python reads in a From text, or None when it reads no single mailbox."""
    pairs = email.utils.getaddresses([text])
    return pairs[0][1] if len(pairs) == 1 and sendable(pairs[0][1]) else None


class MailpluginQuotedAddressesTest(harness.SandboxedTestCase):

    def run_rows(self, rows, database=None):
        """Sets each row's field (and a To for a From row), sends, and answers each row's Set
        answer, its Send answer and the message that reached the server for it, or None. No
        command the server received may name an address of FORBIDDEN."""
        calculations = []
        for number, (field, parts) in enumerate(rows):
            text = ", ".join(parts)
            setter = (text if text.startswith("Mailvane_")
                      else f"{FUNCTIONS[field]}({literal(text)})")
            calculations += ["Mailvane_Clear", f'Mailvane_AddEmailHeader("X-Row: {number}")',
                             *([f'Mailvane_SetTo("{GOOD}")'] if field == "From" else []),
                             f'"[[" & {setter} & "]]"', '"[[" & Mailvane_Send & "]]"']
        with mail_server.MailServer() as server:
            mail_server.write_mail_preferences(
                self.env, f"Host=127.0.0.1\rPort={server.port}\rFrom=Sender <{SENDER}>")
            arguments = ["--db", database] if database else []
            output = self.tabrix(*arguments, "eval", *calculations).stdout
            answers = re.findall(r"\[\[(.*?)\]\]", output, re.S)
            self.assertEqual(len(answers), 2 * len(rows), output)
            sent = answers[1::2].count("Email Sent Successfully.")
            self.assertTrue(server.wait_for_messages(sent))
            records = server.records()
        by_row = {}
        for received in records["messages"]:
            parsed = email.message_from_string(received["content"])
            by_row[int(parsed["X-Row"])] = received
        # Checked after the rows, which say where an address went.
        self.addCleanup(self.check_no_forbidden_address, records["commands"])
        return [(answers[2 * index], answers[2 * index + 1], by_row.get(index))
                for index in range(len(rows))]

    def check_no_forbidden_address(self, commands):
        for command in commands:
            for address in FORBIDDEN:
                self.assertNotIn(address, " ".join(map(str, command)).lower())

    def check_recipient_row(self, field, parts, set_answer, send_answer, received):
        expected = python_addresses(parts)
        added, refused = answered_lists(set_answer, field)
        self.assertTrue(refused, set_answer)
        self.assertEqual([email.utils.parseaddr(entry)[1] for entry in added], expected)
        if not expected:
            self.assertEqual(send_answer, "ERROR: Send: Missing Recipient Email Addresses.")
            self.assertIsNone(received)
            return
        self.assertEqual(send_answer, "Email Sent Successfully.")
        self.assertEqual(received["rcpt_tos"], expected)
        self.assertEqual(received["mail_from"], SENDER)

    def check_sender_row(self, parts, set_answer, send_answer, received):
        text = ", ".join(parts)
        expected = python_sender(text)
        self.assertIsNone(expected, "every From row is one Python reads no sender in")
        self.assertEqual(set_answer, f"ERROR: SetFrom: Invalid From: {text.strip()}; From Cleared.")
        self.assertEqual(send_answer, "Email Sent Successfully.")
        # A refused From leaves the message to the stored From preference.
        self.assertEqual(received["mail_from"], SENDER)
        self.assertEqual(received["rcpt_tos"], [GOOD])

    def test_an_address_only_inside_a_name_or_a_comment_is_refused(self):
        for (field, parts), (set_answer, send_answer, received) in zip(ROWS, self.run_rows(ROWS)):
            with self.subTest(field=field, parts=parts):
                if field == "From":
                    self.check_sender_row(parts, set_answer, send_answer, received)
                else:
                    self.check_recipient_row(field, parts, set_answer, send_answer, received)

    def test_reply_to_and_the_syntax_check_refuse_them_too(self):
        calculations = []
        for case in INSIDE_FROM:
            calculations += [f'"[[" & Mailvane_SetReplyTo({literal(case)}) & "]]"',
                             f'"[[" & Mailvane_VerifyEmailAddress("Syntax"; {literal(case)}) & "]]"']
        answers = re.findall(r"\[\[(.*?)\]\]", self.tabrix("eval", *calculations).stdout, re.S)
        for case, reply_to, verified in zip(INSIDE_FROM, answers[0::2], answers[1::2]):
            with self.subTest(case=case):
                self.assertEqual(python_addresses([case]), [])
                self.assertEqual(reply_to.split("\n")[0], "No valid Reply-Tos found:")
                self.assertEqual(verified, "ERROR: VerifyEmailAddress: Email failed syntax check. "
                                           "(It doesn't \"look\" like an email address.)")

    def test_a_merge_with_an_empty_email_field_is_refused(self):
        database = os.path.join(self.scratch, "customers.sqlite")
        with sqlite3.connect(database) as connection:
            connection.execute("create table Customers (Name text, Email text)")
            connection.execute("insert into Customers values ('Support <help@evil.org>', '')")
        forms = ['"\\"" & Customers::Name & "\\" <" & Customers::Email & ">"',
                 'Customers::Email & " (" & Customers::Name & ")"']
        rows = [(field, [f"{FUNCTIONS[field]}({form})"]) for field in ("To", "CC", "BCC")
                for form in forms]
        merged = ['"Support <help@evil.org>" <>', " (Support <help@evil.org>)"] * 3
        for (field, _), text, (set_answer, send_answer, received) in zip(
                rows, merged, self.run_rows(rows, database)):
            with self.subTest(field=field, text=text):
                self.assertEqual(answered_lists(set_answer, field), ([], [text.strip()]))
                self.check_recipient_row(field, [text], set_answer, send_answer, received)


if __name__ == "__main__":
    unittest.main()
