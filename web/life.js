// The page's life around the game: what the browser must offer before anything is
// downloaded, sound after the first gesture, a hidden page paused and silent, the screen kept
// awake while a stage is played, storage the browser should not evict, and the service
// worker that keeps the game for offline play.

// The smallest module with a tail call (`return_call 0`): the game's coroutines need them.
const TAIL_CALL_MODULE = new Uint8Array([
  0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00,  // magic, version
  0x01, 0x04, 0x01, 0x60, 0x00, 0x00,              // one type: () -> ()
  0x03, 0x02, 0x01, 0x00,                          // one function of it
  0x0a, 0x06, 0x01, 0x04, 0x00, 0x12, 0x00, 0x0b,  // its body: return_call 0, end
]);

export function hasTailCalls() {
  try {
    return typeof WebAssembly === 'object' && WebAssembly.validate(TAIL_CALL_MODULE);
  } catch (e) {
    return false;
  }
}

export function hasWebGL2() {
  try {
    return !!document.createElement('canvas').getContext('webgl2');
  } catch (e) {
    return false;
  }
}

// The same question asked of an OffscreenCanvas in a worker: making a first WebGL context
// holds the thread that makes it for a long while on a phone, and this way it is not the
// page's. False when the browser cannot ask there, does not answer within `ms`, or says no
// (then the page asks on its own thread, which has the last word).
export function workerHasWebGL2(ms = 3000) {
  return new Promise((resolve) => {
    if (typeof Worker === 'undefined' || typeof OffscreenCanvas === 'undefined') {
      resolve(false);
      return;
    }
    let url = null, worker = null, timer = null;
    const done = (ok) => {
      clearTimeout(timer);
      if (worker) worker.terminate();
      if (url) URL.revokeObjectURL(url);
      resolve(ok);
    };
    try {
      const probe = "let ok = false; try { ok = !!new OffscreenCanvas(1, 1).getContext('webgl2'); } catch (e) {} postMessage(ok);";
      url = URL.createObjectURL(new Blob([probe], { type: 'text/javascript' }));
      worker = new Worker(url);
    } catch (e) {
      done(false);
      return;
    }
    timer = setTimeout(() => done(false), ms);
    worker.onmessage = (e) => done(e.data === true);
    worker.onerror = () => done(false);
  });
}

// What this browser lacks, with the versions that have it; empty when the game can run.
export async function missingFeatures() {
  const missing = [];
  if (!hasTailCalls()) {
    missing.push({ what: 'WebAssembly tail calls', since: 'Chrome 112, Firefox 121, Safari 18.2 (or later)' });
  }
  if (!(await workerHasWebGL2()) && !hasWebGL2()) {
    missing.push({ what: 'WebGL 2', since: 'Chrome 56, Firefox 51, Safari 15 (or later), with hardware acceleration on' });
  }
  return missing;
}

// Browsers let sound start at the end of a gesture (touchend, pointerup, click) or a key,
// not at touchstart or pointerdown.
export const GESTURES = ['touchend', 'pointerup', 'click', 'keydown'];

export class PageLife {
  constructor(state) {
    this.state = state;
    this.contexts = new Set();  // audio contexts the game plays through
    this.gestured = false;
    this.hidden = document.visibilityState === 'hidden';
    this.stopped = false;
    this.awakeWanted = false;
    this.scene = '';
    this.playScene = 'GamePlay';
    this.wakeLock = null;
    this.onLeave = () => {};
    this.onGesture = () => {};  // the game may open its sound device
    state.hidden = this.hidden;
    state.paused = false;
    state.wakeLock = false;
  }

  // The emscripten module (its main loop, SDL's audio context), once it exists.
  get Module() {
    return window.Module;
  }

  attach() {
    for (const ev of GESTURES) window.addEventListener(ev, () => this.gesture(), { capture: true, passive: true });
    document.addEventListener('visibilitychange', () => this.visibility());
    // A page closed or put in the back-forward cache: keep whatever was decided.
    window.addEventListener('pagehide', () => this.onLeave());
  }

  addAudioContext(ctx) {
    if (!ctx) return;
    this.contexts.add(ctx);
    if (this.hidden || this.stopped) ctx.suspend().catch(() => {});
  }

  allContexts() {
    const all = new Set(this.contexts);
    const sdl = this.Module && this.Module.SDL2 && this.Module.SDL2.audioContext;
    if (sdl) all.add(sdl);
    return all;
  }

  gesture() {
    this.gestured = true;
    if (this.hidden || this.stopped) return;
    this.onGesture();
    this.resumeAudio();
  }

  resumeAudio() {
    for (const ctx of this.allContexts()) {
      if (ctx.state === 'suspended') ctx.resume().catch(() => {});
    }
  }

  silence() {
    for (const ctx of this.allContexts()) {
      if (ctx.state === 'running') ctx.suspend().catch(() => {});
    }
  }

  visibility() {
    this.hidden = document.visibilityState === 'hidden';
    this.state.hidden = this.hidden;
    if (this.hidden) {
      this.onLeave();
      this.pause();
    } else if (!this.stopped) {
      this.resume();
    }
    this.updateWakeLock();
  }

  // The game's loop runs from its first frame until it ends.
  loopRunning() {
    return this.state.frames > 0 && this.state.ended === null;
  }

  pause() {
    this.silence();
    const M = this.Module;
    if (this.state.paused || !this.loopRunning() || !M || !M.pauseMainLoop) return;
    M.pauseMainLoop();
    this.state.paused = true;
  }

  resume() {
    const M = this.Module;
    if (this.state.paused && this.loopRunning() && M && M.resumeMainLoop) {
      M.resumeMainLoop();
      this.state.paused = false;
    }
    if (this.gestured) this.resumeAudio();
  }

  // The game has stopped here for good (handed over to another tab).
  stop() {
    this.stopped = true;
    this.pause();
    this.updateWakeLock();
  }

  sceneShown(name) {
    this.scene = name;
    this.updateWakeLock();
  }

  keepAwake(on) {
    this.awakeWanted = !!on;
    this.updateWakeLock();
  }

  // The screen stays on while a stage is played and the game asks for it; the browser drops
  // the lock whenever the page is hidden, so it is asked for again when the page shows.
  updateWakeLock() {
    const want = this.awakeWanted && this.scene === this.playScene && !this.hidden && !this.stopped;
    this.state.wakeWanted = want;
    if (!want) {
      if (this.wakeLock) this.wakeLock.release().catch(() => {});
      this.wakeLock = null;
      this.state.wakeLock = false;
      return;
    }
    if (this.wakeLock || this.wakeAsking || !navigator.wakeLock) return;
    this.wakeAsking = true;
    navigator.wakeLock.request('screen').then((lock) => {
      this.wakeAsking = false;
      this.wakeLock = lock;
      this.state.wakeLock = true;
      lock.addEventListener('release', () => {
        if (this.wakeLock === lock) this.wakeLock = null;
        this.state.wakeLock = false;
      });
      this.updateWakeLock();  // still wanted?
    }).catch((e) => {
      this.wakeAsking = false;
      this.state.wakeLockError = String(e && e.name);
    });
  }
}

// Asks the browser to keep the store even when space runs short.
export function askPersistentStorage(state) {
  if (!navigator.storage || !navigator.storage.persist) return;
  navigator.storage.persist().then((granted) => {
    state.persisted = granted;
  }).catch(() => {});
}

// After the game has started (so it never competes with the first download). A new build's
// worker waits until no tab runs the old one: it takes over at the next start.
export function registerServiceWorker(state) {
  if (!('serviceWorker' in navigator) || !window.isSecureContext) return;
  navigator.serviceWorker.register('sw.js').then((reg) => {
    state.serviceWorker = 'registered';
    navigator.serviceWorker.ready.then(() => {
      state.serviceWorker = 'ready';
    });
    return reg;
  }).catch((e) => {
    state.serviceWorker = `failed: ${e && e.message}`;
  });
}
