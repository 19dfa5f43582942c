"""Mailvane_StyledTextToHTML and its step driven through `tabrix` on a styled field of the host
stand-in (fonts, sizes, colours and faces written in the stand-in's styled-text form), with the
HTML read back by Python's html.parser."""

import html.parser
import os
import sqlite3
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402

PREFIX = "ERROR: StyledTextToHTML: "
ROWS = [
    "function Mailvane_StyledTextToHTML ( FieldName {; UseCSS {; EncodeAngledBrackets {; "
    "IgnoreTraits }}} )  [id 300, 0 to any parameters, flags 0xFF01]",
    "step Mailvane Styled Text To HTML  [id 5260, flags 0xFF007E]",
]

STYLED = ('<tabrix-styled-text>'
          '<run font="Helvetica" size="14" color="#CC0000" face="bold">Hello </run>'
          '<run font="Courier New" size="10" face="italic">&lt;b&gt;typed&lt;/b&gt;</run>'
          '<run>plain</run>'
          '</tabrix-styled-text>')


class BalancedTags(html.parser.HTMLParser):
    """Records the text and fails on a closing tag that does not close the innermost open one."""

    VOID = {"br"}

    def __init__(self):
        super().__init__()
        self.open = []
        self.text = ""
        self.tags = set()

    def handle_starttag(self, tag, attrs):
        self.tags.add(tag)
        if tag not in self.VOID:
            self.open.append(tag)

    def handle_endtag(self, tag):
        if not self.open or self.open.pop() != tag:
            raise AssertionError(f"unbalanced </{tag}>")

    def handle_data(self, data):
        self.text += data


def parsed(markup):
    parser = BalancedTags()
    parser.feed(markup)
    parser.close()
    if parser.open:
        raise AssertionError(f"left open: {parser.open}")
    return parser


class StyledTextToHTMLTest(harness.SandboxedTestCase):

    def setUp(self):
        super().setUp()
        self.database = os.path.join(self.scratch, "invoices.sqlite")
        with sqlite3.connect(self.database) as connection:
            connection.execute("create table Invoices (Notes text, Plain text)")
            connection.execute("insert into Invoices values (?, ?)", (STYLED, "just text"))

    def convert(self, *calculations, version=None):
        options = ["--db", self.database, "--layout", "Invoices"]
        if version:
            options += ["--version-text", version]
        return self.tabrix(*options, "eval", *calculations).stdout

    def test_registration_rows(self):
        listing = self.tabrix("functions").stdout
        for row in ROWS:
            self.assertIn(row, listing)

    def test_the_host_writes_the_styled_field_as_css(self):
        css = self.convert("GetAsCSS(Invoices::Notes)").rstrip("\n")
        self.assertEqual(css, (
            "<span style=\"font-family: 'Helvetica';font-size: 14px;color: #CC0000;"
            "font-weight: bold;\">Hello </span>"
            "<span style=\"font-family: 'Courier New';font-size: 10px;font-style: italic;\">"
            "&lt;b&gt;typed&lt;/b&gt;</span><span style=\"\">plain</span>"))
        self.assertEqual(self.convert("Invoices::Notes").rstrip("\n"), "Hello <b>typed</b>plain")

    def test_font_tags_and_css_spans(self):
        bare, qualified, css, variable = self.convert(
            'Mailvane_StyledTextToHTML("Notes")', 'Mailvane_StyledTextToHTML("Invoices::Notes")',
            'Mailvane_StyledTextToHTML("Notes"; 1)',
            'Mailvane_StyledTextToHTML("$x")').split("\n")[:4]
        self.assertEqual(bare, qualified)
        self.assertEqual(bare, '<font face="Helvetica" size="4" color="#cc0000"><b>Hello </b></font>'
                               '<font face="Courier New" size="2"><i><b>typed</b></i></font>plain')
        self.assertEqual(css, "<span style=\"font-family: 'Helvetica'; font-weight: bold; "
                              "font-size: 14pt; color: #cc0000;\">Hello </span><span style=\""
                              "font-family: 'Courier New'; font-style: italic; font-size: 10pt;\">"
                              "<b>typed</b></span>plain")
        # A variable is used as it stands: an empty one gives no HTML and no error.
        self.assertEqual(variable, "")
        tags = parsed(bare)
        for expected in ("Helvetica", "Courier New"):
            self.assertIn(expected, bare)
        self.assertNotIn("<span", bare)
        # Typed markup passes through as markup.
        self.assertIn("b", tags.tags)
        self.assertIn("font", tags.tags)
        spans = parsed(css)
        self.assertIn("span", spans.tags)
        self.assertNotIn("font", spans.tags)
        self.assertIn("Helvetica", css)
        self.assertEqual(spans.text.replace("typed", ""), tags.text.replace("typed", ""))

    def test_traits_left_out_and_brackets_encoded(self):
        ignored, encoded = self.convert(
            'Mailvane_StyledTextToHTML("Notes"; 0; 0; " font,COLOR ")',
            'Mailvane_StyledTextToHTML("Notes"; 0; 1)').split("\n")[:2]
        parsed(ignored)
        for gone in ("Helvetica", "Courier", "CC0000", "cc0000", "204"):
            self.assertNotIn(gone, ignored)
        self.assertIn("<b>", ignored.replace("<B>", "<b>"))
        self.assertIn("size", ignored.lower())
        tags = parsed(encoded)
        self.assertIn("&lt;b&gt;typed&lt;/b&gt;", encoded)
        self.assertIn("<b>typed</b>", tags.text)

    def test_the_font_list_is_cut_at_closing_spans_from_version_9(self):
        recent = self.convert('Mailvane_StyledTextToHTML("Notes")', version="Tabrix Pro 9.0v1")
        older = self.convert('Mailvane_StyledTextToHTML("Notes")', version="Tabrix Pro 8.5v1")
        self.assertIn("Courier New", recent)
        # One line of CSS before version 9: one font name, for the first run only.
        self.assertIn("Helvetica", older)
        self.assertNotIn("Courier New", older)

    def test_errors(self):
        lines = self.convert('Mailvane_StyledTextToHTML("  ")', 'Mailvane_StyledTextToHTML("T::Nope")',
                             'Mailvane_StyledTextToHTML("Plain")').split("\n")
        self.assertEqual(lines[0], PREFIX + "You must specify the Name of the Field that contains "
                         "the Styled Text ('FieldName' parameter).")
        self.assertTrue(lines[1].startswith(
            PREFIX + "Field Name Evaluation Field, is \"T::Nope\" a valid Field Name?  Error: "),
            lines[1])
        self.assertGreater(len(lines[1]), len(PREFIX) + 70)
        self.assertEqual(parsed(lines[2]).text, "just text")

    def test_the_step_writes_its_target(self):
        script = os.path.join(self.scratch, "steps.txt")
        with open(script, "w", encoding="utf-8") as file:
            file.write('Perform "Mailvane Styled Text To HTML" ("Notes"; 1; 0; "")\n'
                       'Perform "Mailvane Styled Text To HTML" ("")\n')
        lines = self.tabrix("--db", self.database, "--layout", "Invoices", "run",
                            script).stdout.split("\n")
        self.assertIn("<span", lines[0])
        self.assertEqual(lines[1], "error 0")
        self.assertEqual(lines[2:4], [
            "Mailvane Plus Styled Text To HTML: You must specify the Name of the Field that "
            "contains the Styled Text ('FieldName' parameter).", "error 1552"])


if __name__ == "__main__":
    unittest.main()
