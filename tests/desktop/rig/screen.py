"""Reading the screen: images of screen regions, colours, and the reference digits that
the program's own painter (render_digits) draws for given settings, to compare with them."""

import os
import subprocess

SCREEN = (1920, 1080)
DESKTOP = (0x30, 0x50, 0xA0)  # a colour that the timer never paints
MENU = (0x2A, 0x2A, 0x2A)  # the background of the program's menus
RENDER = os.environ.get("RENDER_DIGITS", os.path.join(
    os.path.dirname(os.environ.get("FLOATING_TIMER", "floating-timer")), "render_digits"))


class Image:
    """A screen region as 8-bit RGB, read straight from the X server."""

    def __init__(self, x, y, width, height, data):
        self.x, self.y, self.width, self.height = x, y, width, height
        self._data = data

    def pixel(self, x, y):
        """The colour at screen coordinates (x, y)."""
        i = ((y - self.y) * self.width + (x - self.x)) * 4
        b, g, r = self._data[i], self._data[i + 1], self._data[i + 2]
        return (r, g, b)

    def pixels(self):
        """(x, y, (r, g, b)) for every pixel, in screen coordinates."""
        d = self._data
        for row in range(self.height):
            base = row * self.width * 4
            for col in range(self.width):
                i = base + col * 4
                yield self.x + col, self.y + row, (d[i + 2], d[i + 1], d[i])

    def count(self, match):
        return sum(1 for _, _, c in self.pixels() if match(c))

    def bounds(self, match):
        """The smallest box (x0, y0, x1, y1), inclusive, holding every matching pixel."""
        xs, ys = [], []
        for x, y, c in self.pixels():
            if match(c):
                xs.append(x)
                ys.append(y)
        if not xs:
            return None
        return min(xs), min(ys), max(xs), max(ys)

    def save_ppm(self, path):
        with open(path, "wb") as f:
            f.write(b"P6 %d %d 255\n" % (self.width, self.height))
            d = self._data
            f.write(bytes(v for i in range(0, len(d), 4) for v in (d[i + 2], d[i + 1], d[i])))


class Frame:
    """Premultiplied RGBA pixels as the program paints them (not yet on screen)."""

    def __init__(self, width, height, data):
        self.width, self.height, self._data = width, height, data

    @staticmethod
    def read_pam(path):
        with open(path, "rb") as f:
            raw = f.read()
        header, _, data = raw.partition(b"ENDHDR\n")
        fields = dict(line.split(b" ", 1) for line in header.splitlines()[1:] if b" " in line)
        return Frame(int(fields[b"WIDTH"]), int(fields[b"HEIGHT"]), data)

    def pixel(self, x, y):
        i = (y * self.width + x) * 4
        return tuple(self._data[i:i + 4])


def near(a, b, tolerance=8):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


def is_desktop(c, desktop=DESKTOP):
    return near(c, desktop, 6)


def is_white(c):
    return min(c) >= 200 and max(c) - min(c) <= 12


def is_dark(c):
    return max(c) <= 60


def whole_screen_digits_box(image):
    """digits_box() for a whole-screen image, quick enough to call in a polling loop: rows
    are compared whole with a row of the desktop's colour."""
    data = bytearray(image._data)
    data[3::4] = b"\xff" * (len(data) // 4)
    stride = image.width * 4
    desktop = bytes((DESKTOP[2], DESKTOP[1], DESKTOP[0], 0xFF)) * image.width
    rows = [r for r in range(image.height) if data[r * stride:(r + 1) * stride] != desktop]
    if not rows:
        return None
    top, bottom = rows[0], rows[-1]
    band = Image(image.x, image.y + top, image.width, bottom - top + 1,
                 bytes(data[top * stride:(bottom + 1) * stride]))
    return digits_box(band)


def frame_box(frame):
    """The box of a frame's painted (not fully transparent) pixels."""
    xs, ys = [], []
    for y in range(frame.height):
        for x in range(frame.width):
            if frame.pixel(x, y)[3]:
                xs.append(x)
                ys.append(y)
    return min(xs), min(ys), max(xs), max(ys)


def split_ppm(raw):
    """((width, height), pixels) of a binary PPM with 8-bit samples."""
    fields, pos = [], 0
    while len(fields) < 4:
        while raw[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not raw[end:end + 1].isspace():
            end += 1
        fields.append(raw[pos:end])
        pos = end
    return (int(fields[1]), int(fields[2])), raw[pos + 1:]


def digits_box(image):
    """The box of the digits' painted pixels (white digits and their dark ring)."""
    return image.bounds(lambda c: not is_desktop(c))


def rgb_of(hex_colour):
    h = hex_colour.lstrip("#")
    return tuple(int(h[i:i + 2], 16) for i in (0, 2, 4))


def blended(colour, opacity, under=DESKTOP):
    """What a colour painted at a window opacity looks like over the desktop."""
    return tuple(round(c * opacity + u * (1 - opacity)) for c, u in zip(colour, under))


def render_digits(session, text, color="white", size=52, outline=2, family="Arial Black"):
    """The overlay's canvas for these settings, painted on the session's X server's fonts;
    kept per session, since the same look is asked for again and again."""
    key = (text, color, size, outline, family)
    cache = session.__dict__.setdefault("_renders", {})
    if key not in cache:
        path = os.path.join(session.runtime_dir, "render.pam")
        subprocess.run([RENDER, text, family, str(size), str(outline), color, path],
                       env=session.env(QT_QPA_PLATFORM="xcb"), check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        cache[key] = Frame.read_pam(path)
    return cache[key]
