#!/usr/bin/python3
"""How fast the e-mail plug-in sends through `tabrix`, beside the curl command-line tool sending
the very bytes the plug-in wrote, both to Postfix's smtp-sink on 127.0.0.1.

Two connection policies: one connection per message (Mailvane_Send alone; one curl invocation per
message) and one kept connection (Mailvane_Connect, then N sends; N transfers in one curl
invocation, which keeps its connection). Two messages: a 2 KB text message and one with a 1 MB
attachment. Then the peak memory (maximum resident set size) of one tabrix process sending a 50 MB
attachment, beside one sending the text message.

The time of a tabrix process that only composes the message is taken off, so that the rates are
those of the sends. A message with an attachment needs Mailvane_SetAttachment; while this build
has none, the attachment rows are left out and say so.

Usage: compare_sending_with_curl.py [BUILD_DIR] [MESSAGES]   (default build, 200)"""

import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests",
                                "support"))
import mail_server  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
BUILD = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(ROOT, "build")
MESSAGES = int(sys.argv[2]) if len(sys.argv) > 2 else 200
TABRIX = os.path.join(BUILD, "bin", "tabrix")
PLUGINS = os.path.join(BUILD, "plugins")
SENDER = "sender@example.org"
RECIPIENT = "to@example.org"
ROUNDS = 3


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Sandbox:
    """A scratch HOME, XDG folders and TMPDIR for tabrix, with the plug-in's preferences."""

    def __init__(self, port):
        self.folder = tempfile.mkdtemp(prefix="tbx-send-bench-")
        home = os.path.join(self.folder, "home")
        for sub in (".config", ".local/share", ".cache", "tmp"):
            os.makedirs(os.path.join(home, sub))
        bundle = os.path.join(self.folder, "host", "Library", "Application Support", "Tabrix",
                              "Applications", "Tabrix Studio", "Tabrix.app")
        os.makedirs(bundle)
        self.env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                        XDG_DATA_HOME=os.path.join(home, ".local/share"),
                        XDG_CACHE_HOME=os.path.join(home, ".cache"),
                        TMPDIR=os.path.join(home, "tmp"), TBX_HOST_BUNDLE=bundle, TZ="UTC",
                        LC_ALL="C.UTF-8")
        self.use_port(port)

    def use_port(self, port):
        mail_server.write_mail_preferences(self.env, f"Host=127.0.0.1\rPort={port}\rTimeout=60")

    def tabrix(self, calculations, measure_memory=False):
        """Runs one tabrix process; answers (seconds, peak kilobytes or None, output lines)."""
        script = os.path.join(self.folder, "script.txt")
        with open(script, "w", encoding="utf-8") as file:
            file.write("\n".join(calculations) + "\n")
        command = [TABRIX, "--plugins", PLUGINS, "run", script]
        if measure_memory:
            command = ["/usr/bin/time", "-f", "PEAK %M"] + command
        start = time.perf_counter()
        done = subprocess.run(command, env=self.env, capture_output=True, text=True, check=True)
        elapsed = time.perf_counter() - start
        peak = re.search(r"PEAK (\d+)", done.stderr)
        return elapsed, int(peak.group(1)) if peak else None, done.stdout.splitlines()


def compose(attachment):
    calculations = [f'Mailvane_SetFrom("{SENDER}")', f'Mailvane_SetTo("{RECIPIENT}")',
                    'Mailvane_SetSubject("Benchmark")']
    line = "A line of the text body, long enough to look like prose in a message, and no longer."
    calculations.append('Mailvane_SetBody("' + "¶".join([line] * 24) + '")')
    if attachment:
        calculations.append(f'Mailvane_SetAttachment("{attachment}")')
    return calculations


def has_function(sandbox, name):
    listing = subprocess.run([TABRIX, "--plugins", PLUGINS, "functions"], env=sandbox.env,
                             capture_output=True, text=True, check=True).stdout
    return f"function {name} " in listing


def best_rate(sandbox, calculations, baseline_calculations, count):
    """Messages per second from the fastest of ROUNDS runs, less the fastest composing process."""
    baseline = min(sandbox.tabrix(baseline_calculations)[0] for _ in range(ROUNDS))
    fastest = None
    for _ in range(ROUNDS):
        elapsed, _, lines = sandbox.tabrix(calculations)
        sent = sum(line == "Email Sent Successfully." for line in lines)
        if sent != count:
            raise SystemExit(f"tabrix sent {sent} of {count}: {lines[-3:]}")
        fastest = elapsed if fastest is None else min(fastest, elapsed)
    sending = fastest - baseline
    # Sends that take less than a twentieth of the process are within the noise of starting it.
    return count / sending if sending > fastest / 20 else None


def captured_message(sandbox, calculations):
    """The bytes the plug-in sends for the message, as a real server received them."""
    with mail_server.MailServer() as server:
        sandbox.use_port(server.port)
        sandbox.tabrix(calculations + ["Mailvane_Send"])
        assert server.wait_for_messages(1)
        content = server.records()["messages"][0]["content"].encode("latin-1")
    return content


def curl_rate(port, message_file, count, kept):
    url = f"smtp://127.0.0.1:{port}"
    envelope = ["--mail-from", SENDER, "--mail-rcpt", RECIPIENT]
    best = None
    for _ in range(ROUNDS):
        start = time.perf_counter()
        if kept:
            transfers = []
            for _ in range(count):
                transfers += ["-T", message_file, url]
            subprocess.run(["curl", "-sS", *envelope, *transfers], check=True,
                           stdout=subprocess.DEVNULL)
        else:
            for _ in range(count):
                subprocess.run(["curl", "-sS", *envelope, "-T", message_file, url], check=True,
                               stdout=subprocess.DEVNULL)
        rate = count / (time.perf_counter() - start)
        best = rate if best is None else max(best, rate)
    return best


def main():
    if not shutil.which("smtp-sink") and not os.path.exists("/usr/sbin/smtp-sink"):
        raise SystemExit("smtp-sink (Debian's postfix) is missing: run scripts/bootstrap")
    port = free_port()
    sink = subprocess.Popen(["/usr/sbin/smtp-sink", "-u", "nobody", f"127.0.0.1:{port}", "256"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    sandbox = Sandbox(port)
    try:
        time.sleep(0.5)
        attachments = {}
        if has_function(sandbox, "Mailvane_SetAttachment"):
            for megabytes in (1, 50):
                path = os.path.join(sandbox.folder, f"data-{megabytes}.bin")
                with open(path, "wb") as file:
                    file.write(os.urandom(megabytes * 1024 * 1024))
                attachments[megabytes] = path
        else:
            print("Mailvane_SetAttachment is not in this build: the attachment rows are left out")

        print(f"{'message':<16} {'policy':<22} {'plug-in msg/s':>14} {'curl msg/s':>11} "
              f"{'ratio':>6}")
        for label, attachment in [("2 KB text", None)] + (
                [("1 MB attachment", attachments[1])] if attachments else []):
            message = compose(attachment)
            content = captured_message(sandbox, message)
            message_file = os.path.join(sandbox.folder, "message.eml")
            with open(message_file, "wb") as file:
                file.write(content)
            sandbox.use_port(port)
            count = MESSAGES if attachment is None else max(MESSAGES // 10, 5)
            own = best_rate(sandbox, message + ["Mailvane_Send"] * count, message, count)
            kept = best_rate(sandbox, message + ["Mailvane_Connect"] +
                             ["Mailvane_Send"] * count + ["Mailvane_Disconnect"],
                             message, count)
            curl_own = curl_rate(port, message_file, count, kept=False)
            curl_kept = curl_rate(port, message_file, count, kept=True)
            for policy, ours, theirs in (("connection per message", own, curl_own),
                                         ("one kept connection", kept, curl_kept)):
                if ours is None:
                    print(f"{label:<16} {policy:<22} {'(noise)':>14} {theirs:>11.1f} "
                          f"{'-':>6}  more messages needed")
                    continue
                print(f"{label:<16} {policy:<22} {ours:>14.1f} {theirs:>11.1f} "
                      f"{ours / theirs:>6.2f}")

        _, text_peak, lines = sandbox.tabrix(compose(None) + ["Mailvane_Send"],
                                             measure_memory=True)
        assert lines[-1] == "Email Sent Successfully.", lines[-3:]
        print(f"peak memory, one send of the text message: {text_peak / 1024:.1f} MiB")
        if attachments:
            _, big_peak, lines = sandbox.tabrix(compose(attachments[50]) + ["Mailvane_Send"],
                                                measure_memory=True)
            assert lines[-1] == "Email Sent Successfully.", lines[-3:]
            print(f"peak memory, one send with a 50 MB attachment: {big_peak / 1024:.1f} MiB")
    finally:
        sink.terminate()
        sink.wait()
        shutil.rmtree(sandbox.folder, ignore_errors=True)


if __name__ == "__main__":
    main()
