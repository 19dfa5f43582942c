"""The companion bundle Vn7_Glade11020 as shipped inside the file plug-in: its place, the records
that cross into it laid out as Python's ctypes lays out the documented fields, its dispatcher
called through ctypes with such a record, and the plug-in binding it inside tabrix."""

import ctypes
import json
import os
import subprocess
import sys
import textwrap
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402

PLUGIN = os.path.join(harness.PLUGINS_DIR, "VarnelFile.tbplugin")
COMPANION = os.path.join(PLUGIN, "Contents", "Resources", "Vn7_Glade11020.bundle")
COMPANION_BINARY = os.path.join(COMPANION, "Contents", "MacOS", "Vn7_Glade11020")
LAYOUT_PROGRAM = os.path.join(harness.BUILD_DIR, "tests", "companion-record-layout")


class CocoaDispatchRequest(ctypes.Structure):
    _fields_ = [("code", ctypes.c_int32), ("zero", ctypes.c_int32),
                ("switches", ctypes.c_char_p), ("sourcePath", ctypes.c_void_p),
                ("destinationPath", ctypes.c_void_p), ("value", ctypes.c_void_p),
                ("unused", ctypes.c_uint64 * 6), ("image", ctypes.c_void_p),
                ("signingText", ctypes.c_void_p)]


class DragHandlerInitRecord(ctypes.Structure):
    _fields_ = [("hostVersionCode", ctypes.c_int32), ("resultText", ctypes.c_void_p),
                ("trackData", ctypes.c_void_p), ("dropZoneView", ctypes.c_void_p),
                ("useCopyCursor", ctypes.c_uint8), ("allowMoreDragTypes", ctypes.c_uint8),
                ("readDropPasteboard", ctypes.c_void_p), ("insideScrolledContent", ctypes.c_uint8)]


class MoviePropertiesRecord(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int16), ("height", ctypes.c_int16),
                ("duration", ctypes.c_int32), ("currentTime", ctypes.c_int32),
                ("timeScale", ctypes.c_int32), ("trackCount", ctypes.c_int32),
                ("videoCodecType", ctypes.c_uint32), ("videoCodecName", ctypes.c_char * 256),
                ("audioCodecType", ctypes.c_uint32), ("audioCodecName", ctypes.c_char * 256),
                ("beginTimecode", ctypes.c_char * 256), ("currentTimecode", ctypes.c_char * 256),
                ("endTimecode", ctypes.c_char * 256), ("preferredRate", ctypes.c_int32),
                ("frameCount", ctypes.c_int32), ("frameRate", ctypes.c_double),
                ("dataSize", ctypes.c_int64), ("computeCurrentTimecode", ctypes.c_uint8),
                ("tail", ctypes.c_uint8 * 7)]


def ctypes_layout(record):
    layout = {"size": ctypes.sizeof(record)}
    for name, _ in record._fields_:
        if name not in ("zero", "unused", "tail"):
            layout[name] = getattr(record, name).offset
    return layout


# The dispatcher called with requests made by ctypes, each [code, switches, source] or [code,
# switches, source, destination, value]: the CFStrings come from the Core Foundation stand-in,
# the answer and the appended text are printed as JSON.
DISPATCH = textwrap.dedent("""
    import ctypes, json, sys
    sys.path.insert(0, sys.argv[1])
    from test_companion_bundle import CocoaDispatchRequest
    import subprocess
    library = ctypes.CDLL(sys.argv[2], mode=ctypes.RTLD_GLOBAL)
    bundle = ctypes.CDLL(sys.argv[3])
    # The stand-in is built as C++: its functions are found by their mangled names.
    symbols = subprocess.run(["nm", "-D", "--defined-only", sys.argv[2]], check=True,
                             capture_output=True, text=True).stdout.split()
    class CoreFoundation:
        def __getattr__(self, name):
            # The name's length before it makes the prefix match this function alone.
            mangled, = [s for s in symbols if s.startswith(f"_Z{len(name)}{name}")]
            function = getattr(library, mangled)
            setattr(self, name, function)
            return function
    cf = CoreFoundation()
    cf.CFStringCreateWithCString.restype = ctypes.c_void_p
    cf.CFStringCreateWithCString.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_uint32]
    cf.CFStringCreateMutable.restype = ctypes.c_void_p
    cf.CFStringCreateMutable.argtypes = [ctypes.c_void_p, ctypes.c_long]
    cf.CFStringGetCString.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_long,
                                      ctypes.c_uint32]
    cf.CFRelease.argtypes = [ctypes.c_void_p]
    dispatcher = bundle.vnfile_VnCocoa_CALLDispatcher
    dispatcher.restype = ctypes.c_int32
    dispatcher.argtypes = [ctypes.c_void_p]
    utf8 = 0x08000100
    answers = []
    for code, switches, path, *written in json.loads(sys.argv[4]):
        request = CocoaDispatchRequest()
        request.code = code
        request.switches = switches.encode()
        request.sourcePath = cf.CFStringCreateWithCString(None, path.encode(), utf8)
        texts = [cf.CFStringCreateWithCString(None, item.encode(), utf8) for item in written]
        if texts:
            request.destinationPath, request.value = texts
        request.signingText = cf.CFStringCreateMutable(None, 0)
        answer = dispatcher(ctypes.byref(request))
        text = ctypes.create_string_buffer(4096)
        cf.CFStringGetCString(request.signingText, text, len(text), utf8)
        answers.append([answer, text.value.decode()])
        for made in [request.sourcePath, request.signingText, *texts]:
            cf.CFRelease(made)
    print(json.dumps(answers))
""")


def dispatch_command(requests):
    """The command line that runs DISPATCH on the shipped bundle with these requests."""
    return [sys.executable, "-c", DISPATCH, os.path.dirname(__file__),
            os.path.join(harness.BUILD_DIR, "lib", "libCoreFoundation.so"), COMPANION_BINARY,
            json.dumps(requests)]


def dispatch_environment(env):
    return dict(env, **harness.sanitizer_preload(COMPANION_BINARY))


class CompanionBundleTest(harness.SandboxedTestCase):

    def test_the_bundle_lies_in_the_plugins_resources(self):
        self.assertTrue(os.path.isfile(COMPANION_BINARY), COMPANION_BINARY)
        self.assertTrue(os.path.isfile(os.path.join(COMPANION, "Contents", "Info.plist")))

    def test_the_shared_records_are_laid_out_as_documented(self):
        printed = json.loads(subprocess.run([LAYOUT_PROGRAM], check=True, capture_output=True,
                                            text=True).stdout)
        expected = {record.__name__: ctypes_layout(record)
                    for record in (CocoaDispatchRequest, DragHandlerInitRecord,
                                   MoviePropertiesRecord)}
        self.assertEqual(printed, expected)
        # The documented offsets, written out, so that ctypes' own layout is checked too.
        self.assertEqual(list(expected["CocoaDispatchRequest"].values()),
                         [104, 0, 8, 16, 24, 32, 88, 96])
        self.assertEqual(list(expected["DragHandlerInitRecord"].values()),
                         [56, 0, 8, 16, 24, 32, 33, 40, 48])
        self.assertEqual(list(expected["MoviePropertiesRecord"].values()),
                         [1344, 0, 2, 4, 8, 12, 16, 20, 24, 280, 284, 540, 796, 1052, 1308,
                          1312, 1320, 1328, 1336])

    def test_the_dispatcher_reads_a_request_made_by_ctypes(self):
        tool = os.path.join(self.scratch, "tool")
        with open(tool, "wb") as stream:
            stream.write(b"unsigned code")
        requests = [[4318, "", tool], [4318, "-HasValidCodeSign", tool], [4318, "", ""],
                    [4284, "", tool], [4285, "", tool]]
        result = subprocess.run(dispatch_command(requests), env=dispatch_environment(self.env),
                                capture_output=True, text=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        # A frame of a file that is not a movie by its type: -2003.
        self.assertEqual(json.loads(result.stdout),
                         [[0, "Sign status: Not signed, no code signing information found."],
                          [0, "0"], [-43, ""], [-2003, ""], [-50, ""]])

    def test_the_shipped_plugin_binds_its_companion_bundle(self):
        lines = self.tabrix("--api-version", "57", "eval",
                            'VnFile_Version("-showplugininfo")').stdout.split("\n")[:-1]
        self.assertEqual(lines[-1], "Bundle build number: 1255")


if __name__ == "__main__":
    unittest.main()
