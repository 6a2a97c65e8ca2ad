// One tab plays at a time, and the store in the browser's IndexedDB only ever moves forward.
//
// The tab that plays holds a Web Lock. A second tab shows that the game is open elsewhere and
// offers to take over: it asks the holder (over a BroadcastChannel) to hand over, the holder
// writes its store out, stops and lets the lock go, and the new tab then reads the store
// afresh. A holder that does not answer (a frozen tab) has its lock stolen.
//
// Every tab that starts playing raises a generation number kept beside the files in the
// store's own database; a tab writes only while the stored generation is still its own, so a
// tab that lost its lock can never write its older copy over a newer one.

const LOCK = 'pinsmith-play';
const CHANNEL = 'pinsmith-tabs';
const STEAL_AFTER_MS = 4000;
const GEN_KEY = 'pinsmith:generation';  // no timestamp field: the file sync never lists it
const FILE_STORE = 'FILE_DATA';         // the object store of emscripten's IndexedDB file system
const SCRATCH = /-(journal|wal|shm)$/;  // SQLite's files of a transaction under way

// Resolves once this tab holds the game, with release() to let it go (the game has ended).
// `busy(takeOver)` is called when another tab has it; calling takeOver() then asks that tab
// to hand over. `handOver()` is called (and awaited) when another tab asks for the game or
// has taken it; the lock goes once it is done.
export function holdGame({ busy, handOver, takeNow = false }) {
  if (!navigator.locks) return Promise.resolve({ locked: false, release() {} });  // an older browser: just play
  const channel = 'BroadcastChannel' in window ? new BroadcastChannel(CHANNEL) : null;
  let holding = false;
  return new Promise((resolveHeld) => {
    const granted = (lock) => {
      if (!lock) return undefined;
      holding = true;
      // Held until another tab asks for the game, or the game ends here.
      return new Promise((release) => {
        resolveHeld({ locked: true, release });
        if (channel) {
          channel.onmessage = async (ev) => {
            if (!ev.data || ev.data.type !== 'take-over') return;
            try {
              await handOver('asked');
            } finally {
              release();
            }
          };
        }
      });
    };
    const lost = (e) => {
      // Stolen by a tab that found this one unresponsive.
      if (holding && e && e.name === 'AbortError') handOver('stolen');
    };
    let waiting = null;
    const takeOver = () => {
      if (waiting) return;
      waiting = new AbortController();
      navigator.locks.request(LOCK, { signal: waiting.signal }, granted).catch(lost);
      if (channel) channel.postMessage({ type: 'take-over' });
      setTimeout(() => {
        if (holding) return;
        waiting.abort();
        navigator.locks.request(LOCK, { steal: true }, granted).catch(lost);
      }, STEAL_AFTER_MS);
    };
    if (takeNow) {
      takeOver();
      return;
    }
    navigator.locks.request(LOCK, { ifAvailable: true }, (lock) => {
      if (lock) return granted(lock);
      busy(takeOver);
      return undefined;
    }).catch(lost);
  });
}

// The persistent folder's files, written to its IndexedDB database in one transaction that
// checks the generation first (emscripten's own sync compares and writes in two steps, which
// a closing page does not live to finish).
export class StoreWriter {
  constructor(FS, idbfs, mountPoint) {
    this.FS = FS;
    this.idbfs = idbfs;
    this.mount = mountPoint;
    this.generation = null;
    this.stopped = false;
    this.onStale = () => {};
    this.onDone = () => {};  // after each write, with the counts
    this.stats = { writes: 0, errors: 0, refused: 0 };
  }

  db() {
    return this.idbfs && this.idbfs.dbs ? this.idbfs.dbs[this.mount] : null;
  }

  // Raises the stored generation and takes it as this tab's; calls done(err).
  claim(done) {
    this.idbfs.getDB(this.mount, (err, db) => {
      if (err) return done(err);
      try {
        const tx = db.transaction([FILE_STORE], 'readwrite');
        const store = tx.objectStore(FILE_STORE);
        const req = store.get(GEN_KEY);
        req.onsuccess = () => {
          const now = (req.result && req.result.generation) || 0;
          this.generation = now + 1;
          store.put({ generation: this.generation }, GEN_KEY);
        };
        tx.oncomplete = () => done(null);
        tx.onerror = () => done(tx.error);
      } catch (e) {
        done(e);
      }
      return undefined;
    });
  }

  // What the folder holds now: path -> record in the file system's own format.
  localEntries() {
    const { FS } = this;
    const out = new Map();
    const walk = (dir) => {
      for (const name of FS.readdir(dir)) {
        if (name === '.' || name === '..') continue;
        const path = `${dir}/${name}`;
        const st = FS.stat(path);
        if (FS.isDir(st.mode)) {
          out.set(path, { timestamp: st.mtime, mode: st.mode });
          walk(path);
        } else if (FS.isFile(st.mode) && !SCRATCH.test(name)) {
          out.set(path, { timestamp: st.mtime, mode: st.mode, contents: FS.readFile(path) });
        }
      }
    };
    walk(this.mount);
    return out;
  }

  // Writes the folder out; resolves when the write is done or refused. `closing`: the page
  // is going away, so every request goes out at once and the transaction is committed
  // without waiting for this page's callbacks.
  write({ closing = false } = {}) {
    const db = this.db();
    if (this.stopped || !db || this.generation === null) return Promise.resolve();
    let tx;
    try {
      tx = db.transaction([FILE_STORE], 'readwrite');
    } catch (e) {
      this.stats.errors++;
      console.warn('Preferences: the browser store refused the copy:', e);
      return Promise.resolve();
    }
    let settle;
    const settled = new Promise((r) => { settle = r; });
    const store = tx.objectStore(FILE_STORE);
    const entries = this.localEntries();
    const check = store.get(GEN_KEY);
    check.onsuccess = () => {
      const stored = check.result && check.result.generation;
      if (stored !== this.generation) {
        this.stats.refused++;
        this.onDone(this.stats);
        try {
          tx.abort();
        } catch (e) { /* already committing */ }
        this.stopped = true;
        console.warn(`Preferences: another tab has played since (store ${stored}, this tab ${this.generation}); not written`);
        this.onStale();
        return;
      }
      if (closing) return;
      // Files gone from the folder go from the store too.
      const keys = store.getAllKeys();
      keys.onsuccess = () => {
        for (const key of keys.result) {
          if (key !== GEN_KEY && String(key).startsWith(`${this.mount}/`) && !entries.has(key)) store.delete(key);
        }
      };
    };
    for (const [path, entry] of entries) store.put(entry, path);
    for (const path of entries.keys()) {
      for (const suffix of ['-journal', '-wal', '-shm']) store.delete(path + suffix);
    }
    tx.oncomplete = () => {
      this.stats.writes++;
      this.onDone(this.stats);
      settle();
    };
    tx.onabort = () => {
      this.onDone(this.stats);
      settle();
    };
    tx.onerror = (ev) => {
      if (tx.error && tx.error.name === 'AbortError') return;
      this.stats.errors++;
      console.warn('Preferences: the browser store refused the copy:', tx.error);
      if (ev && ev.preventDefault) ev.preventDefault();
    };
    if (closing && tx.commit) tx.commit();
    return settled;
  }
}
