// SPDX-FileCopyrightText: 2026 The blockbraider authors
// SPDX-License-Identifier: MIT

// Puts the page together as one file: the template, with the tool's WebAssembly (in base64) and
// its script inlined into the worker's source, fflate (with its license) and the page's own
// script inlined, and a Content-Security-Policy that lets only those scripts and that style run
// and no request leave the page.
//   usage: node make_page.mjs OUT VERSION TEMPLATE ENGINE_JS ENGINE_WASM WORKER_JS PAGE_JS FFLATE_DIR
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';

const [out, version, template, engine, wasm, worker, page, fflate] = process.argv.slice(2);
const text = (path) => readFileSync(path, 'utf8');
const sha256 = (content) => `'sha256-${createHash('sha256').update(content).digest('base64')}'`;

const worker_source = [
  text(engine),
  `const blockbraider_wasm = '${readFileSync(wasm).toString('base64')}';`,
  text(worker),
].join('\n');
const script = [
  `/*! fflate, for the zip of many downloads:\n${text(`${fflate}/LICENSE`)}*/`,
  text(`${fflate}/umd/index.js`),
  text(page),
].join('\n');
for (const [name, content] of [['the worker', worker_source], ['the script', script]]) {
  if (/<\/script|<!--/i.test(content))
    throw new Error(`${name} holds text that would end its script element early`);
}

let html = text(template);
const style = html.match(/<style>([^]*?)<\/style>/)[1];
const policy = [
  "default-src 'none'",
  `script-src ${sha256(script)} 'wasm-unsafe-eval'`,
  `style-src ${sha256(style)}`,
  'worker-src blob:',
  "base-uri 'none'",
  "form-action 'none'",
].join('; ');
// A function as the replacement, so that no '$' in the scripts is read as a pattern.
for (const [key, value] of [['@CSP@', policy], ['@VERSION@', version],
                            ['@WORKER@', worker_source], ['@SCRIPT@', script]])
  html = html.replaceAll(key, () => value);
writeFileSync(out, html);
