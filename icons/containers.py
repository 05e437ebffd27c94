"""Writes the ICO and ICNS containers from rendered PNGs (and raw RGBA) in a folder.

ICO: one 32-bit image per size; sizes below 256 as BMP (BGRA rows bottom-up plus the
1-bit AND mask), 256 as PNG, which is how Windows expects each.
ICNS: PNG payloads under the type codes of their pixel sizes.
"""
import struct
import sys
from pathlib import Path

ICO_SIZES = [16, 24, 32, 48, 64, 256]
ICNS_TYPES = [  # (type, pixel size)
    (b"icp4", 16), (b"icp5", 32), (b"ic11", 32), (b"ic12", 64),
    (b"ic07", 128), (b"ic08", 256), (b"ic13", 256), (b"ic09", 512), (b"ic14", 512),
]


def bmp_image(rgba: bytes, size: int) -> bytes:
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    row_bytes = size * 4
    rows = [rgba[y * row_bytes:(y + 1) * row_bytes] for y in range(size)]
    pixels = bytearray()
    for row in reversed(rows):  # bottom-up
        for x in range(size):
            r, g, b, a = row[4 * x:4 * x + 4]
            pixels += bytes((b, g, r, a))
    mask_row = ((size + 31) // 32) * 4  # all zero: the alpha channel decides
    return header + bytes(pixels) + bytes(mask_row * size)


def write_ico(folder: Path, out: Path) -> None:
    images = []
    for size in ICO_SIZES:
        if size == 256:
            images.append((size, (folder / f"{size}.png").read_bytes()))
        else:
            images.append((size, bmp_image((folder / f"{size}.rgba").read_bytes(), size)))
    data = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, payload in images:
        edge = 0 if size == 256 else size  # 0 stands for 256
        data += struct.pack("<BBBBHHII", edge, edge, 0, 0, 1, 32, len(payload), offset)
        offset += len(payload)
    for _, payload in images:
        data += payload
    out.write_bytes(data)


def write_icns(folder: Path, out: Path) -> None:
    body = b""
    for kind, size in ICNS_TYPES:
        png = (folder / f"{size}.png").read_bytes()
        body += kind + struct.pack(">I", 8 + len(png)) + png
    out.write_bytes(b"icns" + struct.pack(">I", 8 + len(body)) + body)


if __name__ == "__main__":
    folder = Path(sys.argv[1])
    write_ico(folder, Path(sys.argv[2]))
    write_icns(folder, Path(sys.argv[3]))
