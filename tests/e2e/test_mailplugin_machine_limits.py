"""The e-mail plug-in on machines set up as users' machines are, one table of rows, each run
through `tabrix` in a process of its own: Mailvane_File_Write's every action on a full disk, every
writer under a file-size limit (`ulimit -f 100`, its start-up included), preferences that cannot be
saved, a server on the IPv6 loopback address, and a server that takes a message and never confirms
it. A failure answers its error, leaves every file as it was and leaves nothing of its own.

The full disk is a small tmpfs mounted in a mount namespace of the row's own process (the check of
what is left runs there too); without the right to make one the rows are skipped."""

import collections
import hashlib
import json
import os
import resource
import shutil
import signal
import socket
import subprocess
import sys
import threading
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402

# `ulimit -f 100`: 100 blocks of 1,024 bytes.
FILE_SIZE_LIMIT = 102400
NOBODY = "65534"
OLD = "o" * 60000
BIG = "x" * 150000
PRODUCT_FOLDER = ("Preferences", "HLX", "Mailvane Plus")
PREFS_FILE = PRODUCT_FOLDER + ("6.0", "Mailvane Plus Prefs")
UNCONFIRMED = ("ERROR: Send: Error sending email; The server took the message but did not "
               "confirm it in time, so it may or may not deliver it.")
MESSAGE = 'Mailvane_QuickSet("Sender <sender@example.org>"; "to@example.org"; "Minutes"; "At ten.")'

# setting: where the row runs ("full disk", "file-size limit", "config home is a file",
# "read-only home", "missing home", "IPv6 server", "silent after the message");
# files: the files of the row's folder (name -> contents), before and, unchanged, after;
# lines: the calculations, one a line, with {folder}, {config} (XDG_CONFIG_HOME), {port} and
# {big} filled in; answers: what tabrix prints, with the same fields filled in; ui: the row's user
# actions, when it shows a window.
Row = collections.namedtuple("Row", "name setting files lines answers ui", defaults=(None,))

WRITE_FAILED = "ERROR: File_Write: Error writing to file stream."
ROWS = [
    Row("Overwrite on a full disk", "full disk", {"report.txt": OLD},
        ['Mailvane_File_Write("{big}"; "{folder}/report.txt"; "Overwrite")'], [WRITE_FAILED]),
    # The file's last page has room for part of the text: what was appended is cut back.
    Row("Append on a full disk", "full disk", {"report.txt": OLD},
        ['Mailvane_File_Write("{big}"; "{folder}/report.txt"; "Append")'], [WRITE_FAILED]),
    Row("a new file on a full disk", "full disk", {"report.txt": OLD},
        ['Mailvane_File_Write("{big}"; "{folder}/new.txt"; "Abort")'], [WRITE_FAILED]),
    Row("Backup on a full disk", "full disk", {"report.txt": OLD},
        ['Mailvane_File_Write("{big}"; "{folder}/report.txt"; "Backup")'], [WRITE_FAILED]),
    Row("Unique on a full disk", "full disk", {"report.txt": OLD},
        ['Mailvane_File_Write("{big}"; "{folder}/report.txt"; "Unique")'], [WRITE_FAILED]),
    Row("a preference set on a full disk", "full disk", {},
        ['Mailvane_Configure("SET"; "Host"; "mail.example.org")'],
        ["ERROR: Configure: Could not Save Prefs: cannot write {config}/" + "/".join(PREFS_FILE)
         + ": writing failed: No space left on device"]),

    Row("Overwrite over the file-size limit", "file-size limit", {"report.txt": OLD},
        ['Mailvane_File_Write("{big}"; "{folder}/report.txt"; "Overwrite")'], [WRITE_FAILED]),
    Row("Append over the file-size limit", "file-size limit", {"report.txt": OLD},
        ['Mailvane_File_Write("' + OLD + '"; "{folder}/report.txt"; "Append")'], [WRITE_FAILED]),
    Row("a new file over the file-size limit", "file-size limit", {},
        ['Mailvane_File_Write("{big}"; "{folder}/new.txt")'], [WRITE_FAILED]),
    Row("Backup over the file-size limit", "file-size limit", {"report.txt": OLD},
        ['Mailvane_File_Write("{big}"; "{folder}/report.txt"; "Backup")'], [WRITE_FAILED]),
    Row("a copy over the file-size limit", "file-size limit", {"source.bin": BIG},
        ['Mailvane_File_Copy("{folder}/source.bin"; "{folder}/copy.bin")'],
        ["ERROR: File_Copy: File copy failed: Could not copy file: source.bin to: copy.bin; "
         "System Error: \u201csource.bin\u201d couldn\u2019t be copied. (File too large)"]),
    Row("a preference set over the file-size limit", "file-size limit", {},
        ['Mailvane_Configure("SET"; "TextFooter"; "{big}")'],
        ["ERROR: Configure: Could not Save Prefs: cannot write {config}/" + "/".join(PREFS_FILE)
         + ": writing failed: File too large"]),
    # At every start of these rows the plug-in fails to write its 223 KB authorities file into a
    # fresh configuration folder: it still answers, and leaves no part of the file (checked after
    # every row of this setting).
    Row("the start-up over the file-size limit", "file-size limit", {},
        ["Mailvane_VersionNumber"], ["06000000"]),

    Row("a preference set with XDG_CONFIG_HOME naming a file", "config home is a file", {},
        ['Mailvane_Configure("SET"; "Host"; "mail.example.org")'],
        ["ERROR: Configure: Could not Save Prefs: cannot make the folder {config}: Not a "
         "directory"]),
    Row("the configuration dialog's OK with XDG_CONFIG_HOME naming a file",
        "config home is a file", {}, ['Mailvane_Configure("Basics")'],
        ["ERROR: Configure: Could not Save Prefs: cannot make the folder {config}: Not a "
         "directory"],
        ui="key key Return\nkey key Return\n"),
    Row("a preference set in a read-only home", "read-only home", {},
        ['Mailvane_Configure("SET"; "Host"; "mail.example.org")'],
        ["ERROR: Configure: Could not Save Prefs: cannot open {config}/" + "/".join(PREFS_FILE)
         + ".lock: Read-only file system"]),
    Row("a preference set without a home", "missing home", {},
        ['Mailvane_Configure("SET"; "Host"; "mail.example.org")'],
        ["ERROR: Configure: Could not Save Prefs: cannot make the folder {config}: Permission "
         "denied"]),

    Row("a server on the IPv6 loopback address", "IPv6 server", {},
        [MESSAGE, 'Mailvane_SetHost("::1"; {port})', "Mailvane_Send",
         'Mailvane_SetHost("[::1]"; {port})', "Mailvane_Send"],
        ["From set to: Sender <sender@example.org>", "Tos set to: to@example.org",
         "Subject set to: Minutes", "Body set to:", "At ten.",
         "Host set to: '::1'; Port set to: {port}.", "Email Sent Successfully.",
         "Host set to: '[::1]'; Port set to: {port}.", "Email Sent Successfully."]),
    Row("a server silent after the message", "silent after the message", {},
        [MESSAGE, 'Mailvane_SetHost("127.0.0.1"; {port})', "Mailvane_Send"],
        ["From set to: Sender <sender@example.org>", "Tos set to: to@example.org",
         "Subject set to: Minutes", "Body set to:", "At ten.",
         "Host set to: '127.0.0.1'; Port set to: {port}.", UNCONFIRMED]),
]


def digest(text):
    return hashlib.md5(text.encode("latin-1")).hexdigest()


def folder_state(folder, leave_out=()):
    """The files in the folder by name, each as the digest of its contents; folders as None."""
    state = {}
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if name in leave_out:
            continue
        if os.path.isdir(path):
            state[name] = None
        else:
            with open(path, "rb") as stream:
                state[name] = hashlib.md5(stream.read()).hexdigest()
    return state


def write_files(folder, files):
    os.makedirs(folder, exist_ok=True)
    for name, contents in files.items():
        with open(os.path.join(folder, name), "w", encoding="latin-1") as stream:
            stream.write(contents)


def fill_disk(folder):
    """Writes into a filler file until the disk refuses a single byte more."""
    with open(os.path.join(folder, "filler"), "wb", buffering=0) as stream:
        block = b"f" * 1024
        while True:
            try:
                if stream.write(block) == 0:
                    return
            except OSError:
                break
        while True:
            try:
                if stream.write(b"f") == 0:
                    return
            except OSError:
                return


def run_tabrix(command, environment, lines, work, ui=None, before_exec=None):
    """Runs the lines as one tabrix script kept in the folder `work`, with the user actions when
    given; answers the finished process."""
    script = os.path.join(work, "script.txt")
    with open(script, "w", encoding="utf-8") as stream:
        stream.write("\n".join(lines) + "\n")
    arguments = [*command, "--plugins", harness.PLUGINS_DIR]
    if ui is not None:
        actions = os.path.join(work, "actions.txt")
        with open(actions, "w", encoding="utf-8") as stream:
            stream.write(ui)
        arguments += ["--ui-script", actions]
    return subprocess.run([*arguments, "run", script], env=environment, capture_output=True,
                          text=True, timeout=300, preexec_fn=before_exec,
                          restore_signals=before_exec is None)


def on_full_disk(request_json):
    """Inside the row's mount namespace: mounts a small tmpfs at the folder, writes the row's
    files, fills the disk, runs tabrix, and prints what it answered and what the disk holds."""
    request = json.loads(request_json)
    folder = request["folder"]
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", folder], check=True)
    write_files(folder, request["files"])
    os.makedirs(request["config"])
    fill_disk(folder)
    result = run_tabrix([harness.TABRIX], request["environment"], request["lines"],
                        request["work"])
    print(json.dumps({"returncode": result.returncode, "stdout": result.stdout,
                      "stderr": result.stderr,
                      "files": folder_state(folder, leave_out=("filler", "config")),
                      "prefs": os.path.exists(os.path.join(request["config"], *PREFS_FILE))}))


def in_read_only_home(request_json):
    """Inside the row's mount namespace: saves a preference, makes the home read-only, runs the
    row, and prints what it answered and the preferences file after."""
    request = json.loads(request_json)
    environment, work = request["environment"], request["work"]
    home = environment["HOME"]
    first = run_tabrix([harness.TABRIX], environment,
                       ['Mailvane_Configure("SET"; "Host"; "before.example.org")'], work)
    subprocess.run(["mount", "--bind", home, home], check=True)
    subprocess.run(["mount", "-o", "remount,bind,ro", home], check=True)
    result = run_tabrix([harness.TABRIX], environment, request["lines"], work)
    with open(os.path.join(environment["XDG_CONFIG_HOME"], *PREFS_FILE), "rb") as stream:
        prefs = stream.read().decode("utf-8-sig")
    print(json.dumps({"first": first.stdout, "returncode": result.returncode,
                      "stdout": result.stdout, "stderr": result.stderr, "prefs": prefs}))


class SilentAfterTheMessage:
    """A scripted SMTP peer on 127.0.0.1: it answers every command and takes the message, then
    never answers its end, until the client goes."""

    def __init__(self):
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.received = b""
        self.thread = threading.Thread(target=self._serve, daemon=True)

    def _serve(self):
        connection, _ = self.listener.accept()
        with connection, connection.makefile("rb") as lines:
            connection.sendall(b"220 mail.test ready\r\n")
            in_message = False
            for line in lines:
                self.received += line
                if in_message:
                    if line == b".\r\n":
                        break
                elif line[:4].upper() == b"EHLO":
                    connection.sendall(b"250 mail.test\r\n")
                elif line[:4].upper() == b"DATA":
                    connection.sendall(b"354 Go ahead\r\n")
                    in_message = True
                else:
                    connection.sendall(b"250 OK\r\n")
            # Silent from here on: whatever comes is read until the client closes.
            while lines.read(4096):
                pass

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exception):
        self.listener.close()
        self.thread.join(60)


def ipv6_loopback_missing():
    try:
        with socket.socket(socket.AF_INET6, socket.SOCK_STREAM) as probe:
            probe.bind(("::1", 0))
    except OSError as error:
        return f"no IPv6 loopback address here: {error}"
    return None


class MachineLimitsTest(harness.SandboxedTestCase):

    def fresh_sandbox(self):
        """A scratch folder, home and environment of the row's own; the row's files go into
        `folder`, its script into `work`."""
        harness.SandboxedTestCase.setUp(self)
        self.folder = os.path.join(self.scratch, "files")
        self.work = os.path.join(self.scratch, "work")
        os.makedirs(self.folder)
        os.makedirs(self.work)
        self.config = self.env["XDG_CONFIG_HOME"]

    def filled(self, texts, **fields):
        return [text.format(folder=self.folder, config=self.config, big=BIG, **fields)
                for text in texts]

    def check_answers(self, row, stdout, **fields):
        self.assertEqual(stdout.split("\n")[:-1], self.filled(row.answers, **fields))

    @staticmethod
    def expected_files(row):
        return {name: digest(contents) for name, contents in sorted(row.files.items())}

    def in_namespace(self, function, request):
        # The request goes in on standard input: a line of it may pass the limit of one argument.
        result = subprocess.run(
            ["unshare", "--mount", sys.executable, os.path.abspath(__file__), function],
            input=json.dumps(request), capture_output=True, text=True, timeout=600,
            env=os.environ)
        if result.returncode != 0 and "unshare" in result.stderr:
            self.skipTest("no mount namespace here: " + result.stderr.strip())
        self.assertEqual(result.returncode, 0, result.stderr)
        return json.loads(result.stdout.strip().splitlines()[-1])

    def run_full_disk(self, row):
        self.config = self.env["XDG_CONFIG_HOME"] = os.path.join(self.folder, "config")
        outcome = self.in_namespace("--on-full-disk", {
            "folder": self.folder, "config": self.config, "files": row.files,
            "environment": self.env, "work": self.work, "lines": self.filled(row.lines)})
        self.assertEqual(outcome["returncode"], 0, outcome["stderr"])
        self.check_answers(row, outcome["stdout"])
        self.assertEqual(outcome["files"], self.expected_files(row))
        self.assertFalse(outcome["prefs"], "no preferences file is left")

    def run_under_file_size_limit(self, row):
        write_files(self.folder, row.files)

        def limited():
            # As a user's shell gives it: a limit, and the signal a write beyond it raises at its
            # default; the host and the plug-in set it ignored, so that the write fails with EFBIG
            # instead of ending the process.
            signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
            resource.setrlimit(resource.RLIMIT_FSIZE, (FILE_SIZE_LIMIT, resource.RLIM_INFINITY))

        result = run_tabrix([harness.TABRIX], self.env, self.filled(row.lines), self.work,
                            before_exec=limited)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.check_answers(row, result.stdout)
        self.assertEqual(folder_state(self.folder), self.expected_files(row))
        # The authorities file could not be written: nothing of it, nor of its staging, is left.
        self.assertEqual(os.listdir(os.path.join(self.config, *PRODUCT_FOLDER)), ["6.0"])
        self.assertFalse(os.path.exists(os.path.join(self.config, *PREFS_FILE)))

    def run_with_preferences_failing(self, row):
        prefix = []
        if row.setting == "config home is a file":
            self.config = self.env["XDG_CONFIG_HOME"] = os.path.join(self.scratch, "config-file")
            with open(self.config, "w") as stream:
                stream.write("not a folder")
        else:
            if os.geteuid() != 0 or shutil.which("setpriv") is None:
                self.skipTest("another user's process needs root and setpriv")
            self.open_scratch_to_other_users()
            self.env["HOME"] = "/nonexistent-tbx-home"
            del self.env["XDG_CONFIG_HOME"]
            self.config = "/nonexistent-tbx-home/.config"
            prefix = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups"]
        result = run_tabrix([*prefix, harness.TABRIX], self.env, self.filled(row.lines),
                            self.work, ui=row.ui)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, "")
        self.check_answers(row, result.stdout)
        if row.setting == "config home is a file":
            with open(self.config) as stream:
                self.assertEqual(stream.read(), "not a folder")
        else:
            self.assertFalse(os.path.exists(self.env["HOME"]))

    def run_in_read_only_home(self, row):
        outcome = self.in_namespace("--in-read-only-home", {
            "environment": self.env, "work": self.work, "lines": self.filled(row.lines)})
        self.assertEqual(outcome["first"], "Preference set.\n")
        self.assertEqual(outcome["returncode"], 0, outcome["stderr"])
        self.check_answers(row, outcome["stdout"])
        self.assertIn('Host="before.example.org"', outcome["prefs"])

    def run_against_a_server(self, row):
        import mail_server
        if row.setting == "IPv6 server":
            missing = ipv6_loopback_missing()
            if missing:
                self.skipTest(missing)
            peer = mail_server.MailServer(host="::1")
        else:
            peer = SilentAfterTheMessage()
        # A short time-out: the peer never answers, so nothing races it.
        mail_server.write_mail_preferences(self.env, "Timeout=2")
        with peer:
            result = run_tabrix([harness.TABRIX], self.env, self.filled(row.lines, port=peer.port),
                                self.work)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.check_answers(row, result.stdout, port=peer.port)
            if row.setting == "IPv6 server":
                self.assertTrue(peer.wait_for_messages(2))
                self.assertEqual([message["rcpt_tos"] for message in peer.records()["messages"]],
                                 [["to@example.org"], ["to@example.org"]])
            else:
                self.assertIn(b"\r\nAt ten.\r\n.\r\n", peer.received)

    def test_each_row_in_a_process_of_its_own(self):
        runners = {"full disk": self.run_full_disk,
                   "file-size limit": self.run_under_file_size_limit,
                   "config home is a file": self.run_with_preferences_failing,
                   "missing home": self.run_with_preferences_failing,
                   "read-only home": self.run_in_read_only_home,
                   "IPv6 server": self.run_against_a_server,
                   "silent after the message": self.run_against_a_server}
        for row in ROWS:
            with self.subTest(row.name):
                self.fresh_sandbox()
                runners[row.setting](row)


if __name__ == "__main__":
    if sys.argv[1:] == ["--on-full-disk"]:
        on_full_disk(sys.stdin.read())
    elif sys.argv[1:] == ["--in-read-only-home"]:
        in_read_only_home(sys.stdin.read())
    else:
        unittest.main()
