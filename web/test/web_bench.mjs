// Browser build benchmarks (numbers, not pass/fail), the build served by web/serve.py:
//  - what a phone player waits for: a fresh profile on emulated slow 4G (1.6 Mbit/s down,
//    750 kbit/s up, 150 ms round trip) with the CPU slowed 4x: bytes over the network before the
//    room (the first play-scene frame) and in all, time to the room and to the first tappable
//    frame;
//  - Lighthouse's mobile preset (npm lighthouse in tools/lighthouse): performance score, time
//    to interactive, total blocking time;
//  - the play scene's frame time in headless chromium against the desktop build on this
//    machine, both software-rendered, over 300 frames, unthrottled.
// Figures print as name=value lines.
//   node --experimental-websocket web/test/web_bench.mjs --dir build-web --desktop build/pinsmith
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Page, sleep, startBrowser, startServer } from './browser.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const arg = (name, def) => {
  const i = process.argv.indexOf(name);
  return i > 0 ? process.argv[i + 1] : def;
};
const dir = arg('--dir', 'build-web');
const desktop = arg('--desktop', 'build/pinsmith');
const skip = (arg('--skip', '') || '').split(',');
const FRAMES = 300;
const W = 720, H = 1280;  // the desktop window's size, so both draw the same pixels
const PHONE = { width: 390, height: 844 };
const SLOW_4G = { offline: false, latency: 150, downloadThroughput: (1.6e6 / 8), uploadThroughput: (750e3 / 8) };
const ROOM = 'Fin Make Character';        // the patient is made: the play scene's first frame
const TAPPABLE = '--- SetMeshCollider !!';  // the aim takes taps from here on

const kb = (n) => `${(n / 1024).toFixed(0)} KiB`;

// A fresh browser and profile on the throttled network: bytes and times up to the room.
async function phoneRun(url) {
  const browser = await startBrowser(PHONE);
  try {
    const page = await Page.open(browser.cdp, { ...PHONE, mobile: true });
    const requests = new Map();  // requestId -> { url, bytes, done }
    let atRoom = null;
    browser.cdp.on((msg) => {
      if (msg.sessionId !== page.sessionId) return;
      const p = msg.params;
      if (msg.method === 'Network.requestWillBeSent') {
        // Only what crosses the network: a blob: or data: address (the page's worker) never
        // reports its end.
        if (!/^https?:/.test(p.request.url)) return;
        requests.set(p.requestId, { url: p.request.url, bytes: 0, done: false });
      } else if (msg.method === 'Network.dataReceived') {
        const r = requests.get(p.requestId);
        if (r) r.bytes += p.encodedDataLength;
      } else if (msg.method === 'Network.loadingFinished') {
        const r = requests.get(p.requestId);
        // The finished figure counts headers too, and is the one to trust.
        if (r) Object.assign(r, { bytes: Math.max(r.bytes, p.encodedDataLength), done: true });
      }
    });
    const total = () => [...requests.values()].reduce((n, r) => n + r.bytes, 0);
    await page.send('Network.enable');
    await page.send('Network.setCacheDisabled', { cacheDisabled: true });
    await page.send('Network.emulateNetworkConditions', SLOW_4G);
    await page.send('Emulation.setCPUThrottlingRate', { rate: 4 });
    await page.navigate(url);
    const room = await page.waitForLine(ROOM, { ms: 240000 });
    const firstFrame = await page.eval('window.pinsmithState.firstFrameMs');
    atRoom = { bytes: total(), files: [...requests.values()].filter((r) => r.bytes > 0).map((r) => ({ ...r })) };
    const tappable = await page.waitForLine(TAPPABLE, { ms: 240000 });
    // Everything else the page fetches in the background: on until the network is quiet.
    let last = -1;
    for (let quiet = 0; quiet < 5;) {
      await sleep(1000);
      const now = total();
      const busy = [...requests.values()].some((r) => !r.done);
      quiet = now === last && !busy ? quiet + 1 : 0;
      last = now;
    }
    return { firstFrame: Math.round(firstFrame), room: room.at, tappable: tappable.at, critical: atRoom.bytes, all: total(),
      files: atRoom.files };
  } finally {
    await browser.stop();
  }
}

function lighthouse(url) {
  const cli = join(here, '..', '..', 'tools', 'lighthouse', 'node_modules', 'lighthouse', 'cli', 'index.js');
  if (!existsSync(cli)) throw new Error('lighthouse is not installed (make web-bench runs npm ci in tools/lighthouse)');
  const out = mkdtempSync(join(tmpdir(), 'pinsmith-lh-'));
  try {
    const flags = ['--headless=new', '--use-angle=swiftshader', '--enable-unsafe-swiftshader'];
    if (process.getuid && process.getuid() === 0) flags.push('--no-sandbox');
    execFileSync(process.execPath, [cli, url, '--only-categories=performance', '--output=json',
      `--output-path=${join(out, 'report.json')}`, `--chrome-flags=${flags.join(' ')}`, '--quiet'], {
      env: { ...process.env, CHROME_PATH: process.env.CHROME_PATH || '/usr/bin/chromium' }, stdio: 'ignore', timeout: 300000,
    });
    const r = JSON.parse(readFileSync(join(out, 'report.json'), 'utf8'));
    const a = (id) => r.audits[id] && r.audits[id].numericValue;
    return {
      score: Math.round(r.categories.performance.score * 100), tti: a('interactive'), tbt: a('total-blocking-time'),
      fcp: a('first-contentful-paint'), lcp: a('largest-contentful-paint'), version: r.lighthouseVersion,
      // Where the blocking time comes from: each long task's start and length, ms, and its script.
      longTasks: ((r.audits['long-tasks'] && r.audits['long-tasks'].details && r.audits['long-tasks'].details.items) || [])
        .map((t) => `${Math.round(t.startTime)}+${Math.round(t.duration)}:${String(t.url || '').split('/').pop() || '-'}`),
    };
  } finally {
    rmSync(out, { recursive: true, force: true });
  }
}

// Wall time of a fixed-step desktop run up to `at` seconds (60 frames a second, drawn offscreen).
function desktopRun(at, prefs) {
  const shot = join(prefs, `at${at}.png`);
  const t = process.hrtime.bigint();
  execFileSync(desktop, ['--screenshot', shot, '--at', String(at), '--seed', '1', '--prefs', join(prefs, 'p.db')], {
    env: { ...process.env, SDL_VIDEODRIVER: 'offscreen', SDL_AUDIODRIVER: 'dummy' }, stdio: 'ignore',
  });
  rmSync(join(prefs, 'p.db'), { force: true });
  return Number(process.hrtime.bigint() - t) / 1e6;
}

async function frameRun(url) {
  const browser = await startBrowser({ width: W, height: H });
  try {
    const page = await Page.open(browser.cdp, { width: W, height: H, mobile: false });
    const t0 = Date.now();
    await page.navigate(url);
    await page.waitFor('window.pinsmithState && window.pinsmithState.firstFrameMs !== null', { ms: 120000 });
    const firstFrame = Date.now() - t0;
    const play = await page.waitForLine(ROOM, { ms: 60000 });
    // The patient is walking in: the scene at its busiest.
    await page.waitForLine('CamLink Trigger Enter', { ms: 60000 });
    await page.eval('window.pinsmithState.frameMs = []; window.pinsmithState.recordFrames = true');
    await page.waitFor(`window.pinsmithState.frameMs.length >= ${FRAMES}`, { ms: 120000 });
    const ms = await page.eval(`window.pinsmithState.frameMs.slice(0, ${FRAMES})`);
    const gl = await page.eval(`(() => { const g = document.createElement('canvas').getContext('webgl2');
      const d = g.getExtension('WEBGL_debug_renderer_info'); return d ? g.getParameter(d.UNMASKED_RENDERER_WEBGL) : g.getParameter(g.RENDERER); })()`);
    return { firstFrame, firstPlay: play.at, frameMs: ms.reduce((a, b) => a + b, 0) / ms.length, gl };
  } finally {
    await browser.stop();
  }
}

async function main() {
  const server = await startServer(dir);
  try {
    if (!skip.includes('phone')) {
      const p = await phoneRun(server.url);
      console.log(`phone_bytes_before_room=${p.critical} (${kb(p.critical)}; target at most 1.2 MB)`);
      console.log(`phone_bytes_all=${p.all} (${kb(p.all)})`);
      console.log(`phone_time_to_first_frame_ms=${p.firstFrame} (the boot screen)`);
      console.log(`phone_time_to_room_ms=${p.room} (slow 4G, CPU 4x; target at most 10000)`);
      console.log(`phone_time_to_tappable_ms=${p.tappable}`);
      const byFile = p.files.sort((a, b) => b.bytes - a.bytes)
        .map((r) => `${r.url.replace(server.url, '/').replace(/^\/\//, '/')}:${r.bytes}`);
      console.log(`phone_files_before_room="${byFile.join(' ')}"`);
    }
    if (!skip.includes('lighthouse')) {
      const l = lighthouse(server.url);
      console.log(`lighthouse_version=${l.version}`);
      console.log(`lighthouse_performance=${l.score} (mobile preset; target at least 80)`);
      console.log(`lighthouse_tti_ms=${Math.round(l.tti)}`);
      console.log(`lighthouse_tbt_ms=${Math.round(l.tbt)}`);
      console.log(`lighthouse_long_tasks="${l.longTasks.join(' ')}"`);
      console.log(`lighthouse_fcp_ms=${Math.round(l.fcp)}`);
      console.log(`lighthouse_lcp_ms=${Math.round(l.lcp)}`);
    }
    if (!skip.includes('frames')) {
      const b = await frameRun(server.url);
      console.log(`web_renderer="${b.gl}"`);
      console.log(`web_navigation_to_first_frame_ms=${b.firstFrame} (loopback, unthrottled)`);
      console.log(`web_navigation_to_first_play_frame_ms=${b.firstPlay}`);
      console.log(`web_play_frame_ms=${b.frameMs.toFixed(2)} (mean of ${FRAMES} animation frames, ${W}x${H})`);
      const tmp = mkdtempSync(join(tmpdir(), 'pinsmith-bench-'));
      try {
        // Frames between 7 s and 12 s of game time (300 at 60 a second): the same walk-in and close-up.
        const shorter = desktopRun(7, tmp);
        const longer = desktopRun(12, tmp);
        const desktopMs = (longer - shorter) / FRAMES;
        console.log(`desktop_play_frame_ms=${desktopMs.toFixed(2)} (offscreen SDL window, Mesa's software GL)`);
        // rAF never runs faster than the display rate: a browser frame is at least 1/60 s.
        console.log(`web_vs_desktop_frame_ratio=${(b.frameMs / Math.max(desktopMs, 1000 / 60)).toFixed(2)} ` +
          '(desktop taken as at least 16.7 ms, the rate the browser paces at; target at most 1.5)');
      } finally {
        rmSync(tmp, { recursive: true, force: true });
      }
    }
  } finally {
    server.stop();
  }
  await sleep(10);
}

main().catch((e) => {
  console.error(`web_bench: ${e.message}`);
  process.exit(1);
});
