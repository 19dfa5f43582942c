"""Shared helpers for the end-to-end tests: the built tree, a sandboxed environment for running
`tabrix`, and a loopback SMTP server that always stops."""

import contextlib
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import unittest

# The peers the tests share with the unit tests of other languages (mail_server, certificates).
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

SOURCE_DIR = os.environ.get("TBX_SOURCE_DIR", os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..")))
BUILD_DIR = os.environ.get("TBX_BUILD_DIR", os.path.join(SOURCE_DIR, "build"))
TABRIX = os.path.join(BUILD_DIR, "bin", "tabrix")
PLUGINS_DIR = os.path.join(BUILD_DIR, "plugins")
# The host's own test plug-in, built for the tests only.
TEST_PLUGINS_DIR = os.path.join(BUILD_DIR, "tests", "plugins")


class SandboxedTestCase(unittest.TestCase):
    """Each test gets its own HOME, XDG folders and TMPDIR, a fixed time zone and the C.UTF-8
    locale, so that nothing it does reaches the real user's files."""

    time_zone = "UTC"

    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="tbx-e2e-")
        self.addCleanup(shutil.rmtree, self.scratch, True)
        home = os.path.join(self.scratch, "home")
        for sub in ("", ".config", ".local/share", ".cache"):
            os.makedirs(os.path.join(home, sub), exist_ok=True)
        tmp = os.path.join(self.scratch, "tmp")
        os.makedirs(tmp)
        # The plug-ins keep their log files a few folders above the host's bundle: deep enough
        # inside the scratch folder that none of them climbs out of it.
        host_bundle = os.path.join(self.scratch, "host", "Library", "Application Support", "Tabrix",
                                   "Applications", "Tabrix Studio", "Tabrix.app")
        os.makedirs(host_bundle)
        self.env = dict(os.environ)
        self.env.update(TBX_HOST_BUNDLE=host_bundle, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                        XDG_DATA_HOME=os.path.join(home, ".local/share"),
                        XDG_CACHE_HOME=os.path.join(home, ".cache"), TMPDIR=tmp,
                        TZ=self.time_zone, LC_ALL="C.UTF-8")

    def open_scratch_to_other_users(self):
        """Lets another user (a test run through setpriv) reach and change everything in the
        scratch folder: folders 0777, files 0666. No folder outside the scratch folder is
        changed: where one above it, or above the built programs, keeps other users out, the
        test is skipped."""
        for path in (self.scratch, TABRIX):
            blocked = blocked_for_other_users(path)
            if blocked is not None:
                self.skipTest(f"other users cannot reach {path}: {blocked} lets them not search "
                              "it, and no test changes a folder outside its own")
        for folder, folders, files in os.walk(self.scratch):
            for name in folders:
                os.chmod(os.path.join(folder, name), 0o777)
            for name in files:
                os.chmod(os.path.join(folder, name), 0o666)
        os.chmod(self.scratch, os.stat(self.scratch).st_mode | 0o005)

    def stand_in_tool(self, name, script):
        """A tool of that name first on the search path of the tabrix runs, running the shell
        script."""
        folder = os.path.join(self.scratch, "tools")
        os.makedirs(folder, exist_ok=True)
        tool = os.path.join(folder, name)
        with open(tool, "w") as handle:
            handle.write("#!/bin/sh\n" + script + "\n")
        os.chmod(tool, 0o755)
        self.env["PATH"] = folder + os.pathsep + os.environ["PATH"]

    def tabrix(self, *args, check=True, timeout=120, input=None, plugins=PLUGINS_DIR):
        """Runs the host stand-in with the built plug-ins (or those in `plugins`); returns the
        completed process."""
        command = [TABRIX, "--plugins", plugins, *args]
        result = subprocess.run(command, env=self.env, input=input, capture_output=True,
                                text=True, timeout=timeout)
        if check and result.returncode != 0:
            self.fail(f"{' '.join(command)} exited {result.returncode}:\n{result.stdout}{result.stderr}")
        return result


def blocked_for_other_users(path):
    """The first folder above `path` that other users may not search, or None."""
    folder = os.path.dirname(os.path.abspath(path))
    while True:
        if not os.stat(folder).st_mode & 0o001:
            return folder
        if folder == os.path.dirname(folder):
            return None
        folder = os.path.dirname(folder)


def hfs(path):
    """The host's HFS form of a POSIX path on the boot volume named "Macintosh HD"."""
    return "Macintosh HD" + path.replace(":", "/").replace("/", ":")


# The file plug-in's bundle and shared object as built.
FILE_PLUGIN_BUNDLE = os.path.join(PLUGINS_DIR, "VarnelFile.tbplugin")
FILE_PLUGIN_BINARY = os.path.join(FILE_PLUGIN_BUNDLE, "Contents", "MacOS", "VarnelFile")


class FilePluginTestCase(SandboxedTestCase):
    """A sandboxed test of files in a scratch folder, `self.folder`, on a boot volume named
    "Macintosh HD", the name hfs() writes."""

    def setUp(self):
        super().setUp()
        self.env["TBX_ROOT_VOLUME_NAME"] = "Macintosh HD"
        self.folder = os.path.realpath(os.path.join(self.scratch, "files"))
        os.makedirs(self.folder)

    def path(self, *names):
        return os.path.join(self.folder, *names)

    def use_plugin_copy(self):
        """Runs the file plug-in alone from a copy of its bundle in `self.plugins`, which the test
        may change (a sanitized build's runtimes preloaded); answers the copy's path."""
        self.plugins = os.path.join(self.scratch, "plugins")
        os.makedirs(self.plugins)
        bundle = os.path.join(self.plugins, "VarnelFile.tbplugin")
        shutil.copytree(FILE_PLUGIN_BUNDLE, bundle, symlinks=True)
        self.env.update(sanitizer_preload(FILE_PLUGIN_BINARY))
        return bundle


def free_port():
    """A TCP port on 127.0.0.1 that nothing listens on right now."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


@contextlib.contextmanager
def smtp_server(handler):
    """A real SMTP server (aiosmtpd) on a loopback port of the kernel's choosing, with `handler`
    receiving messages; stopped whatever happens."""
    from mail_server import LoopbackController

    controller = LoopbackController(handler)
    controller.start()
    try:
        yield controller.port, controller
    finally:
        controller.stop()


def is_sanitized(binary):
    """True when the program or shared object was built with AddressSanitizer."""
    with open(binary, "rb") as stream:
        return b"libasan" in stream.read()


def with_preloaded(env, extra):
    """`env` updated with `extra`, whose LD_PRELOAD comes after the one `env` has: a sanitized
    build's runtimes must come first, and are put first for a sanitized tabrix."""
    merged = {**env, **extra}
    if extra.get("LD_PRELOAD"):
        first = env.get("LD_PRELOAD") or sanitizer_preload(TABRIX).get("LD_PRELOAD")
        if first:
            merged["LD_PRELOAD"] = first + " " + extra["LD_PRELOAD"]
    return merged


def sanitizer_preload(binary):
    """Environment additions that let a program not built with the sanitizers (the Python
    interpreter) load a sanitized shared object: its runtimes preloaded, leak checking off (the
    interpreter's own allocations are not ours). Empty for a normal build."""
    if not is_sanitized(binary):
        return {}
    runtimes = []
    for library in ("libasan.so", "libubsan.so"):
        path = subprocess.run(["g++", f"-print-file-name={library}"], capture_output=True,
                              text=True, check=True).stdout.strip()
        runtimes.append(os.path.realpath(path))
    return {"LD_PRELOAD": " ".join(runtimes), "ASAN_OPTIONS": "detect_leaks=0"}
