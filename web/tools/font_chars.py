#!/usr/bin/env python3
"""Writes the character lists the page's font subsets are made from.

interface: every character that appears in the program's sources and presets (whatever the
interface can show without the user typing it), plus printable ASCII.
gb2312: every character of GB 2312 (what a phone's keyboard types in simplified Chinese), plus the
interface characters, so the large subset replaces the small one whole.
first: what the screens a start can open on show (the shell with its menu and about panel, the
lottery, the home screen), plus printable ASCII: the only face in the first download; the
interface subset follows the first frame.
"""
import pathlib
import sys


def interface_chars(roots):
    chars = {chr(c) for c in range(0x20, 0x7F)}
    for root in roots:
        for p in sorted(pathlib.Path(root).rglob('*')):
            if p.suffix not in ('.cpp', '.hpp', '.txt', '.toml', '.json', '.md') or not p.is_file():
                continue
            for ch in p.read_text(encoding='utf-8', errors='ignore'):
                if ord(ch) >= 0x80 and ch.isprintable():
                    chars.add(ch)
    return chars


FIRST_SOURCES = ['shell/*.cpp', 'profile/lottery_view.cpp', 'profile/residence_lottery.cpp',
                 'profile/profile_rows.cpp', 'profile/home_view.cpp', 'profile/home_screen.cpp']


def first_chars(src):
    chars = {chr(c) for c in range(0x20, 0x7F)}
    for pattern in FIRST_SOURCES:
        found = sorted(pathlib.Path(src).glob(pattern))
        if not found:
            sys.exit(f'font_chars: nothing matches {pattern} in {src}')
        for p in found:
            chars |= {ch for ch in p.read_text(encoding='utf-8') if ord(ch) >= 0x80 and ch.isprintable()}
    return chars


def gb2312_chars():
    out = set()
    for hi in range(0xA1, 0xF8):
        for lo in range(0xA1, 0xFF):
            try:
                out.add(bytes([hi, lo]).decode('gb2312'))
            except UnicodeDecodeError:
                pass
    return out


def main():
    if len(sys.argv) != 5:
        sys.exit('usage: font_chars.py INTERFACE_OUT GB2312_OUT FIRST_OUT SRC_DIR')
    ui = interface_chars(sys.argv[4:])
    pathlib.Path(sys.argv[1]).write_text(''.join(sorted(ui)), encoding='utf-8')
    pathlib.Path(sys.argv[2]).write_text(''.join(sorted(ui | gb2312_chars())), encoding='utf-8')
    pathlib.Path(sys.argv[3]).write_text(''.join(sorted(first_chars(sys.argv[4]) & ui)), encoding='utf-8')


if __name__ == '__main__':
    main()
