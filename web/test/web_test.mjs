// The browser build, end to end, in headless chromium: the page loads, the loading bar fills,
// the play scene starts, taps timed from the game's own log win stage 1, Next starts stage 2,
// a reload keeps the progress, every patient walks in and out, Escape ends the game and the
// page says so, and a notch's safe-area insets reach the game. Screenshots and the console
// go to --out.
//   node --experimental-websocket web/test/web_test.mjs --dir build-web --out build-web/test
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Page, sleep, startBrowser, startServer } from './browser.mjs';

const arg = (name, def) => {
  const i = process.argv.indexOf(name);
  return i > 0 ? process.argv[i + 1] : def;
};
const dir = arg('--dir', 'build-web');
const out = arg('--out', join(dir, 'test'));
mkdirSync(out, { recursive: true });

// Stage 1's sweeps: the vertical line is fixed 1.5 s after the first tap, the horizontal
// one 2.2 s after that (found with the headless game's "distance" line; ±0.1 s still heals).
const AIM = { fixV: 1.5, fixH: 2.2 };
// The result card's buttons, as fractions of the canvas: Next alone after a win; after a loss
// Retry shows below Next, which then sits higher (src/flow/ResultCard.cpp).
const NEXT = { x: 0.5, y: 0.614 };
const RETRY = { x: 0.5, y: 0.665 };
const W = 405, H = 720;

const results = [];
function check(name, ok, detail = '') {
  results.push({ name, ok, detail });
  console.log(`${ok ? 'ok' : 'FAIL'}: ${name}${detail ? ` (${detail})` : ''}`);
  return ok;
}

// Taps the aim through one stage; true when the patient was healed.
async function playStage(page, label) {
  // A slow machine (a few frames a second) can miss the circle by a frame: try again.
  for (let attempt = 1; attempt <= 5; attempt++) {
    const from = page.console.length;
    const ready = await page.waitForLine('--- SetMeshCollider !!', { from: attempt === 1 ? page.lastStageStart : from, ms: 90000 });
    await sleep(1200);
    const start = page.console.length;
    const box = await page.canvasBox();
    // The game stamps each line with its own clock, so the taps go by that clock, each sent
    // early by the delay the taps before it took to reach the game.
    const sent1 = await page.waitGameTime(0);
    await page.tap(0.5, 0.62, box);
    const right = await page.waitForLine('-- SetState:ToRight', { from: start, ms: 10000 });
    let lag = Math.max(0, right.time - sent1);
    const sent2 = await page.waitGameTime(right.time + AIM.fixV - lag);
    await page.tap(0.5, 0.62, box);
    const down = await page.waitForLine('-- SetState:ToDown', { from: start, ms: 10000 });
    lag = (lag + Math.max(0, down.time - sent2)) / 2;
    await page.waitGameTime(down.time + AIM.fixH - lag);
    await page.tap(0.5, 0.62, box);
    const hit = await page.waitForLine('distance :', { from: start, ms: 10000 });
    const outcome = await Promise.race([
      page.waitForLine('Success !!', { from: start, ms: 30000 }).then(() => 'win'),
      page.waitForLine('Miss', { from: start, ms: 30000 }).then(() => 'loss'),
      page.waitForLine('Ouch !!', { from: start, ms: 30000 }).then(() => 'loss'),
    ]);
    const fps = (await page.eval('1 / (window.pinsmithState.lastDt || 1)')) || 0;
    console.log(`  ${label} try ${attempt}: ready at ${ready.time}, taps at ${right.time} / ${down.time}, lag ${lag.toFixed(3)} s, ${fps.toFixed(0)} fps, ` +
      `${hit.text.trim()} -> ${outcome}`);
    await page.screenshot(join(out, `${label}-result-${attempt}.png`));
    if (outcome === 'win') return true;
    // A loss: Retry once the patient has left and the panel is up, then aim again.
    await page.waitForLine('FinRotate4Out', { from: start, ms: 30000 });
    page.lastStageStart = page.console.length;
    await pressButton(page, RETRY, 'Retry');
  }
  return false;
}

// Taps a result-panel button until the game logs its name (the panel slides in after the walk-out).
async function pressButton(page, where, name) {
  for (let i = 0; i < 10; i++) {
    await sleep(1000);
    const from = page.console.length;
    await page.tap(where.x, where.y);
    const hit = await page.waitForLine(name, { from, ms: 1500 }).catch(() => null);
    if (hit && hit.text.trim() === name) return hit;
  }
  return null;
}

async function main() {
  const server = await startServer(dir);
  const browser = await startBrowser({ width: W, height: H });
  let page;
  try {
    page = await Page.open(browser.cdp, { width: W, height: H });
    const navStart = Date.now();
    page.lastStageStart = 0;
    await page.navigate(server.url);

    await page.waitFor('window.pinsmithState && window.pinsmithState.firstFrameMs !== null', { ms: 120000, what: 'the first frame' });
    const st = await page.eval('window.pinsmithState');
    check('the loading bar fills before the first frame', st.progress === 1, `progress ${st.progress}`);
    check('the page shows the game canvas', await page.eval(`document.getElementById('loading').hidden === true`));
    await page.screenshot(join(out, '01-boot.png'));
    check('the console carries the game log', page.gameLines().some((l) => l.text.includes("Start scene 'Boot'")));

    const play = await page.waitForLine('Fin Make Character', { ms: 60000 });
    check('the play scene starts', !!play, `at game time ${play.time}, ${((Date.now() - navStart) / 1000).toFixed(1)} s after navigation`);
    const walkedIn = await page.waitForLine('now Character on Center', { ms: 60000 });
    check('the first patient walks in', !!walkedIn);
    await page.screenshot(join(out, '02-play.png'));

    const won = await playStage(page, 'stage1');
    check('taps timed from the log win stage 1', won);
    const stage1Scale = page.gameLines().filter((l) => l.text.startsWith('--- ToScale:')).map((l) => l.text)[0];

    await page.waitForLine('FinRotate4Out', { ms: 60000 });
    const saved = await page.waitForLine('--- Save player data --', { from: page.gameLines().find((l) => l.text.includes('FinRotate4Out')).index, ms: 60000 });
    check('the healed patient walks out', !!saved);
    await sleep(1500);
    await page.screenshot(join(out, '03-next.png'));
    const beforeNext = page.console.length;
    const next = await pressButton(page, NEXT, 'Next');
    check('Next is taken', !!next);
    await page.waitForLine('now Character on Center', { from: beforeNext, ms: 60000 });
    const scale2 = await page.waitForLine('--- ToScale:', { from: beforeNext, ms: 60000 });
    check('Next starts stage 2 and its patient walks in', scale2.text !== stage1Scale, `${stage1Scale} then ${scale2.text}`);
    await page.screenshot(join(out, '04-stage2.png'));
    const syncs = await page.eval('window.pinsmithState.syncs');
    check('preferences are copied to the browser store', syncs > 0, `${syncs} copies`);
    writeFileSync(join(out, 'console-1.txt'), page.console.map((c) => c.text).join('\n') + '\n');

    // Reload: the progress comes back from the browser's store.
    await sleep(1000);
    await page.reload();
    await page.waitFor('window.pinsmithState && window.pinsmithState.firstFrameMs !== null', { ms: 120000, what: 'the first frame after reload' });
    const again = await page.waitForLine('--- ToScale:', { ms: 60000 });
    check('a reload keeps the progress (stage 2 again)', again.text === scale2.text, again.text);
    check('after the reload the patient walks in', !!(await page.waitForLine('now Character on Center', { ms: 60000 })));
    await page.screenshot(join(out, '05-reloaded.png'));

    // Escape ends the game; the page says so and offers to play again.
    await page.key('Escape', 'Escape', 27);
    await page.waitFor('window.pinsmithState.ended !== null', { ms: 10000, what: 'the end of the game' });
    check('Escape ends the game and the page says so',
      await page.eval(`!document.getElementById('message').hidden && !document.getElementById('again').hidden`));
    await page.screenshot(join(out, '06-ended.png'));

    // A phone with a notch and a home bar: the page's CSS safe area reaches the game, which
    // moves its top and bottom panels inside it (look at 07-notch.png).
    const phone = await Page.open(browser.cdp, { width: W, height: H });
    await phone.send('Emulation.setSafeAreaInsetsOverride', { insets: { top: 44, bottom: 34, left: 0, right: 0 } });
    await phone.navigate(server.url);
    await phone.waitForLine('Caption:', { ms: 90000 });
    const insets = await phone.eval('Module.pinsmith.safeInsets()');
    check('the CSS safe-area insets reach the game', insets.top === 44 && insets.bottom === 34, JSON.stringify(insets));
    await phone.screenshot(join(out, '07-notch.png'));
    page.errors.push(...phone.errors);

    const navFailures = page.gameLines().filter((l) => l.text.startsWith('NavMesh:'));
    check('no navigation mesh failed', navFailures.length === 0, navFailures.map((l) => l.text).join('; '));
    check('no script errors', page.errors.length === 0, page.errors.join('; '));
  } catch (e) {
    check('the run went through', false, e.message);
    if (page) await page.screenshot(join(out, 'failure.png')).catch(() => {});
  } finally {
    if (page) writeFileSync(join(out, 'console.txt'), page.console.map((c) => c.text).join('\n') + '\n');
    await browser.stop();
    server.stop();
  }
  const failed = results.filter((r) => !r.ok);
  console.log(`web-test: ${results.length - failed.length} of ${results.length} checks passed; screenshots in ${out}`);
  process.exit(failed.length ? 1 : 0);
}

main();
