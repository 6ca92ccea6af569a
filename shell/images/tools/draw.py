"""Draws the ten built-in images and writes their .img sources into shell/images/.

Run it from anywhere: python3 shell/images/tools/draw.py [--bin DIR]
With --bin it also writes a .bin of each image into DIR for a look through a text-mode
viewer. The sources it writes are the ones the build compiles; touch-ups by hand go into
the sources, so run this only to start an image afresh.
"""
import math
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from artkit import (FB, DK, MD, LT, SP, UP, LO, LF, RT, FONT, SMALL, Pixels, Screen,
                    draw_word, word_width, write_bin, write_image, half_cell)

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def stars(screen, rows, seed, density=0.05, avoid=None):
    rnd = random.Random(seed)
    for r in rows:
        for c in range(1, 81):
            if avoid and avoid(c, r):
                continue
            if rnd.random() < density:
                ch, attr = screen.get(c, r)
                bg = attr >> 4
                if ch != SP:
                    continue
                star = rnd.choice([".", ".", "\u00b7", "\u00b7", "\u2219", "+", "*"])
                fg = rnd.choice([8, 7, 15, 9, 7]) if bg == 0 else rnd.choice([15, 11, 7])
                screen.put(c, r, star, fg | bg << 4)


def sky(screen, r1, r2, ramp, lo=0.0, hi=1.0, wobble=0.0, seed=1):
    rnd = random.Random(seed)
    for r in range(r1, r2 + 1):
        for c in range(1, 81):
            t = lo + (hi - lo) * (r - r1) / max(1, r2 - r1)
            t += wobble * math.sin(c * 0.21 + r * 0.7) + rnd.uniform(-0.012, 0.012)
            screen.tone(c, r, ramp, t)


def sun(px, cx, cy, radius, cut_from, stripe_gap=3):
    """A disc with stripes cut into its lower half, yellow at the top to red below."""
    for y in range(cy - radius, cy + radius + 1):
        for x in range(cx - radius * 2, cx + radius * 2 + 1):
            dx, dy = (x - cx) / 1.0, (y - cy) * 1.0
            if dx * dx + dy * dy * 1.0 > radius * radius:
                continue
            rel = (y - (cy - radius)) / (2 * radius)
            if y >= cut_from:
                k = y - cut_from
                width = 1 + k // 4
                if k % (stripe_gap + 1 + width // 2) < width // 2 + (1 if k > 2 else 0):
                    continue
            colour = 15 if rel < 0.12 else 14 if rel < 0.45 else 12 if rel < 0.75 else 4
            px.set(x, y, colour)


def ridge_fill(screen, px, ridge, colour, ramp, t_top, t_bottom, bottom_row):
    """A mountain range: `ridge(x)` is the pixel row of its top edge in column x (from 0)."""
    for x in range(80):
        top = ridge(x)
        for y in range(max(0, int(top)), 2 * bottom_row):
            row = y // 2 + 1
            if y == int(top) or (y % 2 == 1 and y - 1 < top):
                px.set(x, y, colour)
            elif y % 2 == 0:
                t = t_top + (t_bottom - t_top) * (row * 2 - top) / max(1, 2 * bottom_row - top)
                t += 0.04 * math.sin(x * 0.9 + row)
                screen.tone(x + 1, row, ramp, t)
    px.commit()


def paint_mask(screen, mask, x0, y0, style):
    """Paints a set of pixels: cells wholly inside get `style(col, row)` (a shade cell),
    cells half inside a half block in the style's own colour over what lies below."""
    cells = {}
    for (x, y) in mask:
        X, Y = x + x0, y + y0
        if 0 <= X < 80 and 0 <= Y < 2 * screen.rows:
            cells.setdefault((X, Y // 2), set()).add(Y % 2)
    for (X, R), halves in cells.items():
        col, row = X + 1, R + 1
        ch, attr = style(col, row)
        if len(halves) == 2:
            screen.put(col, row, ch, attr)
            continue
        fg, bg = attr & 15, attr >> 4
        colour = bg if ch in (SP, LT) else fg
        top, bottom = screen.solid(col, row)
        if 0 in halves:
            screen.put(col, row, *half_cell(colour, bottom))
        else:
            screen.put(col, row, *half_cell(top, colour))


def word_mask(word, font, gap=1):
    mask, cx = set(), 0
    for ch in word:
        glyph = font[ch]
        for dy, line in enumerate(glyph):
            for dx, bit in enumerate(line):
                if bit == "X":
                    mask.add((cx + dx, dy))
        cx += len(glyph[0]) + gap
    return mask


def ramp_style(ramp, tones, y0):
    """A style that shades by the row inside a mask of len(tones) cell rows."""
    def style(col, row):
        k = max(0, min(len(tones) - 1, row - 1 - y0 // 2))
        s = Screen(1)
        s.tone(1, 1, ramp, tones[k])
        return s.get(1, 1)
    return style


def logo(screen, x, y, word="movra", font=FONT, ramp="fire",
         tones=(0.97, 0.8, 0.68, 0.55, 0.4), shadow=8, gap=2):
    mask = word_mask(word, font, gap)
    if shadow is not None:
        shade = {(mx + 1, my + 1) for (mx, my) in mask}
        paint_mask(screen, shade - mask, x, y, lambda c, r: (LT, shadow))
    paint_mask(screen, mask, x, y, ramp_style(ramp, tones, y))
    return max(mx for mx, _ in mask) + 1


def sphere(screen, cx, cy, radius, ramp, light=(-0.55, -0.6), lo=0.05, hi=1.0):
    """A lit ball: shade cells inside, half blocks on its rim. Pixel units, square pixels."""
    mask = set()
    for y in range(cy - radius, cy + radius + 1):
        for x in range(cx - radius, cx + radius + 1):
            if (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius:
                mask.add((x, y))
    def style(col, row):
        x, y = (col - 1 + 0.5 - cx) / radius, ((row - 1) * 2 + 1 - cy) / radius
        z = math.sqrt(max(0.0, 1 - x * x - y * y))
        lum = max(0.0, x * light[0] + y * light[1] + z * 0.6)
        t = lo + (hi - lo) * min(1.0, lum ** 1.4)
        s = Screen(1)
        s.tone(1, 1, ramp, t)
        return s.get(1, 1)
    paint_mask(screen, mask, 0, 0, style)


def ring(screen, cx, cy, a, b, colour, front, width=1.0):
    """An ellipse band; `front` draws only its lower half (in front of a ball)."""
    px = Pixels(screen)
    for y in range(cy - b - 2, cy + b + 3):
        for x in range(cx - a - 2, cx + a + 3):
            d = ((x - cx) / a) ** 2 + ((y - cy) / b) ** 2
            if abs(d - 1) < width * 0.2 and (y >= cy) == front:
                px.set(x, y, colour)
    px.commit()


def water(s, r1, r2, sun_col, sun_width, mirror_row):
    for r in range(r1, r2 + 1):
        depth = r - r1
        deep = depth > (r2 - r1) * 0.55
        bg = 0 if deep else 1
        for c in range(1, 81):
            src = max(1, mirror_row - depth)
            top, _ = s.solid(c, src)
            path = abs(c - sun_col) < sun_width - depth * 0.7 + 1.3 * math.sin(r * 2.1 + c * 0.7)
            ripple = (c * 5 + r * 11) % 9
            if path and ripple not in (0, 4):
                glint = 14 if depth < 2 else 12 if depth < 4 else 4 if depth < 7 else 5
                s.put(c, r, UP if (r + c // 3) % 2 else LO, glint | bg << 4)
            elif ripple == 2 and depth % 2 == 0:
                s.put(c, r, UP, 9 | bg << 4)
            elif top in (4, 5, 12, 13) and depth < 3:
                s.put(c, r, LT, (top & 7) | bg << 4)
            else:
                s.put(c, r, LT if deep and ripple == 5 else SP, 1 | bg << 4)


def intro():
    """The intro picture: a sunset over the mountains and its reflection in the lake."""
    s = Screen(25)
    sky(s, 1, 16, "dusk", 0.0, 0.99, wobble=0.015)
    stars(s, range(1, 8), seed=7, density=0.06)
    px = Pixels(s)
    sun(px, 40, 18, 10, cut_from=19)
    px.commit()
    far = lambda x: 23 + 3 * math.sin(x * 0.13 + 1.2) + 2 * math.sin(x * 0.31) + abs(x - 40) * 0.06
    ridge_fill(s, px, far, 5, "purple", 0.45, 0.25, 16)
    near = lambda x: 28 + 2.5 * math.sin(x * 0.09 + 3) + 1.5 * math.sin(x * 0.41 + 1) - max(0, 14 - abs(x - 10)) * 0.6 - max(0, 12 - abs(x - 70)) * 0.7
    ridge_fill(s, px, near, 1, "blue", 0.33, 0.15, 16)
    water(s, 17, 25, 40, 10, 16)
    return s


def main_menu():
    """The main menu: the magazine's logo, a ringed planet and the frame of the menu."""
    s = Screen(25, (SP, 0x00))
    sky(s, 15, 25, "blue", 0.0, 0.3, wobble=0.02, seed=3)
    stars(s, range(1, 26), seed=11, density=0.05)
    ring(s, 62, 26, 22, 6, 6, front=False)
    sphere(s, 62, 26, 15, "purple", lo=0.02)
    ring(s, 62, 26, 22, 6, 14, front=True)
    logo(s, 2, 2, "movra")
    s.coded(3, 7, "|08\u2500\u2500|07\u2500 |0Fmovra |08\u00b7|07 issue two |08\u00b7|0C electronic magazine |07\u2500|08\u2500\u2500")
    # The menu's frame: shaded sides and a lit top edge around the blank items.
    for r in range(8, 15):
        for c in range(6, 23):
            s.put(c, r, SP, 0x00)
    s.fill(6, 8, 22, 8, LO, 0x08)
    s.fill(6, 14, 22, 14, UP, 0x08)
    for r in range(9, 14):
        s.put(6, r, FB, 0x08); s.put(7, r, RT, 0x07)
        s.put(21, r, LF, 0x07); s.put(22, r, FB, 0x08)
    s.fill(8, 9, 20, 13, SP, 0x07)
    s.put(23, 9, LT, 0x08); s.fill(23, 10, 23, 15, LT, 0x08); s.fill(7, 15, 23, 15, LT, 0x08)
    logo(s, 3, 33, "issue two", SMALL, "ice", (0.95, 0.7, 0.45), gap=1)
    return s


def header():
    """The page header: the logo on a banner, the frame line with the mark and row 7."""
    s = Screen(7, (SP, 0x00))
    for r in range(1, 6):
        for c in range(1, 81):
            t = 0.32 - 0.05 * r + 0.06 * math.sin(c * 0.25 - r * 0.9)
            s.tone(c, r, "blue", t)
    logo(s, 3, 0, "movra", shadow=None)
    s.coded(64, 2, "|09\u2591\u2592\u2593|0F issue |0B\u2593\u2592\u2591")
    s.coded(64, 4, "|09\u2591\u2592\u2593|0E  two! |0B\u2593\u2592\u2591")
    frame = [8, 8, 1, 1, 9, 9, 11, 15, 11, 9, 9, 1, 1, 8, 8]
    for c in range(1, 81):
        s.put(c, 6, UP, frame[int((c - 1) / 80 * len(frame))] | 0x00)
    s.coded(71, 6, "|08\u2524|07qx|08\u251c")
    s.fill(1, 7, 80, 7, SP, 0x07)
    s.coded(2, 7, "|01\u2591\u2592\u2593|09\u2593\u2592\u2591|08 \u00b7 \u00b7")
    s.coded(44, 7, "|08\u00b7|09\u2591|0B\u2219|0F\u2219|0B\u2219|09\u2591|08\u00b7")
    s.coded(70, 7, "|08 \u00b7|09\u2591\u2592\u2593|01\u2593\u2592\u2591 ")
    return s


def skyline(s, x1, x2, ground, seed):
    rnd = random.Random(seed)
    x = x1
    while x <= x2:
        w = rnd.randint(3, 7)
        h = rnd.randint(5, 17)
        top = ground - h
        shade = rnd.choice([0.14, 0.18, 0.22])
        for c in range(x, min(x2, x + w - 1) + 1):
            for r in range(top, ground + 1):
                edge = c == x
                t = shade + (0.09 if edge else 0) - 0.01 * (c - x)
                s.tone(c, r, "grey", t)
                if not edge and c < x + w - 1 and r > top and (r + c * 3) % 2 == 0 and rnd.random() < 0.45:
                    s.put(c, r, "\u25a0" if rnd.random() < 0.3 else LO, rnd.choice([14, 14, 6, 11]) | 0x00)
        if rnd.random() < 0.35:
            s.put(x + w // 2, top - 1, "\u2502" if rnd.random() < 0.5 else "\u00ba", 0x08)
            s.put(x + w // 2, top - 2, "\u2219", 0x0C)
        x += w


def article_list():
    """The article list: a city at night on the left and the framed list on the right."""
    s = Screen(25, (SP, 0x00))
    sky(s, 1, 25, "blue", 0.42, 0.0, wobble=0.02, seed=5)
    stars(s, range(1, 12), seed=13, density=0.05)
    sphere(s, 12, 8, 5, "gold", lo=0.55)
    skyline(s, 1, 52, 25, seed=21)
    # The list's frame and its shadow.
    for r in range(1, 26):
        for c in range(54, 81):
            s.put(c, r, SP, 0x00)
    s.coded(57, 2, "|0Fmovra |08\u00bb|0B articles |08\u00bb|07 read")
    s.fill(55, 4, 76, 4, LO, 0x08)
    s.fill(55, 24, 76, 24, UP, 0x08)
    for r in range(5, 24):
        s.put(55, r, FB, 0x08); s.put(76, r, FB, 0x08)
        s.put(77, r, DK if r % 2 else MD, 0x08); s.put(78, r, MD, 0x08 if r % 3 else 0x01)
        s.put(79, r, LT, 0x08)
        s.put(54, r, RT, 0x01)
    s.fill(56, 5, 75, 23, SP, 0x07)
    s.fill(57, 25, 79, 25, LT, 0x08)
    s.coded(60, 24, "|08\u2524|07 up/down, enter |08\u251c")
    return s


def review_list():
    """The review list: a plasma over the whole screen, the shaded box of the list."""
    s = Screen(25, (SP, 0x00))
    for r in range(1, 26):
        for c in range(1, 81):
            v = (math.sin(c * 0.11) + math.sin(r * 0.33 + c * 0.05) + math.sin((c + r * 2.2) * 0.08)
                 + math.sin(math.hypot(c - 30, (r - 12) * 2.2) * 0.22)) / 4
            t = (v + 1) / 2
            ramp = "purple" if t < 0.5 else "cyan"
            t = abs(t - 0.5) * 2
            s.tone(c, r, ramp, 0.1 + 0.85 * t)
    s.fill(54, 2, 80, 2, SP, 0x00)
    s.coded(55, 2, "|05\u2590|0Dmovra |05:: |0Freviews |05::|0D rated|05\u258c")
    s.fill(59, 4, 79, 4, LO, 0x08)
    s.fill(59, 19, 79, 19, UP, 0x08)
    for r in range(5, 19):
        s.put(59, r, LT, 0x87 & 0x7F); s.put(60, r, DK, 0x08)
        s.put(78, r, DK, 0x08); s.put(79, r, LT, 0x78 & 0x7F)
    s.fill(61, 5, 77, 18, SP, 0x07)
    s.fill(60, 20, 80, 20, LT, 0x08); s.fill(80, 5, 80, 20, LT, 0x08)
    s.fill(1, 25, 80, 25, SP, 0x00)
    s.coded(2, 25, "|08\u00b7|05\u00b7|0D\u00b7 |07every score is final, every grudge is personal |0D\u00b7|05\u00b7|08\u00b7")
    return s


def frame(s, c1, r1, c2, r2):
    """A gilt picture frame, lit from the top left."""
    s.fill(c1, r1, c2, r1, LO, 0x06)
    s.fill(c1, r2, c2, r2, UP, 0x06)
    for r in range(r1 + 1, r2):
        s.put(c1, r, FB, 0x0E if r < (r1 + r2) // 2 else 0x06); s.put(c1 + 1, r, LF, 0x06)
        s.put(c2, r, FB, 0x06); s.put(c2 - 1, r, RT, 0x06)
    s.fill(c1 + 1, r1 + 1, c2 - 1, r1 + 1, UP, 0x0E)
    s.fill(c1 + 1, r2 - 1, c2 - 1, r2 - 1, LO, 0x06)
    s.fill(c2 + 1, r1 + 1, c2 + 1, r2 + 1, LT, 0x08); s.fill(c1 + 1, r2 + 1, c2 + 1, r2 + 1, LT, 0x08)


def blit(dst, src, sc, sr, dc, dr, w, h):
    for r in range(h):
        for c in range(w):
            dst.put(dc + c, dr + r, *src.get(sc + c, sr + r))


def gallery():
    """The gallery: two framed pictures on a wall, a lamp over the caption panel."""
    s = Screen(25, (SP, 0x00))
    for r in range(1, 23):
        for c in range(1, 81):
            stripe = 0.05 if c % 6 == 0 else 0.0
            s.tone(c, r, "grey", 0.1 + stripe + 0.05 * math.sin(r * 0.5) - 0.004 * abs(c - 44.5))
    frame(s, 2, 2, 34, 21)
    blit(s, intro(), 25, 9, 5, 4, 27, 16)
    frame(s, 55, 2, 78, 21)
    blit(s, end(), 49, 4, 58, 4, 18, 16)
    # The lamp and its cone of light over the panel.
    s.coded(42, 1, "|08\u2590|07\u2588\u2588\u2588\u2588\u2588\u2588|08\u258c")
    s.coded(41, 2, "|06\u2584|0E\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588|06\u2584")
    for r in range(3, 16):
        half = 4 + (r - 3) * 0.35
        for c in range(36, 54):
            d = abs(c - 44.5)
            if d < half:
                t = 0.55 - 0.02 * r - 0.4 * (d / half) ** 2
                s.tone(c, r, "gold" if d < half * 0.5 and r < 8 else "grey", t)
    s.fill(36, 16, 53, 16, LO, 0x01)
    s.fill(36, 23, 53, 23, UP, 0x01)
    for r in range(17, 23):
        s.put(36, r, FB, 0x09 if r < 20 else 0x01); s.put(53, r, FB, 0x01)
    s.fill(37, 17, 52, 19, SP, 0x10)
    s.coded(37, 17, "|19\u2591\u2592\u2593|1F the gallery|19")
    s.coded(37, 18, "|11  |1Bten of each! |11 ")
    s.coded(37, 19, "|19\u2584\u2584\u2584\u2584\u2584\u2584\u2584\u2584\u2584\u2584\u2584\u2584\u2584\u2584\u2584\u2584")
    s.fill(37, 20, 52, 22, SP, 0x10)
    # The floor.
    for r in range(23, 26):
        for c in range(1, 81):
            if not (36 <= c <= 53 and r == 23):
                s.tone(c, r, "gold", 0.34 - 0.06 * (r - 23) + 0.03 * math.sin(c * 0.7 + r))
    s.fill(1, 25, 14, 25, SP, 0x00)
    s.coded(1, 25, "|08\u2590|07vok|08/|0Cmv|04r|08\u258c |08\u00b7")
    return s


def trophy(s, cx, top):
    """A cup on a stem and a two-step base, turned like on a lathe (pixel rows)."""
    mask, widths = set(), {}
    for y in range(0, 36):
        if y < 2:
            w = 11
        elif y < 18:
            w = 11 * math.sqrt(max(0.0, 1 - ((y - 2) / 17) ** 2)) + 0.5
        elif y < 27:
            w = 1.5 + (y > 24) * 1.5
        elif y < 30:
            w = 5
        else:
            w = 8
        widths[y] = w
        for x in range(-12, 13):
            if abs(x + 0.5) <= w:
                mask.add((cx + x, top + y))
    for y in range(4, 14):
        for x in (-14, -13, 13, 14):
            r = abs(abs(x) - 11)
            if (abs(x) - 11) ** 2 / 9 + ((y - 8) / 5) ** 2 <= 1.2 and (abs(x) - 11) ** 2 / 9 + ((y - 8) / 5) ** 2 >= 0.3:
                mask.add((cx + x, top + y))
    def style(col, row):
        x = (col - 1 + 0.5 - cx)
        y = (row - 1) * 2 - top
        w = widths.get(max(0, min(35, y)), 11) or 1
        u = max(-1.0, min(1.0, x / max(w, 1)))
        t = 0.45 + 0.5 * math.cos((u + 0.35) * 1.6) - 0.01 * y
        sc = Screen(1)
        sc.tone(1, 1, "gold", t)
        return sc.get(1, 1)
    shade = {(x + 1, y + 1) for (x, y) in mask} - mask
    paint_mask(s, shade, 0, 0, lambda c, r: (LT, 0x04))
    paint_mask(s, mask, 0, 0, style)


def star(s, cx, cy, radius, ramp):
    mask = set()
    for y in range(cy - radius, cy + radius + 1):
        for x in range(cx - radius, cx + radius + 1):
            a = math.atan2(y - cy, x - cx)
            d = math.hypot(x - cx, y - cy)
            edge = radius * (0.5 + 0.5 * abs(math.cos(2.5 * (a + math.pi / 2)))) ** 2.2
            if d <= max(edge, radius * 0.38):
                mask.add((x, y))
    def style(col, row):
        d = math.hypot(col - 1 + 0.5 - cx, (row - 1) * 2 + 1 - cy) / radius
        sc = Screen(1)
        sc.tone(1, 1, ramp, 1.0 - d * 0.75)
        return sc.get(1, 1)
    paint_mask(s, mask, 0, 0, style)


def countdown(word):
    s = Screen(25, (SP, 0x00))
    sky(s, 2, 25, "fire", 0.0, 0.33, wobble=0.03, seed=17)
    stars(s, range(2, 12), seed=19, density=0.04)
    # The caption on a red band across row 1.
    s.fill(1, 1, 80, 1, SP, 0x40)
    s.coded(1, 1, "|04\u2588\u2593\u2592\u2591|4C \u25a0\u25a0|4F movra issue two|4C \u25a0|4F the top ten ")
    s.coded(51, 1, "|4F" + word + "|4C \u25a0|4F count them down |4C\u25a0\u25a0 ")
    s.coded(77, 1, "|04\u2591\u2592\u2593\u2588")
    # The ribbon of the positions, its folded ends and the medal tab of number one.
    s.fill(26, 2, 75, 2, LO, 0x04)
    s.fill(26, 4, 75, 4, UP, 0x04)
    s.fill(26, 3, 75, 3, SP, 0x40)
    s.coded(24, 3, "|04\u2590\u2588|4C\u2592")
    s.coded(73, 3, "|4C\u2592|04\u2588\u258c")
    s.fill(44, 4, 49, 4, SP, 0x40)
    s.put(43, 4, RT, 0x04); s.put(50, 4, LF, 0x04)
    s.fill(44, 5, 49, 5, SP, 0x40)
    s.put(43, 5, RT, 0x04); s.put(50, 5, LF, 0x04)
    s.fill(44, 6, 49, 6, UP, 0x04)
    s.put(46, 7, UP, 0x04); s.put(47, 7, UP, 0x04)
    s.fill(29, 3, 72, 3, SP, 0x40)
    s.fill(45, 5, 48, 5, SP, 0x40)
    # The back button with its shadow.
    s.fill(57, 11, 72, 11, LO, 0x04)
    s.fill(57, 13, 72, 13, UP, 0x04)
    s.put(57, 12, RT, 0x04); s.put(58, 12, SP, 0x40); s.put(71, 12, SP, 0x40); s.put(72, 12, LF, 0x04)
    s.fill(59, 12, 70, 12, SP, 0x40)
    s.fill(73, 12, 73, 14, LT, 0x08); s.fill(58, 14, 73, 14, LT, 0x08)
    trophy(s, 13, 12)
    star(s, 68, 38, 9, "fire")
    star(s, 34, 30, 5, "gold")
    # A podium in the middle.
    for (c1, c2, top, digit) in ((34, 40, 20, "2"), (41, 48, 17, "1"), (49, 55, 22, "3")):
        for r in range(top, 26):
            for c in range(c1, c2 + 1):
                s.tone(c, r, "grey", 0.55 - 0.05 * (c - c1) - 0.02 * (r - top))
        s.fill(c1, top - 1, c2, top - 1, LO, 0x07)
        s.put((c1 + c2) // 2, top + 1, digit, 0x70 | (0x0E if digit == "1" else 0x00))
    return s


def picture_list():
    """The countdown of pictures: a trophy, a podium and a star on the red ribbon."""
    return countdown("PICS!")


def logo_list():
    """The countdown of logos: the pictures' countdown with its caption's word changed."""
    return countdown("LOGOS")


def end():
    """The end scroller: from the stars down through the clouds to the lake."""
    s = Screen(75, (SP, 0x07))
    s.fill(1, 1, 80, 1, SP, 0x00)
    s.coded(14, 1, "|08\u00b7\u2219\u2219|07 thanks for reading |0Fmovra issue two|07, see you next time |08\u2219\u2219\u00b7")
    sky(s, 3, 70, "dusk", 0.0, 0.0, seed=2)
    sky(s, 3, 20, "blue", 0.0, 0.2, wobble=0.02, seed=23)
    stars(s, range(3, 34), seed=29, density=0.05)
    ring(s, 58, 20, 26, 5, 6, front=False)
    sphere(s, 58, 20, 12, "ice", lo=0.03)
    ring(s, 58, 20, 26, 5, 14, front=True)
    sphere(s, 14, 10, 3, "fire", lo=0.4)
    logo(s, 11, 46, "movra")
    logo(s, 15, 58, "issue two", SMALL, "ice", (0.95, 0.7, 0.45), gap=1)
    # Clouds over the dusk.
    sky(s, 34, 56, "dusk", 0.15, 0.95, wobble=0.015, seed=31)
    rnd = random.Random(37)
    for r in range(34, 50):
        for c in range(1, 81):
            v = math.sin(c * 0.17 + r * 0.5) + math.sin(c * 0.07 - r * 0.9) + rnd.uniform(-0.3, 0.3)
            if v > 0.9:
                s.tone(c, r, "grey", 0.12 + 0.3 * (v - 0.9) - 0.004 * (r - 34))
    px = Pixels(s)
    sun(px, 40, 100, 11, cut_from=101)
    px.commit()
    far = lambda x: 104 + 3 * math.sin(x * 0.15 + 0.4) + 2 * math.sin(x * 0.33) + abs(x - 40) * 0.08
    ridge_fill(s, px, far, 5, "purple", 0.45, 0.25, 57)
    near = lambda x: 110 + 2.5 * math.sin(x * 0.11 + 1) + 1.5 * math.sin(x * 0.37 + 2) - max(0, 16 - abs(x - 14)) * 0.7 - max(0, 12 - abs(x - 66)) * 0.8
    ridge_fill(s, px, near, 1, "blue", 0.33, 0.15, 57)
    water(s, 58, 70, 40, 11, 57)
    for r in (2, 71, 74):
        s.fill(1, r, 80, r, SP, 0x07)
    s.fill(1, 72, 80, 73, SP, 0x00)
    s.coded(5, 72, "|08\u2500\u2500|07 art |08\u00b7|0F vok|07: intro, main menu, articles, end scroller |08\u2500\u2500")
    s.coded(5, 73, "|08\u2500\u2500|07 art |08\u00b7|0F qx|07: headers, reviews, gallery, top ten lists |08\u2500\u2500")
    s.fill(1, 75, 80, 75, SP, 0x00)
    s.coded(9, 75, "|04\u2590|4F contact |04\u258c|0C write to movra hq, post box 2, or leave mail for vok or qx")
    return s


IMAGES = {
    "IntroImage": intro,
    "MainMenuImage": main_menu,
    "NewsHeaderImage": header,
    "ArticleListImage": article_list,
    "ArticleHeaderImage": header,
    "ReviewListImage": review_list,
    "GalleryImage": gallery,
    "PictureListImage": picture_list,
    "LogoListImage": logo_list,
    "EndImage": end,
}


def main():
    bindir = None
    if "--bin" in sys.argv:
        bindir = sys.argv[sys.argv.index("--bin") + 1]
        os.makedirs(bindir, exist_ok=True)
    for name, draw in IMAGES.items():
        screen, comment = draw(), (draw.__doc__ or name)
        write_image(os.path.join(HERE, name + ".img"), name, screen, comment)
        if bindir:
            write_bin(os.path.join(bindir, name + ".bin"), screen)


if __name__ == "__main__":
    main()
