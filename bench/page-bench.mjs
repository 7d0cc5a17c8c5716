// The browser page against the command line on the same programs, in one
// run: each round gives the folder to the page, then runs `gleantxt -j 1
// -t` over it, then has the same browser only read the folder's files, and
// prints the page's median time and the median ratios to -t with their
// spread, as bench/run.sh prints its rows: the page's own time (from the
// files given to it, the input's change, to the last result shown and laid
// out, as it keeps it in data-took); the whole time from the file input
// set, which adds the browser's listing of the folder and the test
// driver; and the floor no page can go below, the browser's reading of the
// same files alone, every one asked for at once from the input's change.
//
//   node bench/page-bench.mjs PROGRAM FOLDER ROUNDS
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { launch, pageUrl } from '../web/tests/browser.mjs';

const [program, folder, rounds = '5'] = process.argv.slice(2);
const texts = path.join(path.dirname(folder), 'page-bench-texts');

const browser = await launch();
const page = await browser.newPage();
await page.goto(pageUrl);
// The same page, its files taken from it at the input's change and only
// read.
const reader = await browser.newPage();
await reader.goto(pageUrl);
await reader.evaluate(() => {
  window.addEventListener('change', (event) => {
    event.stopImmediatePropagation();
    const start = performance.now();
    Promise.all(Array.from(event.target.files, (file) => file.arrayBuffer())).then(() => {
      window.readTook = performance.now() - start;
    });
  }, true);
});

async function readsAlone() {
  await reader.evaluate(() => { window.readTook = null; });
  await reader.setInputFiles('input[type=file][data-role=folder]', folder);
  await reader.waitForFunction(() => window.readTook !== null, null, { timeout: 600000, polling: 5 });
  return reader.evaluate(() => window.readTook);
}

async function throughPage() {
  const runs = Number(await page.evaluate(() => document.body.dataset.runs || 0));
  const start = performance.now();
  await page.setInputFiles('input[type=file][data-role=folder]', folder);
  await page.waitForFunction((before) => Number(document.body.dataset.runs || 0) > before, runs,
    { timeout: 600000, polling: 5 });
  const whole = performance.now() - start;
  return { own: Number(await page.evaluate(() => document.body.dataset.took)), whole };
}

function throughCommandLine() {
  fs.rmSync(texts, { recursive: true, force: true });
  const start = performance.now();
  const ran = spawnSync(program, ['-j', '1', '-t', texts, folder]);
  const took = performance.now() - start;
  if (ran.status !== 0) throw new Error(`gleantxt -t failed: ${ran.stderr}`);
  return took;
}

const median = (list) => {
  const sorted = [...list].sort((a, b) => a - b);
  const half = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[half] : (sorted[half - 1] + sorted[half]) / 2;
};

await throughPage();
throughCommandLine();
await readsAlone();
const pageTimes = [];
const own = [];
const whole = [];
const reads = [];
for (let round = 0; round < Number(rounds); ++round) {
  const a = await throughPage();
  const b = throughCommandLine();
  const c = await readsAlone();
  pageTimes.push(a.own);
  own.push(a.own / b);
  whole.push(a.whole / b);
  reads.push(c / b);
}
await browser.close();
fs.rmSync(texts, { recursive: true, force: true });
const spread = (list) => `${median(list).toFixed(2)} (${Math.min(...list).toFixed(2)}-${Math.max(...list).toFixed(2)})`;
console.log(`${'the page, 1,000 programs'.padEnd(34)} ${(median(pageTimes) / 1000).toFixed(3).padStart(8)}s` +
  `   -t-j1 ${spread(own)}   from-the-input/-t-j1 ${spread(whole)}   reads-alone/-t-j1 ${spread(reads)}`);
