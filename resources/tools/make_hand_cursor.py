#!/usr/bin/env python3
"""Draws the hand pointer with ImageMagick and wraps it in a Windows .cur file.

Usage: make_hand_cursor.py OUTPUT.cur
The cursor is 32x32, 32 bits per pixel with an AND mask, hot spot at the fingertip.
"""
import struct
import subprocess
import sys

SIZE = 32
HOT_SPOT = (10, 0)

# The hand's parts: index finger, three folded fingers, palm, thumb.
SHAPES = [
    "roundrectangle 8,1 12,17 2,2",
    "roundrectangle 12,9 16,19 2,2",
    "roundrectangle 16,10 20,20 2,2",
    "roundrectangle 20,11 24,21 2,2",
    "roundrectangle 8,14 24,28 4,4",
    "polygon 8,19 4,14 2,15 2,17 7,25 9,26",
]
KNUCKLES = ["line 12,14 12,17", "line 16,15 16,18", "line 20,16 20,19"]


def draw_hand():
    """RGBA bytes, top row first: the parts drawn black and thick, then white inside."""
    draws = []
    for shape in SHAPES:
        draws += ["-draw", shape]
    command = ["convert", "-size", f"{SIZE}x{SIZE}", "xc:none", "+antialias",
               "-fill", "black", "-stroke", "black", "-strokewidth", "2", *draws,
               "-fill", "white", "-stroke", "none", *draws,
               "-stroke", "black", "-strokewidth", "1"]
    for knuckle in KNUCKLES:
        command += ["-draw", knuckle]
    command += ["-depth", "8", "rgba:-"]
    pixels = subprocess.run(command, check=True, capture_output=True).stdout
    if len(pixels) != SIZE * SIZE * 4:
        sys.exit("unexpected image size from convert")
    return pixels


def cursor_file(rgba):
    rows = [rgba[y * SIZE * 4:(y + 1) * SIZE * 4] for y in range(SIZE)]
    colour = bytearray()
    mask = bytearray()
    for row in reversed(rows):  # device-independent bitmaps run bottom-up
        bits = 0
        for x in range(SIZE):
            r, g, b, a = row[x * 4:x * 4 + 4]
            colour += bytes((b, g, r, a))
            bits = (bits << 1) | (1 if a == 0 else 0)
        mask += bits.to_bytes(SIZE // 8, "big")
    # The bitmap header counts the colour and mask halves together, hence twice the height.
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0, len(colour) + len(mask), 0, 0, 0, 0)
    image = header + bytes(colour) + bytes(mask)
    directory = struct.pack("<HHH", 0, 2, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, HOT_SPOT[0], HOT_SPOT[1], len(image), 6 + 16)
    return directory + entry + image


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], "wb") as out:
        out.write(cursor_file(draw_hand()))


if __name__ == "__main__":
    main()
