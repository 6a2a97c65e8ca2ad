// Drives Debian's Firefox ESR (its own WebDriver BiDi endpoint; Debian has no geckodriver)
// and WebKitGTK (WebKitWebDriver, W3C WebDriver over HTTP) under Xvfb, with the same page
// methods the chromium driver (browser.mjs) offers: navigate, reload, eval, taps at fractions
// of the canvas, the game's log lines, screenshots.
// Node 20 with --experimental-websocket.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { GameLog, ProtocolSocket, shot, sleep } from './browser.mjs';

function freePort() {
  return new Promise((resolve, reject) => {
    const srv = createServer();
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
    srv.on('error', reject);
  });
}

function waitForOutput(proc, re, what, ms = 30000) {
  return new Promise((resolve, reject) => {
    let buf = '';
    const timer = setTimeout(() => reject(new Error(`${what}: not ready in ${ms / 1000} s:\n${buf.slice(-2000)}`)), ms);
    const on = (d) => {
      buf += d.toString();
      const m = re.exec(buf);
      if (m) {
        clearTimeout(timer);
        resolve(m);
      }
    };
    if (proc.stdout) proc.stdout.on('data', on);
    if (proc.stderr) proc.stderr.on('data', on);
    proc.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`${what} exited (${code}):\n${buf.slice(-2000)}`));
    });
  });
}

// A virtual X display of its own; resolves with its name (":N").
export async function startXvfb() {
  const proc = spawn('Xvfb', ['-displayfd', '1', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const m = await waitForOutput(proc, /^(\d+)\s*$/m, 'Xvfb', 15000);
  return { display: `:${m[1]}`, stop: () => proc.kill() };
}

// What a page under test records of the console; installed before the page's scripts where
// the engine allows it (Firefox), right after the navigation otherwise (WebKit).
const CONSOLE_TAP = `(() => {
  if (window.__lines) return;
  window.__lines = [];
  for (const kind of ['log', 'info', 'warn', 'error']) {
    const orig = console[kind].bind(console);
    console[kind] = (...a) => { window.__lines.push(a.map(String).join(' ')); orig(...a); };
  }
  window.addEventListener('error', (e) => window.__lines.push('[page error] ' + e.message));
})()`;

// Methods both WebDriver pages share: the log is polled from the page into a GameLog.
class PolledPage extends GameLog {
  constructor() {
    super();
    this.errors = [];
    this.polling = null;
  }
  startPolling() {
    if (this.polling) return;
    let seen = 0, busy = false;
    this.polling = setInterval(async () => {
      if (busy) return;  // one read at a time, or lines come twice or not at all
      busy = true;
      try {
        const lines = await this.eval(`(window.__lines || []).slice(${seen})`);
        if (!Array.isArray(lines)) return;
        seen += lines.length;
        for (const text of lines) {
          if (text.startsWith('[page error] ')) this.errors.push(text.slice(13));
          this.push(text);
        }
      } catch (e) { /* between pages */ }
      busy = false;
    }, 100);
  }
  stopPolling() {
    clearInterval(this.polling);
    this.polling = null;
  }
  async waitFor(expression, { ms = 60000, what = expression } = {}) {
    const end = Date.now() + ms;
    for (;;) {
      const v = await this.eval(expression).catch(() => null);
      if (v) return v;
      if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
      await sleep(200);
    }
  }
  async canvasBox() {
    return this.eval(`(() => { const b = document.getElementById('canvas').getBoundingClientRect();
      return { x: b.left, y: b.top, w: b.width, h: b.height }; })()`);
  }
  async waitGameTime(t) {
    return this.evalAsync(`new Promise((resolve) => {
      const step = () => {
        const s = window.pinsmithState;
        if (s.gameTime + 0.5 * (s.lastDt || 0.016) >= ${t}) resolve(s.gameTime);
        else requestAnimationFrame(step);
      };
      step();
    })`);
  }
}

// ---------------------------------------------------------------- Firefox, WebDriver BiDi

export async function startFirefox({ display, width = 405, height = 720 }) {
  const profile = mkdtempSync(join(tmpdir(), 'pinsmith-firefox-'));
  // Touch events on, no first-run pages, sound without a gesture, no updates or telemetry.
  writeFileSync(join(profile, 'user.js'), [
    'user_pref("dom.w3c_touch_events.enabled", 1);',
    'user_pref("browser.shell.checkDefaultBrowser", false);',
    'user_pref("browser.startup.homepage_override.mstone", "ignore");',
    'user_pref("datareporting.policy.dataSubmissionEnabled", false);',
    'user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);',
    'user_pref("app.update.disabledForTesting", true);',
    'user_pref("media.autoplay.default", 0);',
    'user_pref("webgl.force-enabled", true);',
    'user_pref("browser.sessionstore.resume_from_crash", false);',
  ].join('\n') + '\n');
  const port = await freePort();
  const proc = spawn(process.env.FIREFOX || 'firefox-esr', [
    '--remote-debugging-port', String(port), '--profile', profile, '--no-remote', '--new-instance',
    `--width=${width}`, `--height=${height + 80}`, 'about:blank',
  ], { env: { ...process.env, DISPLAY: display, MOZ_CRASHREPORTER_DISABLE: '1' }, stdio: ['ignore', 'pipe', 'pipe'] });
  const m = await waitForOutput(proc, /WebDriver BiDi listening on (ws:\/\/\S+)/, 'firefox', 60000);
  const ws = new WebSocket(`${m[1].replace(/\/$/, '')}/session`);
  await new Promise((resolve, reject) => {
    ws.onopen = resolve;
    ws.onerror = () => reject(new Error('firefox: the BiDi socket did not open'));
  });
  const bidi = new Bidi(ws);
  await bidi.send('session.new', { capabilities: { alwaysMatch: { acceptInsecureCerts: true } } });
  const stop = async () => {
    await Promise.race([bidi.send('browser.close', {}).catch(() => {}), sleep(3000)]);
    await Promise.race([new Promise((r) => proc.once('exit', r)), sleep(3000)]);
    proc.kill('SIGKILL');
    rmSync(profile, { recursive: true, force: true });
  };
  return { bidi, stop, name: 'firefox' };
}

// WebDriver BiDi.
class Bidi extends ProtocolSocket {
  errorOf(msg) {
    return msg.type === 'error' ? `${msg.error}: ${msg.message}` : null;
  }
  send(method, params = {}) {
    return this.request({ id: this.nextId++, method, params });
  }
}

export class FirefoxPage extends PolledPage {
  static async open(ff, { width, height }) {
    const tree = await ff.bidi.send('browsingContext.getTree', {});
    const p = new FirefoxPage(ff.bidi, tree.contexts[0].context);
    await ff.bidi.send('browsingContext.setViewport', { context: p.context, viewport: { width, height } });
    // The console tap goes in before any script of every page.
    await ff.bidi.send('script.addPreloadScript', { functionDeclaration: `() => ${CONSOLE_TAP}` });
    return p;
  }
  constructor(bidi, context) {
    super();
    this.bidi = bidi;
    this.context = context;
    this.engine = 'firefox';
  }
  async navigate(url) {
    this.clear();
    await this.bidi.send('browsingContext.navigate', { context: this.context, url, wait: 'interactive' });
    this.startPolling();
  }
  async reload() {
    this.stopPolling();
    this.clear();
    await this.bidi.send('browsingContext.reload', { context: this.context, wait: 'interactive' });
    this.startPolling();
  }
  async call(expression, awaitPromise) {
    const r = await this.bidi.send('script.evaluate', {
      expression: `(async () => JSON.stringify(await (${expression})))()`,
      target: { context: this.context }, awaitPromise: true, resultOwnership: 'none',
    });
    if (r.type === 'exception') throw new Error(`eval ${expression}: ${r.exceptionDetails.text}`);
    const v = r.result && r.result.value;
    return v === undefined ? undefined : JSON.parse(v);
  }
  eval(expression) {
    return this.call(expression, false);
  }
  evalAsync(expression) {
    return this.call(expression, true);
  }
  // A touch where Firefox has touch events (turned on in its profile).
  async tap(fx, fy, box = undefined) {
    const r = box || (await this.canvasBox());
    const x = Math.round(r.x + fx * r.w), y = Math.round(r.y + fy * r.h);
    await this.bidi.send('input.performActions', {
      context: this.context,
      actions: [{
        type: 'pointer', id: 'finger', parameters: { pointerType: 'touch' },
        actions: [{ type: 'pointerMove', x, y, origin: 'viewport' }, { type: 'pointerDown', button: 0 },
          { type: 'pointerUp', button: 0 }],
      }],
    });
  }
  async screenshot(path) {
    await shot(path, () => this.bidi.send('browsingContext.captureScreenshot', { context: this.context }).then((r) => r.data));
  }
}

// ---------------------------------------------------------------- WebKitGTK, W3C WebDriver

const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

export async function startWebKit({ display, width = 405, height = 720, env = {} }) {
  const port = await freePort();
  const proc = spawn(process.env.WEBKIT_WEBDRIVER || 'WebKitWebDriver', [`--port=${port}`], {
    env: { ...process.env, ...env, DISPLAY: display }, stdio: ['ignore', 'pipe', 'pipe'],
  });
  const base = `http://127.0.0.1:${port}`;
  const end = Date.now() + 20000;
  for (;;) {
    try {
      const r = await fetch(`${base}/status`);
      if (r.ok) break;
    } catch (e) { /* not yet */ }
    if (Date.now() > end) throw new Error('WebKitWebDriver did not start');
    await sleep(200);
  }
  const wd = async (method, path, body) => {
    // A driver that never answers fails the call rather than holding the run.
    const r = await fetch(`${base}${path}`, {
      method, headers: { 'content-type': 'application/json' }, body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(120000),
    });
    const j = await r.json();
    if (!r.ok) throw new Error(`${method} ${path}: ${j.value && (j.value.message || j.value.error)}`);
    return j.value;
  };
  const session = await wd('POST', '/session', {
    capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: process.env.MINIBROWSER || MINIBROWSER, args: ['--automation'] } } },
  });
  const sid = session.sessionId;
  const call = (method, path, body) => wd(method, `/session/${sid}${path}`, body);
  await call('POST', '/window/rect', { width, height: height + 100 }).catch(() => {});
  const stop = async () => {
    await Promise.race([wd('DELETE', `/session/${sid}`).catch(() => {}), sleep(5000)]);
    proc.kill();
    await sleep(300);
    proc.kill('SIGKILL');
  };
  return { call, stop, name: 'webkit' };
}

export class WebKitPage extends PolledPage {
  static async open(wk) {
    return new WebKitPage(wk.call);
  }
  constructor(call) {
    super();
    this.wd = call;
    this.engine = 'webkit';
  }
  async navigate(url) {
    this.clear();
    await this.wd('POST', '/url', { url });
    await this.eval(CONSOLE_TAP);
    this.startPolling();
  }
  async reload() {
    this.stopPolling();
    this.clear();
    await this.wd('POST', '/refresh', {});
    await this.eval(CONSOLE_TAP);
    this.startPolling();
  }
  async eval(expression) {
    const v = await this.wd('POST', '/execute/sync', { script: `return JSON.stringify(${expression});`, args: [] });
    return v === null || v === undefined ? v : JSON.parse(v);
  }
  async evalAsync(expression) {
    const v = await this.wd('POST', '/execute/async', {
      script: `const done = arguments[arguments.length - 1]; Promise.resolve(${expression}).then((v) => done(JSON.stringify(v)));`,
      args: [],
    });
    return v === null || v === undefined ? v : JSON.parse(v);
  }
  // WebKitGTK's touch actions arrive as mouse events; a pointer tap is what it has.
  async tap(fx, fy, box = undefined) {
    const r = box || (await this.canvasBox());
    const x = Math.round(r.x + fx * r.w), y = Math.round(r.y + fy * r.h);
    await this.wd('POST', '/actions', {
      actions: [{
        type: 'pointer', id: 'finger', parameters: { pointerType: 'touch' },
        actions: [{ type: 'pointerMove', x, y, origin: 'viewport' }, { type: 'pointerDown', button: 0 },
          { type: 'pointerUp', button: 0 }],
      }],
    });
  }
  async screenshot(path) {
    await shot(path, () => this.wd('GET', '/screenshot'));
  }
}
