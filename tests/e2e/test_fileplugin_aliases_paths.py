"""Aliases, the host's own paths, code-signing reports and the obsolete path functions through
tabrix: one script of every function and step, with the host program copied into an application
bundle under a folder with accented letters, and a tool signed with the openssl command line."""

import os
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import hfs  # noqa: E402


class AliasesPathsTest(harness.SandboxedTestCase):
    def sign(self, tool):
        keys = os.path.join(self.scratch, "keys")
        os.makedirs(keys)
        key, cert, signature = (os.path.join(keys, name) for name in ("key.pem", "cert.pem", "sig"))
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                        "-out", cert, "-days", "2", "-subj", "/CN=Tabrix Test Signer"],
                       check=True, capture_output=True)
        subprocess.run(["openssl", "cms", "-sign", "-binary", "-outform", "DER", "-in", tool,
                        "-signer", cert, "-inkey", key, "-out", signature],
                       check=True, capture_output=True)
        with open(signature, "rb") as handle:
            os.setxattr(tool, "user.com.apple.cs.CodeSignature", handle.read())

    def test_script_of_every_function_and_step(self):
        self.env["TBX_ROOT_VOLUME_NAME"] = "Macintosh HD"
        work = os.path.realpath(os.path.join(self.scratch, "work"))
        os.makedirs(work)
        target = os.path.join(work, "Report.txt")
        with open(target, "w") as handle:
            handle.write("x")
        signed = os.path.join(work, "signed tool")
        unsigned = os.path.join(work, "unsigned tool")
        for tool in (signed, unsigned):
            with open(tool, "wb") as handle:
                handle.write(b"#!/bin/sh\nexit 0\n")
        self.sign(signed)
        # The host program inside an application bundle: its main bundle is that bundle.
        applications = os.path.join(work, "Programmes é")
        macos = os.path.join(applications, "Tabrix.app", "Contents", "MacOS")
        os.makedirs(macos)
        host = os.path.join(macos, "tabrix")
        shutil.copy2(harness.TABRIX, host)
        alias, step_alias = os.path.join(work, "alias"), os.path.join(work, "step alias")
        lines = [
            f'VnFile_CreateAlias(""; "{hfs(target)}"; "{hfs(alias)}")',
            f'Perform "Create Alias" (""; "{hfs(target)}"; "{hfs(step_alias)}")',
            f'VnFile_ResolveAlias(""; "{hfs(alias)}")',
            f'VnFile_ResolveAlias(""; "{hfs(step_alias)}")',
            f'VnFile_CreateAlias(""; "{hfs(target)}"; "{hfs(alias)}")',
            f'VnFile_ResolveAlias(""; "{hfs(target)}")',
            'VnFile_GetPathTo("currentApplication")',
            'VnFile_GetPathTo("currentAppFolder")',
            'VnFile_GetPathTo("currentFileName"; "a"; "1")',
            f'VnFile_GetCodeSignInfo("-HasValidCodeSign"; "{hfs(signed)}")',
            f'VnFile_GetCodeSignInfo("-GetSubjectName -GetPublicKey"; "{hfs(signed)}")',
            f'VnFile_GetCodeSignInfo("-HasValidCodeSign"; "{hfs(unsigned)}")',
            f'VnFile_GetCodeSignInfo(""; "{hfs(unsigned)}")',
            f'VnFile_FileSpecToFullPath(""; "{hfs(target)}")',
            f'VnFile_FullPathToFileSpec(""; "{hfs(target)}")',
            f'VnFile_ReferenceToClip(""; "{hfs(target)}")',
        ]
        script = os.path.join(self.scratch, "script.txt")
        with open(script, "w", encoding="utf-8") as handle:
            handle.write("\n".join(lines) + "\n")
        command = [host, "--plugins", harness.PLUGINS_DIR, "--api-version", "57", "run", script]
        result = subprocess.run(command, env=self.env, capture_output=True, text=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        output = result.stdout.split("\n")[:-1]
        self.assertEqual(output, [
            "0", "0", "error 0", hfs(target), hfs(target), "$$-48", "$$-4287",
            hfs(os.path.join(applications, "Tabrix.app")) + ":", hfs(applications) + ":",
            "$$-4215", "1", "Tabrix Test Signer", "0",
            "Sign status: Not signed, no code signing information found.",
            "$$-4266", "$$-4266", "$$-4221"])


if __name__ == "__main__":
    unittest.main()
