"""Mailvane_SetHost and Mailvane_SetAuthentication with their script steps, driven through
`tabrix`: answers, preferences read by the Default case, registration rows, and a password kept
out of the debug log."""

import base64
import glob
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402

UNKNOWN_TYPE = ('ERROR: SetAuthentication: Unknown Authentication Type. Valid Types are "None", '
                '"Default", "Plain", "Login", "CRAM-MD5", or "Auto".')
ROWS = [
    "function Mailvane_SetAuthentication ( Type {; Username {; Password {; TLSType }}} )  "
    "[id 110, 0 to any parameters, flags 0xFF01]",
    "function Mailvane_SetHost ( Host {; Port } )  [id 150, 0 to any parameters, flags 0xFF01]",
    "step Mailvane Set Authentication  [id 5190, flags 0xFF007E]",
    "step Mailvane Set Host  [id 5220, flags 0xFF007E]",
]


class MailpluginConnectionSettingsTest(harness.SandboxedTestCase):

    def write_preferences(self, text):
        folder = os.path.join(self.env["XDG_CONFIG_HOME"], "Preferences", "HLX", "Mailvane Plus",
                              "6.0")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "Mailvane Plus Prefs"), "wb") as file:
            file.write(text.encode("utf-8"))

    def eval_lines(self, *calculations):
        result = self.tabrix("eval", *calculations)
        return result.stdout.splitlines()

    def run_script(self, *lines):
        script = os.path.join(self.scratch, "script.txt")
        with open(script, "w", encoding="utf-8") as file:
            file.write("\n".join(lines) + "\n")
        return self.tabrix("run", script).stdout.splitlines()

    def test_set_host_shapes(self):
        cases = [
            ('Mailvane_SetHost("smtp.test"; 587)', "Host set to: 'smtp.test'; Port set to: 587."),
            ('Mailvane_SetHost("smtp.test")', "Host set to: 'smtp.test'."),
            ('Mailvane_SetHost("smtp.test"; 0)', "Host set to: 'smtp.test'."),
            ('Mailvane_SetHost("smtp.test"; -3)', "Host set to: 'smtp.test'."),
            ('Mailvane_SetHost("   smtp.test   ")', "Host set to: 'smtp.test'."),
            ('Mailvane_SetHost("")', "Host Cleared."),
            ('Mailvane_SetHost(""; 25)', "Host Cleared; Port set to: 25."),
        ]
        self.assertEqual(self.eval_lines(*(call for call, _ in cases)),
                         [answer for _, answer in cases])
        self.assertEqual(self.run_script('Perform "Mailvane Set Host" (" step.test "; 465)',
                                         'Perform "Mailvane Set Host" ("")'),
                         ["Host set to: 'step.test'; Port set to: 465.", "error 0",
                          "Host Cleared.", "error 0"])

    def test_set_authentication_words(self):
        cases = [
            ('Mailvane_SetAuthentication("plain"; "me"; "pw"; "start tls")',
             "Authentication set to: Plain; Username: me; TLSType: AfterConnect"),
            ('Mailvane_SetAuthentication("Login"; "me"; "pw"; 2)',
             "Authentication set to: Login; Username: me; TLSType: AfterConnect"),
            ('Mailvane_SetAuthentication("Login"; "me"; "pw"; "alt port")',
             "Authentication set to: Login; Username: me; TLSType: BeforeConnect"),
            ('Mailvane_SetAuthentication("Login"; "me"; "pw"; "tunnel")',
             "Authentication set to: Login; Username: me; TLSType: TUNNEL"),
            ('Mailvane_SetAuthentication("crammd5"; "me")',
             "Authentication set to: CRAM-MD5; Username: me; TLSType: None"),
            ('Mailvane_SetAuthentication("CRAM MD5"; "me"; "pw")', UNKNOWN_TYPE),
            ('Mailvane_SetAuthentication("None"; "me"; "pw"; "BeforeConnect")',
             "Authentication Cleared; TLSType: BeforeConnect"),
        ]
        self.assertEqual(self.eval_lines(*(call for call, _ in cases)),
                         [answer for _, answer in cases])

    def test_default_reads_the_preferences(self):
        self.write_preferences("AuthType=NTLM\rUsername=prefuser\rTLSType=AfterConnect")
        self.assertEqual(self.eval_lines('Mailvane_SetAuthentication("Default")',
                                         "Mailvane_SetAuthentication"),
                         ["Authentication set to Default: ; Username: prefuser; TLSType: AfterConnect"] * 2)
        self.write_preferences("AuthType=login\rUsername=prefuser")
        self.assertEqual(self.eval_lines('Mailvane_SetAuthentication("")'),
                         ["Authentication set to Default: Login; Username: prefuser; TLSType: None"])

    def test_set_authentication_step_lists(self):
        self.write_preferences("AuthType=Plain\rUsername=prefuser\rTLSType=BeforeConnect")
        lines = self.run_script(
            'Perform "Mailvane Set Authentication" (1; "u"; "p"; 2)',
            'Perform "Mailvane Set Authentication" (2)',
            'Perform "Mailvane Set Authentication" (3; "u"; "p"; 2)',
            'Perform "Mailvane Set Authentication" (4; "u"; "p"; 3)',
            'Perform "Mailvane Set Authentication" (5; "u"; "p"; 1)',
            'Perform "Mailvane Set Authentication" (6; "u"; "p")',
            'Perform "Mailvane Set Authentication" (7; "u"; "p")',
            'Perform "Mailvane Set Authentication" (8; "u"; "p")',
            'Perform "Mailvane Set Authentication" ()',
        )
        self.assertEqual(lines, [
            "Authentication Cleared; TLSType: AfterConnect", "error 0",
            "Authentication set to Default: Plain; Username: prefuser; TLSType: BeforeConnect",
            "error 0",
            "Authentication set to: Plain; Username: u; TLSType: AfterConnect", "error 0",
            "Authentication set to: Login; Username: u; TLSType: BeforeConnect", "error 0",
            "Authentication set to: CRAM-MD5; Username: u; TLSType: None", "error 0",
            "Authentication set to: Auto; Username: u; TLSType: None", "error 0",
            "Authentication set to: Digest-MD5; Username: u; TLSType: None", "error 0",
            "Authentication set to: NTLM; Username: u; TLSType: None", "error 0",
            "Authentication Cleared; TLSType: None", "error 0",
        ])

    def test_registration_rows(self):
        listing = self.tabrix("functions").stdout
        for row in ROWS:
            self.assertIn(row, listing)

    def test_password_stays_out_of_the_debug_log(self):
        os.makedirs(os.path.join(self.env["HOME"], "Desktop"), exist_ok=True)
        self.write_preferences("DebugMode=1")
        password = "s\u00fcper\u20acsecret"
        lines = self.eval_lines(f'Mailvane_SetAuthentication("Login"; "me"; "{password}")',
                                'Mailvane_SetHost("smtp.test")')
        self.assertEqual(lines, ["Authentication set to: Login; Username: me; TLSType: None",
                                 "Host set to: 'smtp.test'."])
        log = b""
        for path in glob.glob(os.path.join(self.env["HOME"], "Desktop", "*Debug Logs", "*")):
            with open(path, "rb") as file:
                log += file.read()
        self.assertIn(b"setAuthenticationImp", log)
        encoded = password.encode("utf-8")
        for secret in (encoded, b"per\xe2\x82\xacsecret", base64.b64encode(encoded),
                       password.encode("latin-1", "replace")):
            self.assertNotIn(secret, log)


if __name__ == "__main__":
    unittest.main()
