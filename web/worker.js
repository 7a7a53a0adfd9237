// SPDX-FileCopyrightText: 2026 The blockbraider authors
// SPDX-License-Identifier: MIT

// The page's worker. It runs the tool's own main, a fresh instance for each file, on the file in
// memory, and sends back what the command line would have left: the exit status, the diagnostic,
// the file's bytes, and whether the run changed any of them. The page puts its source together: create_blockbraider (the tool) and
// blockbraider_wasm (its code, in base64) come first.
'use strict';

const compiled = WebAssembly.compile(
  Uint8Array.from(atob(blockbraider_wasm), (c) => c.charCodeAt(0)));

async function run(bytes) {
  const code = await compiled;
  let diagnostic = '';
  const tool = await create_blockbraider({
    instantiateWasm(imports, done) {
      WebAssembly.instantiate(code, imports).then((instance) => done(instance, code));
      return {};
    },
    print() {},
    printErr(line) { diagnostic += line + '\n'; },
  });
  tool.FS.writeFile('/file', bytes);
  const status = tool.callMain(['/file']);
  const after = tool.FS.readFile('/file');
  return { status, diagnostic, changed: !same(after, bytes), bytes: after };
}

// Compares four bytes at a time: a byte at a time takes longer than the run itself. Both arrays
// begin buffers of their own, so both views are aligned.
function same(a, b) {
  if (a.length !== b.length)
    return false;
  const words = a.length >>> 2;
  const a4 = new Uint32Array(a.buffer, 0, words);
  const b4 = new Uint32Array(b.buffer, 0, words);
  for (let i = 0; i < words; ++i)
    if (a4[i] !== b4[i])
      return false;
  for (let i = words * 4; i < a.length; ++i)
    if (a[i] !== b[i])
      return false;
  return true;
}

onmessage = async ({ data }) => {
  try {
    const result = await run(new Uint8Array(data.bytes));
    postMessage({ id: data.id, ...result }, [result.bytes.buffer]);
  } catch (error) {
    // The run never ended as the tool ends (the browser refused it memory, say): the page
    // writes nothing for that file.
    postMessage({ id: data.id, status: -1, diagnostic: `the browser stopped the run: ${error}\n` });
  }
};
