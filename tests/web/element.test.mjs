// The reader in someone else's page: <movra-reader> elements, each a reader of its own that
// takes the keys only while it has the focus and keeps them from its page, drawn at the
// largest whole scale that fills its width, or filling it; and the embed.html that publish writes.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, test} from 'node:test';

import * as web from './support.mjs';

const browserKit = await web.requireBrowser();
let browser;
let server;

before(async () => {
  const site = web.publishSite();
  fs.copyFileSync(web.redIssue(), path.join(site, 'red.dat'));
  // A page of someone's own with two readers of two issues, and one that counts the keys
  // that reach the page itself.
  fs.writeFileSync(path.join(site, 'two.html'), `<!doctype html>
<meta charset="utf-8"><title>two readers</title>
<style>body { margin: 8px; } movra-reader { width: 740px; margin-bottom: 8px; }</style>
<p>Two issues.</p>
<movra-reader src="ARTICLES.DAT"></movra-reader>
<movra-reader src="red.dat"></movra-reader>
<script>
  window.keysOnThePage = [];
  document.addEventListener('keydown', (e) => keysOnThePage.push(e.code));
</script>
<script src="movra.js" async></script>
`);
  server = await web.serve(site);
  browser = await web.launch(browserKit);
});
after(async () => {
  await browser?.close();
  await server?.close();
});

// What reader `n` of the page says of itself.
function reader(page, n) {
  return page.evaluate((n) => {
    const r = document.querySelectorAll('movra-reader')[n];
    return {state: r.state, asks: r.asks, log: r.keyLog()};
  }, n);
}

async function asked(page, n, atLeast) {
  await page.waitForFunction(([n, atLeast]) =>
    document.querySelectorAll('movra-reader')[n].asks >= atLeast, [n, atLeast], {timeout: 20000});
  await page.waitForTimeout(web.SHOWN_MS);
}

// Presses `key` in reader `n`, which has the focus, and waits for its program to ask anew.
async function pressIn(page, n, key) {
  const before = (await reader(page, n)).asks;
  await page.keyboard.press(key);
  await asked(page, n, before + 1);
}

test('two readers on a page read two issues, the keys going only to the one with the focus',
     {timeout: 90000}, async () => {
  const page = await browser.newPage({viewport: {width: 1000, height: 1000}});
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(`${server.origin}/two.html`);
  await asked(page, 0, 1);
  await asked(page, 1, 1);
  const intro = [await web.frameHash(page, 0), await web.frameHash(page, 1)];
  for (const n of [0, 1]) {
    assert.ok(await page.evaluate((n) => {
      const c = document.querySelectorAll('movra-reader')[n].shadowRoot.getElementById('picture');
      return c.getContext('2d').getImageData(0, 0, c.width, c.height).data.some(
          (v, i) => i % 4 !== 3 && v !== 0);
    }, n), `reader ${n} draws its intro`);
  }

  // Nothing has the focus yet: the keys are the page's.
  await page.keyboard.press('Enter');
  await page.waitForTimeout(500);
  assert.deepEqual([(await reader(page, 0)).asks, (await reader(page, 1)).asks], [1, 1]);
  assert.deepEqual(await page.evaluate(() => keysOnThePage), ['Enter']);

  // Tab gives the first reader the focus: into its NEWS page; the other stays at its intro.
  await page.keyboard.press('Tab');
  await pressIn(page, 0, 'Enter');
  await pressIn(page, 0, 'Enter');
  assert.equal(await web.newsIsRed(page, 0), false, 'the sample issue\'s NEWS');
  assert.equal(await web.frameHash(page, 1), intro[1]);
  assert.equal((await reader(page, 1)).asks, 1);
  assert.doesNotMatch((await reader(page, 1)).log, /^press/m, 'no key reached its machine');

  // A click on it, its message line even, gives the second the focus: its NEWS is the red
  // one, and the first stands still.
  const first = await web.frameHash(page, 0);
  await page.locator('movra-reader >> nth=1 >> #message').click();
  assert.equal(await page.evaluate(() => document.activeElement ===
                                         document.querySelectorAll('movra-reader')[1]), true);
  await pressIn(page, 1, 'Enter');
  await pressIn(page, 1, 'Enter');
  assert.equal(await web.newsIsRed(page, 1), true, 'the red issue\'s NEWS');
  assert.equal(await web.frameHash(page, 0), first);
  // Esc leaves the page in the magazine and never reaches the page around the reader, nor
  // does any key a reader took; Tab stays the page's.
  await pressIn(page, 1, 'Escape');
  assert.deepEqual(await page.evaluate(() => keysOnThePage), ['Enter', 'Tab']);
  assert.equal((await reader(page, 1)).state, 'running');
  assert.deepEqual(errors, []);
  await page.close();
});

test('a reader takes the largest whole scale that fills its width, or fills it',
     {timeout: 60000}, async () => {
  const page = await browser.newPage({viewport: {width: 1600, height: 900}});
  await page.goto(`${server.origin}/embed.html`);
  await page.waitForFunction(() => document.querySelector('movra-reader')?.state === 'running');
  // The element's width in CSS pixels, the pixels a device pixel ratio of 1 gives the frame.
  for (const [width, want] of [[740, 720], [1500, 1440], [2200, 2160], [1439, 1439], [600, 600]]) {
    const got = await page.evaluate(async (width) => {
      const r = document.querySelector('movra-reader');
      r.style.width = `${width}px`;
      await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
      const c = r.shadowRoot.getElementById('screen').getBoundingClientRect();
      return {w: c.width, h: c.height, tall: r.getBoundingClientRect().height};
    }, width);
    assert.ok(Math.abs(got.w - want) < 0.01 && Math.abs(got.h - want * 400 / 720) < 0.01,
              `${width} px wide: ${got.w} x ${got.h}`);
    assert.ok(got.tall >= got.h, `${width} px wide: the element holds the picture`);
  }
  await page.close();
});
