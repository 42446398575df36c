// What the browser test and the figures script share: the page served on 127.0.0.1, and
// Debian's chromium headless with every other host blocked.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));

export async function startServer(root) {
  const child = spawn(process.execPath, [path.join(here, '..', '..', 'web', 'serve.mjs'), '--root', root,
                                         '--host', '127.0.0.1', '--port', '0', '--quiet'],
                      { stdio: ['ignore', 'pipe', 'inherit'] });
  const url = await new Promise((resolve, reject) => {
    let text = '';
    child.stdout.on('data', (d) => {
      text += d;
      const m = /on (http:\/\/127\.0\.0\.1:\d+\/)/.exec(text);
      if (m) resolve(m[1]);
    });
    child.on('exit', (code) => reject(new Error(`the server ended (${code}): ${text}`)));
    setTimeout(() => reject(new Error('the server did not start')), 10000);
  });
  let stopped = false;
  return {
    url,
    stop: () => new Promise((resolve) => {
      if (stopped || child.exitCode !== null) return resolve();
      stopped = true;
      child.once('exit', () => resolve());
      child.kill('SIGTERM');
    }),
  };
}

function findChromium() {
  if (process.env.QZ_CHROMIUM) return process.env.QZ_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try { return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim(); } catch {}
  }
  return fs.existsSync('/usr/bin/chromium') ? '/usr/bin/chromium' : null;
}

export async function startBrowser(skip, { width = 1170, height = 540, scale = 2 } = {}) {
  let puppeteer;
  try { puppeteer = (await import('puppeteer-core')).default; } catch { skip('puppeteer-core is not installed (npm ci)'); }
  const exe = findChromium();
  if (!exe) skip('no chromium on PATH (scripts/setup.sh installs it)');
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'qz-chromium-'));
  const args = [
    '--headless=new', '--enable-unsafe-swiftshader', '--use-angle=swiftshader', '--ignore-gpu-blocklist',
    '--no-first-run', '--no-default-browser-check', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--disable-quic', '--disable-domain-reliability',
    '--disable-features=MediaRouter,OptimizationHints,Translate', '--autoplay-policy=no-user-gesture-required',
    // nothing but this machine's loopback can be reached, whatever the page asks for
    '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1',
  ];
  // chromium refuses to start as root with its sandbox; users are not root, so it keeps it for them
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: exe, headless: true, args, userDataDir: profile,
                                           defaultViewport: { width, height, deviceScaleFactor: scale, isMobile: true,
                                                              hasTouch: true, isLandscape: true } });
  const page = await browser.newPage();
  page.on('console', (m) => { if (process.env.QZ_WEB_VERBOSE) console.log(`page: ${m.text()}`); });
  page.on('pageerror', (e) => console.log(`page error: ${e.message}`));
  const blocked = [];
  await page.setRequestInterception(true);
  page.on('request', (req) => {
    let host = '';
    try { host = new URL(req.url()).hostname; } catch {}
    if (req.url().startsWith('data:') || req.url().startsWith('blob:') || host === '127.0.0.1') return req.continue();
    blocked.push(req.url());
    req.abort('blockedbyclient');
  });
  return {
    browser, page, blocked,
    close: async () => {
      await browser.close().catch(() => {});
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// Milliseconds from navigation to the first frame drawn, or null.
export async function waitFirstFrame(page, timeout = 30000) {
  try {
    await page.waitForFunction(() => typeof window.qzFirstFrameAt === 'number', { timeout });
    return await page.evaluate(() => window.qzFirstFrameAt);
  } catch {
    return null;
  }
}

// Script lines run against the live page: what they print, '' for a holding expect, 'error: …'.
export async function query(page, lines) {
  return page.evaluate((l) => window.qzQuery(l), lines);
}

// A target's centre in CSS pixels, or null.
export async function pointOf(page, target) {
  const s = await page.evaluate((t) => window.qzPoint(t), target);
  if (!s) return null;
  const [x, y] = s.split(',').map(Number);
  return { x, y };
}

// Share of pixels that differ from the background, and the number of distinct colours, of a
// screenshot (decoded by the page itself).
export async function pageStats(page) {
  const png = await page.screenshot({ encoding: 'base64' });
  return page.evaluate(async (b64) => {
    const img = new Image();
    img.src = 'data:image/png;base64,' + b64;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width; c.height = img.height;
    const ctx = c.getContext('2d');
    ctx.drawImage(img, 0, 0);
    const d = ctx.getImageData(0, 0, c.width, c.height).data;
    const bg = [d[0], d[1], d[2]];
    let lit = 0;
    const colours = new Set();
    for (let i = 0; i < d.length; i += 16) {
      if (Math.abs(d[i] - bg[0]) + Math.abs(d[i + 1] - bg[1]) + Math.abs(d[i + 2] - bg[2]) > 24) ++lit;
      colours.add((d[i] >> 3) << 10 | (d[i + 1] >> 3) << 5 | d[i + 2] >> 3);
    }
    return { lit: lit / (d.length / 16), colours: colours.size };
  }, png);
}

// Polls a script line (an expect) against the live page until it holds; true when it did.
export async function until(page, line, timeout = 10000) {
  const end = Date.now() + timeout;
  while (Date.now() < end) {
    if ((await query(page, line)) === '') return true;
    await new Promise((r) => setTimeout(r, 100));
  }
  return false;
}
