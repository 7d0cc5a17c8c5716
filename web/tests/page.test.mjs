// The page in a real browser, opened from disk, held against the command
// line: every text, name, status and message the page shows is what
// `gleantxt -t` gives for the same files, and the zip it hands back is the
// tree -t writes.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync, launch, makePrograms, pageUrl, root, run, tempFolder, treeOf } from './browser.mjs';

const samples = process.env.GLEANTXT_SAMPLES || path.join(root, '../shared/samples');
const sampleNames = ['opolua_Music', 'opldev_TESTOPX2', 'opldev_TOPXCLBK'];
const haveSamples = sampleNames.every((name) => fs.existsSync(path.join(samples, name)));
const work = tempFolder('page');
const utf8 = new TextDecoder('utf-8');

let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  await browser?.close();
  fs.rmSync(work, { recursive: true, force: true });
});

// A page of its own, with every request it and its worker make logged.
async function openPage(options = {}) {
  const context = await browser.newContext({ acceptDownloads: true, ...options });
  const page = await context.newPage();
  const requests = [];
  context.on('request', (request) => requests.push(request.url()));
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(pageUrl);
  return { page, context, requests, errors };
}

// Gives the files to an input of the page and waits for the run to end.
async function choose(page, role, files) {
  const runs = Number(await page.evaluate(() => document.body.dataset.runs || 0));
  await page.setInputFiles(`input[type=file][data-role=${role}]`, files);
  await page.waitForFunction((before) => Number(document.body.dataset.runs || 0) > before, runs, { timeout: 60000 });
}

async function resultsOf(page) {
  return page.$$eval('[data-role=result]', (items) => items.map((item) => ({
    name: item.dataset.name,
    status: item.dataset.status,
    text: item.querySelector('pre')?.textContent ?? null,
    message: item.querySelector('[data-role=message]')?.textContent ?? '',
  })));
}

function write(file, bytes) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, bytes);
}

// A backup as a Series 5 leaves one: programs with and without an ending
// in folders of their own, documents of other applications, a program cut
// short.
function makeBackup(folder) {
  const sample = (name) => fs.readFileSync(path.join(samples, name));
  write(path.join(folder, 'System/Apps/Music/Music'), sample('opolua_Music'));
  write(path.join(folder, 'Documents/OPL/TESTOPX2.OPL'), sample('opldev_TESTOPX2'));
  write(path.join(folder, 'Documents/OPL/TOPXCLBK'), sample('opldev_TOPXCLBK'));
  write(path.join(folder, 'Documents/Letter'), 'Dear Sir\x06Regards\x06');
  write(path.join(folder, 'Documents/notes.txt'), 'Shopping: milk\n');
  write(path.join(folder, 'Damaged/Cut'), sample('opolua_Music').subarray(0, 500));
  write(path.join(folder, 'greeting.opl'), fs.readFileSync(path.join(root, 'samples/greeting.opl')));
}

// What -t makes of the sources: the tree it writes, its lines on standard
// error and its summary (-v adds a line for each text and the summary).
function commandLine(sources, cwd) {
  const target = path.join(cwd, `texts-${Math.random().toString(36).slice(2)}`);
  const plain = run(['-t', target, ...sources], { cwd });
  fs.rmSync(target, { recursive: true, force: true });
  const verbose = run(['-v', '-t', target, ...sources], { cwd });
  return {
    tree: treeOf(target),
    lines: plain.stderr.split('\n').filter((line) => line !== ''),
    summary: verbose.stderr.trimEnd().split('\n').at(-1),
  };
}

// Each text the page shows is the text -t wrote under the same name, byte
// for byte; a program -t keeps nothing of is held against --stdout, which
// keeps its whole lines.
function assertSameTexts(results, expected, sourceOf) {
  for (const result of results.filter((r) => r.text !== null)) {
    const written = expected.tree.get(result.name) ?? run(['--stdout', sourceOf(result)]).stdout;
    assert.equal(Buffer.from(result.text, 'utf8').compare(written), 0, `the text of ${result.name}`);
  }
}

describe('programs to texts', { skip: !haveSamples && `the samples are not in ${samples}` }, () => {
  test('three chosen programs and a chosen non-program give -t\'s texts and messages', async () => {
    const { page, requests, errors } = await openPage();
    const folder = path.join(work, 'chosen');
    fs.mkdirSync(folder, { recursive: true });
    for (const name of sampleNames) fs.copyFileSync(path.join(samples, name), path.join(folder, name));
    fs.copyFileSync(path.join(samples, 'opolua_Music.reference.txt'), path.join(folder, 'Music.reference.txt'));
    const names = [...sampleNames, 'Music.reference.txt'];
    await choose(page, 'files', names.map((name) => path.join(folder, name)));
    const results = await resultsOf(page);
    const expected = commandLine(names, folder);
    assert.deepEqual(results.map((r) => [r.name, r.status]), [
      ['', 'failed'], ['opldev_TESTOPX2.txt', 'converted'], ['opldev_TOPXCLBK.txt', 'converted'],
      ['opolua_Music.txt', 'converted'],
    ]);
    assertSameTexts(results, expected, (r) => path.join(folder, r.name.replace(/\.txt$/, '')));
    assert.deepEqual(results.map((r) => r.message).filter((m) => m !== ''), expected.lines);
    assert.equal(await page.textContent('[data-role=summary]'), expected.summary);
    assert.deepEqual(errors, []);
    assert.deepEqual(requests, [pageUrl]);
  });

  test('a backup folder: names, skips, a damaged program kept, and the zip of it all is -t\'s tree', async () => {
    const { page, requests } = await openPage();
    const backup = path.join(work, 'backup');
    makeBackup(backup);
    await choose(page, 'folder', backup);
    const results = await resultsOf(page);
    const expected = commandLine(['backup'], work);
    const byStatus = (status) => results.filter((r) => r.status === status).map((r) => r.name);
    assert.deepEqual(byStatus('converted').sort(), [...expected.tree.keys()].sort());
    assert.deepEqual(byStatus('kept-damaged'), ['Damaged/Cut.txt']);
    assert.equal(byStatus('skipped').length, 2);
    assertSameTexts(results, expected, (r) => path.join(backup, r.name.replace(/\.txt$/, '')));
    // The command line names the damaged program in the same words.
    assert.deepEqual(results.map((r) => r.message).filter((m) => m !== ''), expected.lines);
    assert.equal(await page.textContent('[data-role=summary]'), expected.summary);

    const [download] = await Promise.all([page.waitForEvent('download'), page.click('button[data-role=download-all]')]);
    const unpacked = path.join(work, 'unpacked');
    fs.mkdirSync(unpacked);
    execFileSync('bsdtar', ['-xf', await download.path(), '-C', unpacked]);
    const zipped = treeOf(unpacked);
    const kept = results.filter((r) => r.status === 'kept-damaged');
    assert.deepEqual([...zipped.keys()].sort(), [...expected.tree.keys(), ...kept.map((r) => r.name)].sort());
    for (const [name, bytes] of expected.tree) assert.equal(zipped.get(name).compare(bytes), 0, name);
    for (const r of kept) assert.equal(zipped.get(r.name).toString('utf8'), r.text);
    assert.deepEqual(requests, [pageUrl]);
  });

  test('a zip of a backup is read as its folder', async () => {
    const { page } = await openPage();
    const backup = path.join(work, 'zipped/backup');
    makeBackup(backup);
    const zip = path.join(work, 'zipped/backup-1999.zip');
    execFileSync('bsdtar', ['--format', 'zip', '-cf', zip, '-C', backup, '.']);
    await choose(page, 'files', [zip]);
    const results = await resultsOf(page);
    const expected = commandLine(['backup'], path.dirname(backup));
    const converted = results.filter((r) => r.status === 'converted');
    assert.deepEqual(converted.map((r) => r.name).sort(), [...expected.tree.keys()].sort());
    for (const r of converted) assert.equal(Buffer.from(r.text, 'utf8').compare(expected.tree.get(r.name)), 0, r.name);
    assert.match(await page.textContent('[data-role=summary]'), /^Converted 4 programs, skipped 2 other files, 1 failed$/);
  });

  test('one text downloads under its name, its bytes -t\'s', async () => {
    const { page } = await openPage();
    await choose(page, 'files', [path.join(root, 'samples/greeting.opl')]);
    const [download] = await Promise.all([
      page.waitForEvent('download'), page.click('[data-role=result][data-name="greeting.txt"] summary'),
    ].slice(0, 1).concat([page.click('[data-role=result][data-name="greeting.txt"] button[data-role=download]')]));
    assert.equal(download.suggestedFilename(), 'greeting.txt');
    const expected = run(['--stdout', path.join(root, 'samples/greeting.opl')]).stdout;
    assert.equal(fs.readFileSync(await download.path()).compare(expected), 0);
  });
});

describe('thousands of programs', () => {
  test('2,000 programs: the progress bar moves and the page answers input meanwhile', async () => {
    const { page, context } = await openPage();
    // A slow laptop's speed, so that the run lasts long enough to be met
    // while it goes, and the page must answer all the same.
    await (await context.newCDPSession(page)).send('Emulation.setCPUThrottlingRate', { rate: 4 });
    const many = path.join(work, 'many');
    makePrograms(many, 20, 2000, 20480);
    // The page's own clock: a timer that runs late tells a page that did
    // not answer; the bar's value is read at each turn.
    await page.evaluate(() => {
      const bar = document.querySelector('[data-role=progress]');
      window.seen = { values: [], longest: 0 };
      let last = performance.now();
      let wasRunning = false;
      window.ticking = setInterval(() => {
        const now = performance.now();
        const running = document.body.dataset.state === 'running';
        if (running) window.seen.values.push(bar.value);
        // Between two turns of the run: the browser's own filling of the
        // file input before it is not the page's.
        if (running && wasRunning) window.seen.longest = Math.max(window.seen.longest, now - last);
        last = now;
        wasRunning = running;
      }, 10);
    });
    const runs = Number(await page.evaluate(() => document.body.dataset.runs || 0));
    await page.setInputFiles('input[type=file][data-role=folder]', many);
    // Input while it converts: the first result opened by a click, and
    // the direction switch reached and left by the keyboard.
    await page.waitForSelector('[data-role=result]');
    const running = await page.evaluate(() => document.body.dataset.state);
    await page.click('[data-role=result] summary');
    const openedWhileRunning = await page.evaluate(() => ({
      open: document.querySelector('[data-role=result] details').open,
      state: document.body.dataset.state,
    }));
    await page.waitForFunction((before) => Number(document.body.dataset.runs || 0) > before, runs, { timeout: 120000 });
    const seen = await page.evaluate(() => window.seen);
    assert.equal(running, 'running');
    assert.deepEqual(openedWhileRunning, { open: true, state: 'running' });
    const between = new Set(seen.values.filter((value) => value > 0 && value < 2000));
    assert.ok(between.size >= 3, `the bar stood at ${[...between].join(', ')} on its way`);
    assert.ok(seen.longest < 500, `the page did not answer for ${Math.round(seen.longest)} ms`);
    assert.equal(await page.locator('[data-role=result][data-status=converted]').count(), 2000);
    assert.equal(await page.textContent('[data-role=summary]'), 'Converted 2,000 programs, skipped 0 other files, 0 failed');
  });
});

describe('for everyone', () => {
  test('every control is labelled and reached by the keyboard; a result opens with Enter', async () => {
    const { page } = await openPage();
    await choose(page, 'files', [path.join(root, 'samples/greeting.opl')]);
    for (const selector of ['input[data-role=files]', 'input[data-role=folder]', '[data-role=direction]',
      'button[data-role=download-all]', '[data-role=progress]']) {
      const label = await page.locator(selector).evaluate((element) => element.labels?.[0]?.textContent
        || element.getAttribute('aria-label') || element.textContent);
      assert.ok(label && label.trim() !== '', `${selector} has a label`);
    }
    assert.equal(await page.getAttribute('[data-role=summary]', 'role'), 'status');
    const reached = [];
    for (let i = 0; i < 8; ++i) {
      await page.keyboard.press('Tab');
      reached.push(await page.evaluate(() => document.activeElement.dataset.role || document.activeElement.tagName));
    }
    for (const role of ['direction', 'files', 'folder', 'download-all', 'SUMMARY']) assert.ok(reached.includes(role), `${role} in ${reached}`);
    await page.focus('[data-role=result] summary');
    await page.keyboard.press('Enter');
    assert.equal(await page.locator('[data-role=result] details').evaluate((details) => details.open), true);
  });

  test('readable on a phone: nothing wider than the screen, and the line that nothing leaves the machine', async () => {
    const { page } = await openPage({ viewport: { width: 360, height: 740 }, isMobile: true, hasTouch: true });
    await choose(page, 'files', [path.join(root, 'samples/greeting.opl')]);
    await page.click('[data-role=result] summary');
    const widths = await page.evaluate(() => ({ page: document.documentElement.scrollWidth, screen: window.innerWidth }));
    assert.ok(widths.page <= widths.screen, `the page is ${widths.page} px wide on a screen of ${widths.screen}`);
    assert.match(await page.textContent('[data-role=privacy]'), /Nothing leaves your machine/);
    if (process.env.GLEANTXT_SCREENSHOT_PHONE) await page.screenshot({ path: process.env.GLEANTXT_SCREENSHOT_PHONE, fullPage: true });
  });

  test('the bundled sample, as the README shows it', async () => {
    const { page } = await openPage({ viewport: { width: 1000, height: 800 } });
    await choose(page, 'files', [path.join(root, 'samples/greeting.opl')]);
    await page.click('[data-role=result] summary');
    const shot = process.env.GLEANTXT_SCREENSHOT || path.join(work, 'page.png');
    await page.screenshot({ path: shot, fullPage: true });
    assert.ok(fs.statSync(shot).size > 10000);
  });
});
