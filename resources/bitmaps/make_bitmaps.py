#!/usr/bin/env python3
"""Writes the toolbar faces (16 x 16, white background) and their masks into this folder.

Faces are 8 bits a pixel with a 256-entry colour table (ZINDOCALLNOWDIS.BMP: 32 bits a
pixel); each mask "M<face>" is 1 bit a pixel, black where the face is opaque and white where
it is transparent. Run it again after changing a glyph; the build embeds the files.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
W = H = 16
WHITE = (255, 255, 255)

# Glyphs: '.' background, letters index the colour map of each face.
CIRCLE = [
    "................",
    ".....aaaaaa.....",
    "...aaaaaaaaaa...",
    "..aaaaaaaaaaaa..",
    "..aaaaaaaaaaaa..",
    ".aaaaaaaaaaaaaa.",
    ".aaaaaaaaaaaaaa.",
    ".aaaaaaaaaaaaaa.",
    ".aaaaaaaaaaaaaa.",
    ".aaaaaaaaaaaaaa.",
    ".aaaaaaaaaaaaaa.",
    "..aaaaaaaaaaaa..",
    "..aaaaaaaaaaaa..",
    "...aaaaaaaaaa...",
    ".....aaaaaa.....",
    "................",
]


def overlay(base, marks):
    rows = [list(r) for r in base]
    for y, row in enumerate(marks):
        for x, c in enumerate(row):
            if c != ' ':
                rows[y][x] = c
    return ["".join(r) for r in rows]


def status(mark):
    return overlay(CIRCLE, mark)


BLANK = [" " * 16] * 16
TICK = BLANK[:6] + ["           b    ", "          b     ", "    b    b      ", "     b  b       ",
                    "      bb        "] + BLANK[11:]
BAR = BLANK[:7] + ["   bbbbbbbbbb   ", "   bbbbbbbbbb   "] + BLANK[9:]
CLOCK = BLANK[:3] + ["       b        "] * 5 + ["       bbbb     "] + BLANK[9:]
SMILE = BLANK[:4] + ["    b     b     ", "    b     b     "] + BLANK[6:9] + [
    "   b        b   ", "    b      b    ", "     bbbbbb     "] + BLANK[12:]
QUESTION = BLANK[:3] + ["      bbbb      ", "     b    b     ", "          b     ", "         b      ",
                        "        b       ", "       b        ", "       b        ", "                ",
                        "       b        "] + BLANK[12:]
HOLLOW = [
    "................",
    ".....aaaaaa.....",
    "...aa......aa...",
    "..a..........a..",
    "..a..........a..",
    ".a............a.",
    ".a............a.",
    ".a............a.",
    ".a............a.",
    ".a............a.",
    ".a............a.",
    "..a..........a..",
    "..a..........a..",
    "...aa......aa...",
    ".....aaaaaa.....",
    "................",
]
LOGO = [
    "................",
    "..aaaaaaaaaaaa..",
    ".aaaaaaaaaaaaaa.",
    ".aabbbbbbbbbbaa.",
    ".aabbbbbbbbbbaa.",
    ".aaaaaaaaabbbaa.",
    ".aaaaaaaabbbaaa.",
    ".aaaaaaabbbaaaa.",
    ".aaaaaabbbaaaaa.",
    ".aaaaabbbaaaaaa.",
    ".aaaabbbaaaaaaa.",
    ".aabbbbbbbbbbaa.",
    ".aabbbbbbbbbbaa.",
    ".aaaaaaaaaaaaaa.",
    "..aaaaaaaaaaaa..",
    "................",
]
GEAR = [
    "................",
    ".......aa.......",
    "...a...aa...a...",
    "..aaa.aaaa.aaa..",
    "...aaaaaaaaaa...",
    "....aaa..aaa....",
    "..aaaa....aaaa..",
    ".aaaa......aaaa.",
    ".aaaa......aaaa.",
    "..aaaa....aaaa..",
    "....aaa..aaa....",
    "...aaaaaaaaaa...",
    "..aaa.aaaa.aaa..",
    "...a...aa...a...",
    ".......aa.......",
    "................",
]
HANDSET = [
    "................",
    "..aaa...........",
    ".aaaaa..........",
    ".aaaaa..........",
    ".aaaa...........",
    ".aaa............",
    ".aaa............",
    ".aaaa...........",
    "..aaaa..........",
    "...aaaa....aaa..",
    "....aaaa..aaaaa.",
    ".....aaaaaaaaaa.",
    "......aaaaaaaa..",
    "........aaaa....",
    "................",
    "................",
]
HANGUP = [
    "................",
    "................",
    "................",
    "................",
    "....aaaaaaaa....",
    "..aaaaaaaaaaaa..",
    ".aaaaaaaaaaaaaa.",
    ".aaaa......aaaa.",
    ".aaaa......aaaa.",
    ".aaa........aaa.",
    "..a..........a..",
    "................",
    "................",
    "................",
    "................",
    "................",
]
BUBBLE = [
    "................",
    "...aaaaaaaaaa...",
    "..aaaaaaaaaaaa..",
    ".aaaaaaaaaaaaaa.",
    ".aabbbbbbbbbbaa.",
    ".aaaaaaaaaaaaaa.",
    ".aabbbbbbbbaaaa.",
    ".aaaaaaaaaaaaaa.",
    ".aabbbbbbaaaaaa.",
    "..aaaaaaaaaaaa..",
    "...aaaaaaaaaa...",
    "....aaa.........",
    "....aa..........",
    "....a...........",
    "................",
    "................",
]
OUT = overlay(HANDSET, [" " * 16, "         bbbbbb ", "           bbbb ", "          bb bb ", "         bb  bb ",
                        "        bb    b "] + [" " * 16] * 10)
FIND = [
    "................",
    "...aaaaa........",
    "..aa...aa.......",
    ".aa.....aa......",
    ".a.......a......",
    ".a.......a......",
    ".a.......a......",
    ".aa.....aa......",
    "..aa...aaa......",
    "...aaaaabbb.....",
    ".........bbb....",
    "..........bbb...",
    "...........bbb..",
    "............bb..",
    "................",
    "................",
]
PEOPLE = [
    "................",
    "................",
    "..aa...bb...cc..",
    ".aaaa.bbbb.cccc.",
    ".aaaa.bbbb.cccc.",
    "..aa...bb...cc..",
    "................",
    ".aaaa.bbbb.cccc.",
    "aaaaaabbbbbbcccc",
    "aaaaaabbbbbbcccc",
    "aaaaaabbbbbbcccc",
    "aaaaaabbbbbbcccc",
    "................",
    "................",
    "................",
    "................",
]

GREEN, GREY, RED, YELLOW, ORANGE, BLUE, DARK, LIGHTGREY = (
    (0, 160, 0), (128, 128, 128), (208, 0, 0), (232, 200, 0), (240, 128, 0), (0, 96, 200),
    (16, 16, 16), (192, 192, 192))

FACES = {
    "ZINDOLOGO.BMP": (LOGO, {"a": BLUE, "b": (250, 250, 250)}),
    "ZINDOSETTINGS.BMP": (GEAR, {"a": GREY}),
    "ZINDOOFFLINE.BMP": (HOLLOW, {"a": GREY}),
    "ZINDOONLINE.BMP": (status(TICK), {"a": GREEN, "b": (250, 250, 250)}),
    "ZINDOME.BMP": (status(SMILE), {"a": GREEN, "b": DARK}),
    "ZINDOAWAY.BMP": (status(CLOCK), {"a": YELLOW, "b": DARK}),
    "ZINDONOTAVAILABLE.BMP": (status(CLOCK), {"a": ORANGE, "b": DARK}),
    "ZINDODONTDISTURB.BMP": (status(BAR), {"a": RED, "b": (250, 250, 250)}),
    "ZINDOINVISIBLE.BMP": (HOLLOW, {"a": LIGHTGREY}),
    "ZINDOUNKNOWN.BMP": (status(QUESTION), {"a": LIGHTGREY, "b": DARK}),
    "ZINDOCALLNOW.BMP": (HANDSET, {"a": GREEN}),
    "ZINDOCALLNOWDIS.BMP": (HANDSET, {"a": LIGHTGREY}),
    "CALLEND.BMP": (HANGUP, {"a": RED}),
    "ZINDOSTARTCHAT.BMP": (BUBBLE, {"a": BLUE, "b": (250, 250, 250)}),
    "ZINDOSTARTCHATDIS.BMP": (BUBBLE, {"a": LIGHTGREY, "b": (250, 250, 250)}),
    "ZINDOOUT.BMP": (OUT, {"a": GREEN, "b": BLUE}),
    "FIND.BMP": (FIND, {"a": DARK, "b": ORANGE}),
    "CONFERENCE.BMP": (PEOPLE, {"a": BLUE, "b": GREEN, "c": BLUE}),
    "MEETINGALLONLINE.BMP": (PEOPLE, {"a": GREEN, "b": GREEN, "c": GREEN}),
    "MEETINGSOMEONLINE.BMP": (PEOPLE, {"a": GREEN, "b": GREY, "c": GREEN}),
    "MEETINGNONEONLINE.BMP": (PEOPLE, {"a": GREY, "b": GREY, "c": GREY}),
}
THIRTY_TWO = {"ZINDOCALLNOWDIS.BMP"}


def bmp(width, height, bpp, palette, rows_bottom_up):
    stride = ((width * bpp + 31) // 32) * 4
    data = b"".join(r.ljust(stride, b"\0") for r in rows_bottom_up)
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in palette)
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bpp, 0, len(data), 2835, 2835,
                         len(palette), 0)
    offset = 14 + len(header) + len(table)
    filehdr = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    return filehdr + header + table + data


def pixels(glyph, colours):
    assert len(glyph) == H and all(len(r) == W for r in glyph), glyph
    return [[WHITE if c == "." else colours.get(c, WHITE) for c in row] for row in glyph]


def face_bytes(name, px):
    if name in THIRTY_TWO:
        rows = [b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in row) for row in reversed(px)]
        return bmp(W, H, 32, [], rows)
    palette = [WHITE]
    for row in px:
        for c in row:
            if c not in palette:
                palette.append(c)
    palette += [(0, 0, 0)] * (256 - len(palette))
    rows = [bytes(palette.index(c) for c in row) for row in reversed(px)]
    return bmp(W, H, 8, palette, rows)


def mask_bytes(px):
    rows = []
    for row in reversed(px):
        bits = 0
        for x, c in enumerate(row):
            if c == WHITE:
                bits |= 1 << (15 - x)
        rows.append(struct.pack(">H", bits))
    return bmp(W, H, 1, [(0, 0, 0), (255, 255, 255)], rows)


def main():
    for name, (glyph, colours) in FACES.items():
        px = pixels(glyph, colours)
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(face_bytes(name, px))
        with open(os.path.join(HERE, "M" + name), "wb") as f:
            f.write(mask_bytes(px))


if __name__ == "__main__":
    main()
