// Passes glTF files through the Khronos glTF validator. Prints every message and exits 1 when
// any file has an error or a warning (infos and hints are printed, not counted).
// Usage: node validate.mjs FILE...
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import validator from 'gltf-validator';

const files = process.argv.slice(2);
if (files.length === 0) {
    console.error('usage: node validate.mjs FILE...');
    process.exit(2);
}

let failed = 0;
for (const file of files) {
    let report;
    try {
        const data = new Uint8Array(await readFile(file));
        report = await validator.validateBytes(data, {
            uri: path.basename(file),
            maxIssues: 0,
            externalResourceFunction: (uri) =>
                readFile(path.resolve(path.dirname(file), decodeURIComponent(uri))).then((b) => new Uint8Array(b)),
        });
    } catch (e) {
        console.log(`${file}: cannot be validated: ${e}`);
        failed++;
        continue;
    }
    const { numErrors, numWarnings, numInfos, numHints, messages } = report.issues;
    for (const m of messages) console.log(`${file}: ${['error', 'warning', 'info', 'hint'][m.severity]} ${m.code} ${m.pointer ?? ''}: ${m.message}`);
    console.log(`${file}: ${numErrors} errors, ${numWarnings} warnings, ${numInfos} infos, ${numHints} hints`);
    if (numErrors > 0 || numWarnings > 0) failed++;
}
process.exit(failed > 0 ? 1 : 0);
