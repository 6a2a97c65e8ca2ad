// The page around the game: loading bar, the 9:16 canvas box, safe area, vibration, the
// persistent file store, and the end screen. The game reaches it as Module.pinsmith
// (src/platform/backend/web/WebPage.cpp).
import * as payload from './payload.js';

const $ = (id) => document.getElementById(id);
const PERSIST = '/persist';  // IndexedDB-backed folder of the preferences store
const state = {
  progress: 0, firstFrameMs: null, frames: 0, gameTime: 0, frameMs: [], ended: null, syncs: 0, syncErrors: 0, error: null,
};
window.pinsmithState = state;  // read by tests and benchmarks

function setProgress(fraction, text) {
  state.progress = Math.max(state.progress, Math.min(1, fraction));
  $('fill').style.width = `${Math.round(state.progress * 100)}%`;
  if (text !== undefined) $('status').textContent = text;
}

function say(text, { again = false } = {}) {
  $('loading').hidden = true;
  $('message-text').textContent = text;
  $('again').hidden = !again;
  $('message').hidden = false;
  if (again) $('again').focus();
}

function hasWebGL2() {
  try {
    return !!document.createElement('canvas').getContext('webgl2');
  } catch (e) {
    return false;
  }
}

// The largest 9:16 box inside the page, CSS pixels.
function fitSize() {
  const vw = window.innerWidth, vh = window.innerHeight;
  let width = vw, height = Math.floor((vw * 16) / 9);
  if (height > vh) {
    height = vh;
    width = Math.floor((vh * 9) / 16);
  }
  return { width, height };
}

// The page's safe-area insets, as they fall on the game's box.
function safeInsets() {
  const cs = getComputedStyle($('safe'));
  const page = { top: parseFloat(cs.paddingTop) || 0, right: parseFloat(cs.paddingRight) || 0,
                 bottom: parseFloat(cs.paddingBottom) || 0, left: parseFloat(cs.paddingLeft) || 0 };
  const { width, height } = fitSize();
  const x = (window.innerWidth - width) / 2, y = (window.innerHeight - height) / 2;
  return {
    left: Math.max(0, page.left - x), right: Math.max(0, page.right - x),
    top: Math.max(0, page.top - y), bottom: Math.max(0, page.bottom - y),
  };
}

let syncing = false, syncAgain = false;
function syncFiles() {
  const FS = window.Module && Module.FS;
  if (!FS) return;
  if (syncing) {  // one at a time; the last write is always copied
    syncAgain = true;
    return;
  }
  syncing = true;
  FS.syncfs(false, (err) => {
    syncing = false;
    state.syncs++;
    if (err) {
      state.syncErrors++;
      console.warn('Preferences: the browser store refused the copy:', err);
    }
    if (syncAgain) {
      syncAgain = false;
      syncFiles();
    }
  });
}

// SDL's browser audio hands its context to this helper, which this toolchain's runtime lacks:
// resume the context on the first gesture.
const heldContexts = new Set();
window.autoResumeAudioContext = (ctx) => {
  if (ctx) heldContexts.add(ctx);
};

function resumeAudio() {
  for (const ctx of heldContexts) {
    if (ctx.state === 'suspended') ctx.resume();
  }
  const ctx = window.Module && Module.SDL2 && Module.SDL2.audioContext;
  if (ctx && ctx.state === 'suspended') ctx.resume();
}

async function start() {
  setProgress(0.02, 'Loading…');
  payload.startDownloads();
  // The navigation library loads beside the game, not before it; the game starts when both have.
  const navReady = import('./nav.js').then((m) => m.loadNavigation()).catch((e) => {
    console.warn('Navigation library did not load:', e);
    return null;
  });

  // Sound waits for the first tap, key or click: browsers hold audio until a gesture.
  for (const ev of ['pointerdown', 'touchstart', 'keydown', 'mousedown']) {
    window.addEventListener(ev, resumeAudio, { capture: true, passive: true });
  }
  // Rotation and resizes: the game reads fitSize() every frame; keep the page from scrolling.
  window.addEventListener('resize', () => window.scrollTo(0, 0));

  window.Module = {
    canvas: $('canvas'),
    // The testers' aids only when the address asks for them (?testers).
    arguments: ['--prefs', `${PERSIST}/prefs.db`].concat(
      new URLSearchParams(location.search).has('testers') ? ['--testers'] : []),
    pinsmithNav: null,
    locateFile: (path) => payload.fileUrl(path),
    pinsmith: {
      fitSize,
      safeInsets,
      vibrate(pattern) {
        if (navigator.vibrate) navigator.vibrate(pattern);
      },
      syncFiles,
      frameShown(gameSeconds) {
        const now = performance.now();
        if (state.frames === 0) {
          state.firstFrameMs = now;
          setProgress(1, '');
          $('loading').hidden = true;
          $('canvas').focus();
        } else if (state.recordFrames) {
          state.frameMs.push(now - state.lastFrameAt);
        }
        state.lastFrameAt = now;
        state.frames++;
        if (gameSeconds > state.gameTime) state.lastDt = gameSeconds - state.gameTime;
        state.gameTime = gameSeconds;
      },
      pending: payload.pending,
      settled: () => payload.fetchLater(Module.FS),
      // The game waits at a stage's set-up for a file still on its way.
      waiting(on) {
        if (on) payload.fetchLater(Module.FS, { first: true });
        $('loading').hidden = !on;
        payload.watch(on ? (f) => { $('fill').style.width = `${Math.round(f * 100)}%`; } : null);
      },
      ended(code) {
        state.ended = code;
        syncFiles();
        say('The game has ended.', { again: true });
      },
    },
    preRun: [() => {
      // Bring the preferences back from the browser's store before the game opens them.
      const FS = Module.FS;
      FS.mkdir(PERSIST);
      FS.mount(FS.filesystems.IDBFS, {}, PERSIST);
      Module.addRunDependency('persist');
      FS.syncfs(true, (err) => {
        if (err) console.warn('Preferences: the browser store could not be read:', err);
        Module.removeRunDependency('persist');
      });
      Module.addRunDependency('nav');
      navReady.then((nav) => {
        Module.pinsmithNav = nav;
        Module.removeRunDependency('nav');
      });
    }],
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    setStatus(text) {
      const m = /\((\d+(?:\.\d+)?)\/(\d+(?:\.\d+)?)\)/.exec(text || '');
      if (m && Number(m[2]) > 0) setProgress(0.1 + 0.8 * (Number(m[1]) / Number(m[2])), 'Loading…');
    },
    monitorRunDependencies(left) {
      if (left === 0) setProgress(0.95, 'Starting…');
    },
    onAbort(what) {
      state.error = String(what);
      say('Pinsmith stopped with an error. Reload the page to play again.');
    },
  };
  const script = document.createElement('script');
  script.src = payload.fileUrl('pinsmith.js');
  script.onerror = () => say('The game files could not be loaded. Check the connection and reload the page.');
  document.body.appendChild(script);
}

$('again').addEventListener('click', () => window.location.reload());

if (!hasWebGL2()) {
  say('Pinsmith needs WebGL 2, which this browser does not offer. Try a current browser, or turn on hardware acceleration.');
} else {
  // The loader paints first; the downloads start after it, so they never hold that paint up.
  // A page opened out of sight paints nothing (and runs no animation frames): it starts at once.
  if (document.visibilityState === 'hidden') start();
  else requestAnimationFrame(() => setTimeout(start, 0));
}
