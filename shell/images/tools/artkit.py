"""Drawing helpers for the built-in images: a screen of cells, shade ramps, a half-block
canvas, block letters and the writer of the .img text format.

The pictures are drawn in two layers. A "tone field" gives every cell a ramp and a tone
between 0 and 1, and the ramp turns it into a shade character (blank, light, medium, dark
and full block) in a pair of colours; this makes the banded gradients. Shapes with hard
edges are drawn on a half-block canvas of 80 x 2*rows pixels and turned into upper and
lower half blocks over whatever lies below.
"""

# The ramps: dark to bright, each step a (character, foreground, background).
SP, LT, MD, DK, FB = " ", "\u2591", "\u2592", "\u2593", "\u2588"
UP, LO, LF, RT = "\u2580", "\u2584", "\u258c", "\u2590"

def _ramp(*steps):
    return [tuple(s) for s in steps]

RAMPS = {
    "blue": _ramp((SP, 0, 0), (LT, 1, 0), (MD, 1, 0), (DK, 1, 0), (SP, 0, 1), (LT, 9, 1),
                  (MD, 9, 1), (DK, 9, 1), (FB, 9, 1), (DK, 11, 1), (FB, 11, 3), (DK, 15, 3),
                  (FB, 15, 7)),
    "fire": _ramp((SP, 0, 0), (LT, 4, 0), (MD, 4, 0), (DK, 4, 0), (SP, 0, 4), (LT, 12, 4),
                  (MD, 12, 4), (DK, 12, 4), (FB, 12, 4), (MD, 14, 4), (DK, 14, 4),
                  (FB, 14, 6), (DK, 15, 6), (FB, 15, 7)),
    "purple": _ramp((SP, 0, 0), (LT, 5, 0), (MD, 5, 0), (DK, 5, 0), (SP, 0, 5), (LT, 13, 5),
                    (MD, 13, 5), (DK, 13, 5), (FB, 13, 5), (DK, 15, 5), (FB, 15, 7)),
    "green": _ramp((SP, 0, 0), (LT, 2, 0), (MD, 2, 0), (DK, 2, 0), (SP, 0, 2), (LT, 10, 2),
                   (MD, 10, 2), (DK, 10, 2), (FB, 10, 2), (DK, 15, 2), (FB, 15, 7)),
    "cyan": _ramp((SP, 0, 0), (LT, 3, 0), (MD, 3, 0), (DK, 3, 0), (SP, 0, 3), (LT, 11, 3),
                  (MD, 11, 3), (DK, 11, 3), (FB, 11, 3), (DK, 15, 3), (FB, 15, 7)),
    "gold": _ramp((SP, 0, 0), (LT, 6, 0), (MD, 6, 0), (DK, 6, 0), (SP, 0, 6), (LT, 14, 6),
                  (MD, 14, 6), (DK, 14, 6), (FB, 14, 6), (DK, 15, 6), (FB, 15, 7)),
    "grey": _ramp((SP, 0, 0), (LT, 8, 0), (MD, 8, 0), (DK, 8, 0), (FB, 8, 0), (DK, 8, 7),
                  (MD, 8, 7), (LT, 8, 7), (SP, 0, 7), (LT, 15, 7), (MD, 15, 7), (DK, 15, 7),
                  (FB, 15, 7)),
    # Night sky to dusk: black, blue, magenta, red, then the glow of the horizon.
    "dusk": _ramp((SP, 0, 0), (LT, 1, 0), (MD, 1, 0), (DK, 1, 0), (SP, 0, 1), (LT, 5, 1),
                  (MD, 5, 1), (DK, 5, 1), (SP, 0, 5), (LT, 4, 5), (MD, 4, 5), (DK, 4, 5),
                  (SP, 0, 4), (LT, 12, 4), (MD, 12, 4), (DK, 12, 4), (MD, 14, 4),
                  (DK, 14, 6)),
    # Deep water and ice: black, blue, cyan, white.
    "ice": _ramp((SP, 0, 0), (LT, 1, 0), (MD, 1, 0), (DK, 1, 0), (SP, 0, 1), (LT, 3, 1),
                 (MD, 3, 1), (DK, 3, 1), (SP, 0, 3), (LT, 11, 3), (MD, 11, 3), (DK, 11, 3),
                 (FB, 11, 3), (DK, 15, 3), (FB, 15, 7)),
}

def solid_of(step):
    """The one colour a ramp step shows from afar, for the half blocks."""
    ch, fg, bg = step
    if ch in (SP, LT):
        return bg
    return fg


class Screen:
    def __init__(self, rows, fill=(SP, 0x07)):
        self.rows = rows
        self.cells = [[fill for _ in range(80)] for _ in range(rows)]

    def put(self, col, row, ch, attr):
        """Column and row from 1, as the magazine counts them; outside cells are ignored."""
        if 1 <= col <= 80 and 1 <= row <= self.rows:
            assert attr < 0x80, (col, row, attr)
            self.cells[row - 1][col - 1] = (ch, attr)

    def get(self, col, row):
        return self.cells[row - 1][col - 1]

    def text(self, col, row, text, attr):
        for i, ch in enumerate(text):
            self.put(col + i, row, ch, attr)

    def coded(self, col, row, text):
        """Text with |NN colour codes (two hex digits of the attribute)."""
        attr, i = 0x07, 0
        while i < len(text):
            if text[i] == "|":
                attr = int(text[i + 1:i + 3], 16)
                i += 3
                continue
            self.put(col, row, text[i], attr)
            col += 1
            i += 1

    def fill(self, c1, r1, c2, r2, ch, attr):
        for r in range(r1, r2 + 1):
            for c in range(c1, c2 + 1):
                self.put(c, r, ch, attr)

    def tone(self, col, row, ramp, t):
        steps = RAMPS[ramp]
        t = min(max(t, 0.0), 1.0)
        ch, fg, bg = steps[min(int(t * len(steps)), len(steps) - 1)]
        self.put(col, row, ch, fg | bg << 4)

    def solid(self, col, row):
        """The colours of the top and bottom half of a cell as they look from afar."""
        ch, attr = self.get(col, row)
        fg, bg = attr & 15, attr >> 4
        if ch == UP:
            return fg, bg
        if ch == LO:
            return bg, fg
        if ch in (FB, DK, MD):
            return fg, fg
        return bg, bg


def half_cell(top, bottom):
    """A cell showing colour `top` over colour `bottom`; bright backgrounds are not allowed,
    so two bright halves keep the top and darken the bottom."""
    if top == bottom:
        return (SP, top << 4) if top < 8 else (FB, top)
    if bottom < 8:
        return (UP, top | bottom << 4)
    if top < 8:
        return (LO, bottom | top << 4)
    return (UP, top | (bottom & 7) << 4)


class Pixels:
    """A half-block canvas over a screen: pixel (x, y) from 0, two pixels a cell."""

    def __init__(self, screen):
        self.screen = screen
        self.px = {}

    def set(self, x, y, colour):
        if 0 <= x < 80 and 0 <= y < 2 * self.screen.rows:
            self.px[(x, y)] = colour

    def commit(self):
        cells = {}
        for (x, y) in self.px:
            cells.setdefault((x, y // 2), None)
        for (x, r) in cells:
            under_top, under_bottom = self.screen.solid(x + 1, r + 1)
            top = self.px.get((x, 2 * r), under_top)
            bottom = self.px.get((x, 2 * r + 1), under_bottom)
            self.screen.put(x + 1, r + 1, *half_cell(top, bottom))
        self.px = {}


# Block letters, drawn on the half-block canvas: 'X' is a pixel, rows are half cells.
FONT = {
    "m": ["XXXXXXXXXXX.",
          "XXXXXXXXXXXX",
          "XXX..XXX.XXX",
          "XXX..XXX.XXX",
          "XXX..XXX.XXX",
          "XXX..XXX.XXX",
          "XXX..XXX.XXX",
          "XXX..XXX.XXX",
          "XXX..XXX.XXX",
          "XXX..XXX.XXX"],
    "o": [".XXXXXXXX.",
          "XXXXXXXXXX",
          "XXX....XXX",
          "XXX....XXX",
          "XXX....XXX",
          "XXX....XXX",
          "XXX....XXX",
          "XXX....XXX",
          "XXXXXXXXXX",
          ".XXXXXXXX."],
    "v": ["XXX....XXX",
          "XXX....XXX",
          "XXX....XXX",
          "XXX....XXX",
          "XXX...XXXX",
          ".XXX..XXX.",
          ".XXX.XXXX.",
          "..XXXXXX..",
          "..XXXXX...",
          "...XXX...."],
    "r": ["XXXXXXXX.",
          "XXXXXXXXX",
          "XXX...XXX",
          "XXX...XXX",
          "XXX......",
          "XXX......",
          "XXX......",
          "XXX......",
          "XXX......",
          "XXX......"],
    "a": [".XXXXXXXX.",
          "XXXXXXXXXX",
          ".......XXX",
          ".XXXXXXXXX",
          "XXXXXXXXXX",
          "XXX....XXX",
          "XXX....XXX",
          "XXX...XXXX",
          "XXXXXXXXXX",
          ".XXXXX.XXX"],
}

# A smaller face, six half cells high, for "issue two" and other words.
SMALL = {
    "i": ["XX", "..", "XX", "XX", "XX", "XX"],
    "s": [".XXXX", "XX...", "XXXX.", "..XXX", "...XX", "XXXX."],
    "u": ["XX.XX", "XX.XX", "XX.XX", "XX.XX", "XX.XX", ".XXXX"],
    "e": [".XXX.", "XX.XX", "XXXXX", "XX...", "XX..X", ".XXX."],
    "t": ["XX...", "XXXX.", "XX...", "XX...", "XX..X", ".XXX."],
    "w": ["XX...XX", "XX...XX", "XX.X.XX", "XX.X.XX", "XXXXXXX", ".XX.XX."],
    "o": [".XXX.", "XX.XX", "XX.XX", "XX.XX", "XX.XX", ".XXX."],
    "n": ["XXXX.", "XX.XX", "XX.XX", "XX.XX", "XX.XX", "XX.XX"],
    "a": [".XXX.", "...XX", ".XXXX", "XX.XX", "XX.XX", ".XXXX"],
    "r": ["XXXX.", "XX.XX", "XX...", "XX...", "XX...", "XX..."],
    "l": ["XX", "XX", "XX", "XX", "XX", ".X"],
    "g": [".XXXX", "XX.XX", "XX.XX", ".XXXX", "...XX", "XXXX."],
    "y": ["XX.XX", "XX.XX", "XX.XX", ".XXXX", "...XX", "XXXX."],
    "c": [".XXXX", "XX...", "XX...", "XX...", "XX...", ".XXXX"],
    "d": ["...XX", ".XXXX", "XX.XX", "XX.XX", "XX.XX", ".XXXX"],
    "h": ["XX...", "XXXX.", "XX.XX", "XX.XX", "XX.XX", "XX.XX"],
    "k": ["XX...", "XX.XX", "XXXX.", "XXX..", "XX.XX", "XX.XX"],
    "p": ["XXXX.", "XX.XX", "XX.XX", "XXXX.", "XX...", "XX..."],
    "v": ["XX.XX", "XX.XX", "XX.XX", "XX.XX", ".XXX.", "..X.."],
    "m": ["XXXXXX.", "XX.XX.X", "XX.XX.X", "XX.XX.X", "XX.XX.X", "XX.XX.X"],
    "!": ["XX", "XX", "XX", "XX", "..", "XX"],
    " ": ["...", "...", "...", "...", "...", "..."],
}


def word_width(word, font, gap=1):
    return sum(len(font[ch][0]) + gap for ch in word) - gap


def draw_word(px, x, y, word, font, colour_of, gap=1, shadow=None):
    """Draws `word` with its top-left pixel at (x, y). `colour_of(dx, dy)` gives the colour
    of a pixel of the word; `shadow` draws a copy one pixel right and down first."""
    glyph_rows = len(font[word[0]])
    if shadow is not None:
        draw_word(px, x + 1, y + 1, word, font, lambda dx, dy: shadow, gap)
    cx = x
    for ch in word:
        glyph = font[ch]
        for dy, line in enumerate(glyph):
            for dx, bit in enumerate(line):
                if bit == "X":
                    px.set(cx + dx, y + dy, colour_of(cx + dx - x, dy))
        cx += len(glyph[0]) + gap
    return cx - gap


def write_image(path, name, screen, comment):
    """Writes a screen as an .img source with a legend made of the attributes it uses."""
    used = sorted({attr for row in screen.cells for (_, attr) in row})
    keys = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.:-=+*%@&$?<>~^"
    preferred = {0x07: ".", 0x00: " "}
    legend, pool = {}, [k for k in keys if k not in preferred.values()]
    for attr in used:
        legend[attr] = preferred.get(attr) or pool.pop(0)
    # A blank key would be stripped by editors at the end of a row; ' ' is never a key.
    if 0x00 in legend:
        legend[0x00] = pool.pop(0)
    out = ["# " + line for line in comment.strip().splitlines()]
    out += ["", "image " + name, "", "legend"]
    names = ["black", "blue", "green", "cyan", "red", "magenta", "brown", "light grey",
             "dark grey", "light blue", "light green", "light cyan", "light red",
             "light magenta", "yellow", "white"]
    for attr in used:
        out.append("%s %02X  %s on %s" % (legend[attr], attr, names[attr & 15], names[attr >> 4]))
    ruler = "".join(str(c // 10 % 10) if c % 10 == 0 else "." for c in range(1, 81))
    out += ["", "#" + ruler[1:], "chars"]
    out += ["".join(ch for ch, _ in row) + "|" for row in screen.cells]
    out += ["", "colours"]
    out += ["".join(legend[attr] for _, attr in row) + "|" for row in screen.cells]
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


def write_bin(path, screen):
    """A .bin file of the screen (character, attribute pairs) for a quick look."""
    table = {}
    for b in range(256):
        table[bytes([b]).decode("cp437")] = b
    table[SP] = 0x20
    data = bytearray()
    for row in screen.cells:
        for ch, attr in row:
            data += bytes([table[ch], attr])
    with open(path, "wb") as f:
        f.write(data)
