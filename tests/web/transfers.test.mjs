// How an issue comes to the page: the file chosen or dropped last is the one read, however
// long the one before it takes; a transfer that stalls ends the program's way with a line
// saying so, and so do one larger than any issue (an endless one too) and one that trickles
// for longer than a transfer may take; a large one shows how far it has come; and a chosen
// issue is held in the tab once.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, test} from 'node:test';

import * as web from './support.mjs';
import {choose, drop, ended, HOW_TO_OPEN, message, newsIsRed, reading, toNews} from './support.mjs';

const browserKit = await web.requireBrowser();
let browser;
let server;
let redFile;
let bigFile;
// The size of the large issue chosen: large enough that a second copy of it cannot hide in
// the tab's other memory, and that reading it takes far longer than reading a small one, yet
// within the largest issue there is (a full directory and 255 bodies of 65,535 bytes).
const LARGEST = 255 * 84 + 255 * 65535;
const BIG = 16 * 1000 * 1000;
const MIB = 1024 * 1024;
// The size of the issue whose transfer shows its progress.
const PACED = 5e6;

before(async () => {
  const site = web.publishSite();
  redFile = web.redIssue();
  bigFile = web.largeIssue(path.join(web.tempDir('big'), 'big.dat'), BIG);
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
    routes: {
      // The headers and a few bytes, then nothing; or nothing at all.
      '/stalls': (req, res) => {
        res.writeHead(200, {'Content-Length': sample.length});
        res.write(sample.subarray(0, 1000));
      },
      '/silent': () => {},
      // The red issue in pieces 300 ms apart: slow, but never still for long.
      '/trickle': web.paced(red, 8, 300),
      // Five megabytes a tenth at a time, with the length and without.
      '/sized': web.paced(fiveMegabytes, 10, 250),
      '/unsized': web.paced(fiveMegabytes, 10, 250, false),
      // A megabyte every 20 ms for ever; an answer that says it is larger than any issue; a
      // byte every 300 ms for ever.
      '/endless': (req, res) => {
        res.writeHead(200, {'Content-Type': 'application/octet-stream'});
        const send = () => {
          if (res.destroyed) return;
          res.write(Buffer.alloc(MIB, 'movra '));
          setTimeout(send, 20);
        };
        send();
      },
      '/huge': (req, res) => {
        res.writeHead(200, {'Content-Length': LARGEST + 1});
        res.write(sample.subarray(0, 1000));
      },
      '/drip': (req, res) => {
        res.writeHead(200, {'Content-Type': 'application/octet-stream'});
        let at = 0;
        const send = () => {
          if (res.destroyed) return;
          res.write(sample.subarray(at, ++at));
          setTimeout(send, 300);
        };
        send();
      },
    },
  });
  browser = await web.launch(browserKit);
});
after(async () => {
  await browser?.close();
  await server?.close();
  // The large files go with the folders they are in.
  for (const dir of [server?.root, bigFile && path.dirname(bigFile)]) {
    if (dir) fs.rmSync(dir, {recursive: true, force: true});
  }
});

// The page at `query` in the tests' browser, or in `on`.
function openPage(query = '', {stallMs, loadMs, on = browser} = {}) {
  return web.openIssuePage(on, server.origin, query, {stallMs, loadMs});
}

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

test('a source larger than any issue, or one that never ends, is given up with its line',
     {timeout: 90000}, async () => {
  const larger = 'it is larger than the largest issue (16.7 MB)';
  for (const [query, loadMs, said] of [
    ['?issue=endless', undefined, larger],
    ['?issue=huge', undefined, larger],
    ['?issue=drip', 3000, 'it had not come whole after 3 s'],
  ]) {
    const {page, errors} = await openPage(query, {stallMs: 1000, loadMs});
    await ended(page, 30000);
    const name = query.slice('?issue='.length);
    assert.equal(await message(page), `${name} could not be read: ${said}. ${HOW_TO_OPEN}`);
    assert.match(await page.textContent('#closing'), /^>> movra issue number 2\n$/, query);
    assert.deepEqual(errors, [], query);
    await page.close();
  }
  // A file larger than any issue, chosen.
  const {page} = await openPage();
  await web.inputAsked(page);
  const tooBig = web.largeIssue(path.join(path.dirname(bigFile), 'too.dat'), LARGEST + 1);
  await choose(page, tooBig);
  await web.until(page, 'the line',
                  async (p) => /too\.dat could not be read/.test(await message(p)));
  assert.equal(await message(page), `too.dat could not be read: ${larger}. ${HOW_TO_OPEN}`);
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
        const reader = document.querySelector('movra-reader').shadowRoot;
        const bar = reader.getElementById('progress');
        return {text: reader.getElementById('message').textContent, shown: !bar.hidden,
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
    assert.ok(growth >= BIG - 4 * MIB, `the tab grew by ${mib(growth)}, less than the issue`);
    // A run's own memory comes to about 15 MiB more; a second copy would be 15 MiB beyond.
    assert.ok(growth <= BIG + 24 * MIB,
              `the tab grew by ${mib(growth)} for an issue of ${mib(BIG)}: more than 24 MiB over`);
    assert.deepEqual(errors, []);
  } finally {
    await own.close();
  }
});
