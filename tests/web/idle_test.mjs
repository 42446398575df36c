#!/usr/bin/env node
// A page whose picture stands still stops asking the browser for animation frames (its frames
// run from a timer) and still draws what changes, as a phone (844 × 390 at 3×):
//   - on the main screen, where only the clock's second changes, the page asks for animation
//     frames only around the frames that draw, while its frames go on from the timer;
//   - the clock still turns on the second;
//   - a tap on 菜单 draws at once and the menu's slide runs on animation frames, one a drawn frame;
//     Escape closes it the same way; afterwards the page goes back to the timer;
//   - a cue draws its frame at once, from the timer, and shows its screen;
//   - a prop joined to its relay keeps its animation frames, and goes back to the timer without.
//   node tests/web/idle_test.mjs --root build-web --engine chromium|firefox|webkit [--shot FILE]
// Exits 77 (skipped) when the build or the browser is missing, unless QZ_REQUIRE_WEB=1.
import {
  browserTest, closeAbout, sleep, startBrowser, startServer, waitFirstFrame, query, pointOf, tap, until
} from './browser_kit.mjs';

const { args, skip, check, notRun, finish } = browserTest('idle_test', { shot: 'web-idle.png', engine: 'chromium' });
const shot = (page, tag) => page.screenshot({ path: args.shot.replace(/\.png$/, '') + `-${tag}.png` });

const SHEET = `prop = "phone-idle"
key = "idle-test-key-0123"
[cues.timer]
lines = ["screen 5"]
`;
// the frames it ran and drew, the animation frames asked for, and whether it is on the timer
const counts = (page) => page.evaluate(() => ({
  frames: Module._qz_figure(2), draws: Module._qz_figure(3), asked: window.qzAnimationFramesAsked,
  onTimer: Module._qz_figure(5) === 1,
}));
const since = (a, b) => ({ frames: b.frames - a.frames, draws: b.draws - a.draws, asked: b.asked - a.asked });
const onTimer = async (page, ms = 5000) => {
  for (const end = Date.now() + ms; Date.now() < end; await sleep(50)) if ((await counts(page)).onTimer) return true;
  return false;
};
// A frame that draws asks for the animation frames after it: a few run before the timer takes
// over again, so a still picture that draws `draws` frames asks for at most this many.
const kAskedPerDraw = 4;

const server = await startServer(args.root);
const b = await startBrowser(skip, { engine: args.engine, width: 844, height: 390, scale: 3 });
const { page, close } = b;
try {
  await page.goto(server.url, { waitUntil: 'load' });
  check((await waitFirstFrame(page)) !== null, 'first frame drawn');
  await closeAbout(b);
  await until(page, 'expect UIcontroller.gameInfoAboutUI active = false', 5000);
  // every animation frame the page asks for, counted (the engine asks through the global one)
  await page.evaluate(() => {
    const real = window.requestAnimationFrame.bind(window);
    window.qzAnimationFramesAsked = 0;
    window.requestAnimationFrame = (cb) => { ++window.qzAnimationFramesAsked; return real(cb); };
  });

  // ---- standing still on the main screen: only the clock's second draws
  check(await onTimer(page), 'a still picture: the frames run from the timer');
  const a = await counts(page);
  await sleep(2600);
  const still = since(a, await counts(page));
  check(still.draws >= 2 && still.draws <= 4, `the clock's second draws, nothing else: ${still.draws} frames drawn in 2.6 s`);
  check(still.asked <= kAskedPerDraw * (still.draws + 1),
        `animation frames asked only around the drawn frames: ${still.asked} for ${still.draws} drawn`);
  check(still.frames >= still.asked + 20, `the scene still steps from the timer: ${still.frames} frames`);

  // the clock turns on the second: read well past a second's start, it shows that second
  const clock = await page.evaluate(async () => {
    while (Date.now() % 1000 < 350 || Date.now() % 1000 > 800) await new Promise((r) => setTimeout(r, 20));
    const d = new Date();
    const text = JSON.parse(JSON.stringify(Module.ccall('qz_query', 'string', ['string'], ['get UIcontroller:text_time text'])));
    return { text: text.trim(), want: `${d.getHours()}:${String(d.getMinutes()).padStart(2, '0')}:${String(d.getSeconds()).padStart(2, '0')}` };
  });
  check(clock.text.endsWith(' ' + clock.want), `the clock shows this second (${clock.want}): ${clock.text}`);

  // ---- a tap: drawn at once, the slide on animation frames
  const menu = await pointOf(page, 'UIcontroller.leftBtn');
  const beforeTap = await counts(page);
  const how = await tap(b, menu.x, menu.y);
  check(await until(page, 'expect UIcontroller.leftBtn active = false', 3000), `a ${how} on 菜单 opens the menu`);
  await until(page, 'expect UIcontroller.leftUI position = 0.000,540.000,0.000', 3000);
  const slide = since(beforeTap, await counts(page));
  // a slide is more than one drawn frame; how many depends on how busy the machine is (a loaded
  // one draws the slide's 0.3 s in a few), but each after the first needs an animation frame
  check(slide.draws >= 2 && slide.asked >= slide.draws - 1,
        `the menu slides in on animation frames: ${slide.draws} frames drawn, ${slide.asked} animation frames`);
  check(await onTimer(page), 'still again: back to the timer');
  await shot(page, 'menu');

  // ---- a key
  const beforeKey = await counts(page);
  if (args.engine === 'webkit') {
    // its WebDriver hands keys only to a focused text field; the script's key stands in
    notRun('Escape from the keyboard', 'WebKitWebDriver delivers no key to a page without a focused field');
    await query(page, 'key esc');
  } else {
    await page.keyboard.press('Escape');
  }
  check(await until(page, 'expect UIcontroller.leftBtn active = true', 3000), 'Escape closes the menu');
  await until(page, 'expect UIcontroller.leftUI position = 0.000,0.000,0.000', 3000);
  const key = since(beforeKey, await counts(page));
  check(key.draws >= 2 && key.asked >= key.draws - 1,
        `the menu slides away on animation frames: ${key.draws} frames drawn, ${key.asked} animation frames`);
  check(await onTimer(page), 'and back to the timer');

  // ---- a cue, its frame drawn at once from a page on the timer
  const onSet = (req) => page.evaluate((r) => JSON.parse(Module.ccall('qz_on_set', 'string', ['string'], [JSON.stringify(r)])), req);
  check((await onSet({ op: 'sheet', text: SHEET, origin: 'relay' })).ok, 'the cue sheet loads');
  check(await onTimer(page), 'still before the cue');
  const cued = await page.evaluate(() => {
    const r = JSON.parse(Module.ccall('qz_on_set', 'string', ['string'], [JSON.stringify({ op: 'cue', name: 'timer' })]));
    return { ok: r.ok, drawn: Module._qz_frame_now() === 1 };
  });
  check(cued.ok && cued.drawn, `a cue's frame is drawn at once: ${JSON.stringify(cued)}`);
  check(await until(page, 'expect UIcontroller.currentUIid = 5', 3000), 'and shows the screen it names');
  check(await onTimer(page), 'the timer screen standing still: back to the timer');
  await shot(page, 'cue');

  // ---- a prop on set, joined to the relay (what web/page/relay_client.js says): a cue's answer
  // comes sooner from a page the browser keeps drawing
  await page.evaluate(() => Module._qz_prop_linked(1));
  await sleep(300);
  const l0 = await counts(page);
  await sleep(1000);
  const l1 = await counts(page);
  const joined = since(l0, l1);
  check(!l1.onTimer && joined.frames >= 10 && joined.asked >= joined.frames - 1,
        `a prop joined to its relay keeps its animation frames: ${joined.frames} frames, ${joined.asked} asked`);
  await page.evaluate(() => Module._qz_prop_linked(0));
  check(await onTimer(page), 'and goes back to the timer once the relay is gone');
} finally {
  await close();
  await server.stop();
}
finish();
