"""The e-mail plug-in bundle loaded by tabrix and driven message by message through its entry
point: init answers, string requests, idle, session, file and plug-in shut-down."""

import json
import os
import shutil
import subprocess
import sys
import textwrap
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402

BUNDLE = os.path.join(harness.PLUGINS_DIR, "Mailvane_Plus.tbplugin")
BINARY = os.path.join(BUNDLE, "Contents", "MacOS", "Mailvane_Plus")

# Drives the bundle's TbExternCallProc directly from a child Python process with ctypes: each
# line of the script is a message; the answers are printed one a line.
DRIVER = textwrap.dedent(r"""
    import ctypes, json, sys
    sys.path.insert(0, E2E_DIR)
    from call_block import CallBlock as Block

    plugin = ctypes.CDLL(sys.argv[1])
    entry = plugin.TbExternCallProc
    entry.argtypes = [ctypes.POINTER(Block)]
    keep = []
    for line in sys.stdin:
        request = json.loads(line)
        block = Block()
        block.extension_version = request.get("version", 57)
        block.message = request["message"]
        block.parameter1 = request.get("p1", 0)
        block.parameter2 = request.get("p2", 0)
        block.parameter3 = request.get("p3", 0)
        if request["message"] == 0:
            utf16 = (request.get("text", "Tabrix Pro 16.0.1") + "\0").encode("utf-16-le")
            buffer = ctypes.create_string_buffer(utf16, len(utf16))
            keep.append(buffer)
            block.parameter2 = ctypes.addressof(buffer)
        buffer = None
        if request["message"] == 7:
            buffer = (ctypes.c_uint16 * 300)(*([0x23] * 300))
            block.result = ctypes.addressof(buffer)
        entry(ctypes.byref(block))
        if buffer is not None:
            units = bytes(buffer)
            print(json.dumps(units.decode("utf-16-le").rstrip("#")))
        else:
            print(json.dumps(block.result))
        sys.stdout.flush()
""").replace("E2E_DIR", repr(os.path.dirname(os.path.abspath(__file__))))


# Driven bare, the entry has no host to register its functions with, so a supported init is
# refused after the start-up (-2); `tabrix` shows the answer 60 of a host that registers them.
BARE_INIT = -2


class MailpluginEntryTest(harness.SandboxedTestCase):

    def drive(self, *requests):
        result = subprocess.run([sys.executable, "-c", DRIVER, BINARY],
                                env={**self.env, **harness.sanitizer_preload(BINARY)},
                                input="".join(json.dumps(r) + "\n" for r in requests),
                                capture_output=True, text=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        return [json.loads(line) for line in result.stdout.splitlines()]

    def test_tabrix_loads_the_bundle_for_supported_versions(self):
        cases = [
            (["--api-version", "49"], None, "init answered -1"),
            (["--api-version", "50"], "options HLX11YnYYnn (init 60)", None),
            (["--api-version", "255"], "options HLX11YnYYYn (init 60)", None),
            (["--api-version", "256"], None, "init answered -1"),
            (["--api-version", "-5"], None, "init answered -1"),
            (["--api-version", "57", "--product", "2"], "options HLX11YnYYYn (init 60)", None),
            (["--api-version", "57", "--product", "3"], None, "init answered -2"),
        ]
        for arguments, listed, refused in cases:
            with self.subTest(arguments=arguments):
                result = self.tabrix(*arguments, "functions", check=False)
                if listed:
                    self.assertIn('plug-in Mailvane_Plus "Mailvane Plus" ' + listed, result.stdout)
                    self.assertNotIn("Mailvane_Plus.tbplugin", result.stderr)
                else:
                    self.assertIn("Mailvane_Plus.tbplugin: refused to start (" + refused,
                                  result.stderr)

    def test_string_requests(self):
        answers = self.drive(
            {"message": 0, "version": 57, "p1": 1},
            {"message": 7, "version": 57, "p1": 128, "p3": 300},
            {"message": 7, "version": 57, "p1": 129, "p3": 300},
            {"message": 7, "version": 55, "p1": 131, "p3": 300},
            {"message": 7, "version": 56, "p1": 131, "p3": 300},
            {"message": 7, "version": 57, "p1": 132, "p3": 300},
            {"message": 7, "version": 57, "p1": 130, "p3": 300},
            {"message": 7, "version": 57, "p1": 7, "p3": 300},
            {"message": 7, "version": 57, "p1": 128, "p3": 4},
            {"message": 7, "version": 57, "p1": 129, "p3": 0},
            {"message": 7, "version": 57, "p1": 128, "p3": (1 << 32) | 5},
            {"message": 4},
        )
        self.assertEqual(answers[0], BARE_INIT)
        self.assertEqual(answers[1:11], [
            "Mailvane Plus",
            "Mailvane Plus 6.0.0 (HLX Core Version 6.0.0) - A Simple Mail Transfer Protocol "
            "(SMTP) Plug-in for Tabrix Studio.",
            "HLX11YnYYnn",
            "HLX11YnYYYn",
            "https://help.mailvane.invalid/reference/?product=Mailvane_Plus&id=",
            "",
            "",
            "Mail",
            "",
            "Mailv",
        ])

    def test_idle_and_shutdown_messages(self):
        requests = [{"message": 0, "version": 57, "p1": 2}]
        requests += [{"message": 1, "p1": level, "p2": 77} for level in range(6)]
        requests += [
            {"message": 8, "p2": 77},
            {"message": 8, "p2": 12345},
            {"message": 9, "p2": 77, "p3": 3},
            {"message": 2}, {"message": 3}, {"message": 6}, {"message": 10},
            {"message": 4},
            {"message": 0, "version": 57, "p1": 2},
            {"message": 4},
        ]
        answers = self.drive(*requests)
        self.assertEqual(answers[0], BARE_INIT)
        self.assertEqual(answers[-2], BARE_INIT, "the plug-in starts again after a shut-down")
        self.assertEqual(len(answers), len(requests))

    def test_init_after_a_refused_init(self):
        answers = self.drive({"message": 0, "version": 49, "p1": 1},
                             {"message": 0, "version": 57, "p1": 3},
                             {"message": 0, "version": 57, "p1": 1},
                             {"message": 4})
        self.assertEqual(answers[:3], [-1, -2, BARE_INIT])

    def test_calculation_session_runs_idle_and_shutdown(self):
        result = self.tabrix("--api-version", "57", "eval", '"a" & "b"')
        self.assertIn("ab", result.stdout)
        self.assertNotIn("tabrix:", result.stderr)

    def test_help_reference_is_a_setting_of_the_installed_bundle(self):
        plugins = os.path.join(self.scratch, "plugins")
        shutil.copytree(BUNDLE, os.path.join(plugins, "Mailvane_Plus.tbplugin"), symlinks=True)
        setting = os.path.join(plugins, "Mailvane_Plus.tbplugin", "Contents", "Resources",
                               "HelpReference.txt")
        with open(setting, "w") as handle:
            handle.write("https://help.example.test/ref/?id=\n")
        binary = os.path.join(plugins, "Mailvane_Plus.tbplugin", "Contents", "MacOS",
                              "Mailvane_Plus")
        result = subprocess.run([sys.executable, "-c", DRIVER, binary],
                                env={**self.env, **harness.sanitizer_preload(binary)},
                                input=json.dumps({"message": 7, "p1": 132, "p3": 300}) + "\n",
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(json.loads(result.stdout), "https://help.example.test/ref/?id=")


if __name__ == "__main__":
    unittest.main()
