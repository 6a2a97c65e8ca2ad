// Writes sw.js into a finished browser build: the service worker that precaches every file
// of the build (whatever their names), so after one visit the game starts offline. A new
// build's worker waits until every tab of the old one is closed: it takes over at the next
// start, never in the middle of a game.
//   node web/sw/make-sw.mjs <build folder> <folder holding node_modules/workbox-build>
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';
import { pathToFileURL } from 'node:url';

const [dir, tools] = process.argv.slice(2);
if (!dir || !tools) {
  console.error('usage: make-sw.mjs <build folder> <folder holding node_modules/workbox-build>');
  process.exit(2);
}
const { generateSW } = await import(pathToFileURL(join(tools, 'node_modules', 'workbox-build', 'build', 'index.js')).href);

const { count, size, warnings } = await generateSW({
  globDirectory: dir,
  globPatterns: ['**/*'],
  // Test output, build-system files, the linker's and the data step's own folders, and the
  // precompressed twins (the server picks those for the plain name; the cache holds each
  // file once).
  globIgnores: ['test/**', 'CMakeFiles/**', 'link/**', 'payload/**', '**/*.cmake', '**/*.ninja', '.ninja_*', 'CMakeCache.txt',
                '**/*.br', '**/*.gz', 'sw.js', 'workbox-*.js', '**/*.o', '**/*.a', 'compile_commands.json'],
  swDest: join(dir, 'sw.js'),
  // The game's data package and wasm are far above workbox's default limit.
  maximumFileSizeToCacheInBytes: 64 * 1024 * 1024,
  // Settings in the address (?dpr=...) open the same page.
  ignoreURLParametersMatching: [/.*/],
  navigateFallback: 'index.html',
  skipWaiting: false,
  clientsClaim: false,
  cleanupOutdatedCaches: true,
  inlineWorkboxRuntime: true,
  sourcemap: false,
  mode: 'production',
});
for (const w of warnings) console.warn(`service worker: ${w}`);
// The server sends a .br or .gz copy where there is one: fresh ones, never an older worker's.
const sw = readFileSync(join(dir, 'sw.js'));
writeFileSync(join(dir, 'sw.js.br'), brotliCompressSync(sw, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }));
writeFileSync(join(dir, 'sw.js.gz'), gzipSync(sw, { level: 9 }));
console.log(`service worker: ${count} files precached, ${(size / 1048576).toFixed(2)} MB`);
