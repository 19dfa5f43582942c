"""Mailvane_Send's UseIPOnly through `tabrix`: the EHLO name becomes "[" + the machine's address +
"]", read from the network state. Each case runs in a network namespace of its own, so the test
decides which addresses the machine has: one (a veth end with 10.9.8.7), or none (loopback only),
where libcurl's own EHLO name is used. Without the right to make namespaces the test is skipped."""

import json
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402

ADDRESS = "10.9.8.7"


def run_in_namespace(with_address, use_ip_only, environment_json):
    """Inside the namespace: brings the interfaces up, sends one message to a server on
    127.0.0.1 and prints the EHLO argument the server saw and Send's answer as JSON."""
    import mail_server

    def ip(*arguments):
        subprocess.run(["ip", *arguments], check=True)

    ip("link", "set", "lo", "up")
    if with_address:
        ip("link", "add", "v0", "type", "veth", "peer", "name", "v1")
        ip("addr", "add", ADDRESS + "/24", "dev", "v0")
        ip("link", "set", "v0", "up")
    environment = json.loads(environment_json)
    with mail_server.MailServer() as server:
        mail_server.write_mail_preferences(
            environment, f"Host=127.0.0.1\rPort={server.port}\rFQDN=client.test")
        answer = subprocess.run(
            [harness.TABRIX, "--plugins", harness.PLUGINS_DIR, "eval",
             'Mailvane_QuickSet("Sender <sender@example.org>"; "to@example.org"; "s"; "b")',
             f"Mailvane_Send(0; 0; {1 if use_ip_only else 0})"],
            env=environment, capture_output=True, text=True, timeout=120).stdout
        server.wait_for_sessions(1)
        ehlo = [argument for verb, argument in server.records()["commands"] if verb == "EHLO"]
    print(json.dumps({"ehlo": ehlo, "answer": answer.split("\n")[-2]}))


class UseIPOnlyTest(harness.SandboxedTestCase):

    def send_in_namespace(self, with_address, use_ip_only):
        result = subprocess.run(
            ["unshare", "--net", sys.executable, os.path.abspath(__file__), "--in-namespace",
             str(int(with_address)), str(int(use_ip_only)), json.dumps(self.env)],
            capture_output=True, text=True, timeout=180, env=os.environ)
        if result.returncode != 0 and "unshare" in result.stderr:
            self.skipTest("no network namespaces here: " + result.stderr.strip())
        self.assertEqual(result.returncode, 0, result.stderr)
        return json.loads(result.stdout.strip().splitlines()[-1])

    def test_the_ehlo_name_in_each_network(self):
        one = self.send_in_namespace(with_address=True, use_ip_only=True)
        self.assertEqual(one, {"ehlo": [f"[{ADDRESS}]"], "answer": "Email Sent Successfully."})
        # Without UseIPOnly the FQDN preference names the client.
        self.assertEqual(self.send_in_namespace(with_address=True, use_ip_only=False)["ehlo"],
                         ["client.test"])
        # With no address to give, libcurl's own name is used: never a bracketed address.
        none = self.send_in_namespace(with_address=False, use_ip_only=True)
        self.assertEqual(none["answer"], "Email Sent Successfully.")
        [name] = none["ehlo"]
        self.assertFalse(name.startswith("["), name)
        self.assertNotEqual(name, "client.test")


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "--in-namespace":
        run_in_namespace(sys.argv[2] == "1", sys.argv[3] == "1", sys.argv[4])
    else:
        unittest.main()
