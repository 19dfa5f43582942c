"""Movie properties and movie frames from the shipped companion bundle, called by ctypes as the
file plug-in calls it, on a movie made by ffmpeg and compared with ffprobe."""

import json
import os
import subprocess
import sys
import textwrap
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from test_companion_bundle import (COMPANION_BINARY, dispatch_command,  # noqa: E402
                                   dispatch_environment)

# The record filled by FileCocoa_CALLGetMovieProperties, printed as JSON.
PROPERTIES = textwrap.dedent("""
    import ctypes, json, sys
    sys.path.insert(0, sys.argv[1])
    from test_companion_bundle import MoviePropertiesRecord
    import subprocess
    library = ctypes.CDLL(sys.argv[2], mode=ctypes.RTLD_GLOBAL)
    bundle = ctypes.CDLL(sys.argv[3])
    symbols = subprocess.run(["nm", "-D", "--defined-only", sys.argv[2]], check=True,
                             capture_output=True, text=True).stdout.split()
    create, = [s for s in symbols if s.startswith("_Z25CFStringCreateWithCString")]
    create = getattr(library, create)
    create.restype = ctypes.c_void_p
    create.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_uint32]
    read = bundle.FileCocoa_CALLGetMovieProperties
    read.restype = ctypes.c_int32
    read.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
    record = MoviePropertiesRecord()
    answer = read(create(None, sys.argv[4].encode(), 0x08000100), ctypes.byref(record))
    print(json.dumps({"answer": answer, "width": record.width, "height": record.height,
                      "tracks": record.trackCount, "frames": record.frameCount,
                      "begin": record.beginTimecode.decode(), "end": record.endTimecode.decode(),
                      "video": record.videoCodecType, "audio": record.audioCodecType,
                      "dataSize": record.dataSize}))
""")


class CompanionMoviePropertiesTest(harness.SandboxedTestCase):

    def setUp(self):
        super().setUp()
        self.movie = os.path.join(self.scratch, "movie.mov")
        subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc=size=160x120:rate=25:duration=2", "-f", "lavfi", "-i",
                        "sine=duration=2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac",
                        "-timecode", "01:00:00:00", self.movie], check=True)

    def test_the_properties_agree_with_ffprobe(self):
        result = subprocess.run(
            [sys.executable, "-c", PROPERTIES, os.path.dirname(__file__),
             os.path.join(harness.BUILD_DIR, "lib", "libCoreFoundation.so"), COMPANION_BINARY,
             self.movie], env=dispatch_environment(self.env), capture_output=True, text=True,
            timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        properties = json.loads(result.stdout)
        probe = json.loads(subprocess.run(
            ["ffprobe", "-v", "error", "-show_streams", "-show_packets", "-of", "json",
             self.movie], check=True, capture_output=True, text=True).stdout)
        video = next(s for s in probe["streams"] if s["codec_type"] == "video")
        self.assertEqual(properties["answer"], 0)
        self.assertEqual((properties["width"], properties["height"]),
                         (video["width"], video["height"]))
        self.assertEqual(properties["tracks"], len(probe["streams"]))
        self.assertEqual(properties["video"], int.from_bytes(b"avc1", "big"))
        self.assertEqual(properties["audio"], int.from_bytes(b"mp4a", "big"))
        self.assertEqual(properties["begin"], video["tags"]["timecode"])
        self.assertEqual(properties["frames"], int(video["nb_frames"]))
        self.assertEqual(properties["dataSize"],
                         sum(int(packet["size"]) for packet in probe["packets"]))

    def test_a_frame_of_a_real_movie_and_of_a_text_file_named_as_one(self):
        named = os.path.join(self.scratch, "notes.mov")
        with open(named, "w") as stream:
            stream.write("plain text")
        result = subprocess.run(
            dispatch_command([[4284, "-MovieTimeSecs=1", self.movie], [4284, "", named]]),
            env=dispatch_environment(self.env), capture_output=True, text=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual([answer for answer, _ in json.loads(result.stdout)], [0, 0])


if __name__ == "__main__":
    unittest.main()
