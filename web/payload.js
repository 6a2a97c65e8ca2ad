// The game's downloads as the page sees them: the content-hashed names the build gave the
// program's files (window.pinsmithFiles, written into index.html by the build), and the assets
// the first stage does without, fetched into the game's file system one after another in the
// order the stages need them. The game asks pending(path) and waits at a stage's set-up.
const files = window.pinsmithFiles || {};
let later = new Map((files.later || []).map((e) => [e.path, e]));  // path -> entry, until it lands
const total = [...later.values()].reduce((n, e) => n + (e.bytes || 0), 0);
let done = 0, started = false, watcher = null, asked = null;

// Starts downloads at once, so none waits for another: the program and its data once the
// loader has painted, the navigation library once they are in.
export function startDownloads(which = 'preload') {
  for (const p of files[which] || []) {
    const link = document.createElement('link');
    if (p.as === 'modulepreload') {
      link.rel = 'modulepreload';
    } else {
      link.rel = 'preload';
      link.as = p.as;
      if (p.as === 'fetch') link.crossOrigin = 'anonymous';
      if (p.type) link.type = p.type;
    }
    link.href = p.href;
    document.head.appendChild(link);
  }
}

export const fileUrl = (name) => (typeof files[name] === 'string' ? files[name] : name);

// The program's own names for what the warm-up worker calls (warm.js).
export const warmUpNames = () => files.warmUp || null;

export function pending(path) {
  if (!later.has(path)) return false;
  asked = path;
  return true;
}

// Fraction of the later bytes that have landed (1 when there are none).
export const laterProgress = () => (total > 0 ? done / total : 1);

// `fn(fraction)` after every file that lands; null stops.
export function watch(fn) {
  watcher = fn;
  if (fn) fn(laterProgress());
}

const pause = (ms) => new Promise((r) => setTimeout(r, ms));

async function fetchOne(FS, path, entry) {
  for (let attempt = 0; ; attempt++) {
    try {
      const r = await fetch(entry.url);
      if (!r.ok) throw new Error(`HTTP ${r.status}`);
      const bytes = new Uint8Array(await r.arrayBuffer());
      FS.mkdirTree(path.slice(0, path.lastIndexOf('/')));
      // Whole or not at all: the game never sees half a file.
      FS.writeFile(`${path}.part`, bytes);
      FS.rename(`${path}.part`, path);
      return;
    } catch (e) {
      // A phone loses its network now and then; the stage that needs the file waits meanwhile.
      console.warn(`Loading ${entry.url} failed (${e.message}); trying again`);
      await pause(Math.min(30000, 1000 * 2 ** attempt));
    }
  }
}

// Starts the later downloads once: when the game has its first stage set up, so they never
// hold it up, or when it waits for one of them, which then comes first.
export async function fetchLater(FS, { first = false } = {}) {
  if (first && asked && later.has(asked)) {
    const entry = later.get(asked);
    later.delete(asked);
    later = new Map([[asked, entry], ...later]);
  }
  if (started || !FS) return;
  started = true;
  while (later.size > 0) {
    const [path, entry] = later.entries().next().value;
    await fetchOne(FS, path, entry);
    later.delete(path);
    done += entry.bytes || 0;
    if (watcher) watcher(laterProgress());
  }
}
