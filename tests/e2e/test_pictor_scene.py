"""pictor-scene, libPictor's example client: the PNG it writes at 640 x 480 and at --scale 2 has
the asked size and, at points computed from the layout rules of its usage text, the colours of
the background, the panel and its border, the four quadrants of the built-in PNG, text pixels in
the text box and none right of the text, a shadow below and right of the card that lightens with
distance, and stripes inside the round clip with the background just outside it; bad input gets
its exit status and message and leaves no file; --help prints the usage. The output file takes
the mode the umask gives (or keeps the replaced file's), and a device node, FIFO or link named as
output, or a read-only folder (as an unprivileged user), gets an error and is left as it was.
Read back with PIL."""

import os
import shutil
import stat
import subprocess
import tempfile
import unittest

from PIL import Image

import harness

SCENE = os.path.join(harness.BUILD_DIR, "bin", "pictor-scene")

BACKGROUND = (236, 239, 244)
PANEL = (255, 255, 255)
BORDER = (44, 82, 130)
QUADRANTS = [(200, 40, 40), (40, 160, 60), (40, 80, 200), (230, 200, 40)]
STRIPES = [(200, 30, 30), (30, 30, 120)]


def layout(width, height):
    """The rules the usage text states, in units of the window."""
    panel = (width // 16, height // 12, 7 * width // 16, 5 * height // 6)
    text = (panel[0] + 12, panel[1] + 12, panel[2] - 24, 28)
    side = min(panel[2] - 24, panel[3] - 64)
    image = (panel[0] + 12, panel[1] + 52, side, side)
    card = (9 * width // 16, height // 12, 3 * width // 8, height // 3)
    radius = min(width, height) // 6
    centre = (3 * width // 4, 3 * height // 4)
    return dict(panel=panel, text=text, image=image, card=card, radius=radius, centre=centre)


def close(actual, expected, tolerance=2):
    return all(abs(a - e) <= tolerance for a, e in zip(actual[:3], expected))


def brightness(pixel):
    return sum(pixel[:3])


class PictorSceneTest(harness.SandboxedTestCase):

    def run_scene(self, *args):
        return subprocess.run([SCENE, *args], env=self.env, capture_output=True, text=True,
                              timeout=120)

    def render(self, width, height, scale):
        out = os.path.join(self.scratch, "scene-%d.png" % scale)
        result = self.run_scene("--width", str(width), "--height", str(height),
                                "--scale", str(scale), out)
        self.assertEqual(result.returncode, 0, result.stderr)
        image = Image.open(out).convert("RGB")
        self.assertEqual(image.size, (width * scale, height * scale))
        return image

    def test_the_scene_lies_where_the_layout_rules_say(self):
        width, height = 640, 480
        rules = layout(width, height)
        for scale in (1, 2):
            image = self.render(width, height, scale)

            def at(x, y):
                # The middle of the unit's pixels.
                return image.getpixel((int(x * scale + (scale - 1) / 2),
                                       int(y * scale + (scale - 1) / 2)))

            with self.subTest(scale=scale):
                self.assertTrue(close(at(3, 3), BACKGROUND), at(3, 3))
                self.assertTrue(close(at(width - 3, height - 3), BACKGROUND))
                px, py, pw, ph = rules["panel"]
                self.assertTrue(close(at(px + pw // 2, py + ph - 20), PANEL))
                self.assertTrue(close(at(px + 1, py + ph // 2), BORDER), at(px + 1, py + ph // 2))
                self.assertTrue(close(at(px + pw // 2, py + 1), BORDER))

                ix, iy, side, _ = rules["image"]
                for index, colour in enumerate(QUADRANTS):
                    x = ix + side // 4 + (index % 2) * side // 2
                    y = iy + side // 4 + (index // 2) * side // 2
                    self.assertTrue(close(at(x, y), colour, 3), (index, at(x, y)))

                tx, ty, tw, th = rules["text"]
                dark = [at(x, y) for x in range(tx, tx + 100) for y in range(ty, ty + th)
                        if brightness(at(x, y)) < 300]
                self.assertGreater(len(dark), 20)
                right = [at(x, y) for x in range(tx + 120, tx + tw - 2) for y in range(ty, ty + th)
                         if not close(at(x, y), PANEL)]
                self.assertEqual(right, [])

                cx, cy, cw, ch = rules["card"]
                below = [at(cx + cw // 2, cy + ch + distance) for distance in (3, 8, 14, 20)]
                beside = [at(cx + cw + distance, cy + ch // 2) for distance in (3, 8, 14, 20)]
                for shadow in (below, beside):
                    levels = [brightness(pixel) for pixel in shadow]
                    self.assertLess(levels[0], brightness(BACKGROUND) - 60, shadow)
                    self.assertEqual(levels, sorted(levels), shadow)
                    self.assertLess(levels[0], levels[-1], shadow)

                (ox, oy), radius = rules["centre"], rules["radius"]
                left = ox - radius
                for stripe in range(2, 2 * radius // 10 - 2):
                    x = left + 10 * stripe + 5
                    self.assertTrue(close(at(x, oy), STRIPES[stripe % 2], 3), (stripe, at(x, oy)))
                for x, y in ((ox + radius + 2, oy), (ox, oy + radius + 2), (ox, oy - radius - 2),
                             (left + 2, oy - radius + 2), (ox + radius - 3, oy + radius - 3)):
                    self.assertTrue(close(at(x, y), BACKGROUND), (x, y, at(x, y)))

    def test_bad_input_writes_nothing(self):
        out = os.path.join(self.scratch, "bad.png")
        cases = [
            ((), "usage:"),
            (("--width", "640", out), "usage:"),
            (("--width", "wide", "--height", "480", out), "--width needs a whole number"),
            (("--width", "640", "--height", "0", out), "--height needs a whole number"),
            (("--width", "-640", "--height", "480", out), "--width needs a whole number"),
            (("--width", "640", "--height", "480", "--depth", "3", out), "unknown option --depth"),
            (("--width", "640", "--height", "480", "--scale", "3", out), "--scale is 1 or 2"),
            (("--width", "9000", "--height", "9000", out), "beyond what an image"),
            (("--width", "5000", "--height", "5000", "--scale", "2", out), "beyond what an image"),
            (("--width", "40000", "--height", "10", out), "beyond what an image"),
            (("--width", "20000", "--height", "10", "--scale", "2", out), "beyond what an image"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                result = self.run_scene(*args)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertFalse(os.path.exists(out))

    def test_an_unwritable_output_names_it_and_leaves_no_partial_file(self):
        missing = os.path.join(self.scratch, "no-such-folder", "scene.png")
        result = self.run_scene("--width", "64", "--height", "48", missing)
        self.assertEqual(result.returncode, 1)
        self.assertIn(missing, result.stderr)
        self.assertFalse(os.path.exists(os.path.dirname(missing)))

        # A folder in the way: the complete file cannot be renamed onto it, and nothing is left
        # beside it.
        folder = os.path.join(self.scratch, "taken")
        os.mkdir(folder)
        result = self.run_scene("--width", "64", "--height", "48", folder)
        self.assertEqual(result.returncode, 1)
        self.assertIn(folder, result.stderr)
        self.assertEqual(sorted(os.listdir(self.scratch)), sorted(["home", "tmp", "host", "taken"]))
        self.assertEqual(os.listdir(folder), [])


if __name__ == "__main__":
    unittest.main()

    def test_help_prints_the_usage_and_succeeds(self):
        for option in ("--help", "-h"):
            with self.subTest(option=option):
                result = self.run_scene(option)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertTrue(result.stdout.startswith("usage: pictor-scene"), result.stdout)
                self.assertEqual(result.stderr, "")


class PictorSceneOutputFileTest(harness.SandboxedTestCase):
    """The PNG appears as users expect a saved file to: with the mode the umask gives a new file,
    keeping the mode of a file it replaces, and never in place of something that is not a regular
    file."""

    def setUp(self):
        super().setUp()
        self.out = os.path.join(self.scratch, "out")
        os.mkdir(self.out)

    def run_scene(self, path, mask=0o022, user=None):
        command = [SCENE, "--width", "64", "--height", "48", path]
        if user is not None:
            command = ["setpriv", f"--reuid={user}", f"--regid={user}", "--clear-groups"] + command
        return subprocess.run(command, env=self.env, capture_output=True, text=True, timeout=120,
                              preexec_fn=lambda: os.umask(mask))

    def test_a_new_file_takes_the_umask_and_a_replaced_file_keeps_its_mode(self):
        existing = os.path.join(self.out, "existing.png")
        with open(existing, "wb") as file:
            file.write(b"old")
        os.chmod(existing, 0o664)
        cases = [("new-022.png", 0o022, 0o644), ("new-027.png", 0o027, 0o640),
                 ("existing.png", 0o022, 0o664)]
        for name, mask, mode in cases:
            with self.subTest(name=name):
                path = os.path.join(self.out, name)
                result = self.run_scene(path, mask)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(os.stat(path).st_mode & 0o7777, mode)
                with Image.open(path) as image:
                    self.assertEqual(image.size, (64, 48))
        self.assertEqual(sorted(os.listdir(self.out)), sorted(name for name, _, _ in cases))

    def test_a_device_fifo_or_link_named_as_output_is_left_as_it_was(self):
        kept = os.path.join(self.out, "kept.png")
        with open(kept, "wb") as file:
            file.write(b"kept")
        nodes = {"fifo": lambda path: os.mkfifo(path),
                 "link": lambda path: os.symlink(kept, path),
                 "dangling": lambda path: os.symlink("nowhere.png", path)}
        if os.geteuid() == 0:
            # The numbers of /dev/full, made here so that the system's own node is never at risk.
            nodes["full"] = lambda path: os.mknod(path, 0o666 | stat.S_IFCHR, os.makedev(1, 7))
        for name, make in nodes.items():
            with self.subTest(name=name):
                path = os.path.join(self.out, name)
                make(path)
                before = os.lstat(path)
                names = sorted(os.listdir(self.out))
                result = self.run_scene(path)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(path, result.stderr)
                self.assertIn("left as it is", result.stderr)
                after = os.lstat(path)
                self.assertEqual((after.st_mode, after.st_ino, after.st_rdev),
                                 (before.st_mode, before.st_ino, before.st_rdev))
                self.assertEqual(sorted(os.listdir(self.out)), names)
        with open(kept, "rb") as file:
            self.assertEqual(file.read(), b"kept")

    def test_a_read_only_folder_answers_an_error_and_keeps_nothing(self):
        if os.geteuid() != 0 or shutil.which("setpriv") is None:
            self.skipTest("needs root and setpriv to act as another user")
        self.open_scratch_to_other_users()
        os.chmod(self.out, 0o755)
        path = os.path.join(self.out, "scene.png")
        result = self.run_scene(path, user=65534)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn(path, result.stderr)
        self.assertIn("Permission denied", result.stderr)
        self.assertEqual(os.listdir(self.out), [])
