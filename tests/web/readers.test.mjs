// Readers taken out of their page: sixty readers removed, once reading or while their issue
// is still on its way, leave nothing behind (no element of theirs survives a garbage
// collection, no timer of theirs fires again); a reader moved within its page reads on, and
// one put back after it was let go starts again.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, test} from 'node:test';

import * as web from './support.mjs';

const browserKit = await web.requireBrowser();
let browser;
let server;
const READERS = 60;

before(async () => {
  const site = web.publishSite();
  fs.writeFileSync(path.join(site, 'readers.html'),
                   '<!doctype html><meta charset="utf-8"><body><script src="movra.js"></script>');
  const sample = fs.readFileSync(web.sampleIssue);
  server = await web.serve(site, {
    routes: {
      // The issue, three seconds late.
      '/late': (req, res) => {
        setTimeout(() => {
          if (res.destroyed) return;
          res.writeHead(200, {'Content-Length': sample.length});
          res.end(sample);
        }, 3000);
      },
    },
  });
  // Garbage collections the test can ask for (gc()).
  browser = await web.launch(browserKit, ['--js-flags=--expose-gc']);
});
after(async () => {
  await browser?.close();
  await server?.close();
});

// The page of bare readers; every callback of a timer or an animation frame on it is counted
// in window.movraCallbacks.
async function openPage() {
  const page = await browser.newPage({viewport: {width: 1200, height: 800}});
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.addInitScript(() => {
    window.movraCallbacks = 0;
    for (const name of ['setTimeout', 'setInterval', 'requestAnimationFrame']) {
      const original = window[name];
      window[name] = function (f, ...rest) {
        const counted = typeof f !== 'function' ? f : function (...args) {
          ++window.movraCallbacks;
          return f.apply(this, args);
        };
        return original.call(window, counted, ...rest);
      };
    }
  });
  await page.goto(`${server.origin}/readers.html`);
  return {page, errors};
}

// Adds `n` readers of `src` (none: the site's issue), keeping only weak references to them.
function addReaders(page, n, src) {
  return page.evaluate(([n, src]) => {
    window.movraReaders = [];
    for (let i = 0; i < n; ++i) {
      const reader = document.createElement('movra-reader');
      if (src) reader.setAttribute('src', src);
      document.body.append(reader);
      window.movraReaders.push(new WeakRef(reader));
    }
  }, [n, src]);
}

function readersIn(page, state) {
  return page.evaluate((state) => window.movraReaders.filter(
      (r) => r.deref() && r.deref().state === state).length, state);
}

function removeReaders(page) {
  return page.evaluate(() => {
    for (const r of window.movraReaders) r.deref()?.remove();
  });
}

// The callbacks that fire in `ms`, from a moment after now.
async function callbacksIn(page, ms) {
  await page.waitForTimeout(500);
  const from = await page.evaluate(() => window.movraCallbacks);
  await page.waitForTimeout(ms);
  return (await page.evaluate(() => window.movraCallbacks)) - from;
}

// How many readers are still alive after garbage collections. Each collection runs in a task
// of its own (execution: 'async'), with no script on the stack: one that gc() runs from inside
// the script scans the stack conservatively, and a stale pointer left there to an element (or
// to a list the page once kept them in) keeps it, however often it is asked again. Collections
// are asked for until no reader is left or the deadline passes; a reader something still holds
// outlives every one of them.
async function aliveAfterCollection(page, deadlineMs = 10000) {
  return page.evaluate(async (deadlineMs) => {
    const alive = () => window.movraReaders.filter((r) => r.deref() !== undefined).length;
    const until = performance.now() + deadlineMs;
    let left;
    do {
      await gc({type: 'major', execution: 'async'});
      left = alive();
    } while (left > 0 && performance.now() < until);
    return left;
  }, deadlineMs);
}

test('sixty readers removed while reading leave nothing behind', {timeout: 120000}, async () => {
  const {page, errors} = await openPage();
  await addReaders(page, READERS);
  await web.until(page, 'every reader reading',
                  async (p) => (await readersIn(p, 'running')) === READERS, 60000);
  assert.ok(await callbacksIn(page, 1000) > 0, 'the readers run on timers');
  await removeReaders(page);
  assert.equal(await callbacksIn(page, 2000), 0, 'no timer fires once they are removed');
  assert.equal(await aliveAfterCollection(page), 0, 'no reader is held');
  assert.deepEqual(errors, []);
  await page.close();
});

test('sixty readers removed before their issue came leave nothing behind', {timeout: 120000},
     async () => {
  const {page, errors} = await openPage();
  await addReaders(page, READERS, 'late');
  await page.waitForTimeout(500);
  assert.equal(await readersIn(page, 'loading'), READERS, 'the issue is on its way');
  await removeReaders(page);
  // Past the time the issue would have come and the readers started on it.
  await page.waitForTimeout(4000);
  assert.equal(await callbacksIn(page, 2000), 0, 'no timer fires once they are removed');
  assert.equal(await aliveAfterCollection(page), 0, 'no reader is held');
  assert.deepEqual(errors, []);
  await page.close();
});

test('a reader moved within its page reads on; one put back later starts again',
     {timeout: 60000}, async () => {
  const {page, errors} = await openPage();
  await page.evaluate(() => {
    const reader = document.createElement('movra-reader');
    window.movraStates = [];
    reader.addEventListener('movra-state', (e) => window.movraStates.push(e.detail.state));
    document.body.append(reader);
  });
  const reading = () => page.evaluate(() => document.querySelector('movra-reader')?.state);
  const asks = () => page.evaluate(() => document.querySelector('movra-reader').asks);
  await web.until(page, 'the reader asking', async () => (await asks()) > 0, 30000);
  // Moved: out and back in by one script.
  const before = await asks();
  await page.evaluate(() => {
    const reader = document.querySelector('movra-reader');
    const box = document.createElement('div');
    document.body.append(box);
    box.append(reader);
  });
  await page.waitForTimeout(500);
  assert.equal(await reading(), 'running');
  assert.ok(await asks() >= before, 'the same run');
  assert.deepEqual(await page.evaluate(() => window.movraStates), ['loading', 'running']);
  // Taken out, let go, and put back.
  await page.evaluate(() => {
    window.movraKept = document.querySelector('movra-reader');
    window.movraKept.remove();
  });
  await page.waitForTimeout(500);
  await page.evaluate(() => document.body.append(window.movraKept));
  await web.until(page, 'the reader reading again', async () => (await asks()) > 0 &&
                  (await page.evaluate(() => window.movraStates.length)) > 2, 30000);
  assert.deepEqual(await page.evaluate(() => window.movraStates),
                   ['loading', 'running', 'loading', 'running']);
  assert.equal(await reading(), 'running');
  assert.ok(await page.evaluate(() => document.querySelector('movra-reader').shadowRoot
      .getElementById('picture') !== null), 'its screen is there again');
  assert.deepEqual(errors, []);
  await page.close();
});
