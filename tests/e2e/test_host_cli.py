"""The host program through its command line: eval, run, functions, options, the database and
plug-in bundles that are missing or broken."""

import os
import shutil
import sqlite3
import subprocess
import unittest

import harness

TEST_PLUGIN = os.path.join(harness.TEST_PLUGINS_DIR, "TabrixTestPlugin.tbplugin")


class HostCommandLineTest(harness.SandboxedTestCase):
    def host(self, *args, check=True, plugins=harness.TEST_PLUGINS_DIR, input=None):
        return self.tabrix("--plugins", plugins, *args, check=check, input=input)

    def evaluate(self, *calculations, check=True, options=()):
        return self.host(*options, "eval", *calculations, check=check)

    def database(self, statements):
        path = os.path.join(self.scratch, "data.sqlite")
        with sqlite3.connect(path) as connection:
            for statement in statements:
                connection.execute(statement)
        return path

    def test_values_print_as_the_host_shows_them(self):
        cases = [
            ('"say \\"hi\\""', 'say "hi"'),
            ('"a" & 1 & "b"', "a1b"),
            ("Test_Echo(0012.50)", "12.5"),
            ("Test_Echo(Date(2; 29; 2024))", "2/29/2024"),
            ("Test_Echo(Time(7; 8; 9.5))", "7:08:09.5"),
            ("Test_Echo(Timestamp(Date(12; 31; 1999); Time(23; 59; 59)))", "12/31/1999 23:59:59"),
            ('Test_Echo(Test_MakeContainer("notes.txt"; "abc"))', "notes.txt"),
            ('Test_Describe("x"; 2; Date(1; 2; 2003))', "text: x\nnumber: 2\ndate: 2003-01-02"),
            ('"one¶two"', "one\ntwo"),
            ("Char(65) & Char(8364)", "A€"),
        ]
        result = self.evaluate(*(calculation for calculation, _ in cases))
        self.assertEqual(result.stdout, "".join(expected + "\n" for _, expected in cases))

    def test_errors_print_a_question_mark_and_the_host_code(self):
        cases = [
            ("Nope(1)", "error 1224"),
            ('"open', "error 1206"),
            ("(1", "error 1207"),
            ("Test_Echo()", "error 1201"),
            ("Test_Echo(1; 2)", "error 1202"),
            ("Test_Fail(1552)", "error 1552"),
            ("Test_Throw", "error 951"),
            ("Get(Nothing)", "error 1215"),
        ]
        for calculation, expected in cases:
            with self.subTest(calculation=calculation):
                result = self.evaluate(calculation, '"after"', check=False)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stdout, "?\nafter\n")
                self.assertIn(expected, result.stderr)
        self.assertIn("throws on purpose", self.evaluate("Test_Throw", check=False).stderr)

    def test_run_reads_one_calculation_or_step_a_line(self):
        script = os.path.join(self.scratch, "script.tbx")
        with open(script, "w", encoding="utf-8-sig", newline="\r\n") as stream:
            stream.write("# a comment\n"
                         "\n"
                         'Let($greeting = "hello"; $greeting & " world")\n'
                         "   # an indented comment\n"
                         '$greeting & "!"\n'
                         'Perform "Test Step" ("a"; 0)\n'
                         'Perform "Test Step" ($greeting; 1552)\n'
                         "Get(LastError)\n"
                         'Perform "Test Step"\n'
                         'Test_StartScript("Orders"; "Import"; "p")\n'
                         "Test_Messages\n")
        result = self.host("run", script)
        self.assertEqual(result.stdout,
                         "hello world\nhello!\nstep:a,0\nerror 0\nstep:hello,1552\nerror 1552\n"
                         "1552\nstep:\nerror 0\n0\n"
                         'started script "Import" in "Orders" (control 3) with "p"\n'
                         "init 60 0 Tabrix Studio 17.0.1\n" + "idle 1\n" * 7 + "\n")

    def test_run_reports_unknown_steps_and_unreadable_scripts(self):
        script = os.path.join(self.scratch, "bad.tbx")
        with open(script, "w", encoding="utf-8") as stream:
            stream.write('Perform "No Such Step" (1)\nPerform missing quotes\n"still runs"\n')
        result = self.host("run", script, check=False)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout, "?\nstill runs\n")
        self.assertIn("line 1: error 4", result.stderr)
        self.assertIn("line 2: a step is written", result.stderr)
        missing = self.host("run", os.path.join(self.scratch, "none.tbx"), check=False)
        self.assertEqual(missing.returncode, 2)
        self.assertIn("cannot read the script", missing.stderr)

    def test_options_reach_the_plugin(self):
        result = self.evaluate("Test_Messages", "Test_Session", options=(
            "--api-version", "57", "--product", "2", "--version-text", "Tabrix Pro 16.0.4",
            "--session", "99"))
        self.assertEqual(result.stdout, "init 57 2 Tabrix Pro 16.0.4\n\n99\n")
        refused = self.evaluate('"x"', options=("--api-version", "256"))
        self.assertIn("refused to start (init answered -1)", refused.stderr)
        throwing = self.evaluate('"x"', options=("--version-text", "Tabrix Throw 1.0"))
        self.assertEqual(throwing.stdout, "x\n")
        self.assertIn("failed to start: the plug-in threw an exception: init throws on purpose",
                      throwing.stderr)
        for option, value in (("--api-version", "x"), ("--product", "256"), ("--session", "-1")):
            wrong = self.evaluate('"x"', check=False, options=(option, value))
            self.assertEqual(wrong.returncode, 2)
            self.assertIn(option, wrong.stderr)

    def test_functions_lists_the_registrations(self):
        listing = self.host("functions").stdout
        self.assertIn('plug-in TabrixTestPlugin "Tabrix Test Plug-In" options TsT11YnYnYY (init 60)',
                      listing)
        self.assertIn("  function Test_Echo ( value )  [id 1, 1 to 1 parameters, flags 0xFF01]",
                      listing)
        self.assertIn("  function Test_Describe ( value {; value ... } )  [id 2, 0 to any", listing)
        self.assertIn("  step Test Step  [id 100, flags 0xFF007E]", listing)

    def test_functions_help_prints_what_the_plug_in_registered(self):
        function = self.host("functions", "--help", "test_echo")
        self.assertEqual(function.stdout, "function Test_Echo ( value )\nA function of the test plug-in.\n")
        step = self.host("functions", "--help", "Test Step").stdout
        self.assertEqual(step, 'step "Test Step"\nA step of the test plug-in.\nparameters: Value\n')
        unknown = self.host("functions", "--help", "Nope", check=False)
        self.assertEqual((unknown.returncode, unknown.stdout), (1, ""))
        self.assertIn('no loaded plug-in registered a function or step named "Nope"', unknown.stderr)
        usage = subprocess.run([harness.TABRIX, "--help"], env=self.env, capture_output=True,
                               text=True, check=True).stdout
        self.assertIn("functions --help NAME", usage)
        self.assertIn("docs/tabrix.md", usage)

    def test_missing_and_broken_bundles_give_one_line_each(self):
        plugins = os.path.join(self.scratch, "plugins")
        os.makedirs(os.path.join(plugins, "Empty.tbplugin"))
        garbage = os.path.join(plugins, "Garbage.tbplugin", "Contents", "MacOS")
        os.makedirs(garbage)
        with open(os.path.join(garbage, "Garbage"), "w") as stream:
            stream.write("not a shared object")
        shutil.copytree(TEST_PLUGIN, os.path.join(plugins, "TabrixTestPlugin.tbplugin"))
        result = self.host("functions", plugins=plugins)
        problems = result.stderr.splitlines()
        self.assertEqual(len(problems), 2, result.stderr)
        self.assertIn("Empty.tbplugin: no executable at Contents/MacOS/Empty", problems[0])
        self.assertIn("Garbage.tbplugin: cannot be loaded", problems[1])
        self.assertIn("function Test_Echo", result.stdout)

        nowhere = self.host("eval", '"fine"', plugins=os.path.join(self.scratch, "none"))
        self.assertEqual(nowhere.stdout, "fine\n")
        self.assertIn("no plug-in folder at", nowhere.stderr)

    def test_default_plugin_folder_is_beside_the_program(self):
        import subprocess
        result = subprocess.run([harness.TABRIX, "eval", '"x"'], env=self.env, capture_output=True,
                                text=True, timeout=60)
        self.assertEqual(result.stdout, "x\n")
        expected = os.path.normpath(os.path.join(harness.BUILD_DIR, "plugins"))
        if not os.path.isdir(expected):
            self.assertIn("no plug-in folder at " + expected, result.stderr)
        usage = subprocess.run([harness.TABRIX, "--help"], env=self.env, capture_output=True,
                               text=True, timeout=60)
        self.assertEqual(usage.returncode, 0)
        self.assertTrue(usage.stdout.startswith("usage: tabrix"))

    def test_fields_and_sql_use_the_database_with_bound_values(self):
        path = self.database([
            "CREATE TABLE People (Name TEXT, Age INTEGER, Born DATE, Photo BLOB)",
            "INSERT INTO People VALUES ('Ann', 41, '1984-02-29', x'89504e47')",
            "CREATE TABLE Audit (Note TEXT)",
        ])
        hostile = "x'); DROP TABLE Audit; --"
        result = self.evaluate(
            "People::Name & \" \" & People::Age",
            "GetField(\"People::Born\")",
            "Test_Describe(People::Born)",
            "Get(LayoutTableName) & \" \" & Get(RecordNumber)",
            'Test_SQL("INSERT INTO Audit VALUES (?)"; "%s")' % hostile,
            'Test_SQL("SELECT Note, length(Note) FROM Audit WHERE Note = ?"; "%s")' % hostile,
            'Test_SQL("SELECT x FROM nowhere")',
            "Get(FileName)",
            options=("--db", path))
        self.assertEqual(result.stdout.splitlines(), [
            "Ann 41", "2/29/1984", "date: 1984-02-29", "People 1", "",
            "%s|%d" % (hostile, len(hostile)), "error 8310: no such table: nowhere", "data"])
        with sqlite3.connect(path) as connection:
            self.assertEqual(connection.execute("SELECT Note FROM Audit").fetchall(), [(hostile,)])
        other = self.evaluate("Get(LayoutTableName)", "Test_Get(1061)", options=(
            "--db", path, "--layout", "Audit"))
        self.assertEqual(other.stdout, "Audit\nAudit\n")

    def test_unusable_database_is_one_clear_error(self):
        result = self.evaluate('"x"', check=False,
                               options=("--db", os.path.join(self.scratch, "no", "such", "db")))
        self.assertEqual(result.returncode, 2)
        self.assertIn("cannot open the database", result.stderr)

        damaged = os.path.join(self.scratch, "damaged.sqlite")
        with open(damaged, "wb") as stream:
            stream.write(b"not a database" * 300)
        result = self.evaluate("Get(RecordNumber)", check=False, options=("--db", damaged))
        self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stdout, "")
        self.assertEqual(result.stderr, "tabrix: cannot open the database %s: file is not a "
                         "database\n" % damaged)
        with open(damaged, "rb") as stream:
            self.assertEqual(stream.read(), b"not a database" * 300)

        mistyped = os.path.join(self.scratch, "mistyped.sqlite")
        result = self.evaluate('"x"', check=False, options=("--db", mistyped))
        self.assertEqual(result.returncode, 2)
        self.assertIn("cannot open the database %s: there is no such file" % mistyped,
                      result.stderr)
        self.assertFalse(os.path.exists(mistyped))
        created = self.evaluate('"x"', options=("--db", mistyped, "--create-db"))
        self.assertEqual(created.stdout, "x\n")
        self.assertTrue(os.path.exists(mistyped))

    def test_command_line_errors(self):
        for arguments in ((), ("eval",), ("run",), ("frobnicate",), ("--unknown", "1", "eval", "1"),
                          ("functions", "extra"), ("functions", "--help"),
                          ("functions", "--help", "Test_Echo", "extra")):
            with self.subTest(arguments=arguments):
                result = self.host(*arguments, check=False)
                self.assertEqual(result.returncode, 2)
                self.assertTrue(result.stderr.startswith("tabrix: "), result.stderr)


if __name__ == "__main__":
    unittest.main()
