#!/usr/bin/env python3
"""Draws the two sample skins of data/program/Skins/ (run from anywhere; rewrites the files).

Only the standard library: 24-bit BMP and RGBA PNG writers and a few drawing helpers.
"""
import os
import struct
import zlib

KEY = (255, 0, 255)  # frame pixels of this colour stay see-through and untinted


def write_bmp(path, w, h, px):
    row = (w * 3 + 3) & ~3
    data = bytearray()
    for y in range(h - 1, -1, -1):
        line = bytearray()
        for x in range(w):
            r, g, b = px[y][x][:3]
            line += bytes((b, g, r))
        line += b"\0" * (row - w * 3)
        data += line
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


def write_png(path, w, h, px):
    raw = bytearray()
    for y in range(h):
        raw.append(0)
        for x in range(w):
            p = px[y][x]
            raw += bytes(p if len(p) == 4 else (*p, 255))

    def chunk(tag, body):
        return struct.pack(">I", len(body)) + tag + body + struct.pack(">I", zlib.crc32(tag + body))

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def mix(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(len(a)))


def canvas(w, h, c):
    return [[c for _ in range(w)] for _ in range(h)]


def frame(w, h, top, caption_from, caption_to, border, body, radius=5):
    px = canvas(w, h, body)
    for y in range(h):
        for x in range(w):
            if y < top:
                px[y][x] = mix(caption_from, caption_to, y / (top - 1))
            # A lighter line under the caption band, a dark outline around everything.
            if y == top:
                px[y][x] = mix(caption_to, (255, 255, 255), 0.5)
            if x == 0 or y == 0 or x == w - 1 or y == h - 1:
                px[y][x] = border
    # Rounded corners: pixels outside the arc take the key colour.
    for cy, cx in ((0, 0), (0, w - radius), (h - radius, 0), (h - radius, w - radius)):
        for y in range(cy, cy + radius):
            for x in range(cx, cx + radius):
                ox = radius - 0.5 - (x - cx) if cx == 0 else (x - cx) + 0.5
                oy = radius - 0.5 - (y - cy) if cy == 0 else (y - cy) + 0.5
                if ox * ox + oy * oy > radius * radius:
                    px[y][x] = KEY
    return px


def glyph_button(w, h, kind, bg, fg):
    px = canvas(w, h, bg)
    cx, cy = w // 2, h // 2
    if kind == "Close":
        for d in range(-4, 5):
            for t in (0, 1):
                px[cy + d][cx + d - t] = fg
                px[cy + d][cx - d - t] = fg
    elif kind == "Max":
        for x in range(cx - 5, cx + 5):
            px[cy - 4][x] = px[cy - 3][x] = px[cy + 4][x] = fg
        for y in range(cy - 4, cy + 5):
            px[y][cx - 5] = px[y][cx + 4] = fg
    elif kind == "Restore":
        for ox, oy in ((2, -2), (-1, 1)):
            for x in range(cx - 4 + ox, cx + 3 + ox):
                px[cy - 3 + oy][x] = px[cy + 3 + oy][x] = fg
            for y in range(cy - 3 + oy, cy + 4 + oy):
                px[y][cx - 4 + ox] = px[y][cx + 2 + ox] = fg
    elif kind == "Min":
        for x in range(cx - 5, cx + 5):
            px[cy + 3][x] = px[cy + 4][x] = fg
    return px


def skin(folder, caption_from, caption_to, border, body, accent, extras):
    os.makedirs(folder, exist_ok=True)
    write_bmp(os.path.join(folder, "Frame.bmp"), 64, 80,
              frame(64, 80, 32, caption_from, caption_to, border, body))
    clear = (0, 0, 0, 0)
    for kind in ("Close", "Max", "Restore", "Min"):
        w = 33 if kind == "Close" else 30
        hover = (232, 17, 35, 255) if kind == "Close" else (*mix(caption_to, (255, 255, 255), 0.35), 255)
        down = (160, 10, 25, 255) if kind == "Close" else (*mix(caption_to, (0, 0, 0), 0.25), 255)
        for state, bg, fg in (("Normal", clear, (255, 255, 255, 255)), ("Hover", hover, (255, 255, 255, 255)),
                              ("Down", down, (240, 240, 240, 255))):
            write_png(os.path.join(folder, f"{kind}_{state}.png"), w, 22, glyph_button(w, 22, kind, bg, fg))
    # The picture left of the toolbar (Image1): a round badge with the accent colour.
    badge = canvas(72, 32, mix(caption_to, body, 0.5))
    for y in range(32):
        for x in range(72):
            if (x - 36) ** 2 + (y - 16) ** 2 <= 13 ** 2:
                badge[y][x] = accent
            if (x - 36) ** 2 + (y - 16) ** 2 <= 6 ** 2:
                badge[y][x] = (255, 255, 255)
    write_bmp(os.path.join(folder, "I2.bmp"), 72, 32, badge)
    toolbar = frame(40, 36, 2, mix(body, (255, 255, 255), 0.6), body, mix(border, body, 0.5), body, 3)
    for y in range(36):
        for x in range(40):
            if toolbar[y][x] == KEY:
                toolbar[y][x] = body
            elif 2 < y < 35 and 0 < x < 39:
                toolbar[y][x] = mix((255, 255, 255), body, y / 35)
    write_bmp(os.path.join(folder, "Toolbar.bmp"), 40, 36, toolbar)
    ok = canvas(16, 16, (0, 0, 0, 0))
    for y in range(16):
        for x in range(16):
            if (x - 7.5) ** 2 + (y - 7.5) ** 2 <= 7.5 ** 2:
                ok[y][x] = (46, 160, 67, 255)
    for x, y in ((4, 8), (5, 9), (6, 10), (7, 9), (8, 8), (9, 7), (10, 6), (11, 5)):
        ok[y][x] = ok[y - 1][x] = (255, 255, 255, 255)
    write_png(os.path.join(folder, "Status_OK.png"), 16, 16, ok)
    star = canvas(16, 16, body)
    for y in range(16):
        for x in range(16):
            if abs(x - 7.5) + abs(y - 7.5) <= 7:
                star[y][x] = accent
    write_bmp(os.path.join(folder, "OVX.bmp"), 16, 16, star)
    # The notice's title is white on its caption band: the band is the frame's darker end,
    # and as high as the title line (a quarter of the stretched picture).
    hint = frame(48, 48, 12, caption_to, mix(caption_to, (0, 0, 0), 0.3), border, (255, 255, 255), 3)
    write_bmp(os.path.join(folder, "MsgHint.bmp"), 48, 48, [[body if p == KEY else p for p in row] for row in hint])
    for name, w, h, px in extras:
        write_png(os.path.join(folder, name), w, h, px)


def logo(c):
    px = canvas(20, 20, (0, 0, 0, 0))
    for y in range(20):
        for x in range(20):
            d = (x - 9.5) ** 2 + (y - 9.5) ** 2
            if 5 ** 2 <= d <= 9.5 ** 2:
                px[y][x] = (*c, 255)
            elif d < 3 ** 2:
                px[y][x] = (255, 255, 255, 255)
    return px


def corner(c):
    px = canvas(12, 12, (0, 0, 0, 0))
    for y in range(12):
        for x in range(12):
            if x + y >= 12:
                px[y][x] = (*c, 200)
    return px


here = os.path.dirname(os.path.abspath(__file__))
skins = os.path.normpath(os.path.join(here, "..", "..", "..", "data", "program", "Skins"))
skin(os.path.join(skins, "Default"), (86, 156, 222), (34, 96, 170), (20, 60, 110), (236, 241, 247),
     (34, 96, 170), [("Logo.png", 20, 20, logo((255, 255, 255)))])
skin(os.path.join(skins, "Graphite"), (92, 96, 104), (44, 46, 52), (20, 20, 24), (226, 227, 229),
     (232, 140, 40), [("Logo.png", 20, 20, logo((232, 140, 40))),
                      ("Grip.png", 12, 12, corner((120, 120, 128)))])
