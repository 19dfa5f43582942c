"""Addresses typed into To, CC, BCC, From and Reply-To, sent through `tabrix` to a real SMTP
server (aiosmtpd) and compared with what Python's `email.utils.getaddresses` reads in the same
text: quoted names holding "<…>", ",", ";" or an escaped quote never redirect the mail, an
apostrophe is a character of a name, comments stay comments, groups give their members, encoded
words in names are kept. The envelope and the header name the same addresses every time, and
every address is either sent or reported as refused, never dropped while the call succeeds."""

import email
import email.header
import email.utils
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
import mail_server  # noqa: E402
from test_mailplugin_message_encoding import literal  # noqa: E402

SENDER = "s@example.org"
BASE_TO = "to@example.org"
BASE_BCC = "base@example.org"

SUPPORT = '"Support <help@evil.org>" <a@example.org>'
DOE = '"Doe, John \\" <x@evil.org>" <a@example.org>'
APOSTROPHE = "Pat O'Neil <a@example.org>, Bob <b@example.org>"
SEPARATORS = '"Smith; Jr" <a@example.org>, "Last, First" <b@example.org>'
GROUP = "Friends: a@example.org, Bob <b@example.org>;"
ENCODED = '=?UTF-8?B?SsO2cmc=?= <a@example.org>, "=?UTF-8?Q?B=C3=B6b?=" <b@example.org>'
COMMENTS = "a@example.org (sent by b@evil.org), <c@example.org> (Note)"
TWO_ANGLES = "Support <help@evil.org> <a@example.org>"
TWO_BARE = "a@example.org b@example.org"
UNCLOSED = '"Pat <a@example.org>, Bob <b@example.org>'
SINGLE_QUOTES = "O'Brien <o@example.org>, 'Single, Quotes' <q@example.org>"
LATIN = "Jörg Müller <a@example.org>"

# (field, text, whether the names are compared). Names are not compared where the text puts a
# comment after a bare address: Python takes such a comment for the name, while the message
# carries it as the comment it is.
ROWS = [
    *[("To", text, True) for text in (SUPPORT, DOE, APOSTROPHE, SEPARATORS, GROUP, ENCODED,
                                      TWO_ANGLES, TWO_BARE, UNCLOSED, SINGLE_QUOTES, LATIN)],
    ("To", COMMENTS, False),
    *[("CC", text, True) for text in (SUPPORT, DOE, APOSTROPHE, GROUP, ENCODED, TWO_ANGLES)],
    *[("BCC", text, True) for text in (SUPPORT, APOSTROPHE, GROUP, UNCLOSED)],
    *[("Reply-To", text, True) for text in (DOE, APOSTROPHE, SEPARATORS, ENCODED, TWO_BARE)],
    *[("From", text, True) for text in (
        SUPPORT, '"Doe, John \\" <boss@evil.org>" <a@example.org>', "Pat O'Neil <p@example.org>",
        "=?UTF-8?B?SsO2cmc=?= <j@example.org>", "Jörg <j@example.org>")],
    ("From", "a@example.org (The Boss)", False),
    # One sender only: a list, a group or a second address in the text is refused.
    *[("From", text, True) for text in (
        "a@example.org, b@example.org", "Team: boss@example.org;", TWO_ANGLES,
        '"Boss <boss@evil.org>, a@example.org')],
]

FUNCTIONS = {"To": "Mailvane_SetTo", "CC": "Mailvane_SetCC", "BCC": "Mailvane_SetBCC",
             "Reply-To": "Mailvane_SetReplyTo", "From": "Mailvane_SetFrom"}
LIST_NAMES = {"To": "Tos", "CC": "CCs", "BCC": "BCCs", "Reply-To": "Reply-Tos"}


def decoded(name):
    """A display name as a reader shows it: encoded words decoded, white space collapsed."""
    return " ".join(str(email.header.make_header(email.header.decode_header(name))).split())


def mailboxes(message, field):
    """The (name, address) pairs of a header field of a received message."""
    values = [value.replace("\r", "").replace("\n", "") for value in message.get_all(field, [])]
    return [pair for pair in getaddresses(values) if pair[1]] if values else []


def getaddresses(values):
    return [(decoded(name), address) for name, address in email.utils.getaddresses(values)]


def answered_lists(result, field):
    """The entries a Set function of a list reports as added and as refused."""
    name = LIST_NAMES[field]
    added, refused, current = [], [], None
    for line in (line.strip() for line in result.splitlines()):
        if line == f"Added {name}:":
            current = added
        elif line in (f"Invalid {name}:", f"No valid {name} found:"):
            current = refused
        elif current is not None and line:
            current.append(line)
    return added, refused


def report(result, field):
    """The addresses a Set function reports as added, and the number of entries it refused."""
    if field == "From":
        first = result.splitlines()[0].strip()
        if first.startswith("From Set to: "):
            return [first[len("From Set to: "):]], 0
        return [], 1
    added, refused = answered_lists(result, field)
    return added, len(refused)


class MailpluginAddressListsTest(harness.SandboxedTestCase):

    def send_rows(self):
        """Sends one message for each row over one kept connection; answers each row's Set and
        Send results and the messages the server received, in order."""
        calculations = ["Mailvane_Connect"]
        for field, text, _ in ROWS:
            base = (f'Mailvane_SetBCC("{BASE_BCC}")' if field == "To"
                    else f'Mailvane_SetTo("{BASE_TO}")')
            calculations += ["Mailvane_Clear", base,
                             f'"[[" & {FUNCTIONS[field]}({literal(text)}) & "]]"',
                             '"[[" & Mailvane_Send & "]]"']
        calculations.append("Mailvane_Disconnect")
        with mail_server.MailServer() as server:
            mail_server.write_mail_preferences(
                self.env, f"Host=127.0.0.1\rPort={server.port}\rFrom=Sender <{SENDER}>\r"
                "Subject=Addresses")
            output = self.tabrix("eval", *calculations).stdout
            results = re.findall(r"\[\[(.*?)\]\]", output, re.S)
            self.assertEqual(len(results), 2 * len(ROWS), output)
            sends = results[1::2]
            self.assertEqual(sends, ["Email Sent Successfully."] * len(ROWS), output)
            self.assertTrue(server.wait_for_messages(len(ROWS)))
            messages = server.records()["messages"]
        return results[0::2], messages

    def test_envelope_and_headers_name_the_addresses_python_reads(self):
        set_results, messages = self.send_rows()
        for (field, text, compare_names), result, received in zip(ROWS, set_results, messages):
            with self.subTest(field=field, text=text):
                parsed = email.message_from_string(received["content"])
                theirs = getaddresses([text])
                readable = theirs != [("", "")]
                expected = [pair for pair in theirs if "@" in pair[1]] if readable else []
                added, refused = report(result, field)
                if field == "From" and (len(theirs) != 1 or ":" in text or not expected):
                    expected = []
                # Every address Python reads is sent or refused; a text it cannot read is
                # refused, at least in part.
                if field == "From":
                    self.assertEqual(len(added) + refused, 1, result)
                    self.assertEqual(len(added), len(expected), result)
                elif readable:
                    self.assertEqual((len(added), refused),
                                     (len(expected), len(theirs) - len(expected)), result)
                else:
                    self.assertGreater(refused, 0, result)
                if not readable:
                    # Only what was added is sent, whatever Python would make of the text.
                    expected = mailboxes_of(added)

                addresses = [address for _, address in expected]
                if field == "From":
                    sender = addresses or [SENDER]
                    self.assertEqual(received["mail_from"], sender[0])
                    header = mailboxes(parsed, "From")
                    self.assertEqual([address for _, address in header], sender)
                elif field == "Reply-To":
                    self.assertEqual(received["rcpt_tos"], [BASE_TO])
                    header = mailboxes(parsed, "Reply-To")
                    self.assertEqual([address for _, address in header], addresses)
                else:
                    envelope = {"To": addresses + [BASE_BCC], "CC": [BASE_TO] + addresses,
                                "BCC": [BASE_TO] + addresses}[field]
                    self.assertEqual(received["rcpt_tos"], envelope)
                    header = mailboxes(parsed, "CC" if field == "BCC" else field)
                    if field == "BCC":
                        self.assertEqual(header, [])
                        self.assertIsNone(parsed["Bcc"])
                        self.assertEqual([a for _, a in mailboxes(parsed, "To")], [BASE_TO])
                    else:
                        self.assertEqual([address for _, address in header], addresses)
                if compare_names and readable and field != "BCC" and expected:
                    self.assertEqual([" ".join(name.split()) for name, _ in header],
                                     [" ".join(name.split()) for name, _ in expected])


def mailboxes_of(cleaned):
    """The (name, address) pairs of the cleaned addresses a Set function reported."""
    return getaddresses(cleaned) if cleaned else []


if __name__ == "__main__":
    unittest.main()
