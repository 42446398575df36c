#!/usr/bin/env python3
"""Lays out the page's files.

stage ASSETS STAGE OUT: what the first frame needs goes in STAGE (packed into OUT/first.pack by
  `pack`): the pictures of the first screen (none), each sound as a silent WAV of the
  same length (the engine reads clip lengths from the files; the page plays the real sounds
  through Web Audio), and pictures/later.txt naming the other pictures. Those go to
  OUT/pictures/, sent by the page after its first frame.
pack STAGE PACK: one file the page reads in a single request: "QZPK", the index's length (u32,
  little-endian), the index (JSON: path and size of each file), then the files one after another.
finish OUT SW_TEMPLATE INDEX_TEMPLATE LOADER: writes OUT/index.html with the loader inlined and
  the sizes of what the first frame needs, and OUT/sw.js with every file of the build; both get
  a version taken from the files' contents.
serve OUT: writes OUT/served.json, the files web/serve.mjs may serve (the page's files and sw.js),
  and a gzip copy of each that shrinks under OUT/gz/, so the server never compresses; a brotli
  copy beside it too (node's zlib makes it) where node is there.
"""
import gzip
import hashlib
import json
import pathlib
import shutil
import subprocess
import struct
import sys

# A first start opens on the lottery, which shows no picture: the first download holds none. The
# home screen (where later starts open, most of them from the kept copy) gets its pictures first
# after the first frame; the rest follow smallest first.
FIRST_PICTURES = set()
DEFERRED = 'qiongzhou.deferred.wasm'
EARLY_PICTURES = ['logo', 'head_default', 'code_default']


def later_order(p: pathlib.Path):
    early = EARLY_PICTURES.index(p.stem) if p.stem in EARLY_PICTURES else len(EARLY_PICTURES)
    return (early, p.stat().st_size, p.name)


def silent_stand_in(src: pathlib.Path, dst: pathlib.Path):
    """A silent WAV as long as src (within a few milliseconds), of a few hundred bytes a second: 8-bit mono at
    the source's rate divided by up to 100."""
    data = src.read_bytes()
    if data[:4] != b'RIFF' or data[8:12] != b'WAVE':
        sys.exit(f'page_files: {src} is not a WAV file')
    pos, rate, block, frames = 12, 0, 0, None
    while pos + 8 <= len(data):
        cid = data[pos:pos + 4]
        size = struct.unpack_from('<I', data, pos + 4)[0]
        body = pos + 8
        if cid == b'fmt ' and size >= 16:
            rate = struct.unpack_from('<I', data, body + 4)[0]
            block = struct.unpack_from('<H', data, body + 12)[0]
        elif cid == b'data':
            if not rate or not block:
                sys.exit(f'page_files: {src}: data before its format')
            frames = min(size, len(data) - body) // block
            break
        pos = body + size + (size & 1)
    if frames is None:
        sys.exit(f'page_files: {src} has no audio data')
    k = next(d for d in range(min(100, rate), 0, -1) if rate % d == 0)
    new_rate, n = rate // k, round(frames / k)
    fmt = struct.pack('<HHIIHH', 1, 1, new_rate, new_rate, 1, 8)
    body = b'WAVE' + b'fmt ' + struct.pack('<I', len(fmt)) + fmt + b'data' + struct.pack('<I', n) + b'\x80' * n
    if n & 1:
        body += b'\0'
    dst.write_bytes(b'RIFF' + struct.pack('<I', len(body)) + body)


def stage(assets: pathlib.Path, out: pathlib.Path, build: pathlib.Path):
    if out.exists():
        shutil.rmtree(out)
    (out / 'pictures').mkdir(parents=True)
    (out / 'sounds').mkdir()
    (out / 'fonts').mkdir()
    later_dir = build / 'pictures'
    if later_dir.exists():
        shutil.rmtree(later_dir)
    later_dir.mkdir(parents=True)
    later = []
    for p in sorted((assets / 'pictures').glob('*.png')):
        if p.stem in FIRST_PICTURES:
            shutil.copy2(p, out / 'pictures' / p.name)
        else:
            shutil.copy2(p, later_dir / p.name)
            later.append(p)
    later.sort(key=later_order)
    (out / 'pictures' / 'later.txt').write_text(''.join(p.stem + '\n' for p in later), encoding='utf-8')
    for p in sorted((assets / 'sounds').glob('*.wav')):
        silent_stand_in(p, out / 'sounds' / p.name)


def pack(stage_dir: pathlib.Path, dst: pathlib.Path):
    files = sorted(x for x in stage_dir.rglob('*') if x.is_file())
    index = [{'path': '/assets/' + f.relative_to(stage_dir).as_posix(), 'size': f.stat().st_size} for f in files]
    head = json.dumps({'files': index}, ensure_ascii=False, separators=(',', ':')).encode('utf-8')
    with open(dst, 'wb') as out:
        out.write(b'QZPK' + struct.pack('<I', len(head)) + head)
        for f in files:
            out.write(f.read_bytes())


def page_files(out: pathlib.Path):
    """The page's files under OUT but index.html and sw.js, as paths relative to it."""
    skip = {'sw.js', 'index.html', 'qiongzhou-headless', 'qiongzhou-node.js', 'qiongzhou-node.wasm'}
    roots = ['manifest.webmanifest', 'qiongzhou.js', 'qiongzhou.wasm', 'first.pack',
             'icons', 'pictures', 'sounds', 'fonts']
    # the wasm's second part, when the build splits it (web/tools/split_wasm.py)
    if (out / DEFERRED).exists():
        roots.insert(3, DEFERRED)
    files = []
    for r in roots:
        p = out / r
        paths = sorted(x for x in p.rglob('*') if x.is_file()) if p.is_dir() else [p]
        for f in paths:
            if not f.exists():
                sys.exit(f'page_files: {f} is missing')
            rel = f.relative_to(out).as_posix()
            if rel not in skip:
                files.append(rel)
    return files


def finish(out: pathlib.Path, sw_template: pathlib.Path, index_template: pathlib.Path, loader: pathlib.Path):
    files, digest = page_files(out), hashlib.sha256()
    for rel in files:
        digest.update(rel.encode() + b'\0' + (out / rel).read_bytes())
    page = index_template.read_text(encoding='utf-8')
    script = loader.read_text(encoding='utf-8')
    digest.update(page.encode() + script.encode())
    version = digest.hexdigest()[:16]

    def size(rel):
        return (out / rel).stat().st_size

    later = sorted((out / 'pictures').glob('*.png'), key=later_order)
    plan = {
        'version': version,
        # what the first frame needs, in bytes as they arrive (decoded)
        'first': {'qiongzhou.js': size('qiongzhou.js'), 'qiongzhou.wasm': size('qiongzhou.wasm'),
                  'first.pack': size('first.pack')},
        # what follows it, in this order: the wasm's second part first, since a call into it
        # before it is in waits for it
        'deferred': DEFERRED if (out / DEFERRED).exists() else None,
        'pictures': [p.stem for p in later],
        # the interface's characters first, then GB 2312 (which holds them too)
        'fonts': ['fonts/interface.otf', 'fonts/gb2312.otf'],
        'sounds': sorted(p.relative_to(out).as_posix() for p in (out / 'sounds').glob('*.wav')),
    }
    total = sum(plan['first'].values())
    if '<script src="loader.js"></script>' not in page:
        sys.exit('page_files: index.html has no <script src="loader.js"></script> to fill')
    inline = '<script>\nvar QZ_PLAN = ' + json.dumps(plan, separators=(',', ':')) + ';\n' + script + '</script>'
    page = (page.replace('<script src="loader.js"></script>', inline)
                .replace('@QZ_NEEDED_KB@', str(round(total / 1024))))
    (out / 'index.html').write_text(page, encoding='utf-8')

    files = ['./', 'index.html'] + files
    text = sw_template.read_text(encoding='utf-8')
    text = text.replace('@QZ_VERSION@', version).replace('@QZ_FILES@', json.dumps(files, indent=2))
    (out / 'sw.js').write_text(text, encoding='utf-8')


def serve(out: pathlib.Path):
    files = ['index.html'] + page_files(out) + ['sw.js']
    gz_dir = out / 'gz'
    zipped = []
    for rel in files:
        src, dst = out / rel, gz_dir / (rel + '.gz')
        if pathlib.PurePosixPath(rel).suffix in ('.png', '.gz'):
            continue  # already compressed
        if not dst.exists() or dst.stat().st_mtime_ns < src.stat().st_mtime_ns:
            data = gzip.compress(src.read_bytes(), compresslevel=9, mtime=0)
            dst.parent.mkdir(parents=True, exist_ok=True)
            tmp = dst.with_name(dst.name + '.tmp')
            tmp.write_bytes(data)
            tmp.replace(dst)
        if dst.stat().st_size < src.stat().st_size * 0.9:
            zipped.append(rel)
    brotli = brotli_copies(out, zipped)
    tmp = out / 'served.json.tmp'
    tmp.write_text(json.dumps({'files': files, 'gzip': zipped, 'br': brotli}, indent=1), encoding='utf-8')
    tmp.replace(out / 'served.json')


BROTLI_JS = r"""
const fs = require('fs'), zlib = require('zlib');
for (let i = 1; i + 1 < process.argv.length; i += 2) {
  const data = fs.readFileSync(process.argv[i]), tmp = process.argv[i + 1] + '.tmp';
  fs.writeFileSync(tmp, zlib.brotliCompressSync(data, { params: {
    [zlib.constants.BROTLI_PARAM_QUALITY]: 11, [zlib.constants.BROTLI_PARAM_LGWIN]: 24,
    [zlib.constants.BROTLI_PARAM_SIZE_HINT]: data.length } }));
  fs.renameSync(tmp, process.argv[i + 1]);
}
"""


def brotli_copies(out: pathlib.Path, rels):
    """Brotli copies beside the gzip ones of the files that have one; the names that got one."""
    node = shutil.which('node')
    if not node:
        return []
    todo = []
    for rel in rels:
        src, dst = out / rel, out / 'gz' / (rel + '.br')
        if not dst.exists() or dst.stat().st_mtime_ns < src.stat().st_mtime_ns:
            todo += [str(src), str(dst)]
    if todo and subprocess.run([node, '-e', BROTLI_JS, '--'] + todo).returncode != 0:
        sys.exit('page_files: the brotli copies could not be made')
    return [rel for rel in rels if (out / 'gz' / (rel + '.br')).stat().st_size < (out / 'gz' / (rel + '.gz')).stat().st_size]


def main():
    a = sys.argv
    if len(a) == 5 and a[1] == 'stage':
        stage(pathlib.Path(a[2]), pathlib.Path(a[3]), pathlib.Path(a[4]))
    elif len(a) == 4 and a[1] == 'pack':
        pack(pathlib.Path(a[2]), pathlib.Path(a[3]))
    elif len(a) == 6 and a[1] == 'finish':
        finish(pathlib.Path(a[2]), pathlib.Path(a[3]), pathlib.Path(a[4]), pathlib.Path(a[5]))
    elif len(a) == 3 and a[1] == 'serve':
        serve(pathlib.Path(a[2]))
    else:
        sys.exit(__doc__)


if __name__ == '__main__':
    main()
