#!/usr/bin/env python3
"""Writes the seed corpus of the whole_run fuzz target: the register values
that walk the program down its main roads (user mode and boot-loader mode
to success, each download failure, a failing identification, Esc, a
failing image read, screens of other sizes). Each file is the harness header and then the value of
every port read, in the order the program makes them.
Usage: fuzz/whole_run_seeds.py [DIRECTORY]"""
import os
import struct
import sys


def header(flags=0, seed=7, fail_at=None, keys=(), size=None):
    if size:
        flags |= 8
    out = bytes([flags, seed])
    if flags & 2:
        out += struct.pack('<H', fail_at // 2)
    if flags & 4:
        out += bytes([len(keys) - 1])
        for ms, key in keys:
            out += struct.pack('<H', ms // 10) + bytes([key])
    if size:
        out += bytes([size[0] - 1, size[1] - 1])
    return out + bytes([ord(' '), 0x07, 1, 1])


def identify(model=b'QZ-4800A ATAPI CD-ROM   ', revision=b'1.10    '):
    words = [0] * 256
    for i in range(4):
        words[23 + i] = revision[2 * i] << 8 | revision[2 * i + 1]
    for i in range(9):
        words[27 + i] = model[2 * i] << 8 | model[2 * i + 1]
    out = bytes([0x00, 0x08])  # idle, then the data request
    for w in words:
        out += bytes([0x08]) + struct.pack('<H', w)
    return out


def user_start(position=0):
    # boot-loader check reads 0x0000; positions before the drive never answer
    return bytes([0x00, 0x00]) + bytes([0x00] * 100) * position + bytes([0xEB])


def download(completion=bytes([0xEB, 0x14]), user=True):
    out = bytes([0x00]) if user else b''      # idle
    out += bytes([0x08, 0xD0, 0x00])          # data request, 0xD000
    return out + completion


SEEDS = {
    'user_success': header() + user_start() + identify() + download() + identify(revision=b'2.10    '),
    'user_success_primary_slave': header() + user_start(3) + identify() + download() + identify(),
    'boot_success': header() + bytes([0xD0, 0x00]) + download(user=False) + identify(revision=b'2.10    '),
    'chksum_error': header() + user_start() + identify() + download(bytes([0x88, 0x88, 0x11])),
    'progress_then_done': header() + user_start() + identify()
        + download(bytes([0x01, 0x10] * 12 + [0xEB, 0x14])) + identify(),
    'verify_fails': header() + user_start() + identify() + download(),
    'esc_while_waiting': header(flags=4, keys=[(2000, 0x80)]) + user_start() + identify()
        + download(bytes([0x02, 0x40] * 40)),
    'image_read_fails': header(flags=2, fail_at=30000) + user_start() + identify()
        + download(bytes([0x88, 0x88, 0x11])),
    'control_bytes_in_model': header(flags=1) + user_start() + identify(model=b'\x00\x07\x08\x0a\x0d\xffQZ\x0a\x0a\x0d\x08ZZZZZZZZ')
        + download() + identify(revision=b'\x0a\x0d\x07\xff    '),
    'no_drive': header() + bytes([0x00, 0x00]),
    'user_success_small_screen': header(size=(40, 12)) + user_start() + identify() + download() + identify(),
    'user_success_large_screen': header(size=(100, 40)) + user_start() + identify() + download() + identify(),
}

directory = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), 'corpus', 'whole_run')
os.makedirs(directory, exist_ok=True)
for name, data in SEEDS.items():
    with open(os.path.join(directory, name), 'wb') as f:
        f.write(data)
