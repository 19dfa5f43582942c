#!/usr/bin/python3
"""Whole-process row of sending on a kept connection: tabrix running Mailvane_Connect, 100 sends
of a small message and Mailvane_Disconnect, beside Python's smtplib sending the very bytes the
plug-in wrote 100 times over one connection, both to the same aiosmtpd server on 127.0.0.1,
alternating in pairs after a warm-up; peak memory of each side (the row helper of
bench/support/process_rows.sh prints the row).

Usage: kept_connection_rows.py BUILD_DIR [RUNS] [MESSAGES]   (defaults 3 and 100)"""

import os
import shlex
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
import mail_server  # noqa: E402

BUILD = os.path.abspath(sys.argv[1])
RUNS = sys.argv[2] if len(sys.argv) > 2 else "3"
MESSAGES = int(sys.argv[3]) if len(sys.argv) > 3 else 100
TABRIX = os.path.join(BUILD, "bin", "tabrix")
SENDER, RECIPIENT = "sender@example.org", "to@example.org"
LINE = "A line of the text body, long enough to look like prose in a message, and no longer."
COMPOSE = [f'Mailvane_SetFrom("{SENDER}")', f'Mailvane_SetTo("{RECIPIENT}")',
           'Mailvane_SetSubject("Benchmark")', 'Mailvane_SetBody("' + "¶".join([LINE] * 24) + '")']
SMTPLIB = """import smtplib, sys
message = open(sys.argv[2], "rb").read()
with smtplib.SMTP("127.0.0.1", int(sys.argv[1])) as connection:
    for _ in range(int(sys.argv[3])):
        connection.sendmail(sys.argv[4], [sys.argv[5]], message)
"""


def main():
    work = tempfile.mkdtemp(prefix="tbx-send-bench-")
    home = os.path.join(work, "home")
    for sub in (".config", ".local/share", ".cache", "tmp"):
        os.makedirs(os.path.join(home, sub))
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_DATA_HOME=os.path.join(home, ".local/share"),
               XDG_CACHE_HOME=os.path.join(home, ".cache"), TMPDIR=os.path.join(home, "tmp"),
               TZ="UTC", LC_ALL="C.UTF-8", build=BUILD, work=work, runs=RUNS)
    with mail_server.MailServer() as server:
        mail_server.write_mail_preferences(env, f"Host=127.0.0.1\rPort={server.port}\rTimeout=60")

        def script(name, lines):
            path = os.path.join(work, name)
            with open(path, "w", encoding="utf-8") as file:
                file.write("\n".join(lines) + "\n")
            return path

        one = script("one.txt", COMPOSE + ["Mailvane_Send"])
        subprocess.run([TABRIX, "--plugins", os.path.join(BUILD, "plugins"), "run", one], env=env,
                       check=True, capture_output=True)
        message = os.path.join(work, "message.eml")
        with open(message, "wb") as file:
            file.write(server.records()["messages"][0]["content"].encode("latin-1"))
        kept = script("kept.txt", COMPOSE + ["Mailvane_Connect"] + ["Mailvane_Send"] * MESSAGES +
                      ["Mailvane_Disconnect"])
        done = subprocess.run([TABRIX, "--plugins", os.path.join(BUILD, "plugins"), "run", kept],
                              env=env, check=True, capture_output=True, text=True).stdout
        sent = done.count("Email Sent Successfully.")
        if sent != MESSAGES:
            raise SystemExit(f"tabrix sent {sent} of {MESSAGES}: {done.splitlines()[-3:]}")
        ours = shlex.join([TABRIX, "--plugins", os.path.join(BUILD, "plugins"), "run", kept])
        peer = shlex.join(["/usr/bin/python3", "-c", SMTPLIB, str(server.port), message, str(MESSAGES),
                           SENDER, RECIPIENT])
        helper = os.path.join(ROOT, "bench", "support", "process_rows.sh")
        subprocess.run(["bash", "-c", f'source {shlex.quote(helper)}; row_header; row "$@"',
                        "row", "kept connection vs smtplib", f"{MESSAGES} sends", ours, peer],
                       env=env, check=True)
    subprocess.run(["rm", "-rf", work], check=True)


if __name__ == "__main__":
    main()
