// The browser build, end to end, in three engines: headless chromium, and Firefox ESR and
// WebKitGTK under Xvfb. In each the page loads, the play scene starts, taps timed from the
// game's own log win stage 1, Next starts stage 2 and a reload keeps it. Chromium goes on:
// a second tab waits and takes over, a frozen tab has the game taken from it, a hidden page
// pauses and goes silent, Escape ends the game and the page says so, a notch's safe-area
// insets reach the game, a tab closed right after "Success !!" keeps the win, a late
// navigation library holds the stage's set-up until it is in, and after one visit the game
// starts with the server gone.
// Screenshots and the console go to --out.
//   node --experimental-websocket web/test/web_test.mjs --dir build-web --out build-web/test [--engines chromium,firefox,webkit]
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Page, sleep, startBrowser, startServer } from './browser.mjs';
import { FirefoxPage, WebKitPage, startFirefox, startWebKit, startXvfb } from './webdriver.mjs';

const arg = (name, def) => {
  const i = process.argv.indexOf(name);
  return i > 0 ? process.argv[i + 1] : def;
};
const dir = arg('--dir', 'build-web');
const out = arg('--out', join(dir, 'test'));
const engines = arg('--engines', process.env.PINSMITH_WEB_ENGINES || 'chromium,firefox,webkit').split(',');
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
let engine = '';
function check(name, ok, detail = '') {
  results.push({ name: `${engine}: ${name}`, ok, detail });
  console.log(`${ok ? 'ok' : 'FAIL'}: ${engine}: ${name}${detail ? ` (${detail})` : ''}`);
  return ok;
}

// The stored win list as the preferences file holds it (a text value of one digit a stage),
// read from the game's own file system: the first `n` digits.
async function storedWins(page, n) {
  return page.eval(`(() => {
    const bytes = Module.FS.readFile('/persist/prefs.db');
    const text = Array.from(bytes, (b) => String.fromCharCode(b)).join('');
    const m = /[01]{60,}/.exec(text);
    return m ? m[0].slice(0, ${n}) : null;
  })()`);
}

// Taps the aim through one stage; { won, from } with the console index the winning try
// started at (a lost try's lines lie before it).
async function playStage(page, label, { until = null } = {}) {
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
    if (until) {
      // The caller takes over from this line on (the stage is not played to its end here).
      const line = await page.waitForLine(until, { from: start, ms: 30000 }).catch(() => null);
      if (line) return { won: true, from: start, line };
    }
    const outcome = await Promise.race([
      page.waitForLine('Success !!', { from: start, ms: 30000 }).then(() => 'win'),
      page.waitForLine('Miss', { from: start, ms: 30000 }).then(() => 'loss'),
      page.waitForLine('Ouch !!', { from: start, ms: 30000 }).then(() => 'loss'),
    ]);
    const fps = (await page.eval('1 / (window.pinsmithState.lastDt || 1)')) || 0;
    console.log(`  ${label} try ${attempt}: ready at ${ready.time}, taps at ${right.time} / ${down.time}, lag ${lag.toFixed(3)} s, ${fps.toFixed(0)} fps, ` +
      `${hit.text.trim()} -> ${outcome}`);
    await page.screenshot(join(out, `${label}-result-${attempt}.png`));
    if (outcome === 'win') return { won: true, from: start };
    // A loss: Retry once the patient has left and the panel is up, then aim again.
    await page.waitForLine('FinRotate4Out', { from: start, ms: 30000 });
    page.lastStageStart = page.console.length;
    await pressButton(page, RETRY, 'Retry');
  }
  return { won: false, from: page.console.length };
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

const firstFrame = 'window.pinsmithState && window.pinsmithState.firstFrameMs !== null';

// What every engine must do: load, win stage 1 by taps, Next to stage 2, reload and keep it.
// Returns stage 2's scale line (the stage's fingerprint in the log).
async function playTwoStages(page, url, tag) {
  const navStart = Date.now();
  page.lastStageStart = 0;
  await page.navigate(url);
  await page.waitFor(firstFrame, { ms: 180000, what: 'the first frame' });
  const st = await page.eval('window.pinsmithState');
  check('the loading bar fills before the first frame', st.progress === 1, `progress ${st.progress}`);
  // The context the page made ahead is the one the game asks for (web/page.js).
  check('the game wants the WebGL context the page made ahead', st.glDiffers === undefined, `differs in ${st.glDiffers}`);
  check('the page shows the game canvas', await page.eval(`document.getElementById('loading').hidden === true`));
  await page.screenshot(join(out, `${tag}01-boot.png`));

  const play = await page.waitForLine('Fin Make Character', { ms: 90000 });
  check('the play scene starts', !!play, `at game time ${play.time}, ${((Date.now() - navStart) / 1000).toFixed(1)} s after navigation`);
  const walkedIn = await page.waitForLine('now Character on Center', { ms: 90000 });
  check('the first patient walks in', !!walkedIn);
  // Its first walkway is built by code a worker has already run (web/nav.js).
  const warm = await page.eval('window.pinsmithState.navWarm');
  check('a worker ran the navigation library before the first walkway', warm === true, `navWarm ${warm}`);
  // And the game's store, model and word-list code before the game did (web/warm.js).
  const gameWarm = await page.eval('window.pinsmithState.gameWarm');
  check('a worker ran the store, model and word-list code first', gameWarm && gameWarm.failed.length === 0 &&
    ['store', 'model', 'words'].every((p) => gameWarm.ran.includes(p)), JSON.stringify(gameWarm));
  await page.screenshot(join(out, `${tag}02-play.png`));

  const { won, from } = await playStage(page, `${tag}stage1`);
  check('taps timed from the log win stage 1', won);
  const stage1Scale = page.gameLines().filter((l) => l.text.startsWith('--- ToScale:')).map((l) => l.text)[0];

  // Only the winning try's lines: a lost try before it walks out too.
  const out4 = await page.waitForLine('FinRotate4Out', { from, ms: 60000 });
  const saved = await page.waitForLine('--- Save player data --', { from: out4.index, ms: 60000 });
  check('the healed patient walks out', !!saved);
  await sleep(1500);
  await page.screenshot(join(out, `${tag}03-next.png`));
  const beforeNext = page.console.length;
  const next = await pressButton(page, NEXT, 'Next');
  check('Next is taken', !!next);
  await page.waitForLine('now Character on Center', { from: beforeNext, ms: 90000 });
  const scale2 = await page.waitForLine('--- ToScale:', { from: beforeNext, ms: 60000 });
  check('Next starts stage 2 and its patient walks in', scale2.text !== stage1Scale, `${stage1Scale} then ${scale2.text}`);
  await page.screenshot(join(out, `${tag}04-stage2.png`));
  const syncs = await page.eval('window.pinsmithState.syncs');
  check('preferences are copied to the browser store', syncs > 0, `${syncs} copies`);
  writeFileSync(join(out, `${tag}console-1.txt`), page.console.map((c) => c.text).join('\n') + '\n');

  // Reload: the progress comes back from the browser's store.
  await sleep(1000);
  await page.reload();
  await page.waitFor(firstFrame, { ms: 180000, what: 'the first frame after reload' });
  const again = await page.waitForLine('--- ToScale:', { ms: 90000 });
  check('a reload keeps the progress (stage 2 again)', again.text === scale2.text, again.text);
  check('after the reload the patient walks in', !!(await page.waitForLine('now Character on Center', { ms: 90000 })));
  await page.screenshot(join(out, `${tag}05-reloaded.png`));
  return scale2.text;
}

async function chromium(server) {
  const browser = await startBrowser({ width: W, height: H });
  let page;
  try {
    // As a phone grants it to a page in use.
    await browser.cdp.send('Browser.grantPermissions', { permissions: ['wakeLockScreen'] });
    page = await Page.open(browser.cdp, { width: W, height: H });
    const scale2 = await playTwoStages(page, server.url, '');
    await pageLife(browser, page, server, scale2);

    // Escape ends the game; the page says so and offers to play again.
    page = await takeOver(browser, page, server, scale2);
    page = await stealFromFrozen(browser, page, server, scale2);
    await page.key('Escape', 'Escape', 27);
    await page.waitFor('window.pinsmithState.ended !== null', { ms: 10000, what: 'the end of the game' });
    check('Escape ends the game and the page says so',
      await page.eval(`!document.getElementById('message').hidden && !document.getElementById('again').hidden`));
    await page.screenshot(join(out, '06-ended.png'));

    // A phone with a notch and a home bar: the page's CSS safe area reaches the game, which
    // moves its top and bottom panels inside it (look at 07-notch.png).
    const phone = await Page.open(browser.cdp, { width: W, height: H, scale: 3 });
    await phone.send('Emulation.setSafeAreaInsetsOverride', { insets: { top: 44, bottom: 34, left: 0, right: 0 } });
    await phone.navigate(server.url);
    await phone.waitForLine('Caption:', { ms: 90000 });
    const insets = await phone.eval('Module.pinsmith.safeInsets()');
    check('the CSS safe-area insets reach the game', insets.top === 44 && insets.bottom === 34, JSON.stringify(insets));
    // At 3 device pixels per CSS pixel the game draws 2.
    const drawn = await phone.eval(`(() => { const c = document.getElementById('canvas');
      return [c.width, c.height, c.getBoundingClientRect().width, c.getBoundingClientRect().height]; })()`);
    check('a 3x screen is drawn at 2 pixels per CSS pixel', drawn[0] === 2 * drawn[2] && drawn[1] === 2 * drawn[3], drawn.join(' '));
    await phone.screenshot(join(out, '07-notch.png'));
    page.errors.push(...phone.errors);
    await phone.close();

    await closeDuringCelebration(browser, server);
    await lateNavigation(browser, server);
    await soundAfterGesture(server);

    const navFailures = page.gameLines().filter((l) => l.text.startsWith('NavMesh:'));
    check('no navigation mesh failed', navFailures.length === 0, navFailures.map((l) => l.text).join('; '));
    check('no script errors', page.errors.length === 0, page.errors.join('; '));

    await offline(browser, server);
  } catch (e) {
    check('the run went through', false, e.message);
    if (page) await page.screenshot(join(out, 'failure.png')).catch(() => {});
  } finally {
    if (page) writeFileSync(join(out, 'console.txt'), page.console.map((c) => c.text).join('\n') + '\n');
    await browser.stop();
  }
}

// Hidden: the store is written out, the game stops and its sound with it; shown: on again.
async function pageLife(browser, page, server, scale2) {
  await page.waitFor('window.pinsmithState.wakeWanted === true', { ms: 10000, what: 'the wake lock wish' }).catch(() => {});
  const awake = await page.eval('[window.pinsmithState.wakeWanted, window.pinsmithState.wakeLock, window.pinsmithState.wakeLockError || ""]');
  check('the play scene keeps the screen awake', awake[0] === true && awake[1] === true, JSON.stringify(awake));
  const before = await page.eval('[window.pinsmithState.frames, window.pinsmithState.syncs]');
  const other = await Page.open(browser.cdp, { width: W, height: H });
  await other.send('Page.bringToFront');
  await sleep(1500);
  const hidden = await page.eval(`(() => { const s = window.pinsmithState; const a = Module.SDL2 && Module.SDL2.audioContext;
    return { hidden: s.hidden, paused: s.paused, frames: s.frames, syncs: s.syncs, wake: s.wakeLock, audio: a ? a.state : 'none' }; })()`);
  await sleep(1000);
  const later = await page.eval('window.pinsmithState.frames');
  check('a hidden page is paused: no frame drawn', hidden.hidden && hidden.paused && later === hidden.frames, JSON.stringify(hidden));
  check('a hidden page is silent', hidden.audio !== 'running', hidden.audio);
  check('a hidden page writes the store out', hidden.syncs > before[1], `${before[1]} then ${hidden.syncs} writes`);
  check('a hidden page lets the screen sleep', hidden.wake === false);
  await page.send('Page.bringToFront');
  await other.close();
  await sleep(1500);
  const shown = await page.eval('[window.pinsmithState.paused, window.pinsmithState.frames, window.pinsmithState.wakeLock]');
  check('shown again, the game goes on', shown[0] === false && shown[1] > hidden.frames, JSON.stringify(shown));
  check('shown again, the screen is kept awake again', shown[2] === true);
}

// Sound as a phone's browser allows it: not at the start of a touch, at its end.
async function soundAfterGesture(server) {
  const browser = await startBrowser({ width: W, height: H, autoplay: false });
  try {
    const page = await Page.open(browser.cdp, { width: W, height: H });
    await page.navigate(server.url);
    await page.waitFor(firstFrame, { ms: 120000, what: 'the first frame' });
    const audio = `(Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : 'none')`;
    const before = await page.eval(audio);
    await page.touch('touchStart', 0.5, 0.5);
    await sleep(700);
    const pressed = await page.eval(audio);
    await page.touch('touchEnd', 0.5, 0.5);
    await page.waitFor(`${audio} === 'running'`, { ms: 3000, what: 'the sound' }).catch(() => {});
    const released = await page.eval(audio);
    // Before the gesture the game has no sound device yet ('none'), or a silent one.
    const silent = (s) => s === 'none' || s === 'suspended';
    check('sound waits for a gesture and starts at the end of the first touch',
      silent(before) && silent(pressed) && released === 'running', `${before}, pressed ${pressed}, released ${released}`);
    await page.close();
  } finally {
    await browser.stop();
  }
}

// A second tab waits, takes over on its button, and reads the store afresh; the first stops.
async function takeOver(browser, page, server, scale2) {
  const second = await Page.open(browser.cdp, { width: W, height: H });
  await second.navigate(server.url);
  await second.waitFor(`window.pinsmithState && window.pinsmithState.tab === 'busy'`, { ms: 30000, what: 'the busy page' });
  const text = await second.eval(`document.getElementById('message-text').textContent`);
  check('a second tab says the game is open in another tab', text.includes('Pinsmith is open in another tab'), text);
  check('a second tab downloads nothing of the game', (await second.eval('typeof window.Module')) === 'undefined');
  await second.screenshot(join(out, '05a-second-tab.png'));
  await second.eval(`document.getElementById('again').click()`);
  await second.waitFor(firstFrame, { ms: 120000, what: 'the first frame in the taking tab' });
  const firstTab = await page.eval('[window.pinsmithState.tab, window.pinsmithState.paused]');
  check('the first tab stops and says it was taken over', firstTab[0] === 'taken over' && firstTab[1] === true, JSON.stringify(firstTab));
  await page.screenshot(join(out, '05b-taken-over.png'));
  const stage = await second.waitForLine('--- ToScale:', { ms: 60000 });
  check('the taking tab reads the progress afresh (stage 2)', stage.text === scale2, stage.text);
  // The stopped tab's copy never goes over the newer one: not even when it tries.
  const writes = await page.eval('window.pinsmithState.syncs');
  await page.eval('Module.pinsmith.syncFiles()');
  await sleep(500);
  check('the stopped tab writes nothing more', (await page.eval('window.pinsmithState.syncs')) === writes);
  await page.eval('(window.pinsmithStore.stopped = false, window.pinsmithStore.write(), true)');
  await page.waitFor('window.pinsmithStore.stats.refused > 0', { ms: 5000, what: 'the refused write' }).catch(() => {});
  const refused = await page.eval('[window.pinsmithStore.stats.refused, window.pinsmithStore.stats.writes]');
  check('a write from the stopped tab is refused by the store\'s generation', refused[0] === 1 && refused[1] === writes, JSON.stringify(refused));
  second.errors.push(...page.errors);
  await page.close();
  return second;
}

// A tab that holds the game but answers nothing (frozen, as a phone does to a tab in the
// background) has the game taken from it after a few seconds; woken, it stops and its older
// copy of the store is refused.
async function stealFromFrozen(browser, holder, server, scale2) {
  await holder.send('Page.setWebLifecycleState', { state: 'frozen' });
  const taker = await Page.open(browser.cdp, { width: W, height: H });
  await taker.navigate(server.url);
  await taker.waitFor(`window.pinsmithState && window.pinsmithState.tab === 'busy'`, { ms: 30000, what: 'the busy page' });
  const asked = Date.now();
  await taker.eval(`document.getElementById('again').click()`);
  await taker.waitFor(`window.pinsmithState.tab === 'playing'`, { ms: 30000, what: 'the game taken' });
  const waited = (Date.now() - asked) / 1000;
  check('a frozen tab\'s game is taken after the wait for its answer', waited >= 3.5, `${waited.toFixed(1)} s`);
  await taker.waitFor(firstFrame, { ms: 120000, what: 'the first frame in the taking tab' });
  const stage = await taker.waitForLine('--- ToScale:', { ms: 60000 });
  check('the tab that took it reads the progress afresh (stage 2)', stage.text === scale2, stage.text);
  await holder.send('Page.setWebLifecycleState', { state: 'active' });
  await holder.waitFor(`window.pinsmithState.tab === 'taken over'`, { ms: 15000, what: 'the woken tab stopping' }).catch(() => {});
  const woken = await holder.eval('[window.pinsmithState.tab, window.pinsmithState.paused, window.pinsmithStore.stopped]');
  check('the woken tab stops and says it was taken over', woken[0] === 'taken over' && woken[1] === true && woken[2] === true, JSON.stringify(woken));
  const before = await holder.eval('window.pinsmithStore.stats.refused');
  await holder.eval('(window.pinsmithStore.stopped = false, window.pinsmithStore.write(), true)');
  await holder.waitFor(`window.pinsmithStore.stats.refused > ${before}`, { ms: 5000, what: 'the refused write' }).catch(() => {});
  check('a write from the woken tab is refused by the store\'s generation',
    (await holder.eval('window.pinsmithStore.stats.refused')) === before + 1);
  taker.errors.push(...holder.errors);
  await holder.close();
  return taker;
}

// The tab is closed right after "Success !!" (the win is recorded seconds later in play):
// opened again, the win is there.
async function closeDuringCelebration(browser, server) {
  const { browserContextId } = await browser.cdp.send('Target.createBrowserContext');
  const page = await Page.open(browser.cdp, { width: W, height: H, browserContextId });
  page.lastStageStart = 0;
  await page.navigate(server.url);
  await page.waitFor(firstFrame, { ms: 120000, what: 'the first frame' });
  await page.waitForLine('now Character on Center', { ms: 90000 });
  const played = await playStage(page, 'close', { until: 'Success !!' });
  check('a stage is won up to "Success !!"', played.won && !!played.line);
  await page.close();
  const again = await Page.open(browser.cdp, { width: W, height: H, browserContextId });
  await again.navigate(server.url);
  await again.waitFor(firstFrame, { ms: 120000, what: 'the first frame after closing' });
  await again.waitForLine('--- ToScale:', { ms: 60000 });
  const wins = await storedWins(again, 3);
  check('a tab closed during the celebration keeps the win', wins === '100', `stored wins ${wins}`);
  await again.close();
  await browser.cdp.send('Target.disposeBrowserContext', { browserContextId });
}

// On a slow network the navigation library can arrive after the game's own files: the stage's
// set-up waits for it (the loading bar up), then the patient walks in on a walkway as usual.
async function lateNavigation(browser, server) {
  const { browserContextId } = await browser.cdp.send('Target.createBrowserContext');
  const page = await Page.open(browser.cdp, { width: W, height: H, browserContextId });
  const held = [];
  let holding = true;
  browser.cdp.on((msg) => {
    if (msg.sessionId !== page.sessionId || msg.method !== 'Fetch.requestPaused') return;
    if (holding) held.push(msg.params.requestId);
    else page.send('Fetch.continueRequest', { requestId: msg.params.requestId }).catch(() => {});
  });
  // The page's own requests, not the service worker's copies, so each one can be held here.
  await page.send('Network.enable');
  await page.send('Network.setBypassServiceWorker', { bypass: true });
  await page.send('Fetch.enable', { patterns: [{ urlPattern: '*/nav*' }] });
  page.lastStageStart = 0;
  await page.navigate(server.url);
  await page.waitForLine('GameMgr: waiting for the navigation library to arrive', { ms: 120000 });
  await sleep(3000);
  const early = page.gameLines().some((l) => l.text.includes('now Character on Center'));
  const bar = await page.eval(`!document.getElementById('loading').hidden`);
  check('a stage waits at its set-up for a late navigation library', held.length > 0 && !early && bar,
    `${held.length} requests held, patient in ${early}, bar shown ${bar}`);
  holding = false;
  for (const requestId of held.splice(0)) await page.send('Fetch.continueRequest', { requestId });
  const walked = await page.waitForLine('now Character on Center', { ms: 90000 }).catch(() => null);
  const navFailures = page.gameLines().filter((l) => l.text.startsWith('NavMesh:'));
  check('once it is in, the patient walks in on its walkway', !!walked && navFailures.length === 0,
    navFailures.map((l) => l.text).join('; '));
  await page.close();
  await browser.cdp.send('Target.disposeBrowserContext', { browserContextId });
}

// After one visit the service worker has every file: with the server gone the game starts.
async function offline(browser, server) {
  const page = await Page.open(browser.cdp, { width: W, height: H });
  await page.navigate(server.url);
  await page.waitFor(firstFrame, { ms: 120000, what: 'the first frame' });
  await page.waitFor(`window.pinsmithState.serviceWorker === 'ready'`, { ms: 120000, what: 'the service worker' });
  await sleep(1000);
  server.stop();
  await sleep(500);
  await page.reload({ ignoreCache: false });
  await page.waitFor(firstFrame, { ms: 120000, what: 'the first frame offline' });
  const started = await page.waitForLine('Fin Make Character', { ms: 90000 }).catch(() => null);
  check('with the server gone, the game starts from the service worker', !!started);
  await page.screenshot(join(out, '10-offline.png'));
  await page.close();
}

async function webdriverEngine(name) {
  const server = await startServer(dir);
  const x = await startXvfb();
  let browser, page;
  try {
    if (name === 'firefox') {
      browser = await startFirefox({ display: x.display, width: W, height: H });
      page = await FirefoxPage.open(browser, { width: W, height: H });
    } else {
      browser = await startWebKit({ display: x.display, width: W, height: H });
      page = await WebKitPage.open(browser);
    }
    await playTwoStages(page, server.url, `${name}-`);
    check('no script errors', page.errors.length === 0, page.errors.join('; '));
    if (name === 'webkit') await withoutTailCalls(x, server);
  } catch (e) {
    check('the run went through', false, e.message);
    if (page) await page.screenshot(join(out, `${name}-failure.png`)).catch(() => {});
  } finally {
    if (page) {
      page.stopPolling();
      writeFileSync(join(out, `${name}-console.txt`), page.console.map((c) => c.text).join('\n') + '\n');
    }
    if (browser) await browser.stop();
    x.stop();
    server.stop();
  }
}

// A WebKit without WebAssembly tail calls (as Safari before 18.2) is told so before the
// game is downloaded, with the versions that have them.
async function withoutTailCalls(x, server) {
  const old = await startWebKit({ display: x.display, width: W, height: H, env: { JSC_useWasmTailCalls: '0' } });
  try {
    const page = await WebKitPage.open(old);
    await page.navigate(server.url);
    await page.waitFor(`window.pinsmithState && window.pinsmithState.tab === 'unsupported'`, { ms: 30000, what: 'the unsupported page' });
    const text = await page.eval(`document.getElementById('message').innerText`);
    check('without tail calls the page says what is missing and where to get it',
      text.includes('WebAssembly tail calls') && text.includes('Safari 18.2'), text.replace(/\s+/g, ' '));
    check('without tail calls nothing of the game is downloaded', (await page.eval('typeof window.Module')) === 'undefined');
    await page.screenshot(join(out, 'webkit-no-tail-calls.png'));
    page.stopPolling();
  } finally {
    await old.stop();
  }
}

// Each engine's part has this long; one that hangs is reported and the run goes on.
const ENGINE_MINUTES = Number(process.env.PINSMITH_WEB_ENGINE_MINUTES || 15);

async function main() {
  const times = [];
  for (const name of engines) {
    engine = name;
    const t0 = Date.now();
    let run;
    if (name === 'chromium') run = startServer(dir).then((server) => chromium(server));
    else if (name === 'firefox' || name === 'webkit') run = webdriverEngine(name);
    else run = Promise.resolve(check('a known engine', false, name));
    let timer;
    const late = new Promise((resolve) => { timer = setTimeout(() => resolve('late'), ENGINE_MINUTES * 60000); });
    if (await Promise.race([run.then(() => 'done'), late]) === 'late') {
      check(`the run ends within ${ENGINE_MINUTES} min`, false, 'stopped here; its browser is left to the exit');
    }
    clearTimeout(timer);
    times.push(`${name} ${((Date.now() - t0) / 1000).toFixed(0)} s`);
  }
  const failed = results.filter((r) => !r.ok);
  console.log(`web-test: ${results.length - failed.length} of ${results.length} checks passed (${times.join(', ')}); screenshots in ${out}`);
  process.exit(failed.length ? 1 : 0);
}

main();
