// The touch bar on a touch screen: shown under the canvas, each of its keys a real press for
// as long as it is touched and a release when let go.
import assert from 'node:assert/strict';
import {test} from 'node:test';

import * as web from './support.mjs';

const site = web.withPublishedSite(await web.requireBrowser());

// Where a key of the bar is on the page.
async function keyCentre(page, code) {
  const box = await page.locator(`#touchbar [data-code="${code}"]`).boundingBox();
  return {x: box.x + box.width / 2, y: box.y + box.height / 2};
}

test('the touch bar\'s keys press while touched and let go when released', {timeout: 90000},
     async () => {
  const context = await site.browser.newContext({viewport: {width: 900, height: 600}, hasTouch: true,
                                            isMobile: true, deviceScaleFactor: 1});
  const page = await context.newPage();
  await page.goto(`${site.server.origin}/`);
  const codes = await page.$$eval('#touchbar button', (b) => b.map((e) => e.dataset.code));
  assert.deepEqual(codes, ['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'PageUp', 'PageDown',
                           'Enter', 'Escape']);
  assert.ok(await page.isVisible('#touchbar'));
  const bar = await page.locator('#touchbar').boundingBox();
  const screen = await page.locator('#screen').boundingBox();
  assert.ok(bar.y >= screen.y + screen.height, 'under the canvas');

  await web.inputAsked(page);
  const tap = (code) => page.tap(`#touchbar [data-code="${code}"]`);
  await web.andWaitForInput(page, () => tap('Enter'));
  await web.until(page, 'the main menu', async (p) => (await web.highlightedItem(p)) === 0);
  for (const [code, item] of [['ArrowDown', 1], ['ArrowDown', 2], ['ArrowUp', 1], ['ArrowUp', 0]]) {
    await tap(code);
    await web.until(page, `item ${item} after ${code}`,
                    async (p) => (await web.highlightedItem(p)) === item);
  }

  // Into the NEWS page, then Down held by a finger.
  await web.andWaitForInput(page, () => tap('Enter'));
  const top = await web.frameHash(page);
  const cdp = await context.newCDPSession(page);
  const at = await keyCentre(page, 'ArrowDown');
  const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', {type, touchPoints: points});
  await touch('touchStart', [{x: at.x, y: at.y}]);
  await page.waitForTimeout(250);
  assert.ok(await page.$eval('#touchbar [data-code="ArrowDown"]',
                             (b) => b.classList.contains('down')), 'shown held');
  await touch('touchEnd', []);
  await page.waitForTimeout(100);
  const released = await web.frameHash(page);
  assert.notEqual(released, top, 'the page scrolled while the key was touched');
  await page.waitForTimeout(400);
  assert.equal(await web.frameHash(page), released, 'and stopped when it was let go');
  assert.equal(await page.$eval('#touchbar [data-code="ArrowDown"]',
                                (b) => b.classList.contains('down')), false);
  await context.close();
});

test('without a touch screen there is no touch bar', {timeout: 30000}, async () => {
  const page = await site.browser.newPage({viewport: {width: 900, height: 600}});
  await page.goto(`${site.server.origin}/`);
  await page.waitForFunction(() => document.body.dataset.state === 'running');
  assert.equal(await page.isVisible('#touchbar'), false);
  await page.close();
});
