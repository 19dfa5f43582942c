"""scripts/check-includes refuses a link that would give the e-mail message or its transport a
dialog library, however far down the link is added, and a link from one of libPictor's floors to
a folder beside it or above it, and passes the build's own link graph."""

import os
import subprocess
import tempfile
import unittest

import harness

CHECK = os.path.join(harness.SOURCE_DIR, "scripts", "check-includes")


def graph_lines():
    with open(os.path.join(harness.BUILD_DIR, "link-graph.tsv"), encoding="utf-8") as graph:
        return graph.read().splitlines()


def with_link(lines, target, library):
    """The graph with `library` added to what `target` links."""
    changed = []
    for line in lines:
        fields = line.split("\t")
        if fields[0] == target:
            fields[3] = ";".join(filter(None, [fields[3], library]))
        changed.append("\t".join(fields))
    return changed


def check(lines):
    with tempfile.TemporaryDirectory() as build:
        with open(os.path.join(build, "link-graph.tsv"), "w", encoding="utf-8") as graph:
            graph.write("\n".join(lines) + "\n")
        return subprocess.run(["/usr/bin/python3", CHECK, build], capture_output=True, text=True)


class LayeringRulesTest(unittest.TestCase):
    def setUp(self):
        if not os.path.isfile(os.path.join(harness.BUILD_DIR, "link-graph.tsv")):
            self.skipTest("the build is not configured")
        self.lines = graph_lines()

    def test_the_builds_own_graph_passes(self):
        done = check(self.lines)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertNotIn("may not reach", done.stdout)
        self.assertIn("4 floors link only downwards", done.stdout)

    def test_a_dialog_library_below_the_message_or_the_transport_is_refused(self):
        # (target given the link, library, the targets that must then be refused)
        cases = [
            ("mailplugin_mail", "mailplugin_senddialogs", ["mailplugin_mail", "mailplugin_transport"]),
            ("mailplugin_transport", "mailplugin_gui", ["mailplugin_transport"]),
            ("mailplugin_files", "AppKit", ["mailplugin_mail", "mailplugin_transport"]),
            ("mailplugin_preferences", "WebKit", ["mailplugin_mail", "mailplugin_transport"]),
            ("mailplugin_core", "AVFoundation", ["mailplugin_mail", "mailplugin_transport"]),
        ]
        for target, library, refused in cases:
            with self.subTest(target=target, library=library):
                done = check(with_link(self.lines, target, library))
                self.assertEqual(done.returncode, 1, done.stdout)
                for name in refused:
                    self.assertIn(f"{name} links {library}, which it may not reach", done.stdout)

    def test_a_link_beside_or_above_a_floor_of_libpictor_is_refused(self):
        # (library given the link, library it links, where libPictor has the second)
        cases = [
            ("views_printing", "views_hostviews", "its own floor"),
            ("views_accessibility", "views_nativescrolling", "its own floor"),
            ("views_graphics", "views_queues", "its own floor"),
            ("views_core", "views_animation", "a floor above"),
        ]
        for target, library, where in cases:
            with self.subTest(target=target, library=library):
                done = check(with_link(self.lines, target, library))
                self.assertEqual(done.returncode, 1, done.stdout)
                folder = "views/" + target.removeprefix("views_")
                self.assertIn(f"{folder}: {target} links {library}, which libPictor has on {where}",
                              done.stdout.splitlines())


if __name__ == "__main__":
    unittest.main()
