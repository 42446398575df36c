#!/usr/bin/env node
// The page as a phone in a real browser (chromium headless, 844 x 390 CSS px at 3x, touch only):
//   - a finger 18 CSS px off the centre of the 菜单 button and of a timer step button presses it,
//   - 菜单 tapped while the side menu still slides away after a choice opens the menu again,
//   - a running countdown hidden for 10 s (the page's clock driven, not waited for) shows the
//     10 s at once on return,
//   - a field being edited stays in view when the visual viewport shrinks to half its height,
//   - Enter sends in the messenger and what is typed next starts a new text,
//   - an 8000 x 6000 and a 6000 x 8000 photo show on the badge, the engine's memory stays small,
//     and a file the browser cannot read is refused and not kept.
//   node tests/web/phone_test.mjs --root build-web [--shot FILE]
// Exits 77 (skipped) when the build or chromium is missing, unless QZ_REQUIRE_WEB=1.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {
  browserTest, sleep, startBrowser, startServer, waitFirstFrame, query, pointOf, until
} from './browser_kit.mjs';

const { args, skip, check, finish } = browserTest('phone_test', { shot: 'phone-shot.png' });
const get = async (page, what) => (await query(page, `get ${what}`)).trim();
const shot = (page, tag) => page.screenshot({ path: args.shot.replace(/\.png$/, '') + `-${tag}.png` });

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'qz-phone-'));
const server = await startServer(args.root);
const { page, close } = await startBrowser(skip, { width: 844, height: 390, scale: 3 });
try {
  // the page's clocks run on from real time plus what the test adds; the test never waits them out
  await page.evaluateOnNewDocument(() => {
    let ahead = 0;
    const perf = performance.now.bind(performance), date = Date.now;
    performance.now = () => perf() + ahead;
    Date.now = () => date() + ahead;
    window.qzTestClockAhead = (ms) => { ahead += ms; };
    // hidden and shown as when the user switches tabs or locks the phone
    let hidden = false;
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => hidden });
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (hidden ? 'hidden' : 'visible') });
    window.qzTestHide = (h) => { hidden = h; document.dispatchEvent(new Event('visibilitychange')); };
    // the phone's keyboard: it takes the lower part of the visual viewport, the layout stays
    const real = window.visualViewport;
    if (real) {
      let cut = 0;
      const vv = new EventTarget();
      for (const k of ['offsetLeft', 'offsetTop', 'pageLeft', 'pageTop', 'width', 'scale'])
        Object.defineProperty(vv, k, { get: () => real[k] });
      Object.defineProperty(vv, 'height', { get: () => real.height - cut });
      ['resize', 'scroll'].forEach((n) => real.addEventListener(n, () => vv.dispatchEvent(new Event(n))));
      Object.defineProperty(window, 'visualViewport', { configurable: true, get: () => vv });
      window.qzTestKeyboard = (share) => { cut = Math.round(real.height * share); vv.dispatchEvent(new Event('resize')); };
    }
  });
  await page.goto(server.url, { waitUntil: 'load' });
  check((await waitFirstFrame(page)) !== null, 'first frame drawn at 844 x 390');
  // the about notice at the first start, once it has opened whole
  if (await until(page, 'expect UIcontroller.gameInfoAboutUI scale = 1.000,1.000,1.000', 15000)) {
    await sleep(300);
    const p = await pointOf(page, 'UIcontroller.gameInfoAboutUI//btn_close');
    await page.touchscreen.tap(p.x, p.y);
    await until(page, 'expect UIcontroller.gameInfoAboutUI active = false', 5000);
  }

  // ---- a finger beside the 菜单 button (23 CSS px wide)
  const menu = await pointOf(page, 'UIcontroller.leftBtn');
  await page.touchscreen.tap(menu.x + 18, menu.y);
  check(await until(page, 'expect UIcontroller.leftBtn active = false', 3000),
        `a tap 18 px right of the 菜单 button's centre (${menu.x.toFixed(1)}, ${menu.y}) opens the menu`);
  await until(page, 'expect UIcontroller.leftUI position = 0.000,540.000,0.000', 3000);

  // ---- the menu race: a choice, then 菜单 while the menu still slides away
  const entries = [['@设备状态', 6], ['@身份信息', 0], ['@设备状态', 6]];
  for (let i = 0; i < entries.length; ++i) {
    const [entry, id] = entries[i];
    const delay = 100 * (i + 1);
    await until(page, 'expect UIcontroller.leftUI position = 0.000,540.000,0.000', 3000);
    const e = await pointOf(page, entry);
    await page.touchscreen.tap(e.x, e.y);
    await sleep(delay);
    const covered = await get(page, 'UIcontroller.leftUI position');
    await page.touchscreen.tap(menu.x, menu.y);
    const reopened = await until(page, 'expect UIcontroller.leftBtn active = false', 3000);
    check(reopened && (await get(page, 'UIcontroller.currentUIid')) === String(id),
          `菜单 tapped ${delay} ms after choosing ${entry} (menu at ${covered}) opens the menu and keeps the screen ` +
          `(screen ${await get(page, 'UIcontroller.currentUIid')})`);
  }
  await until(page, 'expect UIcontroller.leftUI position = 0.000,540.000,0.000', 3000);
  const shut = await pointOf(page, "UIcontroller:leftUI/close");
  await page.touchscreen.tap(shut.x, shut.y);
  await until(page, 'expect UIcontroller.leftUI position = -250.000,540.000,0.000', 3000);

  // ---- the timer's step buttons (23 CSS px high), 18 px beside them, away from their neighbour
  await query(page, 'screen 5');
  await until(page, 'expect TimerUI.btn_start active = true', 5000);
  await sleep(600);
  for (const [step, field] of [['sec+', 'targetSec'], ['min-', 'targetMin']]) {
    const p = await pointOf(page, `TimerUI:Clock/${step}`);
    const other = await pointOf(page, `TimerUI:Clock/${step.replace(/.$/, (c) => (c === '+' ? '-' : '+'))}`);
    const dy = other && other.y > p.y ? -18 : 18;
    const before = Number(await get(page, `TimerUI.${field}`));
    await page.touchscreen.tap(p.x, p.y + dy);
    await sleep(200);
    const after = Number(await get(page, `TimerUI.${field}`));
    const want = (before + (step.endsWith('+') ? 1 : 59)) % 60;
    check(after === want, `a tap 18 px ${dy < 0 ? 'above' : 'below'} ${step} steps ${field} (${before} -> ${after})`);
  }

  // ---- the countdown while hidden: 10 s away shows 10 s gone at once
  const remaining = async () => Number(await get(page, 'TimerUI.currentHour')) * 3600 +
                                Number(await get(page, 'TimerUI.currentMin')) * 60 + Number(await get(page, 'TimerUI.currentSec'));
  // half a minute on the clock: the 10 s stay within one minute (each minute's turn drops a
  // second, watched or not)
  await query(page, Array(29).fill('tap TimerUI:Clock/sec+').join('\n'));
  const start = await pointOf(page, 'TimerUI.btn_start');
  await page.touchscreen.tap(start.x, start.y);
  check(await until(page, 'expect TimerUI.canTimer = true', 3000), 'the countdown runs');
  await sleep(500);
  const t0 = Date.now();
  const before = await remaining();
  await page.evaluate(() => window.qzTestHide(true));
  await sleep(300);
  await page.evaluate(() => window.qzTestClockAhead(10000));
  await page.evaluate(() => window.qzTestHide(false));
  await sleep(300);
  const after = await remaining();
  const real = (Date.now() - t0) / 1000;
  const gone = before - after;
  // at least the 10 s away, at most those and the real time that passed between the readings;
  // a reading shows the last frame's state, so the first one may be a slow frame old
  check(gone >= 9.99 && gone <= 10 + real + 0.25,
        `10 s hidden take 10 s off the countdown at once (${gone.toFixed(3)} s gone, ${real.toFixed(3)} s real)`);
  await shot(page, 'timer');
  await page.touchscreen.tap(start.x, start.y);  // stop it

  // ---- the keyboard: the messenger's field at the bottom stays in view when the visual viewport
  // shrinks to half its height, and the canvas comes back when the keyboard is gone
  await query(page, 'screen 2');
  await page.waitForFunction(() => !!window.qzPoint('Chat.chatPressonPreant//TARQ'), { timeout: 5000 }).catch(() => {});
  await sleep(600);
  let p = await pointOf(page, 'Chat.chatPressonPreant//TARQ');
  await page.touchscreen.tap(p.x, p.y);
  await sleep(600);
  p = await pointOf(page, 'Chat:CHATui/input_chatValue');
  check(p !== null && p.y > 300, `the message field sits low on the screen (${p && p.y})`);
  await page.touchscreen.tap(p.x, p.y);
  await page.waitForFunction(() => document.activeElement && document.activeElement.classList.contains('qz-hidden-input'),
                             { timeout: 5000 }).catch(() => {});
  check(await until(page, 'expect Chat:CHATui/input_chatValue focused = true', 3000), 'a tap on it starts the edit');
  await page.evaluate(() => window.qzTestKeyboard(0.5));
  await sleep(300);
  const seen = await page.evaluate(() => {
    const vv = window.visualViewport, el = document.activeElement, r = el.getBoundingClientRect();
    const c = document.getElementById('canvas').getBoundingClientRect();
    return { top: vv.offsetTop, height: vv.height, fieldTop: r.top, fieldBottom: r.bottom, canvasTop: c.top,
             layoutHeight: window.innerHeight };
  });
  check(seen.fieldTop >= seen.top - 0.5 && seen.fieldBottom <= seen.top + seen.height + 0.5 && seen.canvasTop < 0,
        `the field stays in it: ${seen.fieldTop.toFixed(1)}..${seen.fieldBottom.toFixed(1)} in ` +
        `${seen.top.toFixed(1)}..${(seen.top + seen.height).toFixed(1)}, the canvas moved up to ${seen.canvasTop.toFixed(1)}`);
  await shot(page, 'keyboard');
  await page.evaluate(() => window.qzTestKeyboard(0));
  await sleep(300);
  const back = await page.evaluate(() => document.getElementById('canvas').getBoundingClientRect().top);
  check(back === 0, `the canvas comes back when the viewport is whole again (top ${back})`);

  // ---- Enter sends; what is typed next is a new text
  await page.keyboard.type('第一条');
  check(await until(page, 'expect Chat:CHATui/input_chatValue = 第一条', 3000), 'the field shows 第一条');
  const bubbles = Number(await get(page, 'Chat.currentChatUI//Content count'));
  await page.keyboard.press('Enter');
  check(await until(page, 'expect Chat:CHATui/input_chatValue = ""', 3000), 'Enter sends and empties the field');
  await sleep(200);
  check(Number(await get(page, 'Chat.currentChatUI//Content count')) === bubbles + 1, 'the text is in the conversation');
  check((await page.evaluate(() => document.activeElement.value)) === '', 'the hidden input is emptied with the field');
  await page.keyboard.type('二');
  check(await until(page, 'expect Chat:CHATui/input_chatValue = 二', 3000),
        `typing 二 then gives 二 (${await get(page, 'Chat:CHATui/input_chatValue')})`);
  await page.keyboard.press('Enter');
  await sleep(300);
  check(Number(await get(page, 'Chat.currentChatUI//Content count')) === bubbles + 2 &&
        (await get(page, 'Chat:CHATui/input_chatValue')) === '', 'and Enter sends that too');
  await shot(page, 'messenger');

  // ---- big photos on the badge, shrunk by the browser
  await query(page, 'screen 7');
  await sleep(1500);
  const pick = async (file) => {
    const head = await pointOf(page, 'work.img_head[0]');
    const [chooser] = await Promise.all([page.waitForFileChooser({ timeout: 10000 }), page.touchscreen.tap(head.x, head.y)]);
    await chooser.accept([file]);
  };
  const cases = [['8000x6000', 'landscape.jpg'], ['6000x8000', 'portrait.jpg']];
  for (const [size, name] of cases) {
    const file = path.join(tmp, name);
    execFileSync('convert', ['-size', size, '-depth', '8', 'gradient:#0a2a4a-#f0a030', '-quality', '85', file]);
    const was = await get(page, 'work.img_head[0] picture');
    await pick(file);
    await page.waitForFunction((n) => window.qzPickedFiles().some((k) => k.name.endsWith(n)), { timeout: 30000 }, name)
      .catch(() => {});
    const shown = await until(page, `expect work.img_head[0] picture != ${was}`, 10000);
    const kept = await page.evaluate(() => window.qzPickedFiles());
    const mine = kept.filter((k) => k.name.endsWith(name));
    const mem = await page.evaluate(() => window.qzWasmBytes());
    check(shown, `a ${size} (48 MP) JPEG of ${(fs.statSync(file).size / 1e6).toFixed(1)} MB shows on the badge`);
    check(mine.length === 1 && mine[0].size < 1e6, `only a shrunk copy is kept (${JSON.stringify(mine)})`);
    check(mem <= 80 * 1024 * 1024, `the engine's memory stays at ${(mem / 1048576).toFixed(0)} MB (at most 80)`);
    if (name === 'landscape.jpg') await shot(page, 'badge');
    await query(page, 'screen 0\nscreen 7');
    await sleep(1200);
  }
  const bad = path.join(tmp, 'broken.jpg');
  fs.writeFileSync(bad, Buffer.alloc(4096, 0x5a));
  const before6 = (await page.evaluate(() => window.qzPickedFiles())).length;
  await pick(bad);
  check(await until(page, 'expect UIcontroller.text_alert = 所选图片无法读取，请换一张图片', 10000),
        `a file the browser cannot read is refused (${await get(page, 'UIcontroller.text_alert')})`);
  const keptAfter = await page.evaluate(() => window.qzPickedFiles());
  check(keptAfter.length === before6 && !keptAfter.some((k) => k.name.endsWith('broken.jpg')),
        'and nothing of it is kept in the page\'s storage');
  fs.mkdirSync(path.dirname(path.resolve(args.shot)), { recursive: true });
  await page.screenshot({ path: args.shot });
} catch (e) {
  check(false, `the phone run: ${e && e.stack || e}`);
} finally {
  await close();
  await server.stop();
  fs.rmSync(tmp, { recursive: true, force: true });
}
finish();
