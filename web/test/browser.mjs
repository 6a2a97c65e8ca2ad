// Drives Debian's chromium, headless, over its DevTools protocol: the loopback server for the
// build, a browser with a fresh profile, one page, its console and screenshots.
// Node 20 with --experimental-websocket (the WebSocket client is built in).
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Waits for the first line of `stream` matching `re`; resolves with the match.
function waitForLine(stream, re, what, ms = 30000) {
  return new Promise((resolve, reject) => {
    let buf = '';
    const timer = setTimeout(() => reject(new Error(`${what}: no ready line in ${ms / 1000} s`)), ms);
    stream.on('data', (d) => {
      buf += d.toString();
      const m = re.exec(buf);
      if (m) {
        clearTimeout(timer);
        resolve(m);
      }
    });
  });
}

export async function startServer(dir) {
  const proc = spawn('python3', [join(here, '..', 'serve.py'), dir, '--port', '0'], {
    env: { ...process.env, PINSMITH_SERVE_QUIET: '1' }, stdio: ['ignore', 'pipe', 'pipe'],
  });
  const m = await waitForLine(proc.stdout, /http:\/\/127\.0\.0\.1:(\d+)\//, 'server');
  return { url: m[0], stop: () => proc.kill() };
}

// `autoplay`: sound may start without a gesture (most tests); off, as a phone's browser has it.
export async function startBrowser({ width = 405, height = 720, autoplay = true } = {}) {
  const profile = mkdtempSync(join(tmpdir(), 'pinsmith-chromium-'));
  const args = [
    '--headless=new',
    '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
    '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run',
    '--no-default-browser-check', '--disable-features=Translate,MediaRouter',
    ...(autoplay ? ['--autoplay-policy=no-user-gesture-required'] : []),
    `--user-data-dir=${profile}`, '--remote-debugging-address=127.0.0.1', '--remote-debugging-port=0',
    `--window-size=${width},${height}`, 'about:blank',
  ];
  // chromium's sandbox does not run as root; only then is it turned off.
  if (process.getuid && process.getuid() === 0) args.unshift('--no-sandbox');
  const proc = spawn(process.env.CHROMIUM || 'chromium', args, { stdio: ['ignore', 'ignore', 'pipe'] });
  const m = await waitForLine(proc.stderr, /DevTools listening on (ws:\/\/\S+)/, 'chromium');
  const ws = new WebSocket(m[1]);
  await new Promise((resolve, reject) => {
    ws.onopen = resolve;
    ws.onerror = () => reject(new Error('chromium: the DevTools socket did not open'));
  });
  const cdp = new Cdp(ws);
  const stop = async () => {
    // Browser.close may go unanswered: the browser can drop the socket as it goes.
    await Promise.race([cdp.send('Browser.close').catch(() => {}), sleep(5000)]);
    await Promise.race([new Promise((r) => proc.once('exit', r)), sleep(3000)]);
    proc.kill('SIGKILL');
    rmSync(profile, { recursive: true, force: true });
  };
  return { cdp, stop };
}

// One JSON message socket of a browser's remote protocol: numbered requests answered by id,
// events to every listener. Each protocol says in its own way that a request failed. A request
// the browser never answers (it closed the socket first, or stalled) fails after
// REQUEST_SECONDS instead of holding the whole test run.
const REQUEST_SECONDS = 120;
export class ProtocolSocket {
  constructor(ws) {
    this.ws = ws;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
    ws.onmessage = (ev) => {
      const msg = JSON.parse(ev.data);
      if (msg.id && this.pending.has(msg.id)) {
        const { resolve, reject, method } = this.settle(msg.id);
        const error = this.errorOf(msg);
        if (error) reject(new Error(`${method}: ${error}`));
        else resolve(msg.result);
      } else if (msg.method) {
        for (const l of this.listeners) l(msg);
      }
    };
    ws.onclose = () => {
      for (const id of [...this.pending.keys()]) {
        const { reject, method } = this.settle(id);
        reject(new Error(`${method}: the socket closed before the answer`));
      }
    };
  }
  settle(id) {
    const entry = this.pending.get(id);
    this.pending.delete(id);
    clearTimeout(entry.timer);
    return entry;
  }
  request(msg, seconds = REQUEST_SECONDS) {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        if (!this.pending.has(msg.id)) return;
        this.settle(msg.id);
        reject(new Error(`${msg.method}: no answer in ${seconds} s`));
      }, seconds * 1000);
      this.pending.set(msg.id, { resolve, reject, method: msg.method, timer });
      try {
        this.ws.send(JSON.stringify(msg));
      } catch (e) {
        this.settle(msg.id);
        reject(new Error(`${msg.method}: ${e.message}`));
      }
    });
  }
  on(fn) {
    this.listeners.push(fn);
  }
}

// The DevTools protocol.
class Cdp extends ProtocolSocket {
  errorOf(msg) {
    return msg.error ? msg.error.message : null;
  }
  send(method, params = {}, sessionId = undefined) {
    const msg = { id: this.nextId++, method, params };
    if (sessionId) msg.sessionId = sessionId;
    return this.request(msg);
  }
}

// The console lines of one page and waits on the game's log lines among them; each engine's
// page class feeds it.
export class GameLog {
  constructor() {
    this.console = [];  // { text, at } with at = ms since the page was opened
    this.t0 = Date.now();
    this.waiters = [];
  }
  push(text, type = 'log') {
    this.console.push({ text, at: Date.now() - this.t0, type });
    this.waiters = this.waiters.filter((w) => !w());
  }
  clear() {
    this.console = [];
    this.t0 = Date.now();
  }
  // The game's log lines ("[12.350] text"), as { time, text, index }.
  gameLines(from = 0) {
    const out = [];
    for (let i = from; i < this.console.length; i++) {
      const m = /^\[(\d+\.\d{3})\] (.*)$/.exec(this.console[i].text);
      if (m) out.push({ time: Number(m[1]), text: m[2], index: i, at: this.console[i].at });
    }
    return out;
  }
  // Waits for a game log line containing `needle` after console index `from`.
  waitForLine(needle, { from = 0, ms = 60000 } = {}) {
    const find = () => this.gameLines(from).find((l) => l.text.includes(needle));
    return new Promise((resolve, reject) => {
      const hit = find();
      if (hit) return resolve(hit);
      const timer = setTimeout(() => {
        this.waiters = this.waiters.filter((w) => w !== check);
        const last = this.console.slice(-8).map((c) => c.text).join(' | ');
        reject(new Error(`no log line "${needle}" within ${ms / 1000} s; the console's last lines: ${last}`));
      }, ms);
      const check = () => {
        const h = find();
        if (!h) return false;
        clearTimeout(timer);
        resolve(h);
        return true;
      };
      this.waiters.push(check);
    });
  }
}

// One page target: console lines, evaluation, touch, screenshots.
export class Page extends GameLog {
  // `browserContextId`: a context of its own storage (Target.createBrowserContext).
  static async open(cdp, { width, height, mobile = true, browserContextId = undefined, scale = 1 }) {
    const { targetId } = await cdp.send('Target.createTarget', { url: 'about:blank', browserContextId });
    const { sessionId } = await cdp.send('Target.attachToTarget', { targetId, flatten: true });
    const p = new Page(cdp, sessionId);
    p.targetId = targetId;
    await p.send('Runtime.enable');
    await p.send('Page.enable');
    await p.send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: scale, mobile });
    await p.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
    return p;
  }
  constructor(cdp, sessionId) {
    super();
    this.cdp = cdp;
    this.sessionId = sessionId;
    this.engine = 'chromium';
    this.errors = [];
    cdp.on((msg) => {
      if (msg.sessionId !== sessionId) return;
      if (msg.method === 'Runtime.consoleAPICalled') {
        const text = msg.params.args.map((a) => (a.value !== undefined ? String(a.value) : a.description || '')).join(' ');
        this.push(text, msg.params.type);
      } else if (msg.method === 'Runtime.exceptionThrown') {
        const d = msg.params.exceptionDetails;
        this.errors.push((d.exception && d.exception.description) || d.text);
      }
    });
  }
  send(method, params = {}) {
    return this.cdp.send(method, params, this.sessionId);
  }
  // Closes the tab as a player would: the page's pagehide handlers run.
  async close() {
    await this.cdp.send('Target.closeTarget', { targetId: this.targetId });
  }
  async navigate(url) {
    this.clear();
    await this.send('Page.navigate', { url });
  }
  async reload({ ignoreCache = true } = {}) {
    this.clear();
    await this.send('Page.reload', { ignoreCache });
  }
  evalAsync(expression) {
    return this.eval(expression);
  }
  async eval(expression) {
    const r = await this.send('Runtime.evaluate', { expression, returnByValue: true, awaitPromise: true });
    if (r.exceptionDetails) throw new Error(`eval ${expression}: ${r.exceptionDetails.text}`);
    return r.result.value;
  }
  async waitFor(expression, { ms = 60000, what = expression } = {}) {
    const end = Date.now() + ms;
    for (;;) {
      // A reload or navigation under way drops the page's context: ask again.
      const v = await this.eval(expression).catch((e) => {
        if (/navigated or closed|context with specified id|context was destroyed/.test(e.message)) return null;
        throw e;
      });
      if (v) return v;
      if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
      await sleep(100);
    }
  }
  // Resolves on the frame before the game's clock reaches `t` seconds (half a frame early, so
  // the tap lands on the frame that ends nearest to `t`).
  async waitGameTime(t) {
    return this.eval(`new Promise((resolve) => {
      const step = () => {
        const s = window.pinsmithState;
        if (s.gameTime + 0.5 * (s.lastDt || 0.016) >= ${t}) resolve(s.gameTime);
        else requestAnimationFrame(step);
      };
      step();
    })`);
  }
  // Where the canvas box is, CSS pixels.
  async canvasBox() {
    return this.eval(`(() => { const b = document.getElementById('canvas').getBoundingClientRect();
      return { x: b.left, y: b.top, w: b.width, h: b.height }; })()`);
  }
  // A tap at fractions of the canvas box, (0, 0) top left. Press and release go out together:
  // each message waits for a busy page's next turn, and the game reads both in one frame.
  async tap(fx, fy, box = undefined) {
    const r = box || (await this.canvasBox());
    const x = r.x + fx * r.w, y = r.y + fy * r.h;
    await Promise.all([
      this.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y }] }),
      this.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] }),
    ]);
  }
  // One half of a tap: 'touchStart' or 'touchEnd'.
  async touch(type, fx, fy) {
    const r = await this.canvasBox();
    const touchPoints = type === 'touchEnd' ? [] : [{ x: r.x + fx * r.w, y: r.y + fy * r.h }];
    await this.send('Input.dispatchTouchEvent', { type, touchPoints });
  }
  async key(key, code, keyCode) {
    for (const type of ['keyDown', 'keyUp']) {
      await this.send('Input.dispatchKeyEvent', { type, key, code, windowsVirtualKeyCode: keyCode });
    }
  }
  async screenshot(path) {
    await shot(path, () => this.send('Page.captureScreenshot', { format: 'png' }).then((r) => r.data));
  }
}

// A screenshot is for the reader of the run, not a check: headless chromium sometimes never
// answers one (seen after an offline reload), so it gets SHOT_SECONDS and a note instead.
const SHOT_SECONDS = 20;
export async function shot(path, capture) {
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`no picture in ${SHOT_SECONDS} s`)), SHOT_SECONDS * 1000);
  });
  try {
    const data = await Promise.race([capture(), late]);
    writeFileSync(path, Buffer.from(data, 'base64'));
  } catch (e) {
    console.log(`note: no screenshot ${path} (${e.message})`);
  } finally {
    clearTimeout(timer);
  }
}
