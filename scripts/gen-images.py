#!/usr/bin/python3
# Draws the program's images (res/) and the small bitmaps the skin tests draw from
# (tests/skin/fixtures/). The outputs are committed, so a build never runs this; run it again
# after changing a drawing here:  /usr/bin/python3 scripts/gen-images.py
import os
import struct

from PIL import Image, ImageDraw, ImageFilter, ImageFont

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RES = os.path.join(TOP, "res")
FIX = os.path.join(TOP, "tests", "skin", "fixtures")
FONT = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"

# Palette of the dialog chrome.
TITLE_TOP = (255, 255, 255)
TITLE_BOTTOM = (237, 242, 248)
TITLE_LINE = (216, 224, 234)
ACCENT = (210, 22, 21)
OUTLINE = (150, 166, 186)
FOOTER = (244, 247, 251)
FOOTER_LINE = (221, 228, 237)
WHITE = (255, 255, 255)


def lerp(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(len(a)))


# ---------------------------------------------------------------- BMP writer
# Bottom-up BI_RGB files: 8 bits with a palette, 24 bits, or 32 bits with straight alpha in the
# fourth byte (the layout the toolkit's alpha mode reads).

def write_bmp(path, width, height, bits, pixels, palette=None):
    """pixels[y][x]: palette index (8), (r, g, b) (24) or (r, g, b, a) (32)."""
    stride = ((width * bits + 31) // 32) * 4
    rows = []
    for y in range(height - 1, -1, -1):
        row = bytearray()
        for x in range(width):
            p = pixels[y][x]
            if bits == 8:
                row.append(p)
            elif bits == 24:
                row += bytes((p[2], p[1], p[0]))
            else:
                row += bytes((p[2], p[1], p[0], p[3]))
        row += b"\0" * (stride - len(row))
        rows.append(bytes(row))
    colours = b""
    if bits == 8:
        colours = b"".join(bytes((c[2], c[1], c[0], 0)) for c in palette)
    data = b"".join(rows)
    offset = 14 + 40 + len(colours)
    header = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(data), 2835, 2835,
                       len(palette) if palette else 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + colours + data)


def write_indexed(path, img):
    """An RGB image saved as an 8-bit palette bitmap (exact when it has at most 256 colours)."""
    w, h = img.size
    px = img.load()
    palette, index = [], {}
    rows = []
    for y in range(h):
        row = []
        for x in range(w):
            c = px[x, y][:3]
            if c not in index:
                index[c] = len(palette)
                palette.append(c)
            row.append(index[c])
        rows.append(row)
    assert len(palette) <= 256, path
    write_bmp(path, w, h, 8, rows, palette)


def write_rgb(path, img):
    w, h = img.size
    px = img.load()
    write_bmp(path, w, h, 24, [[px[x, y][:3] for x in range(w)] for y in range(h)])


# ---------------------------------------------------------------- program images

def frame_bitmap():
    """13 x 153 dialog frame: a light 30-pixel title band that carries the red title text, 6-pixel
    side borders whose column 6 and row 30 stretch, and a 122-pixel bottom band that ends in the
    footer strip."""
    w, h = 13, 153
    img = Image.new("RGB", (w, h), WHITE)
    px = img.load()
    footer_top = h - 47
    for y in range(h):
        for x in range(w):
            if y < 29:
                c = lerp(TITLE_TOP, TITLE_BOTTOM, y / 28.0)
            elif y == 29:
                c = TITLE_LINE
            elif y == footer_top:
                c = FOOTER_LINE
            elif y > footer_top:
                c = FOOTER
            else:
                c = WHITE
            px[x, y] = c
    # A thin accent along the top, then the outline.
    for x in range(w):
        px[x, 1] = ACCENT
        px[x, 2] = lerp(ACCENT, TITLE_TOP, 0.5)
    for y in range(h):
        px[0, y] = OUTLINE
        px[w - 1, y] = OUTLINE
    for x in range(w):
        px[x, 0] = OUTLINE
        px[x, h - 1] = OUTLINE
    return img


def progress_track():
    """7 x 17: rounded track; columns 0-2 and 4-6 are the caps, column 3 stretches."""
    s = 8
    big = Image.new("RGBA", (7 * s, 17 * s), (0, 0, 0, 0))
    d = ImageDraw.Draw(big)
    d.rounded_rectangle((0, 0, 7 * s - 1, 17 * s - 1), radius=3 * s, fill=(196, 207, 220, 255))
    d.rounded_rectangle((s, s, 6 * s - 1, 16 * s - 1), radius=2 * s, fill=(236, 241, 247, 255))
    small = big.resize((7, 17), Image.LANCZOS)
    out = Image.new("RGB", (7, 17), WHITE)
    out.paste(small, (0, 0), small)
    return out


def progress_fill():
    """7 x 13: the bar's fill, a glossy blue with rounded ends."""
    s = 8
    big = Image.new("RGBA", (7 * s, 13 * s), (0, 0, 0, 0))
    grad = Image.new("RGBA", (7 * s, 13 * s))
    gd = ImageDraw.Draw(grad)
    for y in range(13 * s):
        gd.line((0, y, 7 * s, y), fill=lerp((104, 190, 255), (28, 118, 222), y / (13 * s - 1)) + (255,))
    mask = Image.new("L", (7 * s, 13 * s), 0)
    ImageDraw.Draw(mask).rounded_rectangle((0, 0, 7 * s - 1, 13 * s - 1), radius=3 * s, fill=255)
    big.paste(grad, (0, 0), mask)
    small = big.resize((7, 13), Image.LANCZOS)
    # Sits on the track's inner colour.
    out = Image.new("RGB", (7, 13), (236, 241, 247))
    out.paste(small, (0, 0), small)
    return out


def close_strip():
    """96 x 18: normal, hover and pushed close buttons, 32 pixels each, with alpha."""
    s = 8
    big = Image.new("RGBA", (96 * s, 18 * s), (0, 0, 0, 0))
    d = ImageDraw.Draw(big)
    backs = [None, (232, 17, 35, 255), (176, 12, 26, 255)]
    for i, back in enumerate(backs):
        x0 = i * 32 * s
        if back:
            d.rounded_rectangle((x0 + 2 * s, 0, x0 + 30 * s - 1, 18 * s - 1), radius=3 * s, fill=back)
        cx, cy, r = x0 + 16 * s, 9 * s, 4 * s
        width = int(1.6 * s)
        cross = (255, 255, 255, 255) if back else (96, 108, 122, 255)
        d.line((cx - r, cy - r, cx + r, cy + r), fill=cross, width=width)
        d.line((cx - r, cy + r, cx + r, cy - r), fill=cross, width=width)
    return big.resize((96, 18), Image.LANCZOS)


def shield(size, colour_top, colour_bottom, mark="arrow"):
    """A rounded shield with a white mark, drawn at 4x and scaled down."""
    s = 4
    n = size * s
    layer = Image.new("RGBA", (n, n), (0, 0, 0, 0))
    grad = Image.new("RGBA", (n, n))
    gd = ImageDraw.Draw(grad)
    for y in range(n):
        gd.line((0, y, n, y), fill=lerp(colour_top, colour_bottom, y / (n - 1)) + (255,))
    mask = Image.new("L", (n, n), 0)
    md = ImageDraw.Draw(mask)
    m = n * 0.08
    top = n * 0.06
    pts = [(n / 2, top), (n - m, top + n * 0.13), (n - m, n * 0.5)]
    # Lower curve of the shield as a polyline.
    steps = 24
    for k in range(steps + 1):
        t = k / steps
        x = (n - m) + (n / 2 - (n - m)) * t
        y = n * 0.5 + (n * 0.94 - n * 0.5) * (t ** 0.7)
        pts.append((x, y))
    for k in range(steps + 1):
        t = k / steps
        x = n / 2 + (m - n / 2) * t
        y = n * 0.94 + (n * 0.5 - n * 0.94) * (t ** 1.43)
        pts.append((x, y))
    pts += [(m, n * 0.5), (m, top + n * 0.13)]
    md.polygon(pts, fill=255)
    layer.paste(grad, (0, 0), mask)
    d = ImageDraw.Draw(layer)
    white = (255, 255, 255, 255)
    if mark == "arrow":
        d.polygon([(n / 2, n * 0.24), (n * 0.72, n * 0.48), (n * 0.58, n * 0.48), (n * 0.58, n * 0.72),
                   (n * 0.42, n * 0.72), (n * 0.42, n * 0.48), (n * 0.28, n * 0.48)], fill=white)
    else:  # check mark
        d.line((n * 0.3, n * 0.5, n * 0.45, n * 0.65, n * 0.72, n * 0.36), fill=white, width=int(n * 0.09),
               joint="curve")
    return layer.resize((size, size), Image.LANCZOS)


def headset(size, colour):
    s = 4
    n = size * s
    layer = Image.new("RGBA", (n, n), (0, 0, 0, 0))
    d = ImageDraw.Draw(layer)
    w = int(n * 0.08)
    d.arc((n * 0.16, n * 0.12, n * 0.84, n * 0.8), 180, 360, fill=colour, width=w)
    d.rounded_rectangle((n * 0.1, n * 0.42, n * 0.3, n * 0.72), radius=n * 0.06, fill=colour)
    d.rounded_rectangle((n * 0.7, n * 0.42, n * 0.9, n * 0.72), radius=n * 0.06, fill=colour)
    d.arc((n * 0.3, n * 0.5, n * 0.8, n * 0.9), 20, 90, fill=colour, width=int(w * 0.6))
    d.ellipse((n * 0.46, n * 0.82, n * 0.58, n * 0.92), fill=colour)
    return layer.resize((size, size), Image.LANCZOS)


def banner(title, subtitle, points, emblem, top, bottom, accent):
    """450 x 158 content banner: soft gradient, faint rings, an emblem, a title and three points."""
    w, h = 450, 158
    img = Image.new("RGBA", (w, h))
    d = ImageDraw.Draw(img)
    for x in range(w):
        d.line((x, 0, x, h), fill=lerp(top, bottom, x / (w - 1)) + (255,))
    rings = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    rd = ImageDraw.Draw(rings)
    for r, a in ((150, 26), (110, 34), (70, 40)):
        rd.ellipse((370 - r, 70 - r, 370 + r, 70 + r), outline=(255, 255, 255, a), width=10)
    rings = rings.filter(ImageFilter.GaussianBlur(1.2))
    img.alpha_composite(rings)
    # Emblem on a white disc with a soft shadow.
    shadow = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    ImageDraw.Draw(shadow).ellipse((34, 36, 126, 128), fill=(0, 40, 90, 60))
    img.alpha_composite(shadow.filter(ImageFilter.GaussianBlur(6)))
    disc = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    ImageDraw.Draw(disc).ellipse((32, 30, 124, 122), fill=(255, 255, 255, 255))
    img.alpha_composite(disc)
    img.alpha_composite(emblem, (78 - emblem.size[0] // 2, 76 - emblem.size[1] // 2))
    big = ImageFont.truetype(FONT, 24)
    mid = ImageFont.truetype(FONT, 13)
    small = ImageFont.truetype(FONT, 12)
    d = ImageDraw.Draw(img)
    d.text((150, 30), title, font=big, fill=(255, 255, 255, 255))
    d.text((151, 64), subtitle, font=mid, fill=(232, 242, 255, 255))
    x = 151
    for p in points:
        d.ellipse((x, 100, x + 6, 106), fill=accent + (255,))
        d.text((x + 11, 95), p, font=small, fill=(255, 255, 255, 255))
        x += 11 + int(d.textlength(p, font=small)) + 18
    return img.convert("RGB")


def program_icon():
    base = shield(256, (72, 160, 255), (22, 92, 200), "arrow")
    return base


def make_program_images():
    os.makedirs(RES, exist_ok=True)
    write_indexed(os.path.join(RES, "frame.bmp"), frame_bitmap())
    write_rgb(os.path.join(RES, "progress_bg.bmp"), progress_track())
    write_rgb(os.path.join(RES, "progress_pos.bmp"), progress_fill())
    close_strip().save(os.path.join(RES, "close.png"), optimize=True)
    banner("会员特权 · 功能启用", "正在为您准备特权功能，完成后即可使用",
           ["安全可靠", "极速下载", "自动更新"],
           shield(60, (80, 168, 255), (24, 96, 210), "check"),
           (41, 128, 232), (86, 182, 250), (255, 214, 102)).save(os.path.join(RES, "banner_feature.png"),
                                                                   optimize=True)
    banner("专家远程协助", "资深工程师在线为您诊断和解决电脑问题",
           ["一对一服务", "远程诊断", "快速响应"],
           headset(60, (28, 150, 120, 255)),
           (20, 140, 122), (70, 196, 160), (255, 224, 120)).save(os.path.join(RES, "banner_remote.png"),
                                                                  optimize=True)
    icon = program_icon()
    icon.save(os.path.join(RES, "qorupd.ico"), sizes=[(16, 16), (32, 32), (48, 48)])


# ---------------------------------------------------------------- test fixtures
# Every region of a fixture has its own colour, so a test can tell which source pixel landed where.

FRAME_COLOURS = {
    "tl": (200, 0, 0), "t": (0, 200, 0), "tr": (0, 0, 200),
    "l": (200, 200, 0), "c": (0, 200, 200), "r": (200, 0, 200),
    "bl": (100, 0, 0), "b": (0, 100, 0), "br": (0, 0, 100),
}


def fixture_frame():
    """13 x 153, 8 bits, left 6 and top 30: nine regions in nine colours."""
    w, h, left, top = 13, 153, 6, 30
    img = Image.new("RGB", (w, h))
    px = img.load()
    for y in range(h):
        for x in range(w):
            col = "l" if x < left else ("m" if x == left else "r")
            row = "t" if y < top else ("m" if y == top else "b")
            key = {"mm": "c", "tm": "t", "bm": "b", "ml": "l", "mr": "r"}.get(row + col, row + col)
            px[x, y] = FRAME_COLOURS[key]
    return img


def fixture_strip():
    """28 x 5, 24 bits: four 7-pixel sub-images; in each, columns 0-2 cap, 3 middle, 4-6 cap."""
    img = Image.new("RGB", (28, 5))
    px = img.load()
    for n in range(4):
        for x in range(7):
            part = 0 if x < 3 else (1 if x == 3 else 2)
            for y in range(5):
                px[n * 7 + x, y] = (40 + n * 50, 60 + part * 60, 10 + y * 10)
    return img


def fixture_mask():
    """6 x 2, 24 bits: magenta in the even columns, blue in the odd ones."""
    img = Image.new("RGB", (6, 2))
    px = img.load()
    for y in range(2):
        for x in range(6):
            px[x, y] = (255, 0, 255) if x % 2 == 0 else (0, 0, 255)
    return img


def make_fixtures():
    os.makedirs(FIX, exist_ok=True)
    write_indexed(os.path.join(FIX, "frame9.bmp"), fixture_frame())
    write_rgb(os.path.join(FIX, "strip.bmp"), fixture_strip())
    write_rgb(os.path.join(FIX, "mask.bmp"), fixture_mask())
    # 4 x 1, 32 bits, straight alpha 0, 128, 255 and 51 over four colours.
    write_bmp(os.path.join(FIX, "alpha32.bmp"), 4, 1, 32,
              [[(255, 0, 0, 0), (200, 100, 50, 128), (10, 20, 30, 255), (255, 255, 255, 51)]])
    # The same colours without alpha: alpha mode must refuse it.
    write_bmp(os.path.join(FIX, "rgb24.bmp"), 4, 1, 24,
              [[(255, 0, 0), (200, 100, 50), (10, 20, 30), (255, 255, 255)]])
    # 8 x 4 PNG, two sub-images: opaque red and opaque green.
    png = Image.new("RGBA", (8, 4))
    pp = png.load()
    for y in range(4):
        for x in range(8):
            pp[x, y] = (255, 0, 0, 255) if x < 4 else (0, 255, 0, 255)
    png.save(os.path.join(FIX, "two.png"))


if __name__ == "__main__":
    make_program_images()
    make_fixtures()
