#!/usr/bin/env python3
"""Draws the ten pictures and the ten logos of the bundled sample issue as ANSI art.

Each picture is a scene function: it is asked, for any point of the 80-column canvas, which
colour ramp covers that point and how far along the ramp it lies. The renderer samples every
cell at its four quarters. Where all four quarters fall on the same ramp, the cell becomes one
step of that ramp (a shade character ░▒▓█ in a foreground colour over a dark background),
chosen with an ordered dither so that gradients run smoothly. Where the quarters fall on
different ramps, the cell is an edge and becomes a half block (▀▄▌▐) in the two colours that
split it best. The logos are block letters from a small 5x7 font, drawn with the same
renderer so that their corners come out bevelled.

Backgrounds stay in the dark colours 0-7: the magazine runs with blinking enabled, so
attribute bit 7 is never set. Output is deterministic; running the script again gives the
same bytes.

Usage: python3 issue/tools/drawart.py [--out DIR]   (default: issue/art beside this folder)
"""

import argparse
import math
import os
import sys

COLUMNS = 80

# The sixteen text-mode colours by their attribute numbers.
BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, LIGHT_GREY = range(8)
DARK_GREY, LIGHT_BLUE, LIGHT_GREEN, LIGHT_CYAN = range(8, 12)
LIGHT_RED, LIGHT_MAGENTA, YELLOW, WHITE = range(12, 16)

# Code page 437 bytes of the characters the art is made of.
SPACE = 0x20
LIGHT_SHADE, MEDIUM_SHADE, DARK_SHADE = 0xB0, 0xB1, 0xB2
FULL_BLOCK, LOWER_HALF, LEFT_HALF, RIGHT_HALF, UPPER_HALF = 0xDB, 0xDC, 0xDD, 0xDE, 0xDF
SHADES = (LIGHT_SHADE, MEDIUM_SHADE, DARK_SHADE, FULL_BLOCK)

# A 4x4 ordered-dither matrix: thresholds that spread the choice between two neighbouring
# ramp steps evenly over the cells.
BAYER = ((0, 8, 2, 10), (12, 4, 14, 6), (3, 11, 1, 9), (15, 7, 13, 5))
DITHER = 0.5  # how wide the mixed band between two steps is, as a share of a step

SAUCE_DATE = "19950317"  # the date every file's record carries, so output never changes
END_OF_FILE = 0x1A


class Ramp:
    """Steps of (character, foreground, background) from darkest to brightest."""

    def __init__(self, start, *segments):
        # `start` is the solid colour the ramp begins with; each segment (bg, fg) adds the
        # light, medium and dark shades of fg over bg, then fg solid.
        self.steps = [(FULL_BLOCK, start, BLACK) if start >= 8 else (SPACE, LIGHT_GREY, start)]
        for bg, fg in segments:
            if bg >= 8:
                raise ValueError("background colours must be 0-7")
            for ch in SHADES:
                self.steps.append((ch, fg, bg))
        # The solid colours, for the halves of edge cells.
        self.solids = []
        for i, (ch, fg, bg) in enumerate(self.steps):
            if ch == FULL_BLOCK:
                self.solids.append((i, fg))
            elif ch == SPACE:
                self.solids.append((i, bg))

    def step(self, value, column, row):
        position = clamp(value) * (len(self.steps) - 1)
        low = int(position)
        # The dither only mixes two steps near the middle between them, so most cells
        # take the nearer step and a gradient shows as clean bands.
        threshold = 0.5 + ((BAYER[row % 4][column % 4] + 0.5) / 16 - 0.5) * DITHER
        index = low + 1 if position - low > threshold else low
        return self.steps[min(index, len(self.steps) - 1)]

    def solid(self, value):
        position = clamp(value) * (len(self.steps) - 1)
        return min(self.solids, key=lambda s: abs(s[0] - position))[1]


def clamp(x, lo=0.0, hi=1.0):
    return lo if x < lo else hi if x > hi else x


def smoothstep(edge0, edge1, x):
    t = clamp((x - edge0) / (edge1 - edge0))
    return t * t * (3 - 2 * t)


def lerp(a, b, t):
    return a + (b - a) * t


def hash01(*ints):
    """A repeatable pseudo-random number in [0, 1) for integer coordinates."""
    h = 0x9E3779B9
    for i in ints:
        h = ((h ^ (i & 0xFFFFFFFF)) * 0x85EBCA6B) & 0xFFFFFFFF
        h ^= h >> 13
        h = (h * 0xC2B2AE35) & 0xFFFFFFFF
        h ^= h >> 16
    return h / 2**32


def noise1(x, seed):
    i = math.floor(x)
    t = x - i
    t = t * t * (3 - 2 * t)
    return lerp(hash01(i, seed), hash01(i + 1, seed), t)


def noise2(x, y, seed):
    i, j = math.floor(x), math.floor(y)
    tx, ty = x - i, y - j
    tx, ty = tx * tx * (3 - 2 * tx), ty * ty * (3 - 2 * ty)
    top = lerp(hash01(i, j, seed), hash01(i + 1, j, seed), tx)
    bottom = lerp(hash01(i, j + 1, seed), hash01(i + 1, j + 1, seed), tx)
    return lerp(top, bottom, ty)


def fbm1(x, seed, octaves=4):
    total, amplitude, scale = 0.0, 0.5, 1.0
    for o in range(octaves):
        total += amplitude * noise1(x * scale, seed + o)
        amplitude, scale = amplitude / 2, scale * 2
    return total


def fbm2(x, y, seed, octaves=4):
    total, amplitude, scale = 0.0, 0.5, 1.0
    for o in range(octaves):
        total += amplitude * noise2(x * scale, y * scale, seed + o)
        amplitude, scale = amplitude / 2, scale * 2
    return total


# ---------------------------------------------------------------------------------------------
# The renderer


def attribute(fg, bg):
    return bg << 4 | fg


def render(rows, scene):
    """Cells (character, attribute) of a canvas 80 columns wide, `rows` high."""
    cells = []
    for r in range(rows):
        line = []
        for c in range(COLUMNS):
            # The four quarters, in the order top-left, top-right, bottom-left, bottom-right.
            quarters = [scene(c + dx, r + dy) for dy in (0.25, 0.75) for dx in (0.25, 0.75)]
            ramps = {id(q[0]) for q in quarters}
            if len(ramps) == 1:
                ramp = quarters[0][0]
                value = sum(q[1] for q in quarters) / 4
                ch, fg, bg = ramp.step(value, c, r)
            else:
                ch, fg, bg = edge_cell([q[0].solid(q[1]) for q in quarters])
            line.append((ch, attribute(fg, bg)))
        cells.append(line)
    return cells


def edge_cell(colours):
    """The half block that best shows four quarter colours (tl, tr, bl, br)."""
    tl, tr, bl, br = colours
    # A split into upper and lower halves is right for as many quarters as its pairs agree.
    if (tl == tr) + (bl == br) >= (tl == bl) + (tr == br):
        upper, lower = tl, bl
        if upper == lower:
            return solid_cell(upper)
        if lower < 8:
            return UPPER_HALF, upper, lower
        if upper < 8:
            return LOWER_HALF, lower, upper
        return UPPER_HALF, upper, lower & 7
    left, right = tl, tr
    if right < 8:
        return LEFT_HALF, left, right
    if left < 8:
        return RIGHT_HALF, right, left
    return LEFT_HALF, left, right & 7


def solid_cell(colour):
    return (FULL_BLOCK, colour, BLACK) if colour >= 8 else (SPACE, LIGHT_GREY, colour)


def put_text(cells, column, row, text, fg, bg=None):
    """Writes plain text over the art, from column and row counted from 0."""
    for i, ch in enumerate(text.encode("cp437")):
        if 0 <= column + i < COLUMNS and 0 <= row < len(cells):
            old_bg = cells[row][column + i][1] >> 4
            cells[row][column + i] = (ch, attribute(fg, old_bg if bg is None else bg))


def sign(cells, text="movra"):
    """The issue's small mark in the bottom right corner."""
    put_text(cells, COLUMNS - len(text) - 1, len(cells) - 1, text, DARK_GREY, BLACK)


# ---------------------------------------------------------------------------------------------
# Ramps shared by the pictures

NIGHT = Ramp(BLACK, (BLACK, BLUE), (BLUE, LIGHT_BLUE))
SUNSET_SKY = Ramp(BLACK, (BLACK, BLUE), (BLUE, MAGENTA), (MAGENTA, LIGHT_RED),
                  (RED, YELLOW), (BROWN, WHITE))
DAY_SKY = Ramp(BLUE, (BLUE, LIGHT_BLUE), (CYAN, LIGHT_CYAN), (LIGHT_GREY, WHITE))
GREY = Ramp(BLACK, (BLACK, DARK_GREY), (BLACK, LIGHT_GREY), (LIGHT_GREY, WHITE))
STONE = Ramp(BLACK, (BLACK, DARK_GREY), (BLACK, BROWN), (BROWN, LIGHT_GREY), (LIGHT_GREY, WHITE))
FIRE = Ramp(BLACK, (BLACK, RED), (RED, LIGHT_RED), (RED, YELLOW), (BROWN, WHITE))
SAND = Ramp(BLACK, (BLACK, BROWN), (BROWN, YELLOW), (LIGHT_GREY, WHITE))
EARTH = Ramp(BLACK, (BLACK, BROWN), (BROWN, LIGHT_RED))
ROCK = Ramp(BLACK, (BLACK, DARK_GREY), (BLACK, MAGENTA), (MAGENTA, LIGHT_MAGENTA))
FOREST = Ramp(BLACK, (BLACK, GREEN), (GREEN, LIGHT_GREEN))
WATER = Ramp(BLACK, (BLACK, BLUE), (BLUE, CYAN), (CYAN, LIGHT_CYAN), (LIGHT_GREY, WHITE))
SEA_GREEN = Ramp(BLACK, (BLACK, CYAN), (CYAN, LIGHT_CYAN), (LIGHT_GREY, WHITE))
GOLD = Ramp(BLACK, (BLACK, BROWN), (BROWN, YELLOW), (BROWN, WHITE))
PURPLE = Ramp(BLACK, (BLACK, MAGENTA), (MAGENTA, LIGHT_MAGENTA), (LIGHT_GREY, WHITE))
SKIN = Ramp(BLACK, (BLACK, RED), (RED, BROWN), (BROWN, LIGHT_RED), (LIGHT_GREY, WHITE))
IRIS = Ramp(BLACK, (BLACK, GREEN), (GREEN, CYAN), (CYAN, LIGHT_CYAN))
BEAM = Ramp(BLUE, (BLUE, BROWN), (BROWN, YELLOW))
SOLID_BLACK = Ramp(BLACK)
SOLID_WHITE = Ramp(WHITE)
SOLID_YELLOW = Ramp(YELLOW)
SOLID_RED = Ramp(RED)


def stars(cells, seed, density, rows=None, glyphs=".\xf9*+"):
    """Scatters stars over cells that are plain black."""
    for r in range(rows or len(cells)):
        for c in range(COLUMNS):
            if cells[r][c] == (SPACE, attribute(LIGHT_GREY, BLACK)) and hash01(c, r, seed) < density:
                pick = hash01(r, c, seed + 1)
                glyph = glyphs[int(pick * len(glyphs))]
                colour = WHITE if pick > 0.8 else LIGHT_GREY if pick > 0.4 else DARK_GREY
                cells[r][c] = (ord(glyph) if glyph != "\xf9" else 0xF9, attribute(colour, BLACK))


# ---------------------------------------------------------------------------------------------
# The pictures. Coordinates: u is the column (0-80), v the row; a row is twice as tall as a
# column is wide, so distances take v twice.


PEAKS = ((12.0, 11.0, 0.9), (27.0, 8.0, 0.75), (38.0, 5.0, 0.7), (63.0, 10.0, 0.8),
         (75.0, 7.0, 0.9))  # far mountains: column of the peak, height in rows, steepness
SUN = (50.0, 15.5, 6.0)  # column, row and radius of the setting sun


def far_mountain(u):
    """The ridge row of the far mountains at column u and the peak whose face is there."""
    best, peak = 0.0, PEAKS[0]
    for p in PEAKS:
        h = p[1] - abs(u - p[0]) * p[2] * 0.5
        if h > best:
            best, peak = h, p
    return 22.0 - best - 0.6 * fbm1(u / 3.0, 11, 2), peak


def sunset_lake(u, v):
    horizon = 24.0
    if v < horizon:
        ridge, peak = far_mountain(u)
        near = 21.0 + 2.5 * fbm1(u / 7.0, 23, 3)
        if v > near:
            return FOREST, clamp(0.3 - 0.1 * (v - near) / 3)
        if v > ridge:
            below = v - ridge
            if below < 1.2 and peak[1] - (22 - ridge) < 1.5 and 22 - ridge > 6:
                return GREY, 0.8 if u < peak[0] else 0.55
            lit = 0.72 if u < peak[0] else 0.5
            return PURPLE, clamp(lit - 0.02 * below)
        sun_u, sun_v, sun_r = SUN
        d = math.hypot(u - sun_u, (v - sun_v) * 2)
        if d < sun_r:
            return FIRE, 0.98 - 0.3 * (d / sun_r) ** 2
        glow = math.exp(-d / 12.0) * 0.3
        return SUNSET_SKY, clamp(0.08 + 0.8 * (v / horizon) ** 1.6 + glow)
    # The lake mirrors the land and the sky, darker and broken by ripples.
    depth = v - horizon
    ripple = 1.2 * math.sin(v * 2.3 + u * 0.11) * min(1.0, depth / 5)
    ramp, value = sunset_lake(u + ripple, max(0.0, horizon - depth * 1.1 - 0.3))
    if ramp is FIRE:
        return GOLD, clamp(value * 0.85)
    if ramp is SUNSET_SKY:
        return SUNSET_SKY, clamp(value * 0.8)
    return ramp, clamp(value * 0.6)


def ringed_planet(u, v):
    cu, cv, radius = 40.0, 14.0, 17.0
    x, y = (u - cu) / radius, (v - cv) * 2 / radius
    tilt = 0.28
    # The ring lies in a tilted plane: an ellipse with half-height tilt times its width.
    ry = (y - x * 0.18) / tilt
    ring_d = math.hypot(x, ry)
    in_ring = 1.35 < ring_d < 2.2 and not (1.72 < ring_d < 1.8)
    r2 = x * x + y * y
    in_front = ry > 0
    if in_ring and (in_front or r2 > 1):
        shade = 0.35 + 0.45 * math.cos((ring_d - 1.35) * 9) ** 2
        if r2 < 1.1 and not in_front:
            shade *= 0.5
        return GREY, clamp(shade - 0.25 * (x + 1) / 3)
    if r2 < 1:
        z = math.sqrt(1 - r2)
        light = clamp(-0.55 * x - 0.45 * y + 0.7 * z)
        band = 0.12 * math.sin(y * 11 + 1.5 * math.sin(x * 3)) + 0.06 * (fbm2(x * 4, y * 9, 3) - 0.5)
        # The ring's shadow falls across the planet just below the ring.
        shadow = 0.55 if 0.0 < (y - x * 0.18) + 0.35 < 0.12 else 1.0
        return SAND, clamp((light * 0.95 + band) * shadow)
    return SOLID_BLACK, 0.0


def lighthouse(u, v):
    horizon = 17.0
    moon = math.hypot(u - 9, (v - 3.5) * 2)
    if moon < 4.5:
        crater = 0.15 * fbm2(u / 2, v, 9)
        return GREY, clamp(0.95 - crater - 0.3 * (moon / 4.5) ** 4)
    tower_left, tower_right, tower_top, tower_bottom = 60.0, 66.0, 6.0, 20.0
    cliff = 19.0 + 2.5 * fbm1(u / 6.0, 41) - max(0.0, (u - 48) * 0.0) if u > 48 else 99
    if u > 48 and v > cliff + (0 if u > 52 else (52 - u) * 0.9):
        return STONE, clamp(0.35 + 0.35 * fbm2(u / 3, v, 17) - (v - cliff) * 0.02)
    narrowing = (v - tower_top) * 0.12
    if tower_left - narrowing * 0.5 + 0.8 < u < tower_right + narrowing * 0.5 - 0.8 and tower_top < v < tower_bottom:
        across = (u - tower_left) / (tower_right - tower_left)
        light = clamp(0.2 + 0.8 * math.sin(across * math.pi) ** 0.7 - 0.4 * across)
        stripe = int((v - tower_top) / 2.5) % 2 == 0
        return (FIRE if stripe else GREY), light * (0.8 if stripe else 0.95)
    if 60.5 < u < 65.5 and 3.5 < v < 6.0:
        return SOLID_YELLOW, 1.0
    if 59.5 < u < 66.5 and 3.0 < v < 3.5:
        return SOLID_RED, 1.0
    # The beam widens and fades towards the left.
    if u < 60:
        reach = 60 - u
        spread = 0.5 + reach * 0.05
        fade = clamp(1 - reach / 48)
        if abs(v - 4.75 - reach * 0.09) < spread and fade > 0 and v < horizon:
            return BEAM, 0.3 + 0.7 * fade
    if v < horizon:
        return NIGHT, clamp(0.05 + 0.65 * (v / horizon) ** 2)
    depth = v - horizon
    wave = math.sin(u * 0.55 + v * 1.7) * 0.5 + math.sin(u * 0.21 - v * 2.3) * 0.5
    glint = 0.3 if abs(u - 9) < 4 - depth * 0.2 and wave > 0.3 else 0.0
    return WATER, clamp(0.15 + 0.12 * wave + glint - depth * 0.01)


def city_night(u, v):
    ground = 22.0
    moon = math.hypot(u - 62, (v - 6) * 2)
    if moon < 5.5:
        return GOLD, clamp(0.95 - 0.15 * fbm2(u / 2, v, 3))
    # Towers: each stretch of columns has a height drawn from the hash.
    block = int(u // 5)
    height = 6 + 12 * hash01(block, 77) ** 1.3
    if block in (6, 7):
        height = 18.5
    top = ground - height
    if v < ground:
        if v > top:
            wu, wv = u % 5, v - top
            if 1 <= wu < 4 and wv > 1 and int(wv * 2) % 2 == 0:
                lit = hash01(int(u), int(v * 2), block) < 0.45
                if lit:
                    return SOLID_YELLOW, 1.0
            return GREY, 0.12 + 0.1 * (block % 3) / 2
        if block in (6, 7) and v > top - 4 and abs(u - 35) < 0.6:
            return SOLID_RED if v < top - 3.5 else GREY, 0.3
        glow = math.exp(-((moon - 5.5) / 9))
        return NIGHT, clamp(0.08 + 0.5 * (v / ground) ** 2 + 0.3 * glow)
    depth = v - ground
    ripple = 1.2 * math.sin(v * 3.0 + u * 0.3)
    ramp, value = city_night(u + ripple, ground - depth * 1.3 - 0.5)
    if ramp is SOLID_YELLOW or ramp is GOLD:
        return GOLD, 0.55 if hash01(int(u), int(v * 2), 8) < 0.6 else 0.2
    return WATER, clamp(value * 0.5)


def vase_still_life(u, v):
    table = 20.0
    if v > table:
        grain = fbm2(u / 12, v * 3, 21)
        shadow = 0.45 if 44 < u - (v - table) * 2.5 < 58 else 1.0
        return EARTH, clamp((0.25 + 0.5 * grain + (v - table) * 0.02) * shadow)
    # The vase: a body of revolution around column 40, its radius a function of the row.
    cu = 40.0
    t = (v - 2.0) / (table - 2.0)
    if 0 <= t <= 1:
        radius = 4.5 + 1.5 * math.cos(t * 9) * (t < 0.35) + 11.0 * math.sin(math.pi * clamp((t - 0.2) / 0.8)) ** 1.2
        radius = max(radius, 3.2) if t < 0.4 else radius
        x = (u - cu) / radius
        if abs(x) < 1:
            z = math.sqrt(1 - x * x)
            light = clamp(-0.5 * x + 0.8 * z - 0.1)
            highlight = 0.4 if abs(x + 0.45) < 0.08 and 0.25 < t < 0.85 else 0.0
            pattern = 0.12 if int(t * 14) % 4 == 1 else 0.0
            return SEA_GREEN, clamp(light * 0.85 + highlight - pattern)
    # The wall behind, lit from a window on the left.
    window = 6 < u < 20 and 3 < v < 14 and not (12.5 < u < 13.5 or 8.25 < v < 8.75)
    if window:
        return DAY_SKY, 0.9
    light = 0.55 - 0.4 * clamp(u / 80) - 0.15 * (v / table)
    if 20 < u < 60 and v > 14:
        light -= 0.12 * (1 - abs(u - 40) / 20)
    return STONE, clamp(light)


def head_height(x, y):
    """A carved head as a height field; x and y from -1 to 1 across the face."""
    r2 = x * x + (y * 0.8) ** 2
    if r2 >= 1:
        return None
    z = math.sqrt(1 - r2)

    def bump(cx, cy, sx, sy, h):
        return h * math.exp(-(((x - cx) / sx) ** 2) - ((y - cy) / sy) ** 2)

    z += bump(0, 0.1, 0.09, 0.32, 0.22)            # nose
    z -= bump(-0.33, -0.12, 0.17, 0.08, 0.2)      # eye sockets
    z -= bump(0.33, -0.12, 0.17, 0.08, 0.2)
    z += bump(-0.3, -0.28, 0.22, 0.05, 0.08)      # brows
    z += bump(0.3, -0.28, 0.22, 0.05, 0.08)
    z += bump(0, 0.55, 0.22, 0.05, 0.08)          # lips
    z -= bump(0, 0.6, 0.2, 0.015, 0.1)            # the line between them
    z += bump(0, 0.95, 0.3, 0.12, 0.08)           # chin
    return z


def stone_head(u, v):
    cu, cv = 40.0, 15.0
    x, y = (u - cu) / 15.0, (v - cv) * 2 / 30.0
    z = head_height(x, y)
    if z is not None:
        e = 0.02
        zx = head_height(x + e, y)
        zy = head_height(x, y + e)
        if zx is None or zy is None:
            return STONE, 0.1
        nx, ny = -(zx - z) / e, -(zy - z) / e
        length = math.sqrt(nx * nx + ny * ny + 1)
        light = (-0.6 * nx - 0.5 * ny + 0.65) / length
        return STONE, clamp(light * 0.95 + 0.05 * fbm2(u / 2, v, 2))
    if abs(u - cu) < 9 and v > cv + 12:
        return STONE, clamp(0.2 + 0.3 * (1 - abs(u - cu) / 9) - (v - cv - 12) * 0.03)
    if 18 < u < 62 and v > 27.5:
        return STONE, clamp(0.35 - abs(u - 40) * 0.01)
    return NIGHT, clamp(0.25 - 0.2 * math.hypot(u - 40, (v - 14) * 2) / 45)


def desert(u, v):
    horizon = 13.0
    sun = math.hypot(u - 20, (v - 5) * 2)
    if v < horizon:
        pyramid_peak, base = 5.5, horizon
        for pu, ph, pw in ((56.0, 6.5, 13.0), (70.0, 4.0, 8.0)):
            top = horizon - ph
            half = pw * (v - top) / ph
            if top < v < base and abs(u - pu) < half:
                return SAND, 0.75 if u < pu else 0.35
        if sun < 4:
            return SOLID_WHITE, 1.0
        return DAY_SKY, clamp(0.15 + 0.75 * (v / horizon) ** 1.5 + 0.4 * math.exp(-sun / 6))
    d = v - horizon
    ridge = math.sin(u / 7.0 + d * 0.9 + 2.0 * fbm1(u / 20, 5)) + 0.4 * math.sin(u / 3.1 - d * 1.6)
    return SAND, clamp(0.45 + 0.22 * ridge + d * 0.012)


def pine_forest(u, v):
    # Layers of pines, far to near: each further layer is paler, sunk in the fog.
    layers = ((10.0, 0.72, 3.3, 31), (14.0, 0.5, 4.7, 37), (19.0, 0.25, 6.5, 43),
              (25.0, 0.05, 9.0, 47))
    for base, fog, spacing, seed in reversed(layers):
        k = math.floor(u / spacing)
        centre = (k + 0.5 + 0.3 * (hash01(k, seed) - 0.5)) * spacing
        height = spacing * (1.4 + 0.8 * hash01(k, seed + 1))
        top = base - height
        half = spacing * 0.6 * (v - top) / height
        jag = 0.3 * spacing * ((v * 2.2) % 1.0)
        if top < v and abs(u - centre) < half - jag * (v < base):
            if fog > 0.4:
                return GREY, clamp(fog - 0.1 * (v - top) / height)
            lit = 0.3 + 0.3 * (centre - u) / spacing
            return FOREST, clamp(lit + fog)
        if v >= base:
            return FOREST, clamp(0.12 + fog * 0.6 + 0.15 * fbm2(u / 3, v, seed))
    return GREY, clamp(0.55 + 0.35 * (v / 12) + 0.1 * fbm2(u / 10, v / 3, 6))


def sailing(u, v):
    horizon = 15.0
    # The boat: a hull, a mast and two sails.
    if 33 < u < 53 and 15.5 < v < 17.5 and abs(u - 43) < 10 - (v - 15.5) * 2.5:
        return EARTH, 0.55 if v < 16.5 else 0.3
    if 42.7 < u < 43.3 and 3 < v < 15.5:
        return EARTH, 0.4
    if 43.3 < u < 43.3 + (v - 3.5) * 1.1 and 3.5 < v < 14.5:
        return GREY, clamp(0.95 - (u - 43.3) * 0.03)
    if 42.7 - (v - 6) * 0.75 < u < 42.7 and 6 < v < 14.5:
        return GREY, clamp(0.7 - (42.7 - u) * 0.03)
    if v < horizon:
        # Clouds keep clear of the sails, so the boat stands against open sky.
        cloud = fbm2(u / 11.0, v / 2.5, 13) - 0.25 * math.exp(-(((u - 43) / 12) ** 2))
        if cloud > 0.58 and v < 11:
            return GREY, clamp(0.75 + (cloud - 0.58) * 2.0)
        return DAY_SKY, clamp(0.1 + 0.7 * v / horizon)
    d = v - horizon
    wave = math.sin(u * 0.4 + d * 1.3 + 3 * fbm1(u / 9, 2)) * 0.5 + 0.5
    foam = 0.35 if wave > 0.93 and d > 2 else 0.0
    return WATER, clamp(0.25 + 0.25 * wave * (1 - d / 30) + foam - d * 0.006 + (0.2 if 34 < u < 52 and d < 3 and wave < 0.4 else 0))


def eye(u, v):
    cu, cv = 40.0, 12.5
    x, y = (u - cu) / 30.0, (v - cv) * 2 / 30.0
    # Upper and lower lids are two arcs that meet at the corners.
    upper = -0.42 * max(0.0, 1 - x * x) ** 0.9
    lower = 0.3 * max(0.0, 1 - x * x) ** 1.1
    inside = abs(x) < 1 and upper < y < lower
    if inside:
        iris_d = math.hypot(x * 30, y * 30) / 11.0
        if iris_d < 1:
            if iris_d < 0.36:
                if math.hypot(x * 30 + 3.5, y * 30 + 3.5) < 2.2:
                    return SOLID_WHITE, 1.0
                return SOLID_BLACK, 0.0
            spokes = 0.15 * math.sin(math.atan2(y, x) * 23) + 0.1 * math.sin(math.atan2(y, x) * 9)
            lid_shadow = 0.35 * clamp((upper + 0.18 - y) / 0.18 + 1)
            return IRIS, clamp(0.95 - 0.6 * iris_d + spokes - lid_shadow * 0.5)
        shading = 0.9 - 0.45 * abs(x) - 0.6 * clamp((upper + 0.12 - y) / 0.12 + 1) * 0.5
        return GREY, clamp(shading)
    lid = y < upper and y > upper - 0.12 * (1 - x * x)
    if lid and abs(x) < 1:
        return SKIN, 0.2
    brow = -0.9 * (1 - (x * 0.85) ** 2) - 0.05
    if brow - 0.09 < y < brow + 0.09 and abs(x) < 1.1:
        return EARTH, clamp(0.2 + 0.25 * fbm2(u, v * 3, 4))
    light = 0.45 - 0.15 * y - 0.15 * abs(x) + 0.1 * fbm2(u / 4, v / 2, 9)
    return SKIN, clamp(light)


# ---------------------------------------------------------------------------------------------
# The logos

FONT = {
    "A": ("01110", "10001", "10001", "11111", "10001", "10001", "10001"),
    "B": ("11110", "10001", "10001", "11110", "10001", "10001", "11110"),
    "C": ("01111", "10000", "10000", "10000", "10000", "10000", "01111"),
    "D": ("11110", "10001", "10001", "10001", "10001", "10001", "11110"),
    "E": ("11111", "10000", "10000", "11110", "10000", "10000", "11111"),
    "H": ("10001", "10001", "10001", "11111", "10001", "10001", "10001"),
    "I": ("11111", "00100", "00100", "00100", "00100", "00100", "11111"),
    "K": ("10001", "10010", "10100", "11000", "10100", "10010", "10001"),
    "L": ("10000", "10000", "10000", "10000", "10000", "10000", "11111"),
    "M": ("10001", "11011", "10101", "10101", "10001", "10001", "10001"),
    "N": ("10001", "11001", "10101", "10011", "10001", "10001", "10001"),
    "O": ("01110", "10001", "10001", "10001", "10001", "10001", "01110"),
    "Q": ("01110", "10001", "10001", "10001", "10101", "10010", "01101"),
    "R": ("11110", "10001", "10001", "11110", "10100", "10010", "10001"),
    "S": ("01111", "10000", "10000", "01110", "00001", "00001", "11110"),
    "T": ("11111", "00100", "00100", "00100", "00100", "00100", "00100"),
    "U": ("10001", "10001", "10001", "10001", "10001", "10001", "01110"),
    "V": ("10001", "10001", "10001", "10001", "10001", "01010", "00100"),
    "X": ("10001", "10001", "01010", "00100", "01010", "10001", "10001"),
    "Z": ("11111", "00001", "00010", "00100", "01000", "10000", "11111"),
    "&": ("01100", "10010", "10100", "01000", "10101", "10010", "01101"),
    " ": ("00000",) * 7,
}
GLYPH_WIDTH, GLYPH_HEIGHT = 5, 7


class Lettering:
    """A word in the block font, placed on the canvas: each font dot is two columns wide and
    one row high, a square on the screen."""

    def __init__(self, word, top, dot_width=2, gap=1):
        self.word, self.top, self.dot_width = word, top, dot_width
        self.advance = GLYPH_WIDTH * dot_width + gap
        width = len(word) * self.advance - gap
        self.left = (COLUMNS - width) / 2
        self.width = width

    def dot(self, i, j):
        """1 where font dot (i across the word, j down) is set."""
        if j < 0 or j >= GLYPH_HEIGHT or i < 0:
            return 0.0
        letter, k = divmod(i, GLYPH_WIDTH + 1)
        if letter >= len(self.word) or k >= GLYPH_WIDTH:
            return 0.0
        return float(FONT[self.word[letter]][j][k])

    def coverage(self, u, v):
        """How much of the word covers point (u, v): the font dots interpolated, so that
        corners come out bevelled when the cut is taken at one half."""
        # Column positions map onto dots plus one blank dot between letters.
        x = (u - self.left) / self.dot_width
        letter = math.floor(x * self.dot_width / self.advance)
        within = (u - self.left) - letter * self.advance
        if within >= GLYPH_WIDTH * self.dot_width:
            return 0.0
        fx = letter * (GLYPH_WIDTH + 1) + within / self.dot_width - 0.5
        fy = v - self.top - 0.5
        i, j = math.floor(fx), math.floor(fy)
        tx, ty = fx - i, fy - j
        k0 = letter * (GLYPH_WIDTH + 1)
        # Interpolation stays inside the letter, so neighbours never melt together.

        def d(a, b):
            return self.dot(a, b) if k0 <= a < k0 + GLYPH_WIDTH else 0.0

        top = lerp(d(i, j), d(i + 1, j), tx)
        bottom = lerp(d(i, j + 1), d(i + 1, j + 1), tx)
        return lerp(top, bottom, ty)

    def inside(self, u, v):
        # A little bolder than the dots alone: strokes are thickened towards the right.
        return max(self.coverage(u, v), self.coverage(u - 0.7, v)) >= 0.4

    def height(self):
        return GLYPH_HEIGHT


LOGO_BACK = Ramp(BLACK, (BLACK, DARK_GREY))


def logo_scene(word, top, fill, shadow=None, extrude=0, outline=None, backdrop=None):
    """A scene function for a logo: `fill(u, v, t)` gives (ramp, value) inside the letters,
    t running 0 to 1 from the top of the letters to their bottom."""
    lettering = Lettering(word, top)

    def scene(u, v):
        if lettering.inside(u, v):
            return fill(u, v, clamp((v - top) / GLYPH_HEIGHT))
        if outline is not None:
            for du, dv in ((-1, 0), (1, 0), (0, -0.5), (0, 0.5)):
                if lettering.inside(u + du, v + dv):
                    return outline(u, v)
        for step in range(1, extrude + 1):
            if lettering.inside(u - step, v - step * 0.5):
                return shadow, clamp(0.45 - 0.3 * step / extrude)
        if shadow is not None and extrude == 0 and lettering.inside(u - 2, v - 1):
            return shadow, 0.25
        if backdrop is not None:
            return backdrop(u, v)
        return SOLID_BLACK, 0.0

    return scene, lettering


def shade_bar(cells, row, colour, left=0, right=COLUMNS, reverse=False):
    """A bar of the shade characters fading out from the middle towards both ends."""
    middle = (left + right) / 2
    span = (right - left) / 2
    for c in range(left, right):
        t = abs(c - middle) / span
        if reverse:
            t = 1 - t
        ch = FULL_BLOCK if t < 0.25 else DARK_SHADE if t < 0.5 else MEDIUM_SHADE if t < 0.75 else LIGHT_SHADE
        cells[row][c] = (ch, attribute(colour, BLACK))


def half_line(cells, row, colour, char=UPPER_HALF, left=0, right=COLUMNS):
    for c in range(left, right):
        cells[row][c] = (char, attribute(colour, BLACK))


def centre_text(cells, row, text, fg, bg=BLACK):
    put_text(cells, (COLUMNS - len(text)) // 2, row, text, fg, bg)


def logo_screen(word, fill, tagline, accent, shadow=None, extrude=0, outline=None,
                backdrop=None, top=8.0):
    scene, lettering = logo_scene(word, top, fill, shadow, extrude, outline, backdrop)
    cells = render(25, scene)
    left = int(lettering.left) - 2
    right = int(lettering.left + lettering.width) + 3
    half_line(cells, int(top) - 3, accent, LOWER_HALF, max(0, left), min(COLUMNS, right))
    shade_bar(cells, int(top) - 2, accent & 7, max(0, left), min(COLUMNS, right), reverse=True)
    shade_bar(cells, int(top) + GLYPH_HEIGHT + 3, accent & 7, max(0, left), min(COLUMNS, right))
    half_line(cells, int(top) + GLYPH_HEIGHT + 4, accent, UPPER_HALF, max(0, left), min(COLUMNS, right))
    centre_text(cells, int(top) + GLYPH_HEIGHT + 6, tagline, LIGHT_GREY)
    sign(cells)
    return cells


def fill_vertical(ramp, start=1.0, end=0.3):
    return lambda u, v, t: (ramp, lerp(start, end, t))


def fill_horizontal(ramp, left=0.35, right=1.0):
    return lambda u, v, t: (ramp, lerp(left, right, clamp((u - 8) / 64)))


def fill_chrome(upper, lower):
    # The classic chrome: bright sky above the letters' middle line, dark ground below it.
    def fill(u, v, t):
        if t < 0.5:
            return upper, lerp(0.35, 1.0, t * 2)
        return lower, lerp(1.0, 0.35, (t - 0.5) * 2)

    return fill


def fill_bands(ramp):
    return lambda u, v, t: (ramp, 0.25 + 0.75 * (0.5 + 0.5 * math.cos(t * 2 * math.pi)))


def backdrop_grid(u, v):
    on_line = (int(u) % 8 == 0) or (int(v) % 4 == 0)
    return (LOGO_BACK, 0.25 if on_line else 0.0)


def backdrop_glow(u, v):
    d = math.hypot(u - 40, (v - 11.5) * 2) / 40
    return (NIGHT, clamp(0.3 - 0.45 * d))


def backdrop_stripes(u, v):
    return (LOGO_BACK, 0.25 if (u + v * 2) % 6 < 1 else 0.0)


def backdrop_rain(u, v):
    return (LOGO_BACK, 0.25 if hash01(int(u), 3) < 0.25 and (v + hash01(int(u), 4) * 25) % 9 < 3 else 0.0)


def outline_colour(ramp, value):
    return lambda u, v: (ramp, value)


# ---------------------------------------------------------------------------------------------
# The catalogue: file name, SAUCE title, the function that draws the cells.


def picture(rows, scene, seed=None, star_density=0.0, star_rows=None):
    def draw():
        cells = render(rows, scene)
        if star_density:
            stars(cells, seed, star_density, star_rows)
        sign(cells)
        return cells

    return draw


PICTURES = [
    ("pic01.ans", "mountain lake at dusk", picture(40, sunset_lake)),
    ("pic02.ans", "ringed world", picture(29, ringed_planet, 3, 0.06)),
    ("pic03.ans", "the lighthouse", picture(27, lighthouse, 4, 0.05, 16)),
    ("pic04.ans", "city by night", picture(34, city_night, 5, 0.05, 14)),
    ("pic05.ans", "still life with vase", picture(25, vase_still_life)),
    ("pic06.ans", "the stone head", picture(30, stone_head)),
    ("pic07.ans", "desert noon", picture(25, desert)),
    ("pic08.ans", "pines in the fog", picture(28, pine_forest)),
    ("pic09.ans", "fair wind", picture(27, sailing)),
    ("pic10.ans", "the eye", picture(25, eye)),
]

LOGOS = [
    ("logo01.ans", "movra", lambda: logo_screen(
        "MOVRA", fill_vertical(FIRE), "the magazine for the eighty-by-twenty-five screen",
        RED, shadow=LOGO_BACK, backdrop=backdrop_glow)),
    ("logo02.ans", "quorix", lambda: logo_screen(
        "QUORIX", fill_chrome(DAY_SKY, EARTH), "quorix : text-mode art since the first issue",
        LIGHT_BLUE, shadow=GREY, extrude=2)),
    ("logo03.ans", "zenthra", lambda: logo_screen(
        "ZENTHRA", fill_horizontal(PURPLE), "zenthra welcomes new members : ask the editors",
        MAGENTA, outline=outline_colour(NIGHT, 0.5), backdrop=backdrop_stripes)),
    ("logo04.ans", "ashmoor", lambda: logo_screen(
        "ASHMOOR", fill_vertical(STONE, 0.95, 0.25), "ashmoor : ansi, ascii and a little noise",
        LIGHT_GREY, shadow=FIRE, extrude=3)),
    ("logo05.ans", "keldrim", lambda: logo_screen(
        "KELDRIM", fill_bands(FOREST), "keldrim : the green pack",
        GREEN, shadow=LOGO_BACK, backdrop=backdrop_rain)),
    ("logo06.ans", "obliqua", lambda: logo_screen(
        "OBLIQUA", fill_chrome(GOLD, FIRE), "obliqua : fonts, logos, borders on request",
        YELLOW, outline=outline_colour(EARTH, 0.3))),
    ("logo07.ans", "noctura", lambda: logo_screen(
        "NOCTURA", fill_vertical(NIGHT, 0.55, 1.0), "noctura : art for the small hours",
        LIGHT_BLUE, shadow=LOGO_BACK, backdrop=backdrop_grid)),
    ("logo08.ans", "umbrix", lambda: logo_screen(
        "UMBRIX", fill_horizontal(SEA_GREEN, 1.0, 0.35), "umbrix : shade is our business",
        CYAN, shadow=WATER, extrude=3)),
    ("logo09.ans", "texela", lambda: logo_screen(
        "TEXELA", fill_bands(SKIN), "texela : one cell at a time",
        LIGHT_RED, outline=outline_colour(GREY, 0.25), backdrop=backdrop_glow)),
    ("logo10.ans", "vok & qx", lambda: logo_screen(
        "VOK&QX", fill_chrome(SEA_GREEN, PURPLE), "the editors of movra say thank you for reading",
        LIGHT_CYAN, shadow=LOGO_BACK, extrude=2)),
]


# ---------------------------------------------------------------------------------------------
# ANSI with a SAUCE record


def ansi_bytes(cells):
    """The cells as ANSI: one SGR per change of attribute, each row written up to its last
    visible cell. A row that is written to column 80 has moved the cursor on by itself, so it
    gets no line break."""
    out = bytearray(b"\x1b[0m")
    current = None
    for r, line in enumerate(cells):
        last = COLUMNS - 1
        while last > 0 and line[last][0] == SPACE and line[last][1] >> 4 == BLACK:
            last -= 1
        for ch, attr in line[: last + 1]:
            if ch in (0x09, 0x0A, 0x0D, 0x1A, 0x1B):
                raise ValueError("row %d holds control character %d" % (r + 1, ch))
            if attr != current:
                fg, bg = attr & 15, attr >> 4
                sgr = "\x1b[0;1;" if fg >= 8 else "\x1b[0;"
                sgr += "3%d;4%dm" % ((0, 4, 2, 6, 1, 5, 3, 7)[fg & 7], (0, 4, 2, 6, 1, 5, 3, 7)[bg])
                out += sgr.encode("ascii")
                current = attr
            out.append(ch)
        if last < COLUMNS - 1 and r < len(cells) - 1:
            out += b"\r\n"
    out += b"\x1b[0m"
    return bytes(out)


def sauce(data_size, rows, title, comments):
    def field(text, size):
        return text.encode("cp437")[:size].ljust(size, b" ")

    record = bytearray(b"SAUCE00")
    record += field(title, 35)
    record += field("movra", 20)  # author
    record += field("vok & qx", 20)  # group
    record += SAUCE_DATE.encode("ascii")
    record += data_size.to_bytes(4, "little")
    record += bytes([1, 1])  # character art, ANSI
    record += COLUMNS.to_bytes(2, "little") + rows.to_bytes(2, "little")
    record += bytes(4)  # TInfo3, TInfo4
    record += bytes([len(comments), 0])  # comment lines; flags: no iCE, no spacing preference
    record += b"IBM VGA".ljust(22, b"\0")
    block = b""
    if comments:
        block = b"COMNT" + b"".join(field(line, 64) for line in comments)
    return block + bytes(record)


def write_art(path, title, cells):
    body = ansi_bytes(cells)
    comments = ["drawn for the movra sample issue by issue/tools/drawart.py"]
    data = body + bytes([END_OF_FILE]) + sauce(len(body), len(cells), title, comments)
    with open(path, "wb") as f:
        f.write(data)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(here, "..", "art"),
                        help="folder for the .ans files (default: issue/art)")
    parser.add_argument("--only", help="draw just this file, e.g. pic03.ans")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    for name, title, draw in PICTURES + LOGOS:
        if args.only and name != args.only:
            continue
        write_art(os.path.join(args.out, name), title, draw())
        print("wrote", os.path.join(os.path.relpath(args.out), name))
    return 0


if __name__ == "__main__":
    sys.exit(main())
