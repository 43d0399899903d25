#!/usr/bin/env python3
"""Draws the product editor's pictures into tarrowin/assets/.

Only the Python standard library is used: the PNG files are written with
zlib, the captions are rasterised from the DejaVu TrueType outlines (Debian's
fonts-dejavu-core) by the small outline reader below, and every shape is
drawn from signed distances, so edges are anti-aliased without
supersampling.

    tools/make_editor_art.py [output-folder]

The pictures are committed; run this only when the artwork changes.
"""
import math
import os
import struct
import sys
import zlib

FONT_DIR = "/usr/share/fonts/truetype/dejavu"

# ---------------------------------------------------------------------------
# PNG output


def write_png(path, width, height, rgba):
    """rgba: bytes of width * height * 4, rows top to bottom."""
    rows = []
    stride = width * 4
    previous = bytes(stride)
    for y in range(height):
        row = rgba[y * stride:(y + 1) * stride]
        best = None
        for kind in (0, 1, 2, 4):
            filtered = filter_row(kind, row, previous)
            score = sum(v if v < 128 else 256 - v for v in filtered)
            if best is None or score < best[0]:
                best = (score, kind, filtered)
        rows.append(bytes([best[1]]) + bytes(best[2]))
        previous = row

    def chunk(tag, data):
        return (struct.pack(">I", len(data)) + tag + data +
                struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    data = zlib.compress(b"".join(rows), 9)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", data) + chunk(b"IEND", b""))


def filter_row(kind, row, previous):
    n = len(row)
    out = bytearray(n)
    if kind == 0:
        return row
    for i in range(n):
        a = row[i - 4] if i >= 4 else 0
        b = previous[i]
        if kind == 1:
            out[i] = (row[i] - a) & 255
        elif kind == 2:
            out[i] = (row[i] - b) & 255
        else:
            c = previous[i - 4] if i >= 4 else 0
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
            out[i] = (row[i] - pred) & 255
    return out


# ---------------------------------------------------------------------------
# TrueType outlines


class TrueTypeFont:
    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        d = self.data
        count = struct.unpack_from(">H", d, 4)[0]
        self.tables = {}
        for i in range(count):
            tag, _, offset, length = struct.unpack_from(">4sIII", d, 12 + 16 * i)
            self.tables[tag.decode("latin-1")] = (offset, length)
        head = self.tables["head"][0]
        self.units = struct.unpack_from(">H", d, head + 18)[0]
        self.long_loca = struct.unpack_from(">h", d, head + 50)[0] == 1
        hhea = self.tables["hhea"][0]
        self.ascent, self.descent = struct.unpack_from(">hh", d, hhea + 4)
        self.metric_count = struct.unpack_from(">H", d, hhea + 34)[0]
        self.cmap = self._read_cmap()
        self.cache = {}

    def _read_cmap(self):
        d = self.data
        base = self.tables["cmap"][0]
        count = struct.unpack_from(">H", d, base + 2)[0]
        for i in range(count):
            platform, encoding, offset = struct.unpack_from(">HHI", d, base + 4 + 8 * i)
            sub = base + offset
            if platform == 3 and encoding == 1 and struct.unpack_from(">H", d, sub)[0] == 4:
                break
        else:
            raise ValueError("no Unicode BMP character map")
        segments = struct.unpack_from(">H", d, sub + 6)[0] // 2
        ends = sub + 14
        starts = ends + 2 * segments + 2
        deltas = starts + 2 * segments
        ranges = deltas + 2 * segments
        mapping = {}
        for s in range(segments):
            end = struct.unpack_from(">H", d, ends + 2 * s)[0]
            start = struct.unpack_from(">H", d, starts + 2 * s)[0]
            delta = struct.unpack_from(">h", d, deltas + 2 * s)[0]
            range_offset = struct.unpack_from(">H", d, ranges + 2 * s)[0]
            for code in range(start, min(end, 0x24F) + 1):
                if range_offset == 0:
                    glyph = (code + delta) & 0xFFFF
                else:
                    at = ranges + 2 * s + range_offset + 2 * (code - start)
                    glyph = struct.unpack_from(">H", d, at)[0]
                    if glyph:
                        glyph = (glyph + delta) & 0xFFFF
                mapping[code] = glyph
        return mapping

    def advance(self, glyph):
        hmtx = self.tables["hmtx"][0]
        index = min(glyph, self.metric_count - 1)
        return struct.unpack_from(">H", self.data, hmtx + 4 * index)[0]

    def _glyph_range(self, glyph):
        loca = self.tables["loca"][0]
        if self.long_loca:
            a, b = struct.unpack_from(">II", self.data, loca + 4 * glyph)
        else:
            a, b = struct.unpack_from(">HH", self.data, loca + 2 * glyph)
            a, b = 2 * a, 2 * b
        return self.tables["glyf"][0] + a, b - a

    def contours(self, glyph):
        """List of contours, each a list of (x, y, on_curve) in font units."""
        if glyph in self.cache:
            return self.cache[glyph]
        d = self.data
        at, length = self._glyph_range(glyph)
        result = []
        if length > 0:
            contour_count = struct.unpack_from(">h", d, at)[0]
            if contour_count >= 0:
                result = self._simple(at, contour_count)
            else:
                result = self._composite(at)
        self.cache[glyph] = result
        return result

    def _simple(self, at, contour_count):
        d = self.data
        p = at + 10
        ends = list(struct.unpack_from(">%dH" % contour_count, d, p))
        p += 2 * contour_count
        instructions = struct.unpack_from(">H", d, p)[0]
        p += 2 + instructions
        points = ends[-1] + 1 if ends else 0
        flags = []
        while len(flags) < points:
            flag = d[p]
            p += 1
            flags.append(flag)
            if flag & 8:
                repeat = d[p]
                p += 1
                flags.extend([flag] * repeat)
        coordinates = []
        for short_bit, same_bit in ((2, 16), (4, 32)):
            value = 0
            values = []
            for flag in flags:
                if flag & short_bit:
                    delta = d[p]
                    p += 1
                    value += delta if flag & same_bit else -delta
                elif not flag & same_bit:
                    value += struct.unpack_from(">h", d, p)[0]
                    p += 2
                values.append(value)
            coordinates.append(values)
        xs, ys = coordinates
        result = []
        start = 0
        for end in ends:
            result.append([(xs[i], ys[i], bool(flags[i] & 1)) for i in range(start, end + 1)])
            start = end + 1
        return result

    def _composite(self, at):
        d = self.data
        p = at + 10
        result = []
        while True:
            flags, glyph = struct.unpack_from(">HH", d, p)
            p += 4
            if flags & 1:
                dx, dy = struct.unpack_from(">hh", d, p)
                p += 4
            else:
                dx, dy = struct.unpack_from(">bb", d, p)
                p += 2
            a, b, c, e = 1.0, 0.0, 0.0, 1.0
            if flags & 8:
                a = e = struct.unpack_from(">h", d, p)[0] / 16384.0
                p += 2
            elif flags & 0x40:
                a, e = (v / 16384.0 for v in struct.unpack_from(">hh", d, p))
                p += 4
            elif flags & 0x80:
                a, b, c, e = (v / 16384.0 for v in struct.unpack_from(">hhhh", d, p))
                p += 8
            for contour in self.contours(glyph):
                result.append([(a * x + c * y + dx, b * x + e * y + dy, on) for x, y, on in contour])
            if not flags & 0x20:
                break
        return result


def flatten(contour, scale, ox, oy, steps=6):
    """Line segments of one contour in pixel space (y down)."""
    pts = [(ox + x * scale, oy - y * scale, on) for x, y, on in contour]
    n = len(pts)
    if n == 0:
        return []
    # Start at an on-curve point (or the midpoint of two off-curve ones).
    start = next((i for i in range(n) if pts[i][2]), None)
    if start is None:
        p0 = ((pts[0][0] + pts[1][0]) / 2, (pts[0][1] + pts[1][1]) / 2)
        order = pts[1:] + pts[:1]
    else:
        p0 = pts[start][:2]
        order = pts[start + 1:] + pts[:start + 1]
    segments = []
    current = p0
    control = None
    for x, y, on in order:
        if on:
            if control is None:
                segments.append((current, (x, y)))
            else:
                segments.extend(quad(current, control, (x, y), steps))
                control = None
            current = (x, y)
        else:
            if control is not None:
                mid = ((control[0] + x) / 2, (control[1] + y) / 2)
                segments.extend(quad(current, control, mid, steps))
                current = mid
            control = (x, y)
    if control is not None:
        segments.extend(quad(current, control, p0, steps))
    elif current != p0:
        segments.append((current, p0))
    return segments


def quad(a, c, b, steps):
    out = []
    prev = a
    for i in range(1, steps + 1):
        t = i / steps
        u = 1 - t
        p = (u * u * a[0] + 2 * u * t * c[0] + t * t * b[0], u * u * a[1] + 2 * u * t * c[1] + t * t * b[1])
        out.append((prev, p))
        prev = p
    return out


def coverage_of(segments, x0, y0, width, height, sub=16):
    """Coverage (0..1) of the outline over the pixel box, non-zero winding:
    sub scanlines per pixel row, exact horizontal coverage along each."""
    cov = [0.0] * (width * height)
    edges = []
    for (ax, ay), (bx, by) in segments:
        if ay == by:
            continue
        direction = 1 if by > ay else -1
        if ay > by:
            ax, ay, bx, by = bx, by, ax, ay
        edges.append((ay, by, ax, (bx - ax) / (by - ay), direction))
    weight = 1.0 / sub
    for row in range(height):
        for s in range(sub):
            y = y0 + row + (s + 0.5) / sub
            crossings = sorted((ax + (y - ay) * slope, direction)
                               for ay, by, ax, slope, direction in edges if ay <= y < by)
            winding = 0
            for i, (x, direction) in enumerate(crossings):
                winding += direction
                if winding != 0 and i + 1 < len(crossings):
                    add_span(cov, row * width, x - x0, crossings[i + 1][0] - x0, width, weight)
    return cov


def add_span(cov, base, a, b, width, weight):
    if b <= a:
        return
    a = max(a, 0.0)
    b = min(b, float(width))
    if b <= a:
        return
    ia, ib = int(a), int(b)
    if ia == ib:
        cov[base + ia] += (b - a) * weight
        return
    cov[base + ia] += (ia + 1 - a) * weight
    for x in range(ia + 1, min(ib, width)):
        cov[base + x] += weight
    if ib < width:
        cov[base + ib] += (b - ib) * weight


class Text:
    """A line of text at a pixel size (the em square in pixels)."""

    def __init__(self, font, text, size, tracking=0.0):
        self.font, self.text, self.size, self.tracking = font, text, size, tracking
        self.scale = size / font.units
        self.glyphs = [font.cmap.get(ord(ch), 0) for ch in text]
        self.width = sum(font.advance(g) * self.scale + tracking for g in self.glyphs) - tracking

    def segments(self, x, baseline):
        out = []
        pen = x
        for g in self.glyphs:
            for contour in self.font.contours(g):
                out.extend(flatten(contour, self.scale, pen, baseline))
            pen += self.font.advance(g) * self.scale + self.tracking
        return out


# ---------------------------------------------------------------------------
# Drawing on float canvases


def clamp(v, lo=0.0, hi=1.0):
    return lo if v < lo else hi if v > hi else v


def smooth(edge0, edge1, v):
    t = clamp((v - edge0) / (edge1 - edge0))
    return t * t * (3 - 2 * t)


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


class Canvas:
    """Premultiplied RGBA floats in 0..1."""

    def __init__(self, width, height, colour=None):
        self.width, self.height = width, height
        n = width * height
        if colour is None:
            self.r, self.g, self.b, self.a = [0.0] * n, [0.0] * n, [0.0] * n, [0.0] * n
        else:
            self.r, self.g, self.b = [colour[0]] * n, [colour[1]] * n, [colour[2]] * n
            self.a = [1.0] * n

    def over(self, i, colour, alpha):
        if alpha <= 0.0:
            return
        k = 1.0 - alpha
        self.r[i] = colour[0] * alpha + self.r[i] * k
        self.g[i] = colour[1] * alpha + self.g[i] * k
        self.b[i] = colour[2] * alpha + self.b[i] * k
        self.a[i] = alpha + self.a[i] * k

    def paint(self, box, shade):
        """shade(x, y) -> (colour, alpha) or None, x and y at pixel centres."""
        x0, y0, x1, y1 = box
        x0, y0 = max(0, int(x0)), max(0, int(y0))
        x1, y1 = min(self.width, int(math.ceil(x1))), min(self.height, int(math.ceil(y1)))
        for y in range(y0, y1):
            for x in range(x0, x1):
                result = shade(x + 0.5, y + 0.5)
                if result is not None:
                    self.over(y * self.width + x, result[0], result[1])

    def text(self, line, x, baseline, colour, alpha=1.0):
        segments = line.segments(x, baseline)
        if not segments:
            return
        bx0 = int(math.floor(min(min(a[0], b[0]) for a, b in segments)))
        by0 = int(math.floor(min(min(a[1], b[1]) for a, b in segments)))
        bx1 = int(math.ceil(max(max(a[0], b[0]) for a, b in segments)))
        by1 = int(math.ceil(max(max(a[1], b[1]) for a, b in segments)))
        w, h = bx1 - bx0, by1 - by0
        cov = coverage_of(segments, bx0, by0, w, h)
        for yy in range(h):
            for xx in range(w):
                c = cov[yy * w + xx]
                x, y = bx0 + xx, by0 + yy
                if c > 0 and 0 <= x < self.width and 0 <= y < self.height:
                    self.over(y * self.width + x, colour, min(c, 1.0) * alpha)

    def rgba_bytes(self, opaque=False):
        out = bytearray(self.width * self.height * 4)
        for i in range(self.width * self.height):
            a = 1.0 if opaque else self.a[i]
            if a <= 0.0:
                continue
            inv = 1.0 / a if not opaque else 1.0
            out[4 * i] = int(round(clamp(self.r[i] * inv) * 255))
            out[4 * i + 1] = int(round(clamp(self.g[i] * inv) * 255))
            out[4 * i + 2] = int(round(clamp(self.b[i] * inv) * 255))
            out[4 * i + 3] = int(round(clamp(a) * 255))
        return bytes(out)


def rounded_box_distance(x, y, box, radius):
    cx, cy = (box[0] + box[2]) / 2, (box[1] + box[3]) / 2
    hx, hy = (box[2] - box[0]) / 2 - radius, (box[3] - box[1]) / 2 - radius
    qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


def segment_distance(x, y, ax, ay, bx, by):
    px, py = x - ax, y - ay
    dx, dy = bx - ax, by - ay
    t = clamp((px * dx + py * dy) / (dx * dx + dy * dy))
    return math.hypot(px - dx * t, py - dy * t)


def hash_noise(x, y, seed=0):
    n = (x * 374761393 + y * 668265263 + seed * 144665) & 0xFFFFFFFF
    n = ((n ^ (n >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((n ^ (n >> 16)) & 0xFFFF) / 65535.0


# ---------------------------------------------------------------------------
# Palette

ACCENT = (1.0, 0.58, 0.22)       # amber: value arcs, the switch, the maker's name
ACCENT_DIM = (0.55, 0.32, 0.14)
CAPTION = (0.70, 0.73, 0.78)
TITLE = (0.93, 0.94, 0.96)
PANEL = (0.165, 0.178, 0.200)
DISPLAY = (0.055, 0.062, 0.072)

START_ANGLE = math.radians(-135.0)   # from straight up, clockwise
SWEEP = math.radians(270.0)


# ---------------------------------------------------------------------------
# Knobs


def knob_base(size):
    """The parts of a knob that do not turn: shadow, arc track, body, cap."""
    c = Canvas(size, size)
    centre = (size - 1) * 0.5 + 0.5  # pixel centres are at i + 0.5
    s = size / 64.0
    body_r = 21.5 * s
    cap_r = 17.0 * s
    track_in, track_out = 26.0 * s, 29.0 * s

    def shade(x, y):
        dx, dy = x - centre, y - centre
        r = math.hypot(dx, dy)
        layers = []
        # Arc track: the 270-degree ring the value arc runs in.
        angle = math.atan2(dx, -dy)
        mid_r = (track_in + track_out) / 2
        half = (track_out - track_in) / 2
        if abs(angle) <= SWEEP / 2 + 0.2:
            d = abs(r - mid_r) - half
            # Round the ends of the track.
            end_a = (math.sin(-SWEEP / 2) * mid_r, -math.cos(-SWEEP / 2) * mid_r)
            end_b = (math.sin(SWEEP / 2) * mid_r, -math.cos(SWEEP / 2) * mid_r)
            if abs(angle) > SWEEP / 2:
                d = min(math.hypot(dx - end_a[0], dy - end_a[1]), math.hypot(dx - end_b[0], dy - end_b[1])) - half
            a = clamp(0.5 - d)
            if a > 0:
                layers.append(((0.075, 0.08, 0.09), a))
        # Soft drop shadow of the body.
        sr = math.hypot(dx, dy - 2.2 * s)
        shadow = (1.0 - smooth(body_r - 2 * s, body_r + 4.5 * s, sr)) * 0.65
        if shadow > 0:
            layers.append(((0.0, 0.0, 0.0), shadow))
        # Body: a dark metal skirt lit from the top left.
        a = clamp(0.5 - (r - body_r))
        if a > 0:
            light = (-dx * 0.45 - dy * 0.9) / max(r, 1e-6)
            edge = smooth(body_r - 3.2 * s, body_r - 0.3 * s, r)
            base = mix((0.16, 0.17, 0.19), (0.30, 0.31, 0.34), clamp(0.5 - dy / (2 * body_r)))
            base = mix(base, (0.55, 0.56, 0.60) if light > 0 else (0.07, 0.07, 0.08), edge * abs(light) * 0.8)
            # Fine knurling on the skirt.
            if r > cap_r + 0.8 * s:
                ridges = 0.5 + 0.5 * math.cos(math.atan2(dy, dx) * 48)
                base = mix(base, (0.10, 0.10, 0.11), ridges * 0.35 * clamp(r - cap_r - 0.8 * s))
            layers.append((base, a))
        # Cap: a slightly concave top, darker at the top, lighter below.
        a = clamp(0.5 - (r - cap_r))
        if a > 0:
            t = clamp(0.5 + dy / (2 * cap_r))
            base = mix((0.20, 0.21, 0.235), (0.33, 0.345, 0.37), t)
            # A soft specular spot on the upper left.
            spot = math.exp(-((dx + 5.5 * s) ** 2 + (dy + 6.5 * s) ** 2) / (60.0 * s * s))
            base = mix(base, (0.62, 0.63, 0.66), spot * 0.35)
            rim = smooth(cap_r - 1.4 * s, cap_r, r)
            base = mix(base, (0.09, 0.09, 0.10) if dy < 0 else (0.45, 0.46, 0.49), rim * 0.7)
            layers.append((base, a))
        return layers

    for y in range(size):
        for x in range(size):
            for colour, alpha in shade(x + 0.5, y + 0.5):
                c.over(y * size + x, colour, alpha)
    return c


def knob_frame(base, size, value):
    c = Canvas(size, size)
    c.r, c.g, c.b, c.a = base.r[:], base.g[:], base.b[:], base.a[:]
    centre = (size - 1) * 0.5 + 0.5
    s = size / 64.0
    track_in, track_out = 26.0 * s, 29.0 * s
    mid_r = (track_in + track_out) / 2
    half = (track_out - track_in) / 2 - 0.35 * s
    end = START_ANGLE + SWEEP * value
    pointer_angle = end
    px, py = math.sin(pointer_angle), -math.cos(pointer_angle)
    inner, outer = 6.0 * s, 15.5 * s
    width = 1.45 * s

    def on_arc(angle):
        return START_ANGLE <= angle <= end

    a0 = (centre + math.sin(START_ANGLE) * mid_r, centre - math.cos(START_ANGLE) * mid_r)
    a1 = (centre + math.sin(end) * mid_r, centre - math.cos(end) * mid_r)
    for y in range(size):
        for x in range(size):
            fx, fy = x + 0.5, y + 0.5
            dx, dy = fx - centre, fy - centre
            r = math.hypot(dx, dy)
            i = y * size + x
            # Value arc with round ends, plus a faint glow.
            angle = math.atan2(dx, -dy)
            if value > 0.0:
                if on_arc(angle):
                    d = abs(r - mid_r) - half
                else:
                    d = min(math.hypot(fx - a0[0], fy - a0[1]), math.hypot(fx - a1[0], fy - a1[1])) - half
                a = clamp(0.5 - d)
                if a > 0:
                    c.over(i, ACCENT, a)
            # Pointer: a light line from near the centre to the cap's edge.
            d = segment_distance(fx, fy, centre + px * inner, centre + py * inner,
                                 centre + px * outer, centre + py * outer) - width
            shadow = clamp(0.5 - (segment_distance(fx, fy - 0.8 * s, centre + px * inner, centre + py * inner,
                                                   centre + px * outer, centre + py * outer) - width - 0.6 * s))
            if shadow > 0:
                c.over(i, (0.0, 0.0, 0.0), shadow * 0.45)
            a = clamp(0.5 - d)
            if a > 0:
                c.over(i, (0.96, 0.96, 0.95), a)
    return c


def filmstrip(size, frames):
    base = knob_base(size)
    strip = bytearray()
    for f in range(frames):
        strip += knob_frame(base, size, f / (frames - 1)).rgba_bytes()
    return bytes(strip)


# ---------------------------------------------------------------------------
# The sync switch


def switch_picture(on):
    w, h = 34, 14
    c = Canvas(w, h)
    track = (1.0, 1.0, w - 1.0, h - 1.0)
    radius = (h - 2) / 2
    thumb_x = w - 1.0 - radius if on else 1.0 + radius
    thumb_y = h / 2

    for y in range(h):
        for x in range(w):
            fx, fy = x + 0.5, y + 0.5
            i = y * w + x
            # Outer dark rim.
            d = rounded_box_distance(fx, fy, (0.0, 0.0, float(w), float(h)), h / 2)
            a = clamp(0.5 - d)
            if a > 0:
                c.over(i, (0.05, 0.055, 0.06), a)
            d = rounded_box_distance(fx, fy, track, radius)
            a = clamp(0.5 - d)
            if a > 0:
                if on:
                    col = mix((0.85, 0.45, 0.14), ACCENT, clamp((fy - 1) / (h - 2)))
                else:
                    col = mix((0.13, 0.14, 0.16), (0.20, 0.21, 0.235), clamp((fy - 1) / (h - 2)))
                c.over(i, col, a)
            # Thumb with a soft shadow.
            dt = math.hypot(fx - thumb_x, fy - thumb_y - 0.6)
            sh = (1.0 - smooth(radius - 1.5, radius + 1.2, dt)) * 0.5
            c.over(i, (0.0, 0.0, 0.0), sh * clamp(0.5 - d))
            dt = math.hypot(fx - thumb_x, fy - thumb_y)
            a = clamp(0.5 - (dt - (radius - 1.0)))
            if a > 0:
                col = mix((0.97, 0.97, 0.96), (0.72, 0.73, 0.75), clamp((fy - 2) / (h - 4)))
                c.over(i, col, a)
    return c.rgba_bytes()


# ---------------------------------------------------------------------------
# The background

WIDTH, HEIGHT = 600, 300

# Widget places (x0, y0, x1, y1), as the editor lays them out.
DELAY_L, FB_L, MIX_L = (41, 99, 105, 163), (141, 99, 205, 163), (92, 183, 156, 247)
DELAY_R, FB_R, MIX_R = (397, 99, 461, 163), (497, 99, 561, 163), (448, 183, 512, 247)
SWITCH = (283, 73, 317, 87)
HIGHPASS, LOWPASS, DRIVE, OUTPUT = (243, 130, 293, 180), (308, 130, 358, 180), (243, 222, 293, 272), \
    (308, 222, 358, 272)
VALUE_LABELS = [(49, 183, 89, 198), (405, 183, 445, 198), (154, 183, 194, 198), (510, 183, 550, 198),
                (105, 267, 140, 282), (461, 267, 501, 282), (242, 112, 292, 127), (309, 112, 355, 127),
                (252, 204, 292, 219), (317, 204, 357, 219)]

LEFT_PANEL = (12.0, 56.0, 230.0, 292.0)
CENTRE_PANEL = (236.0, 56.0, 364.0, 292.0)
RIGHT_PANEL = (370.0, 56.0, 588.0, 292.0)


def background(fonts):
    c = Canvas(WIDTH, HEIGHT, (0.0, 0.0, 0.0))

    # Brushed dark metal, a touch lighter at the top.
    for y in range(HEIGHT):
        t = y / (HEIGHT - 1)
        base = mix((0.135, 0.145, 0.165), (0.085, 0.09, 0.105), t)
        for x in range(WIDTH):
            i = y * WIDTH + x
            grain = (hash_noise(x // 3, y, 7) - 0.5) * 0.018 + (hash_noise(x, y, 3) - 0.5) * 0.012
            c.r[i], c.g[i], c.b[i] = base[0] + grain, base[1] + grain, base[2] + grain * 1.1

    # Header strip and its amber rule.
    def header(x, y):
        if y < 46:
            return (0.06, 0.065, 0.075), 0.55 * (1 - y / 60)
        a = clamp(0.5 - abs(y - 46.5) + 0.5) * 0.85
        if a > 0:
            fade = smooth(0, 80, x) * smooth(0, 80, WIDTH - x)
            return ACCENT_DIM, a * fade
        return None
    c.paint((0, 0, WIDTH, 48), header)

    # Panels: raised plates with a light top edge and a soft shadow.
    for box in (LEFT_PANEL, CENTRE_PANEL, RIGHT_PANEL):
        def panel_shadow(x, y, box=box):
            d = rounded_box_distance(x, y - 2.5, box, 7.0)
            a = (1 - smooth(-2.0, 5.0, d)) * 0.5
            return ((0.0, 0.0, 0.0), a) if a > 0 else None

        def panel(x, y, box=box):
            d = rounded_box_distance(x, y, box, 7.0)
            a = clamp(0.5 - d)
            if a <= 0:
                return None
            t = (y - box[1]) / (box[3] - box[1])
            col = mix((0.19, 0.205, 0.23), PANEL, t)
            col = tuple(v + (hash_noise(int(x), int(y), 11) - 0.5) * 0.01 for v in col)
            # Bevel: lighter along the top edge, darker along the bottom.
            rim = 1 - smooth(0.0, 1.6, -d)
            if rim > 0:
                col = mix(col, mix((0.34, 0.355, 0.39), (0.08, 0.085, 0.095), smooth(0.2, 0.8, t)), rim * 0.8)
            return col, a
        c.paint((box[0] - 8, box[1] - 8, box[2] + 8, box[3] + 10), panel_shadow)
        c.paint((box[0] - 1, box[1] - 1, box[2] + 1, box[3] + 1), panel)

    # Knob wells: a dark recess under each knob.
    for box, r in ((DELAY_L, 31.5), (FB_L, 31.5), (MIX_L, 31.5), (DELAY_R, 31.5), (FB_R, 31.5), (MIX_R, 31.5),
                   (HIGHPASS, 24.5), (LOWPASS, 24.5), (DRIVE, 24.5), (OUTPUT, 24.5)):
        cx, cy = (box[0] + box[2]) / 2, (box[1] + box[3]) / 2

        def well(x, y, cx=cx, cy=cy, r=r):
            d = math.hypot(x - cx, y - cy) - r
            a = (1 - smooth(-3.0, 2.0, d)) * 0.30
            return ((0.0, 0.0, 0.0), a) if a > 0 else None
        c.paint((box[0] - 4, box[1] - 4, box[2] + 4, box[3] + 4), well)

    # Value displays: recessed dark windows behind each value label.
    for box in VALUE_LABELS:
        outer = (box[0] - 3.0, box[1] - 1.0, box[2] + 3.0, box[3] + 1.0)

        def display(x, y, outer=outer):
            d = rounded_box_distance(x, y, outer, 3.0)
            a = clamp(0.5 - d)
            if a <= 0:
                # A one-pixel highlight below the window: the recess's lit lip.
                d2 = rounded_box_distance(x, y - 1.0, outer, 3.0)
                lip = clamp(0.5 - d2) * 0.25
                return ((0.45, 0.47, 0.5), lip) if lip > 0 else None
            t = (y - outer[1]) / (outer[3] - outer[1])
            col = mix((0.02, 0.022, 0.026), DISPLAY, t)
            return col, a
        c.paint((outer[0] - 1, outer[1] - 1, outer[2] + 1, outer[3] + 2), display)

    # Screws in the corners of the side panels.
    for sx, sy in ((22, 66), (220, 66), (22, 282), (220, 282), (380, 66), (578, 66), (380, 282), (578, 282)):
        def screw(x, y, sx=sx + 0.5, sy=sy + 0.5):
            dx, dy = x - sx, y - sy
            r = math.hypot(dx, dy)
            a = clamp(0.5 - (r - 3.2))
            if a <= 0:
                return None
            col = mix((0.42, 0.43, 0.46), (0.16, 0.165, 0.18), clamp(0.5 + (dx + dy) / 7))
            slot = clamp(0.5 - (abs((dx - dy) * 0.7071) - 0.45)) * (1 if r < 2.6 else 0)
            col = mix(col, (0.06, 0.06, 0.07), slot * 0.9)
            return col, a
        c.paint((sx - 5, sy - 5, sx + 6, sy + 6), screw)

    bold = fonts["bold"]
    condensed = fonts["condensed_bold"]
    regular = fonts["condensed"]

    # Title and maker.
    title = Text(bold, "Tarrowin II", 25.0, 0.3)
    c.text(title, 21, 35.5, (0.0, 0.0, 0.0), 0.6)
    c.text(title, 20, 34, TITLE)
    subtitle = Text(regular, "STEREO CROSS-FEEDBACK DELAY", 9.0, 1.6)
    c.text(subtitle, 20 + title.width + 14, 33, CAPTION, 0.8)
    maker = Text(bold, "KORVELLE", 14.0, 3.0)
    c.text(maker, WIDTH - 20 - maker.width, 31.5, (0.0, 0.0, 0.0), 0.6)
    c.text(maker, WIDTH - 20 - maker.width, 30.5, ACCENT)

    def caption(text, cx, baseline, size=9.5, colour=CAPTION, tracking=1.2, font=condensed):
        line = Text(font, text, size, tracking)
        x = cx - line.width / 2
        c.text(line, x, baseline + 1, (0.0, 0.0, 0.0), 0.5)
        c.text(line, x, baseline, colour)

    def centre_x(box):
        return (box[0] + box[2]) / 2

    # Panel headings.
    caption("LEFT", centre_x(LEFT_PANEL), 72.5, 8.5, ACCENT, 2.5)
    caption("RIGHT", centre_x(RIGHT_PANEL), 72.5, 8.5, ACCENT, 2.5)

    # Delay lines: captions above the delay and feedback knobs, beside the mix knob.
    caption("DELAY L", centre_x(DELAY_L), 93)
    caption("FEEDBACK", centre_x(FB_L), 93)
    caption("DELAY R", centre_x(DELAY_R), 93)
    caption("FEEDBACK", centre_x(FB_R), 93)
    caption("MIX", 66, 219)
    caption("MIX", 534, 219)
    caption("DRY / WET", 66, 231, 7.5, (0.5, 0.52, 0.56), 0.8, regular)
    caption("DRY / WET", 534, 231, 7.5, (0.5, 0.52, 0.56), 0.8, regular)

    # Centre: sync above its switch, filters and drive/output below their knobs.
    caption("SYNC", 300, 69, 9.5, CAPTION, 1.5)
    caption("FREE", 268, 84, 7.5, (0.5, 0.52, 0.56), 0.8, regular)
    caption("NOTE", 332, 84, 7.5, (0.5, 0.52, 0.56), 0.8, regular)
    caption("HIGHPASS", centre_x(HIGHPASS), 194, 8.5, CAPTION, 0.9)
    caption("LOWPASS", centre_x(LOWPASS), 194, 8.5, CAPTION, 0.9)
    caption("DRIVE", centre_x(DRIVE), 284, 8.5, CAPTION, 0.9)
    caption("OUTPUT", centre_x(OUTPUT), 284, 8.5, CAPTION, 0.9)

    # A divider between the filter and the drive rows.
    def divider(x, y):
        a = clamp(0.5 - abs(y - 200.5) + 0.5) * 0.35 * smooth(246, 262, x) * smooth(246, 262, 600 - x)
        return ((0.0, 0.0, 0.0), a) if a > 0 else None
    c.paint((240, 199, 360, 202), divider)

    return c.rgba_bytes(opaque=True)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                                                             "tarrowin", "assets")
    os.makedirs(out, exist_ok=True)
    fonts = {
        "bold": TrueTypeFont(os.path.join(FONT_DIR, "DejaVuSans-Bold.ttf")),
        "condensed_bold": TrueTypeFont(os.path.join(FONT_DIR, "DejaVuSansCondensed-Bold.ttf")),
        "condensed": TrueTypeFont(os.path.join(FONT_DIR, "DejaVuSansCondensed.ttf")),
    }
    only = set(sys.argv[2:])

    def wanted(name):
        return not only or name in only

    if wanted("background"):
        write_png(os.path.join(out, "background.png"), WIDTH, HEIGHT, background(fonts))
    if wanted("switch"):
        write_png(os.path.join(out, "switch-on.png"), 34, 14, switch_picture(True))
        write_png(os.path.join(out, "switch-off.png"), 34, 14, switch_picture(False))
    if wanted("knobs"):
        write_png(os.path.join(out, "knob-large.png"), 64, 64 * 65, filmstrip(64, 65))
        write_png(os.path.join(out, "knob-small.png"), 50, 50 * 60, filmstrip(50, 60))


if __name__ == "__main__":
    main()
