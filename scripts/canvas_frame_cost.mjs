#!/usr/bin/env node
// What a headless chromium costs a page that changes a few pixels every display frame, by the way
// the page draws them: processor time (from /proc) and frames a second, a page, for one page and
// for N pages each in a browser of its own, 844 × 390 at 3× as the phone pages of
// on_set_latency.mjs. Standalone pages: no build needed.
//   node scripts/canvas_frame_cost.mjs [--pages 1,10] [--seconds 6] [--forms a,b,c,...]
//                                      [--flags "CHROMIUM FLAGS"] [--box 450x445] [--scale 3]
// Forms (each canvas the full 2532 × 1170 device pixels at 3× unless said):
//   still      the big WebGL canvas drawn once, an empty animation-frame loop
//   a          WebGL, preserveDrawingBuffer, a 4 × 4 box cleared to a new colour each frame
//   a-box      the same, but the box the size of --box (device status's changed region)
//   b          WebGL without preserveDrawingBuffer: the picture kept in a texture (FBO), the box
//              drawn into it, the whole texture drawn to the canvas each frame
//   c          the big canvas drawn once, standing still; a small WebGL canvas (--box) stacked
//              over it, its 4 × 4 box changing each frame
//   c-2d       as c with a 2D canvas for the small one
//   d          the big canvas still; a 4 × 4 CSS pixel element moved by a CSS animation
//   d-bare     the 4 × 4 element moved on a page with no canvas at all (the compositor's own floor)
//   g          as a, the canvas handed to an OffscreenCanvas (its frames go to the compositor
//              by themselves), drawn from the page's animation frames
//   e          as a, with desynchronized: true
//   f          a 2D canvas the full size, a 4 × 4 box filled each frame
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { cpuSecondsOf as cpuOf, launchChromium, processKind, processTree } from './browser_procs.mjs';

const argv = process.argv.slice(2);
const opt = (name, def) => { const i = argv.indexOf(name); return i >= 0 ? argv[i + 1] : def; };
const counts = opt('--pages', '1,10').split(',').map(Number);
const seconds = Number(opt('--seconds', 6));
const forms = opt('--forms', 'still,a,a-box,b,c,c-2d,d,e,f').split(',');
const extraFlags = opt('--flags', '').split(' ').filter(Boolean);
const [boxW, boxH] = opt('--box', '450x445').split('x').map(Number);
const W = 844, H = 390, DPR = Number(opt('--scale', 3));

// The page for a form: sets window.qzFrames (frames drawn) and runs until closed.
function html(form) {
  return `<!doctype html><html><head><meta name="viewport" content="width=device-width">
<style>html,body{margin:0;background:#000;overflow:hidden}canvas{position:absolute;left:0;top:0}
#dot{position:absolute;left:300px;top:100px;width:4px;height:4px;background:#3cf;animation:m 1s linear infinite}
@keyframes m{from{transform:translateX(0)}to{transform:translateX(40px)}}</style></head><body>
<canvas id="big" width="${W * DPR}" height="${H * DPR}" style="width:${W}px;height:${H}px"></canvas>
<script>
const form = ${JSON.stringify(form)};
const BW = ${boxW}, BH = ${boxH};
window.qzFrames = 0;
const big = document.getElementById('big');
function gl(canvas, extra) {
  return canvas.getContext('webgl2', Object.assign({ alpha: false, depth: false, stencil: false, antialias: false,
    premultipliedAlpha: false, preserveDrawingBuffer: true }, extra));
}
// a picture on the whole canvas: bands of colour, so nothing is a plain clear
function paint(g, w, h) {
  g.enable(g.SCISSOR_TEST);
  for (let y = 0; y < h; y += 40) { g.scissor(0, y, w, 40); g.clearColor((y % 255) / 255, 0.2, 0.4, 1); g.clear(g.COLOR_BUFFER_BIT); }
}
function box(g, x, y, w, h, i) {
  g.scissor(x, y, w, h);
  g.clearColor((i % 60) / 60, 1 - (i % 60) / 60, 0.5, 1);
  g.clear(g.COLOR_BUFFER_BIT);
}
let step = null;
if (form === 'still' || form === 'c' || form === 'c-2d' || form === 'd') {
  const g = gl(big, {});
  paint(g, big.width, big.height);
  if (form === 'c' || form === 'c-2d') {
    const small = document.createElement('canvas');
    small.width = BW; small.height = BH;
    small.style.cssText = 'left:' + (300) + 'px;top:' + (60) + 'px;width:' + (BW / 3) + 'px;height:' + (BH / 3) + 'px';
    document.body.appendChild(small);
    if (form === 'c') {
      const s = gl(small, {});
      paint(s, BW, BH);
      step = (i) => box(s, 100, 100, 4, 4, i);
    } else {
      const s = small.getContext('2d', { alpha: false });
      s.fillStyle = '#246'; s.fillRect(0, 0, BW, BH);
      step = (i) => { s.fillStyle = 'hsl(' + (i * 6 % 360) + ',80%,50%)'; s.fillRect(100, 100, 4, 4); };
    }
  } else if (form === 'd') {
    const dot = document.createElement('div'); dot.id = 'dot'; document.body.appendChild(dot);
  }
} else if (form === 'd-bare') {
  big.remove();
  const dot = document.createElement('div'); dot.id = 'dot'; document.body.appendChild(dot);
} else if (form === 'a' || form === 'a-box' || form === 'e') {
  const g = gl(big, form === 'e' ? { desynchronized: true } : {});
  paint(g, big.width, big.height);
  const bw = form === 'a-box' ? BW : 4, bh = form === 'a-box' ? BH : 4;
  step = (i) => box(g, 900, 600, bw, bh, i);
} else if (form === 'g') {
  const g = gl(big.transferControlToOffscreen(), {});
  paint(g, ${W * DPR}, ${H * DPR});
  step = (i) => box(g, 900, 600, 4, 4, i);
} else if (form === 'b') {
  const g = gl(big, { preserveDrawingBuffer: false });
  const tex = g.createTexture();
  g.bindTexture(g.TEXTURE_2D, tex);
  g.texStorage2D(g.TEXTURE_2D, 1, g.RGBA8, big.width, big.height);
  const fb = g.createFramebuffer();
  g.bindFramebuffer(g.FRAMEBUFFER, fb);
  g.framebufferTexture2D(g.FRAMEBUFFER, g.COLOR_ATTACHMENT0, g.TEXTURE_2D, tex, 0);
  paint(g, big.width, big.height);
  step = (i) => {
    g.bindFramebuffer(g.DRAW_FRAMEBUFFER, fb);
    box(g, 900, 600, 4, 4, i);
    g.disable(g.SCISSOR_TEST);
    g.bindFramebuffer(g.READ_FRAMEBUFFER, fb);
    g.bindFramebuffer(g.DRAW_FRAMEBUFFER, null);
    g.blitFramebuffer(0, 0, big.width, big.height, 0, 0, big.width, big.height, g.COLOR_BUFFER_BIT, g.NEAREST);
    g.enable(g.SCISSOR_TEST);
  };
} else if (form === 'f') {
  const c = big.getContext('2d', { alpha: false });
  c.fillStyle = '#246'; c.fillRect(0, 0, big.width, big.height);
  step = (i) => { c.fillStyle = 'hsl(' + (i * 6 % 360) + ',80%,50%)'; c.fillRect(900, 600, 4, 4); };
}
let i = 0;
function frame() { ++i; if (step) step(i); ++window.qzFrames; requestAnimationFrame(frame); }
requestAnimationFrame(frame);
</script></body></html>`;
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'qz-canvas-cost-'));
console.log(`${seconds} s a form; cores and frames a second a page; load average ${os.loadavg().map((x) => x.toFixed(1)).join(' ')} on ${os.cpus().length} cores`);
try {
  for (const n of counts) {
    for (const form of forms) {
      const browsers = [];
      const pages = [];
      for (let b = 0; b < n; ++b) {
        const br = await launchChromium(work, extraFlags);
        browsers.push(br);
        const p = await (await br.createBrowserContext()).newPage();
        await p.setViewport({ width: W, height: H, deviceScaleFactor: DPR, isMobile: true, hasTouch: true, isLandscape: true });
        await p.setContent(html(form));
        pages.push(p);
      }
      await new Promise((r) => setTimeout(r, 2000));
      const pids = browsers.flatMap((b) => processTree(b.process().pid));
      const before = new Map(pids.map((p) => [p, cpuOf(p)]));
      const frames0 = await Promise.all(pages.map((p) => p.evaluate(() => window.qzFrames)));
      const load = os.loadavg()[0];
      const t0 = performance.now();
      await new Promise((r) => setTimeout(r, seconds * 1000));
      const frames1 = await Promise.all(pages.map((p) => p.evaluate(() => window.qzFrames)));
      const dt = (performance.now() - t0) / 1000;
      const by = {};
      for (const p of pids) { const k = processKind(p); by[k] = (by[k] || 0) + (cpuOf(p) - before.get(p)) / dt / n; }
      const total = Object.values(by).reduce((a, b) => a + b, 0);
      const fps = frames1.reduce((a, f, k) => a + f - frames0[k], 0) / dt / n;
      const parts = Object.entries(by).filter(([, v]) => v >= 0.005).sort((a, b) => b[1] - a[1]).map(([k, v]) => `${k} ${v.toFixed(2)}`);
      console.log(`${String(n).padStart(2)} page${n > 1 ? 's' : ' '} ${form.padEnd(6)} ${total.toFixed(2)} cores a page, ${fps.toFixed(0).padStart(3)} frames/s (${parts.join(', ')}); load ${load.toFixed(0)}→${os.loadavg()[0].toFixed(0)}`);
      await Promise.all(browsers.map((b) => b.close().catch(() => {})));
    }
  }
} finally {
  setTimeout(() => fs.rmSync(work, { recursive: true, force: true, maxRetries: 5 }), 500);
}
