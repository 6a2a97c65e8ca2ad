// The page around the game: loading bar, the 9:16 canvas box, safe area, vibration, the
// persistent file store, and the end screen. The game reaches it as Module.pinsmith
// (src/platform/backend/web/WebPage.cpp). One tab plays at a time (tabs.js); the page's
// life (sound, hiding, wake lock, offline) is in life.js.
import * as payload from './payload.js';
import { PageLife, askPersistentStorage, missingFeatures, registerServiceWorker } from './life.js';
import { StoreWriter, holdGame } from './tabs.js';
import { compile, warmUpGame } from './warm.js';

const $ = (id) => document.getElementById(id);
const PERSIST = '/persist';  // IndexedDB-backed folder of the preferences store
const params = new URLSearchParams(window.location.search);
// Pixels drawn per CSS pixel at most (?dpr=N): a phone at 3x draws 2.25 times fewer pixels at 2x.
const MAX_PIXEL_RATIO = Number(params.get('dpr')) > 0 ? Number(params.get('dpr')) : 2;
// The letterbox bars: the boot screen's cream while loading, the room's colour in play.
const BOOT_COLOUR = '#faede0';
const ROOM_COLOUR = '#a5b7b6';  // the treatment room's back wall as drawn
const state = {
  progress: 0, firstFrameMs: null, frames: 0, gameTime: 0, frameMs: [], ended: null, syncs: 0, syncErrors: 0, error: null,
  tab: 'starting',
};
window.pinsmithState = state;  // read by tests and benchmarks
const life = new PageLife(state);
let writer = null;
let gameLock = { release() {} };

function showFill(fraction) {
  $('fill').style.clipPath = `inset(0 ${100 - Math.round(fraction * 100)}% 0 0)`;
}

function setProgress(fraction, text) {
  state.progress = Math.max(state.progress, Math.min(1, fraction));
  showFill(state.progress);
  if (text !== undefined) $('status').textContent = text;
}

// A message over the page; `button` (a label and what it does) is optional.
function say(text, { again = false, button = null, detail = '' } = {}) {
  linkIcons();
  $('loading').hidden = true;
  $('message-text').textContent = text;
  $('message-detail').textContent = detail;
  $('message-detail').hidden = !detail;
  const b = $('again');
  if (again) button = { label: 'Play again', action: () => window.location.reload() };
  b.hidden = !button;
  if (button) {
    b.textContent = button.label;
    b.onclick = button.action;
  }
  $('message').hidden = false;
  if (button) b.focus();
}

// The largest 9:16 box inside the page, CSS pixels.
function measureFit() {
  const vw = window.innerWidth, vh = window.innerHeight;
  let width = vw, height = Math.floor((vw * 16) / 9);
  if (height > vh) {
    height = vh;
    width = Math.floor((vh * 9) / 16);
  }
  return { width, height };
}

// The page's safe-area insets, as they fall on the game's box.
function measureInsets() {
  const cs = getComputedStyle($('safe'));
  const page = { top: parseFloat(cs.paddingTop) || 0, right: parseFloat(cs.paddingRight) || 0,
                 bottom: parseFloat(cs.paddingBottom) || 0, left: parseFloat(cs.paddingLeft) || 0 };
  const { width, height } = measureFit();
  const x = (window.innerWidth - width) / 2, y = (window.innerHeight - height) / 2;
  return {
    left: Math.max(0, page.left - x), right: Math.max(0, page.right - x),
    top: Math.max(0, page.top - y), bottom: Math.max(0, page.bottom - y),
  };
}

// The game asks for the box and the insets every frame. They are measured when the page
// changes size instead: reading the window's size makes the browser lay the page out first
// whenever anything is pending, and that would happen inside the game's frame.
let measured = null;
function remeasure() {
  measured = { box: measureFit(), insets: measureInsets() };
}
function fitSize() {
  if (!measured) remeasure();
  return measured.box;
}
function safeInsets() {
  if (!measured) remeasure();
  return measured.insets;
}

// Changes to the page made while the game runs a frame go out in a task of their own, laid
// out at once, so the frame that asked for them does not carry the layout.
function betweenFrames(change) {
  setTimeout(() => {
    change();
    void document.body.offsetHeight;
  }, 0);
}

// After every write of the store, and when the page may be leaving.
let leaving = false;
function syncFiles({ closing = false } = {}) {
  if (leaving && !closing) return Promise.resolve();  // the leaving write follows at once
  return writer ? writer.write({ closing }) : Promise.resolve();
}

// SDL's browser audio hands its context to this helper, which this toolchain's runtime lacks:
// the page resumes it after the first gesture and silences it while hidden.
window.autoResumeAudioContext = (ctx) => life.addAudioContext(ctx);
// The game opens its sound device only at the first gesture: before one it could not play,
// and opening it would lengthen the start's task. A gesture while it loads is asked about.
life.onGesture = () => {
  const M = window.Module;
  if (!M || !M._ps_page_gesture) return;
  try {
    M._ps_page_gesture();
  } catch (e) {
    console.warn('The game could not open its sound:', e);
  }
};

// The page may be going away (hidden, then perhaps closed without another word): a result
// the game has decided is recorded, then the store is written out in one transaction that
// commits without waiting for this page again.
life.onLeave = () => {
  if (life.stopped) return Promise.resolve();
  const M = window.Module;
  if (M && M._ps_page_leaving && state.frames > 0) {
    leaving = true;
    try {
      M._ps_page_leaving();
    } catch (e) {
      console.warn('The game could not record its result on leaving:', e);
    } finally {
      leaving = false;
    }
  }
  return syncFiles({ closing: true });
};

// Another tab asked for the game (or took it): write the store, stop, say so.
async function handOver(why) {
  if (why === 'asked' && !life.stopped) await life.onLeave();
  life.stop();
  if (writer) writer.stopped = true;
  state.tab = 'taken over';
  say('Pinsmith is now playing in another tab.', {
    button: { label: 'Play here', action: () => { sessionStorage.setItem('pinsmith-take', '1'); window.location.reload(); } },
  });
}

function pixelRatio() {
  return Math.min(window.devicePixelRatio || 1, MAX_PIXEL_RATIO);
}

// The home-screen manifest and the icons play no part in the first stage: linked once the room
// is up (or the page says why it is not), so that their fetches wait for the game's own.
function linkIcons() {
  if (linkIcons.done) return;
  linkIcons.done = true;
  const link = (rel, href, sizes) => {
    const l = document.createElement('link');
    l.rel = rel;
    l.href = href;
    if (sizes) l.setAttribute('sizes', sizes);
    document.head.appendChild(l);
  };
  for (const old of document.querySelectorAll('link[rel="icon"]')) old.remove();
  link('manifest', 'manifest.webmanifest');
  link('icon', 'icons/favicon.ico', '16x16 32x32');
  link('apple-touch-icon', 'icons/icon-192.png');
}

function sceneShown(name) {
  life.sceneShown(name);
  if (name === life.playScene) linkIcons();
  const colour = name === life.playScene ? ROOM_COLOUR : BOOT_COLOUR;
  betweenFrames(() => document.documentElement.style.setProperty('--bars', colour));
}

// What the warm-up worker runs the game's model and word-list code on (warm.js): the smallest
// model of the first stage's data, and a word list, both in the data the game waits for.
const WARM_UP_FILES = [['model', '/assets/Models/Hand.glb'], ['words', '/assets/Resources/XML/Help.xml']];
let warmUp = null;

// Once the data is in (the count of what the game waits for reaches nought more than once);
// at the latest at the first frame, with what is there.
function feedWarmUp(FS, { last = false } = {}) {
  if (!warmUp || (!last && !WARM_UP_FILES.every(([, path]) => FS.analyzePath(path).exists))) return;
  for (const [name, path] of WARM_UP_FILES) {
    try {
      warmUp.add(name, FS.readFile(path));
    } catch (e) {
      console.warn(`Warm-up: ${path} is not in the game's data`);
    }
  }
  warmUp.finish().then((outcome) => {
    state.gameWarm = outcome;
    if (outcome.failed.length) console.warn('Warm-up:', outcome.failed.join('; '));
  });
  warmUp = null;
}

async function start() {
  const loaderShownAt = performance.now();  // the loader has painted
  setProgress(0.02, 'Loading…');
  payload.startDownloads();
  // The navigation library loads once the game's own files are in, so it never shares the
  // network with them; the game starts without it and only a stage's set-up, which builds the
  // walkway, waits for it.
  let navStarted = false;
  const startNavigation = () => {
    if (navStarted) return;
    navStarted = true;
    payload.startDownloads('navPreload');
    import('./nav.js').then((m) => m.loadNavigation()).catch((e) => {
      console.warn('Navigation library did not load:', e);
      return null;
    }).then((nav) => {
      Module.pinsmithNav = nav;
      Module.pinsmithNavSettled = true;
      if (nav) nav.warm.then((ok) => { state.navWarm = ok; });
    });
  };

  // Rotation and resizes: measured again for the game's next frame; keep the page from scrolling.
  window.addEventListener('resize', () => {
    window.scrollTo(0, 0);
    remeasure();
  });
  remeasure();

  window.Module = {
    canvas: $('canvas'),
    // The testers' aids only when the address asks for them (?testers).
    arguments: ['--prefs', `${PERSIST}/prefs.db`].concat(
      new URLSearchParams(location.search).has('testers') ? ['--testers'] : []),
    pinsmithNav: null,
    locateFile: (path) => payload.fileUrl(path),
    // Compiled here, so that the warm-up worker gets the same module; the store's part can
    // start at once, the others once the data is in.
    instantiateWasm(imports, receive) {
      compile(payload.fileUrl('pinsmith.wasm')).then((module) => {
        warmUp = warmUpGame(module, payload.warmUpNames());
        warmUp.add('store');
        return WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module));
      }).catch((e) => Module.onAbort(`the program could not be compiled: ${e}`));
      return {};
    },
    pinsmith: {
      fitSize,
      pixelRatio,
      sceneShown,
      keepAwake: (on) => life.keepAwake(on),
      gestured: () => life.gestured,
      safeInsets,
      vibrate(pattern) {
        if (navigator.vibrate) navigator.vibrate(pattern);
      },
      syncFiles,
      loaderSeconds: () => (performance.now() - loaderShownAt) / 1000,
      frameShown(gameSeconds) {
        const now = performance.now();
        if (state.frames === 0) {
          feedWarmUp(Module.FS, { last: true });
          state.firstFrameMs = now;
          state.progress = 1;
          betweenFrames(() => {
            setProgress(1, '');
            $('loading').hidden = true;
            $('canvas').style.display = 'block';
            $('canvas').focus();
            askPersistentStorage(state);
            registerServiceWorker(state);
          });
        } else if (state.recordFrames) {
          state.frameMs.push(now - state.lastFrameAt);
        }
        state.lastFrameAt = now;
        state.frames++;
        if (state.frames === 1 && (life.hidden || life.stopped)) life.pause();
        if (gameSeconds > state.gameTime) state.lastDt = gameSeconds - state.gameTime;
        state.gameTime = gameSeconds;
      },
      pending: payload.pending,
      settled: () => payload.fetchLater(Module.FS),
      // The game waits at a stage's set-up for a file still on its way.
      waiting(on) {
        if (on) payload.fetchLater(Module.FS, { first: true });
        betweenFrames(() => { $('loading').hidden = !on; });
        payload.watch(on ? showFill : null);
      },
      ended(code) {
        state.ended = code;
        // Written out, then another tab may play.
        syncFiles().then(() => gameLock.release());
        say('The game has ended.', { again: true });
      },
    },
    preRun: [() => {
      // Bring the preferences back from the browser's store before the game opens them.
      const FS = Module.FS;
      FS.mkdir(PERSIST);
      FS.mount(FS.filesystems.IDBFS, {}, PERSIST);
      Module.addRunDependency('persist');
      writer = new StoreWriter(FS, FS.filesystems.IDBFS, PERSIST);
      window.pinsmithStore = writer;  // read by tests
      writer.onStale = () => handOver('stolen');
      writer.onDone = (stats) => {
        state.syncs = stats.writes;
        state.syncErrors = stats.errors;
        state.syncRefused = stats.refused;
      };
      // This tab holds the game now: its generation first, then the store as it is now.
      writer.claim((claimErr) => {
        if (claimErr) console.warn('Preferences: the browser store could not be opened:', claimErr);
        FS.syncfs(true, (err) => {
          if (err) console.warn('Preferences: the browser store could not be read:', err);
          Module.removeRunDependency('persist');
        });
      });
    }],
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    setStatus(text) {
      const m = /\((\d+(?:\.\d+)?)\/(\d+(?:\.\d+)?)\)/.exec(text || '');
      if (m && Number(m[2]) > 0) setProgress(0.1 + 0.8 * (Number(m[1]) / Number(m[2])), 'Loading…');
    },
    monitorRunDependencies(left) {
      if (left === 0) {
        feedWarmUp(Module.FS);
        setProgress(0.95, 'Starting…');
        void document.body.offsetHeight;  // laid out now, in this short task, not in the game's first frame
        startNavigation();
      }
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


// The game's WebGL context is made by the page, before the loader first paints: making it was
// the longest task of the game's start (half of opening the window, and more while the GPU
// process starts), and the browser hands the same context to the game's own request. So that
// request must want what this one made: an attribute it wants otherwise is reported
// (state.glDiffers, checked by the browser tests), since the game gets this context as it is.
const GL_MADE = { alpha: false, depth: true, stencil: false, antialias: false };
const GL_DEFAULTS = {
  alpha: true, depth: true, stencil: false, antialias: true, premultipliedAlpha: true,
  preserveDrawingBuffer: false, powerPreference: 'default', failIfMajorPerformanceCaveat: false, desynchronized: false,
};

function makeGameContext(canvas) {
  // At the window's size in device pixels, as SDL works it out (in single precision), so that
  // opening the window leaves the drawing buffer as it is (page-library.js).
  const box = fitSize(), ratio = Math.fround(pixelRatio());
  canvas.width = Math.floor(Math.fround(box.width * ratio));
  canvas.height = Math.floor(Math.fround(box.height * ratio));
  try {
    canvas.getContext('webgl2', GL_MADE);
  } catch (e) {
    console.warn('WebGL 2: the context could not be made ahead:', e);
  }
  const getContext = canvas.getContext;
  canvas.getContext = function (kind, wanted = {}) {
    if (kind === 'webgl2') {
      const value = (from, k) => (k in from ? from[k] : GL_DEFAULTS[k]);
      const differs = Object.keys(GL_DEFAULTS).filter((k) => value(wanted, k) !== value(GL_MADE, k));
      if (differs.length) {
        state.glDiffers = differs;
        console.warn(`WebGL 2: the game wants ${differs.join(', ')} otherwise than the context made ahead`);
      }
    }
    return getContext.call(this, kind, wanted);
  };
}

async function main() {
  // Before anything is downloaded: can this browser run the game at all?
  const missing = await missingFeatures();
  if (missing.length) {
    state.tab = 'unsupported';
    state.missing = missing.map((m) => m.what);
    say(`Pinsmith cannot run in this browser: it lacks ${missing.map((m) => m.what).join(' and ')}.`, {
      detail: missing.map((m) => `${m.what}: ${m.since}.`).join(' '),
    });
    return;
  }
  const takeNow = sessionStorage.getItem('pinsmith-take') === '1';
  sessionStorage.removeItem('pinsmith-take');
  const held = await holdGame({
    takeNow,
    busy: (takeOver) => {
      state.tab = 'busy';
      say('Pinsmith is open in another tab.', {
        button: { label: 'Play here', action: () => { say('Taking over…'); takeOver(); } },
      });
    },
    handOver,
  });
  gameLock = held;
  state.tab = 'playing';
  makeGameContext($('canvas'));
  $('message').hidden = true;
  $('loading').hidden = false;
  // The loader paints first; the downloads start after it, so they never hold that paint up.
  // A page opened out of sight paints nothing (and runs no animation frames): it starts at once.
  if (document.visibilityState === 'hidden') start();
  else requestAnimationFrame(() => setTimeout(start, 0));
}

life.attach();
main();
