// Compiling the page's WebAssembly, and the game's warm-up.
//
// The browser compiles a WebAssembly function the first time it runs, on the thread that runs
// it. The game's start ran SQLite, the glTF reader and the XML parser for the first time in
// three of its longest tasks on the page's main thread. So a worker gets the same compiled
// module, instantiates it for itself and runs those first (web/warm_up.cpp); the compiled code
// is shared, and the page's own instance finds it ready. The worker's instance has no file
// system and every import throws: the C++ side runs only the module's own code on the bytes
// the page hands it.

export async function fetchOk(url) {
  const r = await fetch(url, { credentials: 'same-origin' });
  if (!r.ok) throw new Error(`${url}: HTTP ${r.status}`);
  return r;
}

export async function compile(url) {
  try {
    return await WebAssembly.compileStreaming(fetchOk(url));
  } catch (e) {
    // A host that does not send application/wasm: the bytes, then.
    return WebAssembly.compile(await (await fetchOk(url)).arrayBuffer());
  }
}

// A worker run from its source text at a blob address (nothing more to download), sent
// `message` (and `transfer`) to start with. Its first message or its error settles `done`, once,
// with { message } or { error }, and ends it. Null, with `done` settled, when none could start.
export function sourceWorker(source, message, done, options = {}) {
  let worker = null;
  const finish = (outcome) => {
    if (!worker) return;
    worker.terminate();
    worker = null;
    done(outcome);
  };
  try {
    worker = new Worker(URL.createObjectURL(new Blob([source], { type: 'text/javascript' })), options);
    worker.onmessage = (e) => finish({ message: e.data });
    worker.onerror = (e) => finish({ error: e.message || 'the worker failed' });
    worker.postMessage(message);
  } catch (e) {
    if (worker) finish({ error: String((e && e.message) || e) });
    else done({ error: String((e && e.message) || e) });
    return null;
  }
  return worker;
}

// The worker's side. `names` are the module's (minified) names of the warm-up's entry, of
// malloc and of the memory, which the build reads from the program's loader.
function warmUpWorker() {
  let instance = null, names = null;
  const ran = [], failed = [];
  onmessage = ({ data }) => {
    if (data.module) {
      names = data.names;
      const imports = {};
      for (const i of WebAssembly.Module.imports(data.module)) {
        (imports[i.module] ??= {})[i.name] = () => { throw new Error(`it called ${i.module}.${i.name}`); };
      }
      try {
        instance = new WebAssembly.Instance(data.module, imports);
      } catch (e) {
        failed.push(`the instance: ${e.message}`);
      }
    } else if (data.end) {
      postMessage({ ran, failed });
    } else if (instance) {
      const ex = instance.exports;
      try {
        const n = data.bytes ? data.bytes.length : 0;
        const at = n ? ex[names.malloc](n) : 0;
        if (n) new Uint8Array(ex[names.memory].buffer, at, n).set(data.bytes);
        if (ex[names.run](data.part, at, n) === 1) ran.push(data.name);
        else failed.push(`${data.name}: it did not do what the game does`);
      } catch (e) {
        failed.push(`${data.name}: ${e.message}`);
      }
    }
  };
}

// The warm-up's parts, in the order the game's start reaches them (web/warm_up.cpp).
export const PART = { store: 0, model: 1, words: 2 };

// Starts the worker on `module`. `add(name, bytes)` queues a part; `finish()` settles with
// { ran, failed } (part names; reasons) once the queued parts have run, or with the reason the
// worker could not run at all. The game starts either way.
export function warmUpGame(module, names) {
  let settle;
  const result = new Promise((resolve) => { settle = resolve; });
  const ended = ({ message, error }) => settle(error ? { ran: [], failed: [error] } : message);
  let worker = null;
  if (!names || !names.run || !names.malloc || !names.memory) ended({ error: 'the build named no warm-up entry' });
  else worker = sourceWorker(`(${warmUpWorker})();`, { module, names }, ended);
  return {
    add(name, bytes) {
      if (!worker) return;
      if (bytes) worker.postMessage({ part: PART[name], name, bytes }, [bytes.buffer]);
      else worker.postMessage({ part: PART[name], name });
    },
    finish() {
      if (worker) worker.postMessage({ end: true });
      return result;
    },
  };
}
