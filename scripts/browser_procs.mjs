// The headless chromiums the measuring scripts start, their processes and their processor time,
// from /proc.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

// Every process under `root` (the browser and its renderers, GPU and utility processes).
export function processTree(root) {
  const parent = new Map();
  for (const d of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const st = fs.readFileSync(`/proc/${d}/stat`, 'utf8');
      parent.set(Number(d), Number(st.slice(st.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {}
  }
  const found = new Set([root]);
  for (let grew = true; grew;) {
    grew = false;
    for (const [p, pp] of parent) if (found.has(pp) && !found.has(p)) { found.add(p); grew = true; }
  }
  return [...found];
}
// A chromium process's kind from its command line (which chromium rewrites with spaces).
export function processKind(pid) {
  try {
    const a = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split(/[\0 ]/);
    const t = a.find((x) => x.startsWith('--type='));
    if (!t) return 'browser';
    if (t === '--type=renderer') return a.includes('--top-chrome-webui') ? 'renderer (browser UI)' : 'renderer';
    const u = a.find((x) => x.startsWith('--utility-sub-type='));
    return t.slice(7) + (u ? ` (${u.split('.').pop()})` : '');
  } catch { return 'gone'; }
}
export function cpuSecondsOf(pid) {
  try {
    const st = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const f = st.slice(st.lastIndexOf(')') + 2).split(' ');
    return (Number(f[11]) + Number(f[12])) / 100;  // utime + stime, in clock ticks of 1/100 s
  } catch { return 0; }
}
export function findChromium() {
  for (const name of ['chromium', 'chromium-browser']) {
    try { return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim(); } catch {}
  }
  return null;
}

// A headless chromium with software GL as a phone page has it here, its profile a new folder in
// `work`, reaching nothing but 127.0.0.1.
export function launchChromium(work, extraFlags = []) {
  return puppeteer.launch({
    executablePath: findChromium(), headless: true, userDataDir: fs.mkdtempSync(path.join(work, 'chromium-')),
    args: ['--headless=new', '--enable-unsafe-swiftshader', '--use-angle=swiftshader', '--ignore-gpu-blocklist',
           '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync',
           '--disable-background-timer-throttling', '--disable-renderer-backgrounding',
           '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1', ...(process.getuid?.() === 0 ? ['--no-sandbox'] : []),
           ...extraFlags],
  });
}
