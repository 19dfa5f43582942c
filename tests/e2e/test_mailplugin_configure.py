"""Mailvane_Configure and its script steps driven through `tabrix`: the configuration dialog
opened at a tab and answered by a UI script, single preferences set and read, and the rows the
plug-in registers for them."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402

CONFIGURE_ROWS = [
    "function Mailvane_Configure {( Option {; PrefName {; PrefValue }} )}  "
    "[id 1002, 0 to any parameters, flags 0xFF01]",
    "step Mailvane Set Configure Option  [id 6010, flags 0xFF007E]",
    "step Mailvane Get Configure Option  [id 6020, flags 0xFF007E]",
    "step Mailvane Show Configure Dialog  [id 6030, flags 0xFF007E]",
]


class MailpluginConfigureTest(harness.SandboxedTestCase):

    def prefs_file(self):
        return os.path.join(self.env["XDG_CONFIG_HOME"], "Preferences", "HLX", "Mailvane Plus",
                            "6.0", "Mailvane Plus Prefs")

    def prefs(self):
        if not os.path.exists(self.prefs_file()):
            return ""
        with open(self.prefs_file(), "rb") as file:
            return file.read().decode("utf-8-sig")

    def ui_script(self, text):
        path = os.path.join(self.scratch, "actions.txt")
        with open(path, "w", encoding="utf-8") as file:
            file.write(text)
        return path

    def test_the_dialog_opens_at_the_named_tab_and_saves_on_ok(self):
        # The pop-up is on the Authentication page only: the script reaches it there.
        script = self.ui_script('key choose #220 "Login"\n'
                                'key click #222\n'
                                'key type "anna"\n'
                                'key key Return\n')
        result = self.tabrix("--ui-script", script, "eval",
                             'Mailvane_Configure("Authentication")')
        self.assertEqual(result.stdout, "Configuration dialog shown. (Initial tab: Authentication)\n")
        self.assertEqual(result.stderr, "")
        prefs = self.prefs()
        self.assertIn('AuthType="Login"', prefs)
        self.assertIn('Username="anna"', prefs)

        result = self.tabrix("--ui-script", self.ui_script("key key Escape\n"), "eval",
                             "Mailvane_Configure")
        self.assertEqual(result.stdout, "Configuration dialog shown.\n")
        self.assertEqual(self.prefs(), prefs, "Cancel stores nothing")

    def test_preferences_are_set_and_read_by_name(self):
        result = self.tabrix(
            "eval", 'Mailvane_Configure(" set "; "Password"; "s3cret-Passw0rd")',
            'Mailvane_Configure("get"; "Password")',
            'Mailvane_Configure("get"; "smtp password")',
            'Mailvane_Configure("set"; "Port"; "587")',
            'Mailvane_Configure("get"; "port")',
            'Mailvane_Configure("get"; "NoSuchKey"; " <blank> ")',
            'Mailvane_Configure("get"; "NoSuchKey")',
            'Mailvane_Version("get"; "Port")')
        self.assertEqual(result.stdout.splitlines(), [
            "Preference set.", "********", "", "Preference set.", "587", "",
            "ERROR: Configure: Could not get preference: Unknown preference name: NoSuchKey",
            "587"])
        self.assertNotIn("s3cret", self.prefs())
        self.assertIn('Port="587"', self.prefs(), "SET stores the text as given")

    def test_processes_setting_keys_at_once_keep_every_key(self):
        # Eight Tabrix processes with one HOME, each setting its own key at the same time.
        values = {"Host": "mail.test", "Port": "2525", "Subject": "Hello", "From": "a@test",
                  "ReplyTo": "b@test", "Timeout": "45", "FQDN": "client.test", "CharSet": "UTF-8"}
        processes = [
            subprocess.Popen([harness.TABRIX, "--plugins", harness.PLUGINS_DIR, "eval",
                              'Mailvane_Configure("set"; "%s"; "%s")' % (key, value)],
                             env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            for key, value in values.items()]
        for process in processes:
            stdout, stderr = process.communicate(timeout=120)
            self.assertEqual((process.returncode, stdout, stderr), (0, "Preference set.\n", ""))
        prefs = self.prefs()
        for key, value in values.items():
            self.assertIn('%s="%s"' % (key, value), prefs)

    def test_the_steps_set_and_get_by_their_numbered_choices(self):
        script = os.path.join(self.scratch, "configure.txt")
        with open(script, "w", encoding="utf-8") as file:
            file.write('Perform "Mailvane Set Configure Option" (26; "X-Tag=blue")\n'
                       'Perform "Mailvane Get Configure Option" (26)\n'
                       'Perform "Mailvane Set Configure Option" (0; "lost")\n'
                       'Perform "Mailvane Get Configure Option" (19)\n')
        result = self.tabrix("--api-version", "57", "run", script)
        self.assertEqual(result.stdout.splitlines(), [
            "Preference set.", "error 0", "X-Tag=blue", "error 0",
            "Mailvane Plus Set Configure Option: You must select an option to set.", "error 1552",
            "Mailvane Plus Get Configure Option: Could not get preference: Unknown preference "
            "name: DNSIP", "error 1552"])
        self.assertIn('EmailHeaders="X-Tag=blue"', self.prefs())
        self.assertNotIn("lost", self.prefs())

    def test_the_function_and_its_steps_are_registered(self):
        result = self.tabrix("--api-version", "57", "functions")
        section = result.stdout.split("plug-in Mailvane_Plus ", 1)[1].split("\nplug-in ")[0]
        lines = [line.strip() for line in section.splitlines()]
        for row in CONFIGURE_ROWS:
            self.assertIn(row, lines)

        # Without help, from the preference set through the step, the rows stay the same.
        script = os.path.join(self.scratch, "help.txt")
        with open(script, "w", encoding="utf-8") as file:
            file.write('Perform "Mailvane Set Configure Option" (1; "0")\n')
        self.tabrix("--api-version", "57", "run", script)
        self.assertIn('AddHelp="0"', self.prefs())
        result = self.tabrix("--api-version", "57", "functions")
        for row in CONFIGURE_ROWS:
            self.assertIn(row, result.stdout)


if __name__ == "__main__":
    unittest.main()
