// Which issue the page reads and how it comes: a file dropped on it or chosen with "open an
// issue" restarts the reader on that file, the last one asked for winning; a missing,
// unreadable, damaged or stalled issue goes the program's own way (the missing-file message,
// or the run-time error report under the closing line) with one line on the page saying what
// happened; an address on another site is never fetched, not even through a redirect; a
// large transfer shows how far it has come, and a chosen issue is held in the tab once.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, test} from 'node:test';

import * as web from './support.mjs';

const browserKit = await web.requireBrowser();
let browser;
let server;
let elsewhere;
let redFile;
let bigFile;
// The size of the large issue chosen: large enough that a second copy of it cannot hide in
// the tab's other memory, and that reading it takes far longer than reading a small one.
const BIG = 200 * 1024 * 1024;
const MIB = 1024 * 1024;
// The size of the issue whose transfer shows its progress.
const PACED = 5e6;

before(async () => {
  const site = web.publishSite();
  redFile = web.redIssue();
  bigFile = web.largeIssue(path.join(web.tempDir('big'), 'big.dat'), BIG);
  // A damaged issue: the sample cut off inside its directory.
  fs.writeFileSync(path.join(site, 'bad.dat'), fs.readFileSync(web.sampleIssue).subarray(0, 1000));
  fs.copyFileSync(web.sampleIssue, path.join(site, 'locked.dat'));
  fs.copyFileSync(redFile, path.join(site, 'red.dat'));
  // Another site, which lets any site read its issue (the red one).
  const otherSite = web.tempDir('elsewhere');
  fs.copyFileSync(redFile, path.join(otherSite, 'ARTICLES.DAT'));
  elsewhere = await web.serve(otherSite, {headers: {'Access-Control-Allow-Origin': '*'}});
  const redirect = (to) => (req, res) => res.writeHead(302, {Location: to()}).end();
  const sample = fs.readFileSync(web.sampleIssue);
  // Five megabytes of the red issue, its NEWS body moved to the very end: what shows on the
  // NEWS page came last.
  const red = fs.readFileSync(redFile);
  const [bodyAt, bodySize] = [red.readUInt32LE(76), red.readUInt32LE(80)];
  const fiveMegabytes = Buffer.alloc(PACED, 'movra ');
  red.copy(fiveMegabytes, 0, 0, bodyAt);
  red.copy(fiveMegabytes, fiveMegabytes.length - bodySize, bodyAt, bodyAt + bodySize);
  fiveMegabytes.writeUInt32LE(fiveMegabytes.length - bodySize, 76);
  server = await web.serve(site, {
    statuses: {'/locked.dat': 403},
    routes: {
      '/go': redirect(() => `${elsewhere.origin}/ARTICLES.DAT`),
      '/hop': redirect(() => '/go'),
      '/moved': redirect(() => '/red.dat'),
      // The headers and a few bytes, then nothing; or nothing at all.
      '/stalls': (req, res) => {
        res.writeHead(200, {'Content-Length': sample.length});
        res.write(sample.subarray(0, 1000));
      },
      '/silent': () => {},
      // The red issue in pieces 300 ms apart: slow, but never still for long.
      '/trickle': web.paced(fs.readFileSync(redFile), 8, 300),
      // Five megabytes a tenth at a time, with the length and without.
      '/sized': web.paced(fiveMegabytes, 10, 250),
      '/unsized': web.paced(fiveMegabytes, 10, 250, false),
    },
  });
  browser = await web.launch(browserKit);
});
after(async () => {
  await browser?.close();
  await server?.close();
  await elsewhere?.close();
  // The large files go with the folders they are in.
  for (const dir of [server?.root, bigFile && path.dirname(bigFile)]) {
    if (dir) fs.rmSync(dir, {recursive: true, force: true});
  }
});

// The page at `query`; with `stallMs`, the page gives up a transfer still for that long
// rather than for its own 10 s.
async function openPage(query = '', {stallMs, on = browser} = {}) {
  const page = await on.newPage({viewport: {width: 1500, height: 900}});
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  if (stallMs) await page.addInitScript((ms) => { window.movraStallMs = ms; }, stallMs);
  await page.goto(`${server.origin}/${query}`);
  return {page, errors};
}

const HOW_TO_OPEN = 'Drop an issue on the page, or use “open an issue”.';

function message(page) {
  return page.textContent('#message');
}

async function ended(page, timeout = 20000) {
  await page.waitForFunction(() => document.body.dataset.state === 'ended', null, {timeout});
}

async function choose(page, file) {
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#choose')]);
  await chooser.setFiles(file);
}

async function drop(page, file) {
  await page.evaluate(([name, bytes]) => {
    const data = new DataTransfer();
    data.items.add(new File([new Uint8Array(bytes)], name));
    document.getElementById('screen').dispatchEvent(
        new DragEvent('drop', {dataTransfer: data, bubbles: true, cancelable: true}));
  }, [path.basename(file), [...fs.readFileSync(file)]]);
}

async function reading(page, name, timeout = 20000) {
  await page.waitForFunction((name) => document.getElementById('message').textContent
                                 .startsWith(`Reading ${name}:`), name, {timeout});
}

// Into the NEWS page of the issue being read, from its intro.
async function toNews(page) {
  await web.inputAsked(page);
  await web.andWaitForInput(page, () => page.keyboard.press('Enter'));
  await web.andWaitForInput(page, () => page.keyboard.press('Enter'));
}

async function newsIsRed(page) {
  const {x, y} = web.cellPixel(40, 12);
  return JSON.stringify(await web.pixel(page, x, y)) === JSON.stringify(web.RED);
}

test('a file dropped on the page restarts the reader on it', {timeout: 60000}, async () => {
  const {page, errors} = await openPage();
  await toNews(page);
  assert.equal(await newsIsRed(page), false, 'the sample issue\'s NEWS');
  await drop(page, redFile);
  await reading(page, 'other.dat');
  await toNews(page);
  assert.equal(await newsIsRed(page), true, 'the dropped issue\'s NEWS');
  assert.deepEqual(errors, []);
  await page.close();
});

test('"open an issue" reads the file chosen', {timeout: 60000}, async () => {
  const {page} = await openPage();
  await web.inputAsked(page);
  await choose(page, redFile);
  await reading(page, 'other.dat');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
  await toNews(page);
  assert.equal(await newsIsRed(page), true);
  await page.close();
});

test('a missing, unreadable or damaged issue ends the program\'s way, with a line saying so',
     {timeout: 90000}, async () => {
  const cases = [
    {query: '', message: /^There is no issue at ARTICLES\.DAT\. Drop an issue on the page, or use “open an issue”\.$/,
     closing: /^>> movra issue number 2\n$/},
    {query: '?issue=locked.dat',
     message: /^locked\.dat could not be read: the server answered 403 Forbidden\. Drop/,
     closing: /^>> movra issue number 2\n$/},
    {query: '?issue=bad.dat',
     message: /^bad\.dat is damaged: the reader stopped with run-time error 100\. Drop/,
     closing: />> movra issue number 2\nRuntime error 100 at [0-9A-F]{4}:[0-9A-F]{4}\.\n$/},
  ];
  // Serve the missing case from a site without ARTICLES.DAT, for this test only.
  const issue = path.join(server.root, 'ARTICLES.DAT');
  fs.renameSync(issue, `${issue}.away`);
  try {
    for (const c of cases) {
      const {page, errors} = await openPage(c.query);
      await ended(page);
      assert.match(await message(page), c.message, c.query);
      assert.match(await page.textContent('#closing'), c.closing, c.query);
      assert.ok(await page.isVisible('#again'), c.query);
      assert.deepEqual(errors, [], c.query);
      await page.close();
    }
  } finally {
    fs.renameSync(`${issue}.away`, issue);
  }
});

test('an issue on another site is not fetched, not even through a redirect', {timeout: 90000},
     async () => {
  const other = `${elsewhere.origin}/ARTICLES.DAT`;
  const refused = (what) => new RegExp(
      `^Only an issue from this site can be opened by address, and ${what}\\. ${HOW_TO_OPEN}$`);
  for (const [query, why] of [
    [`?issue=${encodeURIComponent(other)}`,
     'http://127\\.0\\.0\\.1:\\d+/ARTICLES\\.DAT is not on it'],
    // This site sends the address on to the other one, directly or by way of itself.
    ['?issue=go', 'go leads to another site'],
    ['?issue=hop', 'hop leads to another site'],
  ]) {
    const {page, errors} = await openPage(query);
    await ended(page);
    assert.match(await message(page), refused(why), query);
    assert.deepEqual(elsewhere.requests, [], `${query}: nothing was asked of the other site`);
    assert.deepEqual(errors, [], query);
    await page.close();
  }
  // A redirect within the site is followed.
  const {page} = await openPage('?issue=moved');
  await reading(page, 'moved');
  await toNews(page);
  assert.equal(await newsIsRed(page), true);
  await page.close();
});

test('the file chosen or dropped last is read, however long the one before it takes',
     {timeout: 120000}, async () => {
  for (const [how, second] of [['chosen', choose], ['dropped', drop]]) {
    const {page, errors} = await openPage();
    await web.inputAsked(page);
    await choose(page, bigFile);
    await second(page, redFile);
    await reading(page, 'other.dat');
    // Long enough for the large file to have been read whole, had it been read on.
    const end = Date.now() + 5000;
    while (Date.now() < end) {
      assert.match(await message(page), /^Reading other\.dat:/, how);
      await page.waitForTimeout(100);
    }
    await toNews(page);
    assert.equal(await newsIsRed(page), true, `the ${how} issue's NEWS`);
    assert.deepEqual(errors, [], how);
    await page.close();
  }
  // An address still coming when a file is chosen is given up, and so is its stall.
  const {page} = await openPage('?issue=silent', {stallMs: 1000});
  await choose(page, redFile);
  await reading(page, 'other.dat');
  await page.waitForTimeout(2000);
  assert.match(await message(page), /^Reading other\.dat:/);
  await toNews(page);
  assert.equal(await newsIsRed(page), true);
  await page.close();
});

test('a transfer that stalls ends with a line saying so, and one that trickles is read',
     {timeout: 90000}, async () => {
  for (const [query, stallMs, said] of [['?issue=stalls', 1000, '1 s'],
                                        ['?issue=silent', 1500, '1.5 s'],
                                        ['?issue=stalls', undefined, '10 s']]) {
    const {page, errors} = await openPage(query, {stallMs});
    await ended(page, 30000);
    const name = query.slice('?issue='.length);
    assert.equal(await message(page),
                 `${name} could not be read: nothing came for ${said}. ${HOW_TO_OPEN}`);
    assert.match(await page.textContent('#closing'), /^>> movra issue number 2\n$/, query);
    assert.ok(await page.isVisible('#choose'), query);
    assert.deepEqual(errors, [], query);
    await page.close();
  }
  // Pieces 300 ms apart never leave the transfer still for a second.
  const {page} = await openPage('?issue=trickle', {stallMs: 1000});
  await reading(page, 'trickle');
  await toNews(page);
  assert.equal(await newsIsRed(page), true);
  await page.close();
});

test('a transfer of more than a megabyte shows how far it has come', {timeout: 60000},
     async () => {
  for (const [name, sized] of [['sized', true], ['unsized', false]]) {
    const {page, errors} = await openPage(`?issue=${name}`);
    // What the line and the bar say until the reader starts on the issue.
    const seen = [];
    await web.until(page, `the reader on ${name}`, async (p) => {
      const now = await p.evaluate(() => {
        const bar = document.getElementById('progress');
        return {text: document.getElementById('message').textContent, shown: !bar.hidden,
                value: bar.position === -1 ? null : bar.value, max: bar.max};
      });
      seen.push(now);
      return now.text.startsWith(`Reading ${name}:`);
    });
    const figure = '(\\d+\\.\\d)';
    const pattern = new RegExp(`^Loading ${name}: ${figure}${sized ? ` of ${figure}` : ''} MB…$`);
    const shown = seen.filter((s) => pattern.test(s.text));
    const got = [...new Set(shown.map((s) => Number(pattern.exec(s.text)[1])))];
    assert.ok(got.length >= 3,
              `${name}: the figure moved on (${JSON.stringify(seen.map((s) => s.text))})`);
    assert.deepEqual(got, [...got].sort((a, b) => a - b), `${name}: and only forwards`);
    assert.ok(got.every((mb) => mb <= PACED / 1e6 + 0.05), name);
    for (const s of shown) {
      assert.ok(s.shown, `${name}: the bar is shown with "${s.text}"`);
      if (sized) {
        assert.equal(Number(pattern.exec(s.text)[2]), Number((PACED / 1e6).toFixed(1)), name);
        assert.equal(s.max, PACED, name);
        assert.ok(Math.abs(s.value / 1e6 - Number(pattern.exec(s.text)[1])) <= 0.05, name);
      } else {
        assert.equal(s.value, null, `${name}: the bar cannot say how much is left`);
      }
    }
    assert.equal(await page.isVisible('#progress'), false, `${name}: no bar once it has come`);
    await toNews(page);
    assert.equal(await newsIsRed(page), true, `${name}: all of it came`);
    assert.deepEqual(errors, [], name);
    await page.close();
  }
});

test('a chosen issue is held in the tab once: it grows by the issue\'s size and no more',
     {timeout: 120000}, async (t) => {
  // A browser of its own, so that its one tab is the renderer that grows.
  const own = await web.launch(browserKit);
  try {
    const {page, errors} = await openPage('', {on: own});
    await web.inputAsked(page);
    const pids = await web.rendererPids(own);
    assert.ok(pids.length > 0, 'the browser has renderers');
    const why = web.peakUnmeasurable(pids[0]);
    if (why) return t.skip(why);
    const before = new Map(pids.map((pid) => [pid, web.restartPeak(pid)]));
    await choose(page, bigFile);
    await reading(page, 'big.dat', 60000);
    await web.inputAsked(page);
    const growth = Math.max(...pids.map((pid) => web.peakResident(pid) - before.get(pid)));
    const mib = (n) => `${(n / MIB).toFixed(1)} MiB`;
    t.diagnostic(`the tab grew by ${mib(growth)} for an issue of ${mib(BIG)}`);
    // The one copy the program reads is in the tab, so it grows by at least that much: the
    // measure sees it.
    assert.ok(growth >= BIG - 16 * MIB, `the tab grew by ${mib(growth)}, less than the issue`);
    assert.ok(growth <= BIG + 64 * MIB,
              `the tab grew by ${mib(growth)} for an issue of ${mib(BIG)}: more than 64 MiB over`);
    assert.deepEqual(errors, []);
  } finally {
    await own.close();
  }
});
