// What the page's tests and its benchmark share: Debian's Chromium (or the
// one CHROMIUM names, or the first on PATH) driven by playwright-core, the
// built page, the command line to hold it against, and a temporary folder.
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const pagePath = process.env.GLEANTXT_PAGE || path.join(root, 'build-web/gleantxt.html');
export const pageUrl = pathToFileURL(pagePath).href;
export const program = process.env.GLEANTXT_BINARY || path.join(root, 'build-test/gleantxt');

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const folder of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(folder, name);
      if (fs.existsSync(candidate)) return candidate;
    }
  }
  throw new Error('No Chromium found: put chromium on PATH or name it in CHROMIUM');
}

export async function launch() {
  // Chromium refuses to start as root with its sandbox; anyone else keeps it.
  const asRoot = typeof process.getuid === 'function' && process.getuid() === 0;
  return chromium.launch({
    executablePath: findChromium(),
    chromiumSandbox: !asRoot,
    args: ['--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run'],
  });
}

export function tempFolder(name) {
  return fs.mkdtempSync(path.join(os.tmpdir(), `gleantxt-${name}-`));
}

// Runs the command line; gives its status, standard output and error.
export function run(args, options = {}) {
  const result = spawnSync(program, args, { cwd: options.cwd, input: options.input, maxBuffer: 1 << 28 });
  return { status: result.status, stdout: result.stdout, stderr: result.stderr.toString('utf8') };
}

// Every file below a folder, by its path relative to it ('/' between).
export function treeOf(folder) {
  const files = new Map();
  const walk = (at, below) => {
    for (const entry of fs.readdirSync(at, { withFileTypes: true })) {
      const full = path.join(at, entry.name);
      const relative = below === '' ? entry.name : `${below}/${entry.name}`;
      if (entry.isDirectory()) walk(full, relative);
      else files.set(relative, fs.readFileSync(full));
    }
  };
  if (fs.existsSync(folder)) walk(folder, '');
  return files;
}

// count Program editor files of about bytes each in folders folders of
// dir, written by the benchmark's own generator, built here once.
let makeSources = null;
export function makePrograms(dir, folders, count, bytes) {
  if (makeSources === null) {
    makeSources = path.join(tempFolder('make'), 'make_sources');
    execFileSync('g++', ['-O2', '-std=c++20', path.join(root, 'bench/MakeSources.cpp'), '-o', makeSources]);
  }
  execFileSync(makeSources, ['--programs', dir, String(folders), String(count), String(bytes)]);
}

export { execFileSync };
