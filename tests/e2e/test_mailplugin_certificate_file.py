"""The certificate-authority file the e-mail plug-in writes into its preferences folder at every
start-up, driven through `tabrix` with the built bundle and with test copies of it."""

import glob
import os
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
import mail_server  # noqa: E402

BUNDLE = "Mailvane_Plus.tbplugin"
COPY_NAME = "curl-ca-bundle.crt"
HEADER = [b"## Installed by Mailvane Plus.",
          b"## Any changes made to this file, will be overwritten on startup."]


def certificate_count(path):
    result = subprocess.run(["openssl", "storeutl", "-noout", "-certs", path],
                            capture_output=True, text=True, check=True)
    last = result.stdout.strip().splitlines()[-1]
    return int(last.split(":")[1])


class CertificateFileTest(harness.SandboxedTestCase):

    def preferences_folder(self):
        return os.path.join(self.env["XDG_CONFIG_HOME"], "Preferences", "HLX", "Mailvane Plus")

    def start_up(self, plugins=harness.PLUGINS_DIR):
        result = subprocess.run([harness.TABRIX, "--plugins", plugins, "eval", "Mailvane_VersionNumber"],
                                env=self.env, capture_output=True, text=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.strip(), "06000000")

    def bundle_copy(self, resource_bytes):
        """A copy of the built bundle whose resource holds the bytes (None: no resource)."""
        plugins = os.path.join(self.scratch, "plugins")
        shutil.copytree(os.path.join(harness.PLUGINS_DIR, BUNDLE), os.path.join(plugins, BUNDLE))
        resource = os.path.join(plugins, BUNDLE, "Contents", "Resources", COPY_NAME)
        os.remove(resource)
        if resource_bytes is not None:
            with open(resource, "wb") as file:
                file.write(resource_bytes)
        return plugins

    def turn_debug_mode_on(self):
        os.makedirs(os.path.join(self.env["HOME"], "Desktop"), exist_ok=True)
        folder = os.path.join(self.preferences_folder(), "6.0")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "Mailvane Plus Prefs"), "wb") as file:
            file.write(b"DebugMode=1")

    def debug_log(self):
        text = ""
        for path in glob.glob(os.path.join(self.env["HOME"], "Desktop", "*Debug Logs", "*")):
            with open(path, "rb") as file:
                text += file.read().decode("utf-8", "replace")
        return text

    def read_copy(self):
        with open(os.path.join(self.preferences_folder(), COPY_NAME), "rb") as file:
            return file.read()

    def test_two_start_ups_leave_one_fresh_copy(self):
        self.start_up()
        with open(os.path.join(self.preferences_folder(), COPY_NAME), "ab") as file:
            file.write(b"hand edit\r\n")
        self.start_up()
        self.assertEqual([name for name in os.listdir(self.preferences_folder())
                          if name.startswith("curl")], [COPY_NAME])
        contents = self.read_copy()
        self.assertNotIn(b"hand edit", contents)
        lines = contents.split(b"\r\n")
        self.assertEqual(lines[:2], HEADER)
        self.assertEqual(contents.count(HEADER[0]), 1)
        self.assertNotIn(b"\n", contents.replace(b"\r\n", b""), "every line ends in CR LF")
        resource = os.path.join(harness.PLUGINS_DIR, BUNDLE, "Contents", "Resources", COPY_NAME)
        copy = os.path.join(self.preferences_folder(), COPY_NAME)
        self.assertGreater(certificate_count(resource), 0)
        self.assertEqual(certificate_count(copy), certificate_count(resource))

    def test_an_unchanged_copy_is_left_alone(self):
        self.start_up()
        copy = os.path.join(self.preferences_folder(), COPY_NAME)
        before = os.stat(copy)
        self.start_up()
        after = os.stat(copy)
        self.assertEqual((after.st_ino, after.st_mtime_ns), (before.st_ino, before.st_mtime_ns))

    def test_processes_starting_and_sending_at_once_all_send(self):
        # Sixteen Tabrix processes with one HOME start and send at the same time, over a copy that
        # the first of them find out of date and replace.
        self.start_up()
        with open(os.path.join(self.preferences_folder(), COPY_NAME), "ab") as file:
            file.write(b"hand edit\r\n")
        with mail_server.MailServer() as server:
            mail_server.write_mail_preferences(self.env, f"Host=127.0.0.1\rPort={server.port}")
            processes = [
                subprocess.Popen(
                    [harness.TABRIX, "--plugins", harness.PLUGINS_DIR, "eval",
                     f'Mailvane_QuickSet("a@example.org"; "b{index}@example.org"; "Hi"; "Text")',
                     "Mailvane_Send"],
                    env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                for index in range(16)]
            for process in processes:
                stdout, stderr = process.communicate(timeout=120)
                self.assertEqual((process.returncode, stdout.splitlines()[-1:], stderr),
                                 (0, ["Email Sent Successfully."], ""))
            self.assertTrue(server.wait_for_messages(16))
        self.assertNotIn(b"hand edit", self.read_copy())
        self.assertEqual([name for name in os.listdir(self.preferences_folder())
                          if name.startswith("curl")], [COPY_NAME], "no new copy is left beside it")

    def test_line_ends_of_the_resource_become_cr_lf(self):
        self.start_up(self.bundle_copy(b"one\ntwo\r\nthree\rfour"))
        self.assertEqual(self.read_copy(), b"\r\n".join(HEADER + [b"one", b"two", b"three", b"four"]))

    def test_a_copy_of_a_resource_with_mixed_line_ends_is_left_alone(self):
        # Lines of every ending, a CR LF across the place where the start-up compare reads the
        # resource in two pieces (16 KB), and a last line break.
        lines = [b"x" * 16383, b"after the cut", b"", b"cr only", b"lf only"] + [b"y" * 70] * 600
        resource = (lines[0] + b"\r\n" + lines[1] + b"\n\r" + lines[3] + b"\r" + lines[4] + b"\n"
                    + b"\r\n".join(lines[5:]) + b"\n")
        plugins = self.bundle_copy(resource)
        self.start_up(plugins)
        self.assertEqual(self.read_copy(), b"\r\n".join(HEADER + lines))
        copy = os.path.join(self.preferences_folder(), COPY_NAME)
        before = os.stat(copy)
        self.start_up(plugins)
        after = os.stat(copy)
        self.assertEqual((after.st_ino, after.st_mtime_ns), (before.st_ino, before.st_mtime_ns))

    def test_an_empty_resource_gives_the_two_comment_lines(self):
        self.start_up(self.bundle_copy(b""))
        self.assertEqual(self.read_copy().split(b"\r\n")[:2], HEADER)
        self.assertEqual(self.read_copy().rstrip(b"\r\n"), b"\r\n".join(HEADER))

    def test_a_missing_resource_leaves_no_copy(self):
        self.turn_debug_mode_on()
        self.start_up()
        self.assertTrue(os.path.exists(os.path.join(self.preferences_folder(), COPY_NAME)))
        self.start_up(self.bundle_copy(None))
        self.assertFalse(os.path.exists(os.path.join(self.preferences_folder(), COPY_NAME)),
                         "the older copy is gone too")
        self.assertIn("Could not export cURL CA file: Could not make URL for Resource",
                      self.debug_log())

    def test_a_preferences_folder_with_non_ascii_characters(self):
        config = os.path.join(self.scratch, "Конфигурация Ünïcødé")
        os.makedirs(config)
        self.env["XDG_CONFIG_HOME"] = config
        self.start_up()
        self.assertEqual(self.read_copy().split(b"\r\n")[:2], HEADER)


if __name__ == "__main__":
    unittest.main()
