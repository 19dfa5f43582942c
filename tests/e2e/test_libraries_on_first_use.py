"""The heavy media and document libraries (FFmpeg, Ghostscript, poppler, libheif, LibRaw),
libcurl and OpenSSL, and the stand-ins and libraries only some calls use (web views, cameras and
movies, certificates, the machine's addresses, DNS, zlib, Boost.Regex) are loaded by the first call
that needs one, as /proc/self/maps of the tabrix process shows; a call that needs none leaves all
of them out, and a missing one gives an error from the function that needs it while the plug-ins
load and work."""

import os
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
import mail_server  # noqa: E402
from harness import hfs  # noqa: E402

MAKE_DNG = os.path.join(harness.BUILD_DIR, "tests", "bin", "make-dng-fixture")
HEAVY = re.compile(r"/(lib(?:avformat|avcodec|gs|poppler-glib|heif|raw_r|v4l2|curl))\.so")
OPENSSL = re.compile(r"/(lib(?:crypto|ssl))\.so")
ON_FIRST_CALL = re.compile(r"/(lib(?:WebKit|AVFoundation|CoreMedia|CoreVideo|AudioToolbox|Security"
                           r"|SystemConfiguration|dnssd|boost_regex|z))\.so")
COMPOSE = ['Mailvane_SetFrom("sender@example.org")', 'Mailvane_SetTo("to@example.org")',
           'Mailvane_SetSubject("Loaded")', 'Mailvane_SetBody("A line.")']
MAPS = 'VnFile_GetContents("-Encoding=UTF-8"; "Macintosh HD:proc:self:maps")'


class LibrariesOnFirstUseTest(harness.SandboxedTestCase):

    def setUp(self):
        super().setUp()
        self.env["TBX_ROOT_VOLUME_NAME"] = "Macintosh HD"
        self.folder = os.path.realpath(os.path.join(self.scratch, "files"))
        os.makedirs(self.folder)

    def path(self, name):
        return os.path.join(self.folder, name)

    def make(self, *command):
        subprocess.run(command, check=True, capture_output=True)

    def loaded_after(self, *calculations):
        """The heavy libraries in the process after the calculations ran, and their results."""
        output = self.tabrix("eval", *calculations, MAPS).stdout
        return set(HEAVY.findall(output)), output

    def test_each_library_is_loaded_by_the_first_call_that_needs_it(self):
        self.make("/usr/bin/convert", "-size", "64x48", "gradient:red-blue", self.path("photo.png"))
        self.make("heif-enc", "-q", "50", "-o", self.path("photo.heic"), self.path("photo.png"))
        self.make("/usr/bin/convert", "-size", "64x48", "gradient:red-blue", "-quality", "85",
                  self.path("preview.jpg"))
        self.make(MAKE_DNG, self.path("photo.dng"), self.path("preview.jpg"), "1")
        with open(self.path("page.ps"), "w") as handle:
            handle.write("%!PS\n0 0 1 setrgbcolor 10 10 100 100 rectfill showpage\n")
        self.make("ps2pdf", self.path("page.ps"), self.path("page.pdf"))
        self.make("ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                  "testsrc=size=160x120:rate=25:duration=1", "-pix_fmt", "yuv420p",
                  self.path("movie.mov"))

        loaded, output = self.loaded_after("VnFile_Version", "Mailvane_Version")
        self.assertIn("/libTbWrapper.so", output)
        self.assertEqual(loaded, set())
        cases = [("photo.png", set()), ("photo.heic", {"libheif"}), ("photo.dng", {"libraw_r"}),
                 ("page.pdf", {"libpoppler-glib"}), ("movie.mov", {"libavformat", "libavcodec"})]
        for name, expected in cases:
            with self.subTest(name):
                loaded, output = self.loaded_after(
                    f'VnFile_CreateThumbnail(""; "{hfs(self.path(name))}")')
                self.assertFalse(output.startswith("$$"), output[:200])
                self.assertEqual(loaded, expected)

    @unittest.skipIf(harness.is_sanitized(harness.TABRIX),
                     "a sanitized build links these: its checks need the classes' type information")
    def test_stand_ins_and_libraries_some_calls_use_are_loaded_by_the_first_of_them(self):
        self.make("ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                  "testsrc=size=160x120:rate=25:duration=1", "-pix_fmt", "yuv420p",
                  self.path("movie.mov"))
        output = self.tabrix("eval", "VnFile_Version", "Mailvane_Version", MAPS).stdout
        self.assertIn("/libTbWrapper.so", output)
        self.assertEqual(set(ON_FIRST_CALL.findall(output)), set())
        cases = [('Mailvane_SetTo("Some One <one@example.org>")', {"libboost_regex"}, set()),
                 (f'VnFile_GetCodeSignInfo(""; "{hfs("/bin/ls")}")', {"libSecurity"}, set()),
                 (f'VnFile_GetMetaData("-GetMovieDescription"; "{hfs(self.path("movie.mov"))}")',
                  {"libAVFoundation", "libCoreMedia"}, {"libWebKit", "libSystemConfiguration"})]
        for calculation, loaded, absent in cases:
            with self.subTest(calculation):
                done = self.tabrix("eval", calculation, MAPS)
                found = set(ON_FIRST_CALL.findall(done.stdout))
                self.assertFalse(done.stdout.startswith("$$"), done.stdout[:200])
                self.assertLessEqual(loaded, found)
                self.assertEqual(found & absent, set())

    def test_openssl_is_loaded_by_the_first_hash(self):
        with open(self.path("note.txt"), "w") as handle:
            handle.write("hashed once\n")
        output = self.tabrix("eval", "VnFile_Version", "Mailvane_Version", MAPS).stdout
        self.assertIn("/libTbWrapper.so", output)
        self.assertEqual(set(OPENSSL.findall(output)), set())
        output = self.tabrix("eval", f'VnFile_GetFileHash("-SHA1"; "{hfs(self.path("note.txt"))}")',
                             MAPS).stdout
        self.assertTrue(output.startswith("a4c53ae4d728423a8b2cd94ed26355241b4fe3ac\n"), output[:80])
        self.assertEqual(set(OPENSSL.findall(output)), {"libcrypto"})
        self.env["TBX_UNAVAILABLE_LIBRARIES"] = "libcrypto"
        done = self.tabrix("eval", "VnFile_Version",
                           f'VnFile_GetFileHash("-SHA1"; "{hfs(self.path("note.txt"))}")')
        lines = done.stdout.split("\n")
        self.assertEqual(lines[0], "Varnel File Plug-In 11.0.2")
        self.assertEqual(lines[1], "$$-2801")
        self.assertIn("hashing files is not available", done.stderr)

    def test_libcurl_is_loaded_by_the_first_send(self):
        with mail_server.MailServer() as server:
            mail_server.write_mail_preferences(self.env, f"Host=127.0.0.1\rPort={server.port}")
            loaded, output = self.loaded_after(*COMPOSE, "Mailvane_IsConnected")
            self.assertEqual(loaded, set())
            loaded, output = self.loaded_after(*COMPOSE, "Mailvane_Send")
            self.assertIn("Email Sent Successfully.", output)
            self.assertEqual(loaded, {"libcurl"})
            self.env["TBX_UNAVAILABLE_LIBRARIES"] = "libcurl"
            done = self.tabrix("eval", *COMPOSE, "Mailvane_Send")
            self.assertIn("ERROR: Send: libcurl.so.4 is missing", done.stdout)
            self.assertIn("sending mail through libcurl is not available", done.stdout)

    def test_a_missing_library_fails_only_the_function_that_needs_it(self):
        self.make("/usr/bin/convert", "-size", "64x48", "gradient:red-blue", "-quality", "85",
                  self.path("preview.jpg"))
        self.make(MAKE_DNG, self.path("photo.dng"), self.path("preview.jpg"), "1")
        self.env["TBX_UNAVAILABLE_LIBRARIES"] = "libraw_r"
        done = self.tabrix("eval", "VnFile_Version",
                           f'VnFile_CreateThumbnail(""; "{hfs(self.path("photo.dng"))}")',
                           f'VnFile_CreateThumbnail(""; "{hfs(self.path("preview.jpg"))}"; "ok")')
        lines = done.stdout.split("\n")
        self.assertEqual(lines[0], "Varnel File Plug-In 11.0.2")
        self.assertEqual(lines[1], "$$-2801")
        self.assertEqual(lines[2], "ok")
        self.assertIn("libraw_r.so", done.stderr)
        self.assertIn("reading camera raw files is not available", done.stderr)


if __name__ == "__main__":
    unittest.main()
