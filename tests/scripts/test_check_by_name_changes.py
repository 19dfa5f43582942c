"""The by-name check on small trees: the calls it must catch, and what must not confuse it (a
call in a comment or in a text, a path through a held folder alone, a declaration)."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                      'scripts', 'check-by-name-changes')

# (what the case shows, the source, the line the check must report or None when it passes)
CASES = [
    ('a name through a held folder is by name',
     'void f(int folder, const char *name) {\n'
     '  chmod(TBXPathThroughDescriptor(folder, name).c_str(), 0644);\n}\n', 2),
    ('a "/*" inside a text starts no comment',
     'static const char *k = "x/*";\n'
     'void f(int folder, const char *name) { fchmodat(folder, name, 0644, 0); }\n', 2),
    ('a text ending in a backslash-escaped quote and "/*" hides nothing',
     'static const char *k = "a \\" /*";\nint g(int f, const char *n) { return fchmodat(f, n, 0, 0); }\n'
     '// */\n', 2),
    ('a wrapper that writes by name counts as the call it makes',
     'void f(int folder, const std::string &name) { TBXWriteCompanion(folder, name, contents); }\n',
     1),
    ('a wrapper across lines counts on its first line',
     'void f(int folder, const char *name) {\n'
     '  setCatalogInfoAt(folder,\n                   name, status, which, info, false);\n}\n', 2),
    ('the held folder alone is no name',
     'void f(int folder) { chmod(TBXPathThroughDescriptor(folder).c_str(), 0644); }\n', None),
    ('the open item itself is no name',
     'void f(int item) { fchmodat(item, "", 0644, AT_EMPTY_PATH); '
     'TBXWriteCompanion(item, ".", contents); }\n', None),
    ('a call in a line comment is no call',
     '// fchmodat(folder, name, 0644, 0);\nint x;\n', None),
    ('a call in a comment across lines is no call',
     '/* the old way:\n   fchmodat(folder, name, 0644, 0);\n   chmod(path, 0) */\nint x;\n', None),
    ('a call in a text is no call',
     'const char *help = "fchmodat(folder, name, 0644, 0) is refused";\n', None),
    ('a call in a raw text is no call',
     'const char *help = R"(chmod(path, 0)\n )";\n', None),
    ('a declaration is no call',
     'int TBXWriteCompanion(int folder, const std::string &name, const Contents &contents);\n'
     'OSErr setDatesAt(int folder, const char *name, FSCatalogInfoBitmap whichInfo,\n'
     '                 const TBXItemDates &dates);\n', None),
]


class CheckByNameChangesTest(unittest.TestCase):
    def check(self, source, allow=''):
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, 'scripts'))
            os.makedirs(os.path.join(root, 'compat', 'Example'))
            with open(os.path.join(root, 'scripts', 'by-name-changes.allow'), 'w') as listing:
                listing.write('# the list\n' + allow)
            with open(os.path.join(root, 'compat', 'Example', 'Example.cpp'), 'w') as file:
                file.write(source)
            run = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
            return run.returncode, run.stdout + run.stderr

    def test_cases(self):
        for what, source, line in CASES:
            with self.subTest(what):
                status, output = self.check(source)
                if line is None:
                    self.assertEqual((status, output), (0, ''))
                else:
                    self.assertEqual(status, 1, output)
                    self.assertIn(f'compat/Example/Example.cpp:{line}: changes an item by name',
                                  output)

    def test_a_listed_call_passes_only_with_its_reason(self):
        source = 'void f(int folder, const char *name) { fchmodat(folder, name, 0644, 0); }\n'
        call = source.strip()
        status, output = self.check(source, f'compat/Example/Example.cpp | {call} | the reason\n')
        self.assertEqual((status, output), (0, ''))
        status, output = self.check(source, f'compat/Example/Example.cpp | {call} |  \n')
        self.assertEqual(status, 1)
        self.assertIn('with a reason', output)
        status, output = self.check('int x;\n', f'compat/Example/Example.cpp | {call} | why\n')
        self.assertEqual(status, 1)
        self.assertIn('matches no call any more', output)


if __name__ == '__main__':
    unittest.main()
