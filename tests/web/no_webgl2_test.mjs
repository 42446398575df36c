#!/usr/bin/env node
// The page where the browser gives no WebGL 2: it draws the whole terminal with WebGL 1, or with
// the software rasteriser into a 2D canvas, and a tap works. Per engine:
//   chromium  a stub before the page refuses the context: WebGL 2 (→ WebGL 1), then both (→ software);
//             each picture is held against the WebGL 2 one of the same browser
//   firefox   on Xvfb with the same stub refusing WebGL 2 (→ WebGL 1), then headless, where Firefox
//             has no WebGL at all (→ software)
//   webkit    WebDriver runs no script before the page's own: the page's ?renderer= switch
// Prints what each path costs per drawn frame (wasm and the picture put on screen).
//   node tests/web/no_webgl2_test.mjs --root build-web --engine chromium [--shot-dir DIR]
// Exits 77 (skipped) when the build or the browser is missing, unless QZ_REQUIRE_WEB=1.
import fs from 'node:fs';
import path from 'node:path';
import {
  browserTest, sleep, startBrowser, startServer, waitFirstFrame, query, pointOf, pageStats, pageGrid, gridDistance, until,
  tap, closeAbout,
} from './browser_kit.mjs';

const { args, skip, check, finish } = browserTest('no_webgl2_test', {
  engine: process.env.QZ_ENGINE || 'chromium', 'shot-dir': null,
});
const E = args.engine;
const shots = args['shot-dir'];

// Runs before the page's scripts: getContext answers null for the kinds named in ?refuse=.
function refuseStub() {
  const refuse = (new URLSearchParams(location.search).get('refuse') || '').split(',').filter(Boolean);
  if (!refuse.length) return;
  const original = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function(kind, ...rest) {
    if (refuse.includes(kind) || (kind === 'experimental-webgl' && refuse.includes('webgl'))) return null;
    return original.call(this, kind, ...rest);
  };
}

const cases = {
  chromium: [
    { name: 'WebGL 2 (the reference)', query: '', want: 'webgl2', reference: true },
    { name: 'WebGL 2 refused', query: '?refuse=webgl2', want: 'webgl1' },
    { name: 'WebGL 2 and WebGL 1 refused', query: '?refuse=webgl2,webgl', want: 'software' },
  ],
  firefox: [
    { name: 'WebGL 2 (the reference)', query: '', want: 'webgl2', reference: true },
    { name: 'WebGL 2 refused', query: '?refuse=webgl2', want: 'webgl1' },
    { name: 'headless Firefox, which has no WebGL', query: '', want: 'software', display: 'headless' },
  ],
  webkit: [
    { name: 'WebGL 2 (the reference)', query: '', want: 'webgl2', reference: true },
    { name: 'the page told ?renderer=webgl1', query: '?renderer=webgl1', want: 'webgl1' },
    { name: 'the page told ?renderer=software', query: '?renderer=software', want: 'software' },
  ],
}[E];

const server = await startServer(args.root);
const open = (display) => startBrowser(skip, { engine: E, display, width: 844, height: 390, scale: 3,
                                               preload: E === 'webkit' ? null : refuseStub });
let b = await open('xvfb'), display = 'xvfb';
let reference = null;
try {
  for (const c of cases) {
    if ((c.display || 'xvfb') !== display) {
      await b.close();
      display = c.display || 'xvfb';
      b = await open(display);
    }
    const { page } = b;
    await page.goto(server.url + c.query, { waitUntil: 'load' });
    const first = await waitFirstFrame(page, 60000);
    // the first picture may come from the CPU while WebGL is made: the renderer is known after it
    if (first !== null) await page.waitForFunction(() => !!window.qzRenderer, { timeout: 30000 }).catch(() => {});
    const renderer = await page.evaluate(() => window.qzRenderer);
    check(first !== null && renderer === c.want,
          `${c.name}: the page draws with ${renderer || 'nothing'} (first frame ${first && first.toFixed(0)} ms after navigation)`);
    if (first === null) {
      console.log(`the page then: ${JSON.stringify(await page.evaluate(() => ({ body: document.body.className,
        overlay: document.getElementById('qz-overlay') && document.getElementById('qz-overlay').textContent,
        location: location.href }))).slice(0, 400)}`);
      continue;
    }
    const overlay = await page.evaluate(() => { const o = document.getElementById('qz-overlay'); return o.hidden ? '' : o.textContent; });
    check(overlay === '', `${c.name}: no message in place of the terminal${overlay ? ` (${overlay})` : ''}`);
    await sleep(2500);  // the first start's about panel fades in
    const stats = await pageStats(page);
    check(stats.lit > 0.05 && stats.colours > 20,
          `${c.name}: the picture is the terminal (${(stats.lit * 100).toFixed(1)}% lit, ${stats.colours} colours)`);
    // a tap that works: the about panel closed, then 菜单 opens the side menu
    check(await closeAbout(b), `${c.name}: the about panel closes`);
    await sleep(500);
    await page.evaluate(() => window.qzFigure(4));  // the frames from here on are counted
    const p = await pointOf(page, 'UIcontroller.leftBtn');
    const how = p ? await tap(b, p.x, p.y) : 'none';
    check(p !== null && await until(page, 'expect UIcontroller.leftUI position = 0.000,540.000,0.000', 5000),
          `${c.name}: a tap (${how}) on 菜单 slides the side menu open`);
    await sleep(1500);
    // the same state in every case (the menu open, the panel gone): held against WebGL 2's picture
    const grid = await pageGrid(page);
    if (c.reference) reference = grid;
    else if (reference) {
      const d = gridDistance(grid, reference);
      check(d < 0.03, `${c.name}: the same picture as with WebGL 2 (the menu open; ${(d * 100).toFixed(2)}% apart)`);
    }
    if (shots) {
      fs.mkdirSync(shots, { recursive: true });
      await page.screenshot({ path: path.join(shots, `${E}-${c.want}.png`) });
    }
    const [ms, draws] = await page.evaluate(() => [window.qzFigure(1), window.qzFigure(3)]);
    const size = await page.evaluate(() => [document.getElementById('canvas').width, document.getElementById('canvas').height]);
    console.log(`figure (${E}, ${renderer}): ${ms.toFixed(2)} ms per drawn frame over ${draws} frames, ` +
                `${size[0]}×${size[1]} pixels drawn`);
    // the next case starts afresh
    await page.evaluate(() => { localStorage.clear(); });
  }
} catch (e) {
  check(false, `the browser run: ${e && e.stack || e}`);
} finally {
  await b.close();
  await server.stop();
}
finish();
