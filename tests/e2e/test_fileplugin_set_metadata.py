"""VnFile_SetMetaData and the step "Set MetaData of Image File" through tabrix: IPTC, EXIF, XMP,
the image URL and comments written into new files and in place (on older and newer systems), read
back by VnFile_GetMetaData, exiftool and exiv2, with EXIF that exiftool validates; and every
failure (a bad JPEG, a segment too long, a file-size limit, a full file system, a replacement that
fails) leaving the source byte for byte, with its Finder information and resource fork, and no
file of the call behind."""

import os
import resource
import shutil
import signal
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from test_fileplugin_contents import hfs, type_and_creator  # noqa: E402

FINDER_INFO = "user.com.apple.FinderInfo"
RESOURCE_FORK = "user.com.apple.ResourceFork"
# Type 'JPEG', creator 'prvw', and nothing else set.
JPEG_FINDER_INFO = b"JPEGprvw" + bytes(24)
# The same with the locked flag of the extended Finder flags.
LOCKED_FINDER_INFO = b"JPEGprvw" + bytes(17) + b"\x01" + bytes(6)
# An older and a newer system: both rewrite in place through a new file exchanged with the source.
SYSTEMS = ("10.12", "10.15")


def quoted(text):
    """A calculation text literal: carriage returns become pilcrows, quotes are escaped."""
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("\r", "¶") + '"'


def block(kind, tag, value):
    return f"##{kind} {tag}\r{value}\r##END {tag}\r"


def exiftool(path, *tags):
    result = subprocess.run(["exiftool", "-s", "-s", "-s", "-charset", "exif=utf8",
                             *[f"-{tag}" for tag in tags], path],
                            capture_output=True, text=True, check=True)
    return result.stdout.splitlines()


def exiv2(path):
    result = subprocess.run(["exiv2", "-pa", path], capture_output=True, text=True)
    return result.stdout


def without_frame_header(jpeg):
    """The JPEG with its SOF0 segment cut out, so that its scan starts before any frame header."""
    position = 2
    while position < len(jpeg):
        marker = jpeg[position + 1]
        length = int.from_bytes(jpeg[position + 2:position + 4], "big")
        if marker == 0xC0:
            return jpeg[:position] + jpeg[position + 2 + length:]
        position += 2 + length
    raise AssertionError("no frame header")


class SetMetaDataTest(harness.FilePluginTestCase):

    def setUp(self):
        super().setUp()
        self.use_plugin_copy()
        self.photo = self.path("photo.jpg")
        subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc=size=64x48", "-frames:v", "1", self.photo], check=True)
        subprocess.run(["exiftool", "-q", "-overwrite_original", "-ImageDescription=Before",
                        "-Artist=Old Artist", "-IPTC:Keywords=before", self.photo], check=True)
        self.give_finder_information(self.photo)

    def give_finder_information(self, path, finder_info=JPEG_FINDER_INFO):
        os.setxattr(path, FINDER_INFO, finder_info)
        os.setxattr(path, RESOURCE_FORK, b"resource fork bytes")
        os.chmod(path, 0o640)

    def run_lines(self, lines, system="10.15", limit=None):
        """Runs the calculations as one script; each result line as tabrix prints it."""
        script = os.path.join(self.scratch, "script.txt")
        with open(script, "w", encoding="utf-8") as handle:
            handle.write("\n".join(lines) + "\n")
        env = dict(self.env, TBX_SYSTEM_VERSION=system)

        def limited():
            # The limit makes a write past it fail with EFBIG instead of killing the process.
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

        result = subprocess.run([harness.TABRIX, "--plugins", self.plugins, "--api-version", "57",
                                 "run", script], env=env, capture_output=True, timeout=120,
                                preexec_fn=limited if limit is not None else None)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout.decode("utf-8", "replace").split("\n")[:-1]

    def set_metadata(self, switches, source, destination, metadata, **options):
        line = (f"VnFile_SetMetaData({quoted(switches)}; {quoted(hfs(source))}; "
                f"{quoted(hfs(destination) if destination else '')}; {quoted(metadata)})")
        return self.run_lines([line], **options)[0]

    def state(self, path):
        """What the source must keep: its bytes, Finder information, fork, mode and inode-free
        identity of name and folder."""
        with open(path, "rb") as handle:
            data = handle.read()
        return (data, os.getxattr(path, FINDER_INFO), os.getxattr(path, RESOURCE_FORK),
                os.stat(path).st_mode)

    def assert_nothing_left(self, *allowed):
        """No temporary file anywhere in the scratch folder, and only the named files beside the
        photo."""
        for folder, _, names in os.walk(self.scratch):
            for name in names:
                self.assertNotIn("_VARNELTMP", name, os.path.join(folder, name))
        self.assertEqual(sorted(os.listdir(self.folder)), sorted(["photo.jpg", *allowed]))

    def test_each_kind_is_written_into_a_new_file_and_in_place_on_both_systems(self):
        for system in SYSTEMS:
            with self.subTest(system=system):
                self.setUp_photo_again()
                kept = self.state(self.photo)
                iptc = self.path("iptc.jpg")
                url = self.path("url.jpg")
                exif = block("EXIF", 270, "Après") + block("EXIF", 315, "New Artist")
                lines = [
                    f"VnFile_SetMetaData(\"-SetIPTC\"; {quoted(hfs(self.photo))}; "
                    f"{quoted(hfs(iptc))}; {quoted(block('IPTC', 25, 'one') + block('IPTC', 25, 'two'))})",
                    f"VnFile_SetMetaData(\"-SetImageURL -NoCreator -NoFileType\"; "
                    f"{quoted(hfs(self.photo))}; {quoted(hfs(url))}; \"https://example.com/p\")",
                    f"VnFile_SetMetaData(\"-SetExif -UTF8Charset\"; {quoted(hfs(self.photo))}; \"\"; "
                    f"{quoted(exif)})",
                    f"VnFile_SetMetaData(\"-SetXMP\"; {quoted(hfs(self.photo))}; "
                    f"{quoted(hfs(self.photo))}; {quoted(self.xmp_text('Rated'))})",
                    f"VnFile_GetMetaData(\"-GetXMP\"; {quoted(hfs(self.photo))})",
                    f"VnFile_GetMetaData(\"-GetExif -SourceUTF8Charset\"; "
                    f"{quoted(hfs(self.photo))})",
                ]
                output = self.run_lines(lines, system=system)
                self.assertEqual(output[:4], ["0", "0", "0", "0"])
                self.assertIn("Après", output)
                self.assertIn("New Artist", output)
                self.assertTrue(any("Rated" in line for line in output[4:]), output)
                self.assertEqual(exiftool(iptc, "Keywords"), ["one, two"])
                self.assertEqual(type_and_creator(iptc), JPEG_FINDER_INFO[:8].hex())
                self.assertIsNone(type_and_creator(url))
                self.assertEqual(exiftool(url, "Photoshop:URL"), ["https://example.com/p"])
                self.assertEqual(exiftool(self.photo, "ImageDescription", "Artist", "Label"),
                                 ["Après", "New Artist", "Rated"])
                self.assertIn("Exif.Image.ImageDescription", exiv2(self.photo))
                self.assertIn("Après", exiv2(self.photo))
                self.assertIn("Xmp.xmp.Label", exiv2(self.photo))
                # In place the file kept its name, folder, Finder information, fork and mode.
                self.assertEqual(self.state(self.photo)[1:], kept[1:])
                self.assertEqual(exiftool(self.photo, "Keywords"), ["before"])
                self.assert_nothing_left("iptc.jpg", "url.jpg")

    def test_written_exif_passes_exiftools_validation(self):
        # A camera's set of required tags, given in descending order with values of odd lengths:
        # the directories come out sorted and every value starts on a word boundary.
        exif = "".join(block(*entry) for entry in [
            ("GPS", 2, "52/1\r22/1\r3/1"), ("GPS", 1, "N"), ("GPS", 0, "2.3.0.0"),
            ("EXIF", 41986, "0"), ("EXIF", 40963, "48"), ("EXIF", 40962, "64"),
            ("EXIF", 40961, "1"), ("EXIF", 40960, "0100"), ("EXIF", 37121, "1230"),
            ("EXIF", 36867, "2024:01:02 03:04:05"), ("EXIF", 36864, "0232"),
            ("EXIF", 33434, "1/250"), ("EXIF", 531, "1"), ("EXIF", 315, "An Artist"),
            ("EXIF", 296, "2"), ("EXIF", 283, "72/1"), ("EXIF", 282, "72/1"),
            ("EXIF", 271, "Maker"), ("EXIF", 270, "odd text"),
        ])
        copy = self.path("copy.jpg")
        for system in SYSTEMS:
            with self.subTest(system=system):
                self.assertEqual(self.set_metadata("-SetExif", self.photo, None, exif,
                                                   system=system), "0")
        self.assertEqual(self.set_metadata("-SetExif", self.photo, copy, exif), "0")
        for written in (self.photo, copy):
            result = subprocess.run(["exiftool", "-validate", "-warning", "-a", "-s", written],
                                    capture_output=True, text=True, check=True)
            self.assertEqual(result.stdout.split(), ["Validate", ":", "OK"], result.stdout)
            self.assertEqual(exiftool(written, "Artist", "Make", "GPSLatitude"),
                             ["An Artist", "Maker", "52 deg 22' 3.00\" N"])

    def setUp_photo_again(self):
        for name in os.listdir(self.folder):
            if name != "photo.jpg":
                os.remove(self.path(name))
        subprocess.run(["exiftool", "-q", "-overwrite_original", "-all=", "-ImageDescription=Before",
                        "-Artist=Old Artist", "-IPTC:Keywords=before", self.photo], check=True)
        self.give_finder_information(self.photo)

    def xmp_text(self, label):
        packet = ('<?xpacket begin="\ufeff" id="W5M0MpCehiHzreSzNTczkc9d"?>'
                  '<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF '
                  'xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
                  '<rdf:Description rdf:about="" xmlns:xmp="http://ns.adobe.com/xap/1.0/">'
                  f'<xmp:Label>{label}</xmp:Label></rdf:Description></rdf:RDF></x:xmpmeta>'
                  '<?xpacket end="w"?>')
        return "http://ns.adobe.com/xap/1.0/\r" + packet

    def test_wrong_calls_answer_an_error_and_touch_nothing(self):
        existing = self.path("existing.jpg")
        with open(existing, "wb") as handle:
            handle.write(b"an earlier file")
        png = self.path("picture.png")
        subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc=size=16x16", "-frames:v", "1", png], check=True)
        kept = self.state(self.photo)
        photo = quoted(hfs(self.photo))
        exif = quoted(block("EXIF", 270, "x"))
        lines = [
            f'VnFile_SetMetaData("-SetIPTC -SetExif"; {photo}; ""; {exif})',
            f'VnFile_SetMetaData(""; {photo}; ""; {exif})',
            f'VnFile_SetMetaData("-SetExif"; ""; ""; {exif})',
            f'VnFile_SetMetaData("-SetExif"; {photo}; ""; "$$-43")',
            f'VnFile_SetMetaData("-SetExif"; {photo}; {quoted(hfs(existing))}; {exif})',
            f'VnFile_SetMetaData("-SetExif"; {quoted(hfs(png))}; ""; {exif})',
            f'VnFile_SetMetaData("-SetExif"; {quoted(hfs(png))}; '
            f'{quoted(hfs(self.path("from-png.jpg")))}; {exif})',
            f'Perform "Set MetaData of Image File" (""; {photo}; ""; {exif}; 3; 1)',
            f'VnFile_SetMetaData("-SetExif"; {quoted(hfs(self.path("missing.jpg")))}; ""; {exif})',
            f'VnFile_SetMetaData("-SetExif"; {quoted(hfs(self.folder) + ":")}; ""; {exif})',
        ]
        output = self.run_lines(lines)
        self.assertEqual(output, ["$$-50", "$$-50", "$$-50", "$$-50", "$$-48", "$$-71",
                                  "$$-71", "$$-50", "error 0", "$$-43", "$$-1302"])
        self.assertEqual(self.state(self.photo), kept)
        with open(existing, "rb") as handle:
            self.assertEqual(handle.read(), b"an earlier file")
        self.assert_nothing_left("existing.jpg", "picture.png")

    def test_a_comment_switch_writes_the_whole_text_as_a_comment(self):
        text = block("EXIF", 270, "not EXIF")
        self.assertEqual(self.set_metadata("-SetExif -AddJPEGComment", self.photo, None, text),
                         "0")
        self.assertEqual(exiftool(self.photo, "ImageDescription"), ["Before"])
        comment = subprocess.run(["exiftool", "-b", "-Comment", self.photo], capture_output=True,
                                 check=True).stdout
        self.assertIn(b"##EXIF 270", comment)
        self.assertIn(b"not EXIF", comment)

    def test_the_step_and_the_charset_switches_choose_the_bytes_of_the_texts(self):
        photo = quoted(hfs(self.photo))
        cases = [
            ('Perform "Set MetaData of Image File" (""; {photo}; {dest}; {text}; 2; 1)',
             b"Caf\xc3\xa9"),
            ('Perform "Set MetaData of Image File" (""; {photo}; {dest}; {text}; 2; 4)',
             b"Caf\x8e"),
            ('VnFile_SetMetaData("-SetExif -MacCharset"; {photo}; {dest}; {text})', b"Caf\x8e"),
            ('VnFile_SetMetaData("-SetExif -WinCharset"; {photo}; {dest}; {text})', b"Caf\xe9"),
            ('VnFile_SetMetaData("-SetExif -Encoding=ascii_mac -UTF8Charset"; {photo}; {dest}; '
             '{text})', b"Caf\xc3\xa9"),
            ('VnFile_SetMetaData("-SetExif"; {photo}; {dest}; {text})', b"Caf\x8e"),
        ]
        for index, (line, expected) in enumerate(cases):
            with self.subTest(line=line):
                destination = self.path(f"out{index}.jpg")
                output = self.run_lines([line.format(photo=photo, dest=quoted(hfs(destination)),
                                                     text=quoted(block("EXIF", 270, "Café")))])
                self.assertEqual(output[0], "0")
                with open(destination, "rb") as handle:
                    self.assertIn(expected + b"\0", handle.read())
        # Action 1 of the step writes IPTC.
        destination = self.path("keywords.jpg")
        output = self.run_lines([f'Perform "Set MetaData of Image File" (""; {photo}; '
                                 f'{quoted(hfs(destination))}; '
                                 f'{quoted(block("IPTC", 25, "stepped"))}; 1; 1)'])
        self.assertEqual(output[0], "0")
        self.assertEqual(exiftool(destination, "Keywords"), ["stepped"])

    def check_failure(self, make_source, metadata, expected, limit=None, finder_info=None,
                      destinations=(None, "new.jpg")):
        """Runs the failing call in place on both systems and into a new file; the source keeps
        everything and nothing of the call is left."""
        for system in SYSTEMS:
            for destination in destinations:
                with self.subTest(system=system, destination=destination):
                    for name in os.listdir(self.folder):
                        if name != "photo.jpg":
                            os.remove(self.path(name))
                    if destination is not None:
                        destination = self.path(destination)
                    make_source()
                    self.give_finder_information(self.photo, finder_info or JPEG_FINDER_INFO)
                    before = self.path("before.jpg")
                    shutil.copyfile(self.photo, before)
                    kept = self.state(self.photo)
                    answer = self.set_metadata("-SetExif", self.photo, destination, metadata,
                                               system=system, limit=limit)
                    if expected is None:
                        self.assertRegex(answer, r"^\$\$-?\d+$")
                    else:
                        self.assertEqual(answer, expected)
                    self.assertEqual(subprocess.run(["cmp", before, self.photo]).returncode, 0)
                    self.assertEqual(self.state(self.photo), kept)
                    os.remove(before)
                    self.assert_nothing_left()

    def test_a_scan_before_any_frame_header_leaves_the_source(self):
        plain = self.path("plain.jpg")
        subprocess.run(["exiftool", "-q", "-all=", "-o", plain, self.photo], check=True)
        with open(plain, "rb") as handle:
            broken = without_frame_header(handle.read())
        os.remove(plain)

        def make_source():
            with open(self.photo, "wb") as handle:
                handle.write(broken)

        self.check_failure(make_source, block("EXIF", 270, "x"), "$$-4249")

    def test_a_segment_over_65535_bytes_leaves_the_source(self):
        self.check_failure(lambda: None, block("EXIF", 270, "x" * 70000), "$$-207")

    def test_a_file_size_limit_leaves_the_source(self):
        # The source fits below the limit; the new file with its long description does not.
        limit = os.path.getsize(self.photo) + 4096
        self.check_failure(lambda: None, block("EXIF", 270, "y" * 30000), "$$-34", limit=limit)

    def test_a_replacement_that_fails_leaves_the_source(self):
        # A locked file refuses to be exchanged: the rewrite fails at its last step.
        self.check_failure(lambda: None, block("EXIF", 270, "z"), None,
                           finder_info=LOCKED_FINDER_INFO, destinations=(None,))

    def test_a_full_file_system_leaves_the_source(self):
        if subprocess.run(["unshare", "--mount", "true"], capture_output=True).returncode != 0:
            self.skipTest("no mount namespace for a small tmpfs")
        small = os.path.join(self.scratch, "small")
        os.makedirs(small)
        script = os.path.join(self.scratch, "script.txt")
        target = os.path.join(small, "photo.jpg")
        for system in SYSTEMS:
            with self.subTest(system=system):
                with open(script, "w", encoding="utf-8") as handle:
                    handle.write(f'VnFile_SetMetaData("-SetExif"; {quoted(hfs(target))}; ""; '
                                 f'{quoted(block("EXIF", 270, "w" * 60000))})\n')
                # The tmpfs lives only in the namespace: the checks of what is left run there too.
                shell = ('mount -t tmpfs -o size=64k tmpfs "$1" && cp -p "$2" "$1/photo.jpg" && '
                         'head -c 40000 /dev/zero > "$1/filler" && shift 2 && "$@" && '
                         'cmp "$0/photo.jpg" "$0/../files/photo.jpg" && echo same && ls -A "$0"')
                result = subprocess.run(
                    ["unshare", "--mount", "sh", "-c", shell, small, small, self.photo,
                     harness.TABRIX, "--plugins", self.plugins, "--api-version", "57", "run",
                     script], env=dict(self.env, TBX_SYSTEM_VERSION=system), capture_output=True,
                    text=True, timeout=120)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                answer, same, *listing = result.stdout.splitlines()
                self.assertEqual(answer, "$$-34")
                self.assertEqual(same, "same")
                self.assertEqual(sorted(listing), ["filler", "photo.jpg"])


if __name__ == "__main__":
    unittest.main()
