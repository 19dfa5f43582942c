"""The README and the guides under docs/ hold what the built tree does: their shell examples print
what they show, every path they name exists, and each plug-in's guide names every function and
script step the plug-in registers (and none it does not).

An example is a fenced block whose lines starting with "$ " are commands, each followed by the
output it prints. The commands of one page run in order, from the root of the source tree, with
these stand-ins: `build/` is the build tree under test, /tmp/tabrix-tour (and its HFS path
"Macintosh HD:tmp:tabrix-tour") a scratch folder, and a command that starts an SMTP server on port
2525 in the background starts the tests' loopback server on a free port, which then stands for
2525 in the commands and outputs that follow."""

import glob
import os
import re
import subprocess
import unittest

import harness
import mail_server

PAGES = ["README.md"] + sorted(os.path.relpath(path, harness.SOURCE_DIR)
                               for path in glob.glob(os.path.join(harness.SOURCE_DIR, "docs", "*.md")))
GUIDES = {"Mailvane_Plus": "docs/mail.md", "VarnelFile": "docs/files.md"}
TOP_FOLDERS = ("host", "compat", "mailplugin", "fileplugin", "cocoabundle", "views", "psconvert",
               "tests", "bench", "fuzz", "examples", "scripts", "docs", "cmake")
SERVER_PORT_SHOWN = "2525"


def read(page):
    with open(os.path.join(harness.SOURCE_DIR, page), encoding="utf-8") as stream:
        return stream.read()


def examples(text):
    """The (command, expected output) pairs of the page's fenced blocks, in order."""
    pairs = []
    for block in re.findall(r"^```[^\n]*\n(.*?)^```", text, re.M | re.S):
        current = None
        for line in block.splitlines():
            if line.startswith("$ "):
                current = [line[2:], []]
                pairs.append(current)
            elif current is not None:
                current[1].append(line)
    return [(command, "".join(line + "\n" for line in output)) for command, output in pairs]


def named_paths(text):
    """The repository paths a page names in backquotes or as link targets."""
    names = set(re.findall(r"`([^`\n]+)`", text)) | set(re.findall(r"\]\(([^)#\s]+)\)", text))
    paths = set()
    for name in names:
        word = name.split()[0] if name.split() else ""
        if word.split("/")[0] in TOP_FOLDERS + ("build",) and "/" in word:
            paths.add(word.rstrip(".,;:"))
    return paths


def pattern_of(path):
    """A glob for a path that names a kind of file: `<Name>` and a final `…` stand for any text."""
    return re.sub(r"<[^>]*>", "*", path).replace("…", "*")


class DocumentationTest(harness.SandboxedTestCase):
    def setUp(self):
        super().setUp()
        self.env.update(XDG_RUNTIME_DIR=os.path.join(self.scratch, "run"),
                        TBX_XPC_IDLE_EXIT_SECONDS="2", PATH="/usr/bin:/bin")
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700)

    def test_the_readme_is_read_in_five_minutes(self):
        self.assertLessEqual(len(read("README.md").splitlines()), 160)

    def test_every_path_named_exists(self):
        for page in PAGES:
            folder = os.path.dirname(page)
            for path in sorted(named_paths(read(page))):
                with self.subTest(page=page, path=path):
                    if path.startswith("build/"):
                        root, path = harness.BUILD_DIR, path[len("build/"):]
                    elif path.endswith(".md") and "/" not in path.rstrip("/"):
                        root = os.path.join(harness.SOURCE_DIR, folder)
                    else:
                        root = harness.SOURCE_DIR
                    found = glob.glob(os.path.join(root, pattern_of(path)))
                    self.assertTrue(found, f"{page} names {path}, which does not exist")
            for link in re.findall(r"\]\(([^)#\s]+\.md)\)", read(page)):
                with self.subTest(page=page, link=link):
                    self.assertTrue(os.path.exists(os.path.join(harness.SOURCE_DIR, folder, link)))

    def test_the_examples_print_what_they_show(self):
        tour = os.path.join(self.scratch, "tabrix-tour")
        substitutions = [("Macintosh HD:tmp:tabrix-tour", harness.hfs(tour)),
                         ("/tmp/tabrix-tour", tour)]
        ran = 0
        for page in PAGES:
            with mail_server.MailServer() as server:
                page_substitutions = list(substitutions)
                for command, expected in examples(read(page)):
                    if command.rstrip().endswith("&") and "aiosmtpd" in command:
                        page_substitutions.append((SERVER_PORT_SHOWN, str(server.port)))
                        continue
                    for shown, real in page_substitutions:
                        command = command.replace(shown, real)
                        expected = expected.replace(shown, real)
                    command = re.sub(r"(?<![\w/.-])build/", harness.BUILD_DIR + "/", command)
                    with self.subTest(page=page, command=command):
                        result = subprocess.run(["bash", "-c", command], cwd=harness.SOURCE_DIR,
                                                env=self.env, capture_output=True, text=True,
                                                timeout=120)
                        self.assertEqual(result.returncode, 0, result.stderr)
                        self.assertEqual(result.stdout, expected)
                    ran += 1
        self.assertGreater(ran, 5)

    def test_each_guide_names_every_function_and_step_of_its_plug_in(self):
        listing = self.tabrix("functions").stdout
        registered = {}
        for line in listing.splitlines():
            plug_in = re.match(r"plug-in (\S+) ", line)
            if plug_in:
                current = registered.setdefault(plug_in.group(1), {"function": set(), "step": set()})
            function = re.match(r"  function (\w+)", line)
            step = re.match(r"  step (.+?)  \[id", line)
            if function:
                current["function"].add(function.group(1))
            elif step:
                current["step"].add(step.group(1))
        self.assertEqual(set(registered), set(GUIDES))
        for plug_in, page in GUIDES.items():
            text = read(page)
            named = set(re.findall(r"`((?:Mailvane|VnFile)_\w+)", text))
            with self.subTest(page=page):
                self.assertEqual(sorted(registered[plug_in]["function"] - named), [],
                                 f"functions {page} does not name")
                self.assertEqual(sorted(named - registered[plug_in]["function"]), [],
                                 f"functions {page} names but {plug_in} does not register")
                missing_steps = [step for step in registered[plug_in]["step"]
                                 if f'"{step}"' not in text]
                self.assertEqual(sorted(missing_steps), [], f"steps {page} does not name")

    def test_functions_help_shows_the_registered_parameters(self):
        mail = self.tabrix("functions", "--help", "Mailvane_SetHost").stdout
        self.assertIn("function Mailvane_SetHost ( Host {; Port } )\n", mail)
        self.assertIn("    Port = The TCP/IP port number for the SMTP server.", mail)
        files = self.tabrix("functions", "--help", "Copy File").stdout
        self.assertEqual(files, 'step "Copy File"\nCopies a file to the specified path.\n'
                                'parameters: Result (error); Source filePath; Destination filePath\n')


if __name__ == "__main__":
    unittest.main()
