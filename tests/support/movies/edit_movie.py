#!/usr/bin/env python3
"""Derives movie fixtures that ffmpeg cannot write directly, by editing the boxes of a QuickTime
file that ffmpeg wrote.

  edit_movie.py timecode64 IN OUT   the timecode track's 32-bit samples become 64-bit ('tc64'):
                                    the sample description is renamed and its one sample is
                                    rewritten as an 8-byte frame number in a 'free' box at the end
  edit_movie.py zero-media IN OUT   every byte of the media data ('mdat') is set to zero
  edit_movie.py rotate90 IN OUT     the video track's matrix turns the picture a quarter turn
                                    clockwise, as QuickTime writes a 90° display rotation
"""
import struct
import sys

CONTAINERS = {b"moov", b"trak", b"mdia", b"minf", b"stbl", b"edts", b"dinf"}


def boxes(data, start, end):
    offset = start
    while offset + 8 <= end:
        size, kind = struct.unpack(">I4s", data[offset:offset + 8])
        header = 8
        if size == 1:
            size = struct.unpack(">Q", data[offset + 8:offset + 16])[0]
            header = 16
        elif size == 0:
            size = end - offset
        yield kind, offset, header, size
        offset += size


def find(data, start, end, path):
    for kind, offset, header, size in boxes(data, start, end):
        if kind == path[0]:
            if len(path) == 1:
                yield offset, header, size
            elif kind in CONTAINERS:
                yield from find(data, offset + header, offset + size, path[1:])


def track_of(data, handler):
    for moov, header, size in find(data, 0, len(data), [b"moov"]):
        for trak, trak_header, trak_size in find(data, moov + header, moov + size, [b"trak"]):
            for hdlr, h, _ in find(data, trak + trak_header, trak + trak_size, [b"mdia", b"hdlr"]):
                if data[hdlr + h + 8:hdlr + h + 12] == handler:
                    return trak, trak_header, trak_size
    raise SystemExit("no %s track" % handler.decode())


def rotate90(data):
    data = bytearray(data)
    trak, header, size = track_of(data, b"vide")
    tkhd, h, _ = next(find(data, trak + header, trak + size, [b"tkhd"]))
    payload = tkhd + h
    version = data[payload]
    matrix = payload + (52 if version == 1 else 40)
    height = struct.unpack(">I", data[matrix + 36 + 4:matrix + 36 + 8])[0] >> 16
    struct.pack_into(">9i", data, matrix, 0, 0x10000, 0, -0x10000, 0, 0, height << 16, 0,
                     0x40000000)
    return bytes(data)


def timecode64(data):
    data = bytearray(data)
    trak, header, size = track_of(data, b"tmcd")
    table = [b"mdia", b"minf", b"stbl"]
    stsd, h, _ = next(find(data, trak + header, trak + size, table + [b"stsd"]))
    entry = stsd + h + 8
    assert data[entry + 4:entry + 8] == b"tmcd"
    data[entry + 4:entry + 8] = b"tc64"
    stco, h, _ = next(find(data, trak + header, trak + size, table + [b"stco"]))
    old_offset = struct.unpack(">I", data[stco + h + 8:stco + h + 12])[0]
    frame = struct.unpack(">i", data[old_offset:old_offset + 4])[0]
    new_offset = len(data) + 8
    struct.pack_into(">I", data, stco + h + 8, new_offset)
    stsz, h, _ = next(find(data, trak + header, trak + size, table + [b"stsz"]))
    common, count = struct.unpack(">II", data[stsz + h + 4:stsz + h + 12])
    if common:
        struct.pack_into(">I", data, stsz + h + 4, 8)
    else:
        for index in range(count):
            struct.pack_into(">I", data, stsz + h + 12 + 4 * index, 8)
    data += struct.pack(">I4sq", 16, b"free", frame)
    return bytes(data)


def zero_media(data):
    data = bytearray(data)
    for mdat, header, size in find(data, 0, len(data), [b"mdat"]):
        data[mdat + header:mdat + size] = bytes(size - header)
    return bytes(data)


def main():
    command, source, target = sys.argv[1:4]
    with open(source, "rb") as stream:
        data = stream.read()
    edit = {"timecode64": timecode64, "zero-media": zero_media, "rotate90": rotate90}[command]
    with open(target, "wb") as stream:
        stream.write(edit(data))


if __name__ == "__main__":
    main()
