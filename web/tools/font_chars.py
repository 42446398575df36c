#!/usr/bin/env python3
"""Writes the character lists the page's font subsets are made from.

interface: every character that appears in the program's sources and presets (whatever the
interface can show without the user typing it), plus printable ASCII.
gb2312: every character of GB 2312 (what a phone's keyboard types in simplified Chinese), plus the
interface characters, so the large subset replaces the small one whole.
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
    if len(sys.argv) < 4:
        sys.exit('usage: font_chars.py INTERFACE_OUT GB2312_OUT SOURCE_DIR...')
    ui = interface_chars(sys.argv[3:])
    pathlib.Path(sys.argv[1]).write_text(''.join(sorted(ui)), encoding='utf-8')
    pathlib.Path(sys.argv[2]).write_text(''.join(sorted(ui | gb2312_chars())), encoding='utf-8')


if __name__ == '__main__':
    main()
