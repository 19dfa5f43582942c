"""pictor-scene, libPictor's example client: the PNG it writes at 640 x 480 and at --scale 2 has
the asked size and, at points computed from the layout rules of its usage text, the colours of
the background, the panel and its border, the four quadrants of the built-in PNG, text pixels in
the text box and none right of the text, a shadow below and right of the card that lightens with
distance, and stripes inside the round clip with the background just outside it; bad input gets
its exit status and message and leaves no file. Read back with PIL."""

import os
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
