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
  const changed = after.length !== bytes.length || after.some((byte, i) => byte !== bytes[i]);
  return { status, diagnostic, changed, bytes: after };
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
