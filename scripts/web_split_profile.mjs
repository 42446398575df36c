#!/usr/bin/env node
// Records which of the page's wasm functions run up to the first frame and in the seconds after
// it, the list web/tools/split_wasm.py keeps in the part downloaded before the first frame
// (web/tools/first_frame.funcs). Run it after a change to what the first screens run:
//   node scripts/web_split_profile.mjs [--root build-web] [--after 4000] [--out web/tools/first_frame.funcs]
// It instruments the whole module the build left (build-web/qiongzhou.wasm.orig, with names)
// with binaryen's wasm-split, serves a copy of the page with it on 127.0.0.1 and loads it in
// headless chromium as a phone the ways a user meets the first screens: a first visit, the
// second visit from the kept copy, on WebGL 1, with the CPU slowed 4x (the first frames then
// wait for the shaders), and with the page's clock at a morning's first seconds and over a
// midnight (the clocks' other branches: one-digit fields, a new day), the screens not shown first
// held unbuilt (the page builds them once the second part is in). Each load writes its profile --after ms after the first frame; the
// profiles are merged and the functions any of them ran are listed, one a line.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startBrowser, startServer, waitFirstFrame } from '../tests/web/browser_kit.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.join(here, '..');
const args = { root: path.join(repo, 'build-web'), after: 4000, out: path.join(repo, 'web', 'tools', 'first_frame.funcs') };
for (let i = 2; i < process.argv.length; ++i) {
  const a = process.argv[i];
  if (a === '--root') args.root = process.argv[++i];
  else if (a === '--after') args.after = Number(process.argv[++i]);
  else if (a === '--out') args.out = process.argv[++i];
  else { console.error(`web_split_profile: unknown argument ${a}`); process.exit(2); }
}
const fail = (why) => { throw new Error(`web_split_profile: ${why}`); };
const orig = path.join(args.root, 'qiongzhou.wasm.orig');
if (!fs.existsSync(orig)) fail(`no ${orig}: build the page with QZ_WEB_SPLIT=ON (./scripts/web.sh --build-only)`);
const FEATURES = ['--enable-mutable-globals', '--enable-sign-ext'];
const tool = (argv) => execFileSync('wasm-split', [...FEATURES, ...argv], { encoding: 'utf8', maxBuffer: 1 << 28, stdio: ['ignore', 'pipe', 'pipe'] });

// a copy of the page with the whole module, instrumented, in place of the split one
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'qz-split-'));
const site = path.join(work, 'site');
fs.mkdirSync(site);
for (const name of fs.readdirSync(args.root)) {
  if (/^(CMakeFiles|include|stage|chars|gz|.*\.a|.*\.orig|qiongzhou\.deferred\.wasm|qiongzhou-node.*|qz-web-store-test.*)$/.test(name)) continue;
  fs.cpSync(path.join(args.root, name), path.join(site, name), { recursive: true });
}
tool(['--instrument', orig, '-o', path.join(site, 'qiongzhou.wasm')]);
const page = path.join(repo, 'web', 'page');
execFileSync('python3', [path.join(repo, 'web', 'tools', 'page_files.py'), 'finish', site, path.join(page, 'sw.js.in'),
                         path.join(page, 'index.html'), path.join(page, 'loader.js')]);
execFileSync('python3', [path.join(repo, 'web', 'tools', 'page_files.py'), 'serve', site]);

// the profile the instrumented module keeps, out of the live page
const PROFILE = () => {
  const asm = Module.asm;
  const mem = Object.values(asm).find((v) => v instanceof WebAssembly.Memory);
  const size = 1 << 20, at = Module._malloc(size);
  const n = asm.__write_profile(at, size);
  return Array.from(new Uint8Array(mem.buffer, at, n));
};
// The screens the first frame does not show are built in the frames after it once the second
// part is in; held back here, their builders stay out of the first part.
const holdScreens = () => { window.qzHoldScreenBuilds = true; };
const profiles = [];
async function record(b, url, what) {
  await b.page.goto(url, { waitUntil: 'domcontentloaded' });
  if ((await waitFirstFrame(b.page, 120000)) === null) fail(`${what}: no first frame`);
  await new Promise((r) => setTimeout(r, args.after));
  const file = path.join(work, `${profiles.length}.prof`);
  fs.writeFileSync(file, Buffer.from(await b.page.evaluate(PROFILE)));
  profiles.push(file);
  console.error(`web_split_profile: ${what}: recorded`);
}

const server = await startServer(site);
try {
  const phone = { width: 844, height: 390, scale: 3 };
  let b = await startBrowser(fail, { ...phone, preload: holdScreens });
  try {
    await record(b, server.url, 'first visit');
    await b.page.waitForFunction(async () => {
      const reg = await navigator.serviceWorker.getRegistration();
      return !!(window.qzLoader && window.qzLoader.done && reg && reg.active && reg.active.state === 'activated');
    }, { timeout: 120000, polling: 250 });
    await record(b, server.url, 'second visit');
  } finally {
    await b.close();
  }
  b = await startBrowser(fail, { ...phone, preload: holdScreens });
  try {
    await record(b, server.url + '?renderer=webgl1', 'WebGL 1');
  } finally {
    await b.close();
  }
  b = await startBrowser(fail, { ...phone, preload: holdScreens });
  try {
    await b.page.emulateCPUThrottling(4);
    await record(b, server.url, '4x CPU');
  } finally {
    await b.close();
  }
  // the clocks take other branches at other times (a one-digit field is padded, a day ends):
  // the page's clock set to a morning's first seconds, then to the last seconds of a year
  for (const [what, at] of [['at 09:05:05', [2027, 2, 3, 9, 5, 5]], ['over midnight', [2026, 11, 31, 23, 59, 57]]]) {
    b = await startBrowser(fail, { ...phone, preload: holdScreens });
    try {
      await b.page.evaluateOnNewDocument((parts) => {
        const Real = Date, shift = new Real(...parts).getTime() - Real.now();
        class Shifted extends Real {
          constructor(...a) { if (a.length) super(...a); else super(Real.now() + shift); }
          static now() { return Real.now() + shift; }
        }
        window.Date = Shifted;
      }, at);
      await record(b, server.url, what);
    } finally {
      await b.close();
    }
  }
} finally {
  await server.stop();
}

const merged = path.join(work, 'merged.prof');
tool(['--merge-profiles', ...profiles, '-o', merged]);
const said = tool([orig, '--profile=' + merged, '-v', '-o1', path.join(work, 'a.wasm'), '-o2', path.join(work, 'b.wasm')]);
const line = said.split('\n').find((l) => l.startsWith('Keeping functions: '));
if (!line) fail('wasm-split said no kept functions');
const kept = line.slice('Keeping functions: '.length).split(', ').filter(Boolean).sort();
fs.writeFileSync(args.out, kept.join('\n') + '\n');
console.log(`web_split_profile: ${kept.length} functions kept before the first frame, listed in ${args.out}`);
fs.rmSync(work, { recursive: true, force: true });
