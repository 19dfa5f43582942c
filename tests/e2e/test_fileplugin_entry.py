"""The file plug-in bundle loaded by tabrix: init answers by extension version, what it registers,
its string answers, its start-up and shut-down logs by host kind, its version and text functions,
and a companion bundle found in its Resources folder."""

import codecs
import json
import os
import re
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from test_mailplugin_entry import DRIVER  # noqa: E402

BUNDLE = os.path.join(harness.PLUGINS_DIR, "VarnelFile.tbplugin")
BINARY = os.path.join(BUNDLE, "Contents", "MacOS", "VarnelFile")
TEST_COMPANION = os.path.join(harness.BUILD_DIR, "tests", "companion", "current",
                              "Vn7_Glade11020.bundle")


class FilepluginEntryTest(harness.SandboxedTestCase):

    def setUp(self):
        super().setUp()
        # Only the file plug-in, so that the listing and the logs are its own.
        self.plugins = os.path.join(self.scratch, "plugins")
        os.makedirs(self.plugins)
        self.bundle = os.path.join(self.plugins, "VarnelFile.tbplugin")
        shutil.copytree(BUNDLE, self.bundle, symlinks=True)
        self.env.update(harness.sanitizer_preload(BINARY))

    def run_tabrix(self, *args, check=True):
        command = [harness.TABRIX, "--plugins", self.plugins, *args]
        result = subprocess.run(command, env=self.env, capture_output=True, text=True, timeout=120)
        if check and result.returncode != 0:
            self.fail(f"{' '.join(command)} exited {result.returncode}:\n{result.stdout}{result.stderr}")
        return result

    def evaluate(self, *calculations):
        result = self.run_tabrix("--api-version", "57", "eval", *calculations)
        return result.stdout.split("\n")[:-1]

    def test_init_answers_and_registrations_by_extension_version(self):
        for version, steps in ((50, 0), (55, 0), (56, 0), (57, 38), (255, 38)):
            with self.subTest(version=version):
                listing = self.run_tabrix("--api-version", str(version), "functions").stdout
                self.assertIn('plug-in VarnelFile "Varnel File Plug-In" options Kx4q1nnYnYY '
                              "(init 59)", listing)
                functions = re.findall(r"^  function (\w+)", listing, re.MULTILINE)
                self.assertEqual(len(functions), 83)
                self.assertEqual(len(set(functions)), 82)
                self.assertEqual(len(re.findall(r"^  step ", listing, re.MULTILINE)), steps)
        for version in (49, 256):
            with self.subTest(version=version):
                result = self.run_tabrix("--api-version", str(version), "functions", check=False)
                self.assertIn("VarnelFile.tbplugin: refused to start (init answered -1)",
                              result.stderr)

    def test_string_answers_through_the_entry(self):
        requests = [{"message": 0, "version": 57, "p1": 1}]
        requests += [{"message": 7, "p1": p1, "p3": 300} for p1 in (128, 129, 131, 132, 130, 0)]
        requests += [{"message": 7, "p1": 128, "p3": 6}, {"message": 7, "p1": 128,
                                                          "p3": (1 << 32) | 3},
                     {"message": 4}]
        result = subprocess.run([sys.executable, "-c", DRIVER, BINARY], env=self.env,
                                input="".join(json.dumps(r) + "\n" for r in requests),
                                capture_output=True, text=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        answers = [json.loads(line) for line in result.stdout.splitlines()]
        self.assertEqual(answers[0], 59)
        self.assertEqual(answers[1], "Varnel File Plug-In\0")
        self.assertRegex(answers[2], r"^Varnel File Plug-In 11\.0\.2\. This plug-in \(for Tabrix "
                         r"14 to 18\) adds external functions for file and folder manipulation\. "
                         r"\nSee the plug-in documentation or visit our site: \nhttps://\S+\0$")
        self.assertEqual(answers[3], "Kx4q1nnYnYY\0")
        self.assertRegex(answers[4], r"^https://[^/]+/fhelp/file-plugin/v9000/id=\0$")
        self.assertEqual(answers[5:9], ["\0", "\0", "Varnel\0", "Var\0"])

    def test_start_up_and_shut_down_logs_by_host_kind(self):
        host = os.path.join(self.scratch, "L5", "L4", "L3", "L2", "L1", "Host.app")
        os.makedirs(host)
        self.env["TBX_HOST_BUNDLE"] = host
        server_log = os.path.join(self.scratch, "L5", "L4", "L3", "Logs", "Varnel Logs",
                                  "Varnel Plugin TbHub.log")
        web_log = os.path.join(self.scratch, "L5", "Logs", "Varnel Logs",
                               "Varnel Plugin Web Engine.log")
        names = {3: "Tabrix Hub", 4: "Tabrix Web Gate", 7: "Tabrix Hub (RQHE)",
                 8: "Tabrix Web Gate (TbHE)"}
        for product in range(9):
            with self.subTest(product=product):
                for log in (server_log, web_log):
                    if os.path.exists(log):
                        os.remove(log)
                self.run_tabrix("--api-version", "57", "--product", str(product), "eval", "1")
                log = web_log if product in (4, 8) else server_log
                if product not in names:
                    self.assertFalse(os.path.exists(server_log) or os.path.exists(web_log))
                    continue
                with open(log, encoding="utf-8") as lines:
                    messages = [re.sub(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \[Varnel File Plug-In\] ",
                                       "", line.rstrip("\n")) for line in lines]
                expected = ["*" * 41,
                            f"Varnel File Plug-In 11.0.2 started running under {names[product]}.",
                            "Running as a 64 bit Plug-in.", "Internal Tb App version: 57",
                            "Plug-in build number: 350", "Plug-in startup completed."]
                if product != 8:
                    expected.append("Plug-in shutdown completed.")
                self.assertEqual(messages, expected)

    def test_version_control_and_text_functions(self):
        lines = self.evaluate(
            'VnFile_Version', 'VnFile_Version("-GETVERSIONNUMBER")', 'VnFile_VersionAutoUpdate',
            'VnFile_Version("-getversionstring -getplugininstallpath")',
            'VnFile_Version("-getplugininstallpath")',
            'VnFile_AsciiValueToText(""; "72 101 108 108 111")',
            'VnFile_AsciiValueToText(""; "72--101"; "--")',
            'VnFile_ConvertToTbText(""; "a" & Char(13) & "b")',
            'VnFile_ExecuteShell(""; "printf hello")',
            'VnFile_Control("DisableAllFunctions"; "secret")',
            'VnFile_AsciiValueToText(""; "65")', 'VnFile_Exists(""; "Macintosh HD:")',
            'VnFile_Control("EnableAllFunctions"; "secret")', 'VnFile_Exists(""; "Macintosh HD:")')
        self.assertEqual(lines[:4], ["Varnel File Plug-In 11.0.2", "11020", "11000200",
                                     "Varnel File Plug-In 11.0.2"])
        self.assertEqual(lines[4], "file:/Macintosh HD" + self.bundle)
        self.assertEqual(lines[5:7], ["Hello", "He"])
        self.assertEqual(lines[7:9], ["a", "b"])
        self.assertEqual(lines[9:], ["hello", "0", "$$-4220", "$$-4220", "0", "1"])

    def test_ascii_values_in_single_byte_encodings_match_pythons_codecs(self):
        for switch, codec in (("ascii_dos", "cp850"), ("ASCII_Windows", "cp1252"),
                              ("ascii_mac", "mac_roman"), ("iso_8859_1", "latin-1")):
            with self.subTest(encoding=switch):
                values = [value for value in range(32, 256)
                          if self.decodes(codec, value) and value != 127]
                calculation = (f'VnFile_AsciiValueToText("-Encoding={switch}"; '
                               f'"{" ".join(map(str, values))}")')
                answer = self.evaluate(calculation)[0]
                expected = "".join(bytes([value]).decode(codec) for value in values)
                if codec == "mac_roman":
                    # The plug-in's Mac OS Roman has the euro sign at 0xDB, as the system has.
                    expected = expected.replace("\u00a4", "\u20ac")
                self.assertEqual(answer, expected)

    @staticmethod
    def decodes(codec, value):
        try:
            bytes([value]).decode(codec)
            return True
        except UnicodeDecodeError:
            return False

    def test_a_companion_bundle_in_the_resources_is_bound(self):
        if not os.path.isdir(TEST_COMPANION):
            self.skipTest("the test companion bundle is not built")
        companion = os.path.join(self.bundle, "Contents", "Resources", "Vn7_Glade11020.bundle")
        shutil.rmtree(companion, ignore_errors=True)
        shutil.copytree(TEST_COMPANION, companion, symlinks=True)
        info = 'VnFile_Version("-showplugininfo")'
        self.assertEqual(self.evaluate(info)[-1], "Bundle build number: 1255")
        self.env["TBX_SYSTEM_VERSION"] = "10.6"
        self.assertEqual(self.evaluate(info)[-1], "Plug-in build number: 350")


if __name__ == "__main__":
    unittest.main()
