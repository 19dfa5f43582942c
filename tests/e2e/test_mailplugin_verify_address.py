"""Mailvane_VerifyEmailAddress and its step driven through `tabrix`: the syntax check, and the
server check in network and mount namespaces of the test's own, where dnsmasq serves a test zone
whose mail hosts resolve to loopback addresses and aiosmtpd servers answer VRFY, MAIL, RCPT and
RSET as each case needs. No query or connection leaves the namespace."""

import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
import mail_server  # noqa: E402

PREFIX = "ERROR: VerifyEmailAddress: "
ROWS = [
    "function Mailvane_VerifyEmailAddress ( CheckType ; EmailAddress {; Timeout {; Port }} )  "
    "[id 310, 1 to any parameters, flags 0xFF01]",
    "step Mailvane Verify Email Address  [id 5270, flags 0xFF007E]",
]

# The zone: verify.test prefers mx-b (5, on 127.0.0.1) to mx-a (10, on 127.0.0.2, where nothing
# listens); direct.test names mx-a only but is itself on 127.0.0.1; nomx.test has no MX record;
# high.test has only a preference of 500.
ZONE = [
    "--mx-host=verify.test,mx-a.verify.test,10", "--mx-host=verify.test,mx-b.verify.test,5",
    "--mx-host=direct.test,mx-a.verify.test,10", "--mx-host=high.test,mail.high.test,500",
    "--host-record=mx-a.verify.test,127.0.0.2", "--host-record=mx-b.verify.test,127.0.0.1",
    "--host-record=direct.test,127.0.0.1", "--host-record=nomx.test,127.0.0.1",
    "--host-record=mail.high.test,127.0.0.1",
]

SERVERS = {
    "main": {"vrfy_replies": {"known@verify.test": "250 Known User <known@verify.test>",
                              "five02@verify.test": "502 5.5.1 VRFY not implemented",
                              "refused@verify.test": "550 5.1.1 Unknown"},
             "refused_recipients": {"gone@verify.test": "550 5.1.1 No such user",
                                    "refused@verify.test": "550 5.1.1 No such user"}},
    "badmail": {"mail_reply": "553 5.7.1 Sender refused"},
    "badrset": {"rset_reply": "421 4.3.0 Going away"},
}


def wait_for_dns(deadline_seconds=60):
    """Waits until dnsmasq answers a query for the zone: it binds its socket some time after it
    was started, and a lookup sent before then would find no server."""
    query = (b"\x12\x34\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00"
             b"\x06verify\x04test\x00\x00\x0f\x00\x01")
    deadline = time.monotonic() + deadline_seconds
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        probe.settimeout(0.2)
        while time.monotonic() < deadline:
            try:
                probe.sendto(query, ("127.0.0.1", 53))
                if probe.recv(512)[:2] == query[:2]:
                    return
            except OSError:
                time.sleep(0.05)
    raise RuntimeError("dnsmasq did not answer within %d seconds" % deadline_seconds)


def inside(request):
    """Runs in the namespaces: loopback, resolver, dnsmasq, the servers, then each job's tabrix
    calls; prints the answers and what each server received during each job as JSON."""
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    folder = tempfile.mkdtemp(prefix="tbx-verify-")
    with open(os.path.join(folder, "resolv.conf"), "w", encoding="ascii") as file:
        file.write("nameserver 127.0.0.1\n")
    subprocess.run(["mount", "--bind", os.path.join(folder, "resolv.conf"), "/etc/resolv.conf"],
                   check=True)
    dnsmasq = subprocess.Popen(
        ["dnsmasq", "--keep-in-foreground", "--user=root", "--no-resolv", "--no-hosts",
         "--no-poll", "--listen-address=127.0.0.1", "--bind-interfaces", "--local=/test/",
         *ZONE], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_for_dns()
    servers = {name: mail_server.MailServer(**options).start()
               for name, options in SERVERS.items()}
    servers["port25"] = mail_server.MailServer(port=25, **SERVERS["main"]).start()
    env = request["env"]
    ports = {name: server.port for name, server in servers.items()}
    answers = []
    try:
        for job in request["jobs"]:
            mail_server.write_mail_preferences(env, job.get("preferences", "From=checker@example.org"))
            before = {name: len(server.records()["commands"]) for name, server in servers.items()}
            ended = {name: server.ended_sessions for name, server in servers.items()}
            command = [harness.TABRIX, "--plugins", harness.PLUGINS_DIR]
            if "script" in job:
                script = os.path.join(folder, "script.txt")
                with open(script, "w", encoding="utf-8") as file:
                    file.write(job["script"])
                command += ["run", script]
            else:
                command += ["eval", job["calculation"].format(**ports)]
            output = subprocess.run(command, env=env, capture_output=True, text=True,
                                    timeout=120).stdout
            received = {}
            for name, server in servers.items():
                commands = server.records()["commands"][before[name]:]
                if commands:
                    server.wait_for_sessions(ended[name] + sum(c[0] in ("HELO", "EHLO")
                                                                for c in commands), timeout=30)
                    received[name] = [c[0] for c in server.records()["commands"][before[name]:]]
            answers.append({"output": output, "received": received})
    finally:
        for server in servers.values():
            server.stop()
        dnsmasq.terminate()
        dnsmasq.wait()
        shutil.rmtree(folder, ignore_errors=True)
    print(json.dumps(answers))


class VerifyEmailAddressTest(harness.SandboxedTestCase):

    def run_inside(self, jobs):
        request = json.dumps({"env": self.env, "jobs": jobs})
        done = subprocess.run(["unshare", "--net", "--mount", "/usr/bin/python3",
                               os.path.abspath(__file__), "--inside"], input=request,
                              capture_output=True, text=True, timeout=600)
        self.assertEqual(done.returncode, 0, done.stderr)
        return json.loads(done.stdout.splitlines()[-1])

    def test_registration_rows(self):
        listing = self.tabrix("functions").stdout
        for row in ROWS:
            self.assertIn(row, listing)

    def test_syntax_checks_need_no_server(self):
        cases = [
            ('Mailvane_VerifyEmailAddress("Syntax"; " ada@example.org ")',
             "Verified.\nada@example.org"),
            ('Mailvane_VerifyEmailAddress(""; "Ada Lovelace <ada@example.org>")',
             "Verified.\nAda Lovelace <ada@example.org>"),
            ('Mailvane_VerifyEmailAddress("syntax"; "not an address")',
             PREFIX + "Email failed syntax check. (It doesn't \"look\" like an email address.)"),
            ('Mailvane_VerifyEmailAddress("Domain"; "")',
             PREFIX + "You must specify either \"Syntax\" or \"Server\" as the 'CheckType' "
             "parameter."),
            ('Mailvane_VerifyEmailAddress("Syntax"; "  ")',
             PREFIX + "You must specify an email address to verify ('EmailAddress' parameter)."),
        ]
        for calculation, answer in cases:
            with self.subTest(calculation=calculation):
                self.assertEqual(self.tabrix("eval", calculation).stdout.rstrip("\n"), answer)

    def test_server_checks(self):
        cases = [
            # VRFY confirms: the server's reply comes back.
            ('Mailvane_VerifyEmailAddress("Server"; "known@verify.test"; 20; {main})',
             "Verified.\nKnown User <known@verify.test>", {"main": 1}),
            # VRFY 252 or 502, then RCPT accepted over a second connection.
            ('Mailvane_VerifyEmailAddress("host"; "Maybe <maybe@verify.test>"; 20; {main})',
             "Verified.\nmaybe@verify.test", {"main": 2}),
            ('Mailvane_VerifyEmailAddress("HOST"; "five02@verify.test"; 20; {main})',
             "Verified.\nfive02@verify.test", {"main": 2}),
            ('Mailvane_VerifyEmailAddress("Server"; "refused@verify.test"; 20; {main})',
             PREFIX + "SMTP Server Error from RCPT TO command: 5.1.1 No such user", {"main": 2}),
            ('Mailvane_VerifyEmailAddress("Server"; "gone@verify.test"; 20; {main})',
             PREFIX + "SMTP Server Error from RCPT TO command: 5.1.1 No such user", {"main": 2}),
            ('Mailvane_VerifyEmailAddress("Server"; "any@verify.test"; 20; {badmail})',
             PREFIX + "SMTP Server Error from MAIL FROM command: 5.7.1 Sender refused",
             {"badmail": 2}),
            ('Mailvane_VerifyEmailAddress("Server"; "any@verify.test"; 20; {badrset})',
             PREFIX + "SMTP Server Error from RSET command: 4.3.0 Going away", {"badrset": 1}),
            # No MX record: the domain itself is the mail host.
            ('Mailvane_VerifyEmailAddress("Server"; "known@nomx.test"; 20; {main})',
             "Verified.\nknown@nomx.test", {"main": 2}),
            ('Mailvane_VerifyEmailAddress("Server"; "someone@high.test"; 20; {main})',
             PREFIX + "Could not lookup MX Record for email address domain.", {}),
            ('Mailvane_VerifyEmailAddress("Server"; "nobody"; 20; {main})',
             PREFIX + "Email failed syntax check. (It doesn't \"look\" like an email address.)",
             {}),
            # A negative Timeout gives the lookup up at once: the domain is tried directly.
            ('Mailvane_VerifyEmailAddress("Server"; "known@direct.test"; -1; {main})',
             "Verified.\nknown@direct.test", {"main": 2}),
        ]
        jobs = [{"calculation": calculation} for calculation, _, _ in cases]
        # The From preference's default and a bare placeholder are refused before anything is
        # asked.
        jobs.append({"preferences": "",
                     "calculation": 'Mailvane_VerifyEmailAddress("Server"; "maybe@verify.test"; '
                                    '20; {main})'})
        jobs.append({"preferences": "From=  YOU@example.COM ",
                     "calculation": 'Mailvane_VerifyEmailAddress("Server"; "maybe@verify.test"; '
                                    '20; {main})'})
        # With validation off the cleaner lets such texts through; the check refuses them before
        # any query. A Timeout of 0 takes the preference.
        unvalidated = "From=checker@example.org\rDisableEmailValidation=1\rTimeout=15"
        for address in ("nobody", "nobody@"):
            jobs.append({"preferences": unvalidated,
                         "calculation": f'Mailvane_VerifyEmailAddress("Server"; "{address}"; 0; '
                                        '{main})'})
        jobs.append({"preferences": unvalidated,
                     "calculation": 'Mailvane_VerifyEmailAddress("Server"; "maybe@verify.test"; 0; '
                                    '{main})'})
        jobs.append({"script": 'Perform "Mailvane Verify Email Address" (2; "maybe@verify.test"; 20)\n'
                               'Perform "Mailvane Verify Email Address" (0; "Ann <ann@verify.test>")\n'})
        answers = self.run_inside(jobs)
        for (calculation, answer, connections), got in zip(cases, answers):
            with self.subTest(calculation=calculation):
                self.assertEqual(got["output"].rstrip("\n"), answer)
                self.assertEqual({name: verbs.count("QUIT")
                                  for name, verbs in got["received"].items()}, connections)
        default_from, placeholder, no_at, no_domain, preference_timeout, step = answers[len(cases):]
        self.assertEqual(no_at["output"].rstrip("\n"), PREFIX + "Email Address did not have an @ symbol.")
        self.assertEqual(no_domain["output"].rstrip("\n"),
                         PREFIX + "Email Address did not have a domain part.")
        self.assertEqual(no_at["received"], {})
        self.assertEqual(no_domain["received"], {})
        self.assertEqual(preference_timeout["output"].rstrip("\n"), "Verified.\nmaybe@verify.test")
        for refused in (default_from, placeholder):
            self.assertEqual(refused["output"].rstrip("\n"), PREFIX + "You must set a from email "
                             "address either in the configuration dialog or with the SetFrom "
                             "function before using this VerifyEmailAddress function.")
            self.assertEqual(refused["received"], {})
        # The step always asks port 25; without a check type it checks the syntax.
        self.assertEqual(step["output"].splitlines(), [
            "Verified.", "maybe@verify.test", "error 0", "Verified.", "Ann <ann@verify.test>",
            "error 0"])
        self.assertEqual(list(step["received"]), ["port25"])
        for got in answers:
            for verbs in got["received"].values():
                for forbidden in ("DATA", "AUTH", "STARTTLS"):
                    self.assertNotIn(forbidden, verbs)
                self.assertEqual(verbs.count("QUIT"), verbs.count("EHLO") + verbs.count("HELO"))


if __name__ == "__main__":
    if sys.argv[1:] == ["--inside"]:
        inside(json.load(sys.stdin))
    else:
        unittest.main()
