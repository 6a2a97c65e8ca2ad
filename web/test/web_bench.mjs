// Browser build benchmarks (numbers, not pass/fail): frame time of the play scene in headless
// chromium against the desktop build on this machine, both software-rendered, over 300
// frames; the gzip-compressed download; time from navigation to the first frame and to the
// first play-scene frame on the loopback server.
//   node --experimental-websocket web/test/web_bench.mjs --dir build-web --desktop build/pinsmith
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { Page, sleep, startBrowser, startServer } from './browser.mjs';

const arg = (name, def) => {
  const i = process.argv.indexOf(name);
  return i > 0 ? process.argv[i + 1] : def;
};
const dir = arg('--dir', 'build-web');
const desktop = arg('--desktop', 'build/pinsmith');
const FRAMES = 300;
const W = 720, H = 1280;  // the desktop window's size, so both draw the same pixels

function downloadSize() {
  const files = ['index.html', 'page.js', 'nav.js', 'pinsmith.js', 'pinsmith.wasm', 'pinsmith.data',
    ...readdirSync(join(dir, 'nav')).map((f) => join('nav', f))];
  let raw = 0, gz = 0;
  for (const f of files) {
    const b = readFileSync(join(dir, f));
    raw += b.length;
    gz += gzipSync(b, { level: 9 }).length;
  }
  return { raw, gz };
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

async function browserRun() {
  const server = await startServer(dir);
  const browser = await startBrowser({ width: W, height: H });
  try {
    const page = await Page.open(browser.cdp, { width: W, height: H, mobile: false });
    const t0 = Date.now();
    await page.navigate(server.url);
    await page.waitFor('window.pinsmithState && window.pinsmithState.firstFrameMs !== null', { ms: 120000 });
    const firstFrame = Date.now() - t0;
    const play = await page.waitForLine('Fin Make Character', { ms: 60000 });
    const firstPlay = play.at;
    // The patient is walking in: the scene at its busiest.
    await page.waitForLine('CamLink Trigger Enter', { ms: 60000 });
    await page.eval('window.pinsmithState.frameMs = []; window.pinsmithState.recordFrames = true');
    await page.waitFor(`window.pinsmithState.frameMs.length >= ${FRAMES}`, { ms: 120000 });
    const ms = await page.eval(`window.pinsmithState.frameMs.slice(0, ${FRAMES})`);
    const gl = await page.eval(`(() => { const g = document.createElement('canvas').getContext('webgl2');
      const d = g.getExtension('WEBGL_debug_renderer_info'); return d ? g.getParameter(d.UNMASKED_RENDERER_WEBGL) : g.getParameter(g.RENDERER); })()`);
    return { firstFrame, firstPlay, frameMs: ms.reduce((a, b) => a + b, 0) / ms.length, gl };
  } finally {
    await browser.stop();
    server.stop();
  }
}

async function main() {
  const size = downloadSize();
  console.log(`web_download_raw_bytes=${size.raw}`);
  console.log(`web_download_gzip_bytes=${size.gz} (${(size.gz / 1048576).toFixed(2)} MiB; target at most 8 MiB)`);

  const b = await browserRun();
  console.log(`web_renderer="${b.gl}"`);
  console.log(`web_navigation_to_first_frame_ms=${b.firstFrame}`);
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
  await sleep(10);
}

main().catch((e) => {
  console.error(`web_bench: ${e.message}`);
  process.exit(1);
});
