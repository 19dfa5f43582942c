"""The examples run as the demo runs them: the e-mail scripts under examples/mail
(scripts/demo-mail) and what a real SMTP server received from them, read back by Python's email
package; the file tour examples/files/tour.tbx (scripts/demo-files) and what it answered and made,
read back by md5sum, sha1sum, unzip, ffprobe and Python's codecs."""

import email
import email.policy
import glob
import json
import os
import re
import subprocess
import unittest

import harness

DEMO_MAIL = os.path.join(harness.SOURCE_DIR, "scripts", "demo-mail")
DEMO_FILES = os.path.join(harness.SOURCE_DIR, "scripts", "demo-files")


class MailExamplesTest(harness.SandboxedTestCase):
    def run_demo(self, *options):
        work = os.path.join(self.scratch, "demo")
        done = subprocess.run(["/usr/bin/python3", DEMO_MAIL, harness.BUILD_DIR, work, *options],
                              env=self.env, capture_output=True, text=True, timeout=600)
        return done, work

    def test_the_examples_deliver_what_they_build(self):
        done, work = self.run_demo()
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertNotIn("ERROR", done.stdout)
        files = sorted(glob.glob(os.path.join(work, "message-*.eml")))
        self.assertEqual(len(files), 3, done.stdout)
        messages = []
        for path in files:
            with open(path, "rb") as file:
                messages.append(email.message_from_binary_file(file, policy=email.policy.default))

        full = messages[0]
        self.assertEqual(str(full["Subject"]), "Grüße aus Tabrix – Quartalsbericht")
        self.assertEqual(full["To"].addresses[0].addr_spec, "ada@example.org")
        self.assertEqual(full["Cc"].addresses[0].addr_spec, "grace@example.org")
        self.assertIsNone(full["Bcc"])
        self.assertIn("envelope: from demo@example.org to ada@example.org, grace@example.org, "
                      "archive@example.org", done.stdout)
        self.assertIn("Hello Ada,", full.get_body(("plain",)).get_content())
        [related] = [part for part in full.walk()
                     if part.get_content_type() == "multipart/related"]
        html = related.get_body(("html",)).get_content()
        [image] = [part for part in related.iter_parts()
                   if part.get_content_type() == "image/png"]
        self.assertIn(f'src="cid:{image["Content-ID"].strip("<>")}"', html)
        with open(os.path.join(work, "logo.png"), "rb") as file:
            self.assertEqual(image.get_content(), file.read())
        [attachment] = list(full.iter_attachments())
        self.assertEqual(attachment.get_filename(), "quarterly-report.csv")
        with open(os.path.join(work, "quarterly-report.csv"), "rb") as file:
            self.assertEqual(attachment.get_payload(decode=True), file.read())

        self.assertEqual([str(message["Subject"]) for message in messages[1:]],
                         ["First of two over one connection", "Second of two over one connection"])
        self.assertEqual([message["To"].addresses[0].addr_spec for message in messages[1:]],
                         ["ada@example.org", "grace@example.org"])

    def test_a_server_that_goes_away_is_reported_and_the_demo_still_ends(self):
        done, work = self.run_demo("--stop-server-after", "1")
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        self.assertIn("ERROR: kept-connection.tbx: 0 of 2 messages sent", done.stdout)
        self.assertIn("1 messages delivered", done.stdout)
        self.assertEqual(len(glob.glob(os.path.join(work, "message-*.eml"))), 1)


def tour_results(output):
    """The demo's answers by calculation: a calculation stands indented by two blanks, each line
    of its result by four."""
    results = {}
    calculation = None
    for line in output.splitlines():
        if line.startswith("    ") and calculation is not None:
            results[calculation].append(line[4:])
        elif line.startswith("  Vn"):
            calculation = line[2:]
            results[calculation] = []
        else:
            calculation = None
    return {key: "\n".join(lines) for key, lines in results.items()}


def tag_blocks(text, kind):
    """The metadata blocks of one kind ("EXIF", "GPS") by tag number, each a list of lines."""
    blocks = {}
    tag = None
    for line in text.split("\n"):
        if line.startswith(f"##{kind} "):
            tag = int(line.split()[1])
            blocks[tag] = []
        elif line.startswith("##END "):
            tag = None
        elif tag is not None:
            blocks[tag].append(line)
    return blocks


def peer(*command):
    return subprocess.run(command, capture_output=True, text=True, check=True).stdout


class FileTourTest(harness.SandboxedTestCase):
    def test_the_tour_answers_what_the_peers_read(self):
        work = os.path.join(self.scratch, "demo")
        done = subprocess.run(["/usr/bin/python3", DEMO_FILES, harness.BUILD_DIR, work],
                              env=self.env, capture_output=True, text=True, timeout=600)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertNotIn("ERROR", done.stdout)
        self.assertNotIn("$$-", done.stdout)
        results = tour_results(done.stdout)
        samples = os.path.join(work, "samples")
        output = os.path.join(work, "output")

        def answer(prefix):
            [key] = [key for key in results if key.startswith(prefix)]
            return results[key]

        report = os.path.join(samples, "report.csv")
        self.assertEqual(answer('VnFile_GetFileHash ( "" ;'), peer("md5sum", report).split()[0])
        self.assertEqual(answer('VnFile_GetFileHash ( "-SHA1" ;'),
                         peer("sha1sum", report).split()[0])

        with open(report, "rb") as file:
            original = file.read()
        with open(os.path.join(output, "report 2026.csv"), "rb") as file:
            self.assertEqual(file.read(), original)
        self.assertFalse(os.path.exists(os.path.join(output, "report copy.csv")))

        # The archive as Info-ZIP lists and tests it, and the tree it unzips to.
        archive = os.path.join(output, "notes.zip")
        listed = [line.split(None, 3)[3] for line in peer("unzip", "-l", archive).splitlines()
                  if re.match(r"\s*\d+\s+[\d-]+\s+\d\d:\d\d\s", line)]
        self.assertEqual(answer("VnFile_GetZipInfo").split("\n"), listed)
        self.assertEqual(sorted(listed), ["notes/", "notes/2026/", "notes/2026/january.txt",
                                          "notes/readme.txt", "notes/todo.txt"])
        subprocess.run(["unzip", "-tq", archive], check=True, capture_output=True)
        unzipped = os.path.join(output, "unzipped")
        for name in ("2026/january.txt", "readme.txt", "todo.txt"):
            with open(os.path.join(samples, "notes", name), "rb") as one, \
                    open(os.path.join(unzipped, "notes", name), "rb") as other:
                self.assertEqual(one.read(), other.read(), name)
        self.assertEqual(answer('VnFile_ListFolder ( "files -recursive"').split("\n"),
                         ["notes/2026/january.txt", "notes/readme.txt", "notes/todo.txt"])

        # The photo's EXIF and GPS beside what exiftool reads of the same file.
        photo = os.path.join(samples, "photo.jpg")
        exif = tag_blocks(answer('VnFile_GetMetaData ( "GetExif"'), "EXIF")
        values = dict(line.split(": ", 1) for line in peer(
            "exiftool", "-n", "-s", "-EXIF:Make", "-EXIF:Model", "-EXIF:DateTimeOriginal",
            "-EXIF:ExposureTime", "-EXIF:FNumber", "-EXIF:ISO", "-GPSLatitude", "-GPSLongitude",
            "-GPSAltitude", "-GPSLatitudeRef", "-GPSLongitudeRef", photo).splitlines())
        values = {name.strip(): value.strip() for name, value in values.items()}
        for tag, name in ((271, "Make"), (272, "Model"), (36867, "DateTimeOriginal"),
                          (33437, "FNumber"), (34855, "ISO")):
            self.assertEqual(exif[tag], [values[name]], name)
        self.assertAlmostEqual(float(exif[33434][0]), float(values["ExposureTime"]))
        gps = tag_blocks(answer('VnFile_GetMetaData ( "GetGPS"'), "GPS")
        for tag, name in ((2, "GPSLatitude"), (4, "GPSLongitude")):
            degrees, minutes, seconds = (float(value) for value in gps[tag])
            self.assertAlmostEqual(degrees + minutes / 60 + seconds / 3600, float(values[name]),
                                   places=5)
        self.assertEqual([gps[1], gps[3]], [[values["GPSLatitudeRef"]],
                                            [values["GPSLongitudeRef"]]])
        self.assertEqual(float(gps[6][0]), float(values["GPSAltitude"]))

        # The movie's properties beside what ffprobe reads of the same file.
        movie = os.path.join(samples, "clip.mp4")
        properties = dict(line.split(": ", 1) for line in
                          answer('VnFile_GetMetaData ( "-GetMovieDescription"').split("\n"))
        streams = json.loads(peer("ffprobe", "-v", "error", "-show_entries",
                                  "stream=codec_type,codec_tag_string,width,height,r_frame_rate",
                                  "-of", "json", movie))["streams"]
        [video] = [stream for stream in streams if stream["codec_type"] == "video"]
        [audio] = [stream for stream in streams if stream["codec_type"] == "audio"]
        self.assertEqual((int(properties["Width"]), int(properties["Height"])),
                         (video["width"], video["height"]))
        self.assertEqual(properties["Codec type"], video["codec_tag_string"])
        self.assertEqual(properties["Audio codec type"], audio["codec_tag_string"])
        self.assertEqual(properties["Track count"], str(len(streams)))
        numerator, denominator = video["r_frame_rate"].split("/")
        self.assertEqual(float(properties["Frames per second"]),
                         int(numerator) / int(denominator))
        self.assertAlmostEqual(float(properties["Duration (seconds)"]), 2, delta=0.1)

        # The movie's boxes beside what ffprobe reads of the same file.
        boxes = answer("VnFile_GetFileStructure")
        probe = peer("ffprobe", "-v", "error", "-show_entries",
                     "format_tags=major_brand,title:stream=codec_type", "-of", "default=nw=1",
                     movie)
        self.assertIn(f"\tMayor brand: {re.search('TAG:major_brand=(.*)', probe)[1]}\n", boxes)
        self.assertEqual(len(re.findall(r"--- Track \d+ ---", boxes)),
                         probe.count("codec_type="))
        self.assertEqual(probe.count("codec_type=video"), 1)
        self.assertEqual(probe.count("codec_type=audio"), 1)
        self.assertIn("TAG:title=Tabrix demo clip", probe)
        self.assertIn("Moviebox \u00a9nam of size: ", boxes)
        mdat = int(re.search(r"Moviebox mdat of size: (\d+)", boxes)[1])
        self.assertLess(mdat, os.path.getsize(movie))

        # The photo's thumbnail as ImageMagick reads it: the 320 x 240 photo at 128 pixels.
        self.assertEqual(answer("VnFile_ExportToFile"), "0")
        self.assertEqual(peer("identify", "-format", "%w %h %m",
                              os.path.join(output, "photo thumbnail.jpg")), "128 96 JPEG")

        # The text file holds the greeting in ISO 8859-15, one byte for the euro sign.
        greeting = "Grüße aus Köln: 20 € für das Œuvre"
        with open(os.path.join(output, "greeting.txt"), "rb") as file:
            self.assertEqual(file.read(), greeting.encode("iso8859_15"))
        self.assertEqual(answer('VnFile_GetContents ( "-Encoding=iso_8859_15"'), greeting)


if __name__ == "__main__":
    unittest.main()
