// Long and hostile links on the full page, on a site that `movrakit publish` made of the sample
// issue: the address of a long session on the NEWS page opens on the screen the session
// reached, the page writes that same address, and a reload opens it again, its fast-forward
// played in slices; links no reader writes (more keys than a link names, numbers past a day,
// a `start` of megabytes) are refused with a line and dropped from the address, and one of
// many keys at the same instant is played, without the reader stopping.
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {test} from 'node:test';

import * as web from './support.mjs';

const site = web.withPublishedSite(await web.requireBrowser());
// The real-time core's own links to where a key log ends (it plays the log as the page does).
const walkLink = path.join(web.buildDir, 'bench', 'movra_walk_link');

// A page in a context of its own that keeps, for the test, the long tasks of its main thread
// and when the reader's first run began and first asked for input.
async function openPage(url, {start} = {}) {
  const context = await site.browser.newContext({viewport: {width: 1500, height: 900}});
  await context.addInitScript((start) => {
    window.movraTasks = [];
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) window.movraTasks.push([e.startTime, e.duration]);
    }).observe({type: 'longtask', buffered: true});
    document.addEventListener('movra-state', (e) => {
      if (e.detail.state === 'running' && window.movraRunAt === undefined) {
        window.movraRunAt = performance.now();
      }
    });
    document.addEventListener('movra-asked', () => {
      if (window.movraAskedAt === undefined) window.movraAskedAt = performance.now();
    });
    if (start !== undefined) {
      document.addEventListener('DOMContentLoaded', () => {
        document.querySelector('movra-reader').setAttribute('start', start);
      });
    }
  }, start);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(url);
  return {page, errors, close: () => context.close()};
}

function note(page) {
  return page.textContent('#address-note');
}

// --- A long session ------------------------------------------------------------------------

test('a 20,000-tap session on the NEWS page: its address opens there, again after a reload',
     {timeout: 240000}, async (t) => {
  if (!fs.existsSync(walkLink)) return t.skip(`${web.SKIP_MARK} ${walkLink} is not built`);
  let log = 'frames 300\npress Enter\nframes 4\nrelease Enter\n' +   // the intro
            'frames 500\npress Enter\nframes 4\nrelease Enter\n';    // the main menu: NEWS
  // Down and Up in turn, so that the page scrolls to and fro rather than standing at its end.
  for (let i = 0; i < 20000; ++i) {
    const key = i % 400 < 200 ? 'Down' : 'Up';
    log += `frames 2\npress ${key}\nframes 1\nrelease ${key}\n`;
  }
  log += 'frames 70\n';
  const r = spawnSync(walkLink, [web.sampleIssue], {input: log, encoding: 'utf8'});
  assert.equal(r.status, 0, r.stderr);
  const link = r.stdout.trim();
  t.diagnostic(`the link: ${link.length} characters`);
  const expected = path.join(site.server.root, 'expected');
  fs.mkdirSync(expected, {recursive: true});
  web.replayScreens(site.server.root, `${log}dump long\n`, expected);

  const address = `${site.server.origin}/#${link}`;
  const {page, errors, close} = await openPage(address);
  for (const opened of ['opened', 'reloaded']) {
    await web.inputAsked(page, 1, 120000);
    await page.waitForTimeout(300);
    assert.equal(await web.differingPixels(page, '/expected/long.png'), 0,
                 `${opened}: the screen the session reached`);
    assert.equal(await page.evaluate(() => document.body.dataset.state), 'running', opened);
    assert.ok(page.url() === address, `${opened}: the address still names the screen`);
    // Played in slices: the main thread was never held for the whole of it.
    const played = await page.evaluate(() => [window.movraRunAt, window.movraAskedAt,
                                              window.movraTasks]);
    const [from, to, tasks] = played;
    const longest = Math.max(0, ...tasks.filter(([at, d]) => at + d > from && at < to)
                                        .map(([, d]) => d));
    t.diagnostic(`${opened}: played in ${(to - from).toFixed(0)} ms, the longest task ` +
                 `${longest.toFixed(0)} ms`);
    if (to - from > 100) {
      assert.ok(longest < (to - from) / 2,
                `${opened}: one task of ${longest} ms held a play of ${to - from} ms`);
    }
    if (opened === 'opened') await page.reload();
  }
  assert.deepEqual(errors, []);
  await close();
});

// --- Links no reader writes ------------------------------------------------------------------

function crc32(bytes, crc = 0) {
  crc = ~crc >>> 0;
  for (const b of bytes) {
    crc ^= b;
    for (let k = 0; k < 8; ++k) crc = crc & 1 ? (0xEDB88320 ^ (crc >>> 1)) >>> 0 : crc >>> 1;
  }
  return ~crc >>> 0;
}

function leb128(n) {
  const out = [];
  let v = BigInt(n);
  do {
    const low = Number(v & 0x7Fn);
    v >>= 7n;
    out.push(v !== 0n ? low | 0x80 : low);
  } while (v !== 0n);
  return out;
}

const word = (w) => [w & 0xFF, (w >>> 8) & 0xFF, (w >>> 16) & 0xFF, w >>> 24];

// A link by hand to the sample issue: the form's version, the issue's stamp, `events` (bytes
// as the link has them) and the check, in base64url.
function handMade(events) {
  const issue = fs.readFileSync(web.sampleIssue);
  const bytes = [1, ...leb128(issue.length), ...word(crc32(issue)), ...events];
  const whole = Buffer.from([...bytes, ...word(crc32(bytes))]);
  return whole.toString('base64url');
}

// `n` presses of Down with no frames between them, then 70 frames.
function atOneInstant(n) {
  const events = [];
  for (let i = 0; i < n; ++i) events.push(0, 2);
  return [...events, 70];
}

test('links no reader writes are refused with a line and leave the address',
     {timeout: 120000}, async () => {
  const cases = [
    ['more keys than a link names', `#${handMade(atOneInstant(100001))}`, undefined],
    ['frames past any number', `#${handMade(leb128(2n ** 62n))}`, undefined],
    ['a start of 5.3 MB', '', 'A'.repeat(5300000)],
  ];
  for (const [what, hash, start] of cases) {
    const {page, errors, close} = await openPage(`${site.server.origin}/${hash}`, {start});
    await web.inputAsked(page);
    await web.until(page, `${what}: the line`, async (p) => !(await p.isHidden('#address-note')));
    assert.match(await note(page), /cannot be shown: the link .*(more reading|longer)/, what);
    assert.match(await note(page), /starts from the beginning/, what);
    // The address names the screen shown, the beginning, and a reload starts clean there.
    assert.ok(hash === '' || new URL(page.url()).hash !== hash, `${what}: the link is dropped`);
    if (hash !== '') {
      await page.reload();
      await web.inputAsked(page);
      assert.ok(await page.isHidden('#address-note'), `${what}: reloaded`);
    }
    assert.equal(await page.evaluate(() => document.body.dataset.state), 'running', what);
    assert.deepEqual(errors, [], what);
    await close();
  }
});

test('a link of 40,000 keys at one instant opens without the reader stopping',
     {timeout: 120000}, async () => {
  const link = handMade(atOneInstant(40000));
  const {page, errors, close} = await openPage(`${site.server.origin}/#${link}`);
  await web.inputAsked(page, 1, 60000);
  assert.equal(await page.evaluate(() => document.body.dataset.state), 'running');
  assert.ok(await page.isHidden('#address-note'), await note(page));
  assert.ok(new URL(page.url()).hash === `#${link}`, 'the address names the screen still');
  assert.deepEqual(errors, []);
  await close();
});
