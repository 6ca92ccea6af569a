// The touch bar on a touch screen: shown under the canvas, each of its keys a real press for
// as long as it is touched and a release when let go; and on a phone, the picture filling the
// width and a swipe on it scrolling a page.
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

// A phone held upright and on its side: 390 x 844 CSS pixels at three device pixels each.
const PHONE = {width: 390, height: 844};

// Swipes a finger over the middle of the canvas by `dy` CSS pixels (negative: up), a step of
// 10 pixels every 16 ms, and lifts it.
async function swipe(context, page, dy) {
  const box = await page.locator('#screen').boundingBox();
  const x = box.x + box.width / 2;
  let y = box.y + box.height / 2 + (dy < 0 ? box.height / 4 : -box.height / 4);
  const cdp = await context.newCDPSession(page);
  const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', {type, touchPoints: points});
  await touch('touchStart', [{x, y}]);
  for (let moved = 0; moved < Math.abs(dy); moved += 10) {
    y += Math.sign(dy) * 10;
    await touch('touchMove', [{x, y}]);
    await page.waitForTimeout(16);
  }
  await touch('touchEnd', []);
  await cdp.detach();
}

test('on a phone the picture fills the width, and a swipe scrolls a page', {timeout: 120000},
     async () => {
  for (const [label, viewport] of [['upright', PHONE],
                                   ['on its side', {width: PHONE.height, height: PHONE.width}]]) {
    const context = await site.browser.newContext({viewport, deviceScaleFactor: 3,
                                                   hasTouch: true, isMobile: true});
    const page = await context.newPage();
    await page.goto(`${site.server.origin}/`);
    await web.inputAsked(page);
    const box = await page.evaluate(() => {
      const reader = document.querySelector('movra-reader').shadowRoot;
      const c = reader.getElementById('screen').getBoundingClientRect();
      const s = reader.getElementById('stage').getBoundingClientRect();
      return {w: c.width, h: c.height, sw: s.width, sh: s.height};
    });
    assert.ok(box.w <= box.sw + 0.5 && box.h <= box.sh + 0.5, `${label}: it fits, ${JSON.stringify(box)}`);
    assert.ok(Math.abs(box.w / box.h - 720 / 400) < 0.01, `${label}: its shape kept`);
    if (viewport === PHONE) {
      assert.ok(box.w >= 0.95 * viewport.width, `${label}: ${box.w} of ${viewport.width} px wide`);
    } else {
      // Wider than tall: the height is what limits it, and it takes all of it.
      assert.ok(box.h >= 0.95 * box.sh, `${label}: ${box.h} of ${box.sh} px tall`);
    }

    // Into the NEWS page with the bar; a finger moving up scrolls it on, down back.
    const tap = (code) => page.tap(`#touchbar [data-code="${code}"]`);
    await web.andWaitForInput(page, () => tap('Enter'));
    await web.andWaitForInput(page, () => tap('Enter'));
    const top = await web.settled(page);
    await swipe(context, page, -150);
    const scrolled = await web.settled(page);
    assert.notEqual(scrolled, top, `${label}: a swipe up scrolled the page on`);
    // Scrolling stopped with the finger: the page stood still once it was lifted.
    assert.equal(await web.frameHash(page), scrolled);
    await swipe(context, page, 400);
    assert.equal(await web.settled(page), top, `${label}: and a longer swipe down back to its top`);
    await context.close();
  }
});

test('the touch bar\'s keys are buttons: named, a finger wide, pressed by click, Enter and Space',
     {timeout: 90000}, async () => {
  for (const viewport of [{width: 900, height: 600}, PHONE]) {
    const context = await site.browser.newContext({viewport, hasTouch: true, isMobile: true,
                                                   deviceScaleFactor: 1});
    const page = await context.newPage();
    await page.goto(`${site.server.origin}/`);
    const bar = page.getByRole('group', {name: 'keys'});
    const names = ['Up', 'Down', 'Left', 'Right', 'Page up', 'Page down', 'Enter', 'Escape'];
    for (const name of names) {
      const button = bar.getByRole('button', {name, exact: true});
      assert.equal(await button.count(), 1, `a button named ${name}`);
      const box = await button.boundingBox();
      assert.ok(box.width >= 44 && box.height >= 44,
                `${viewport.width} px: ${name} is ${box.width} x ${box.height}`);
    }
    if (viewport === PHONE) {
      await context.close();
      continue;
    }
    const button = (name) => bar.getByRole('button', {name, exact: true});
    const item = (n) => web.until(page, `item ${n}`,
                                  async (p) => (await web.highlightedItem(p)) === n);
    await web.inputAsked(page);
    // Enter on the focused Enter button, then Space and Enter on Down: each presses Down once.
    await button('Enter').focus();
    await web.andWaitForInput(page, () => page.keyboard.press('Enter'));
    await item(0);
    await button('Down').focus();
    await page.keyboard.press('Space');
    await item(1);
    await page.keyboard.press('Enter');
    await item(2);
    // A screen reader's press (a click no pointer made), and the mouse's: one move each.
    await button('Up').dispatchEvent('click');
    await item(1);
    await button('Up').click();
    await item(0);
    await page.waitForTimeout(300);
    assert.equal(await web.highlightedItem(page), 0, 'no key pressed twice');
    await context.close();
  }
});

test('on a phone the message line wraps, says it all and tells a finger what it can do',
     {timeout: 60000}, async () => {
  const context = await site.browser.newContext({viewport: PHONE, deviceScaleFactor: 3,
                                                 hasTouch: true, isMobile: true});
  const page = await context.newPage();
  await page.goto(`${site.server.origin}/?issue=back/an-issue-that-is-not-there.dat`);
  await web.ended(page);
  const line = await page.evaluate(() => {
    const m = document.querySelector('movra-reader').shadowRoot.getElementById('message');
    return {text: m.textContent, role: m.getAttribute('role'), high: m.clientHeight,
            cut: m.scrollWidth > m.clientWidth || m.scrollHeight > m.clientHeight,
            line: parseFloat(getComputedStyle(m).lineHeight)};
  });
  assert.equal(line.text, 'There is no issue at back/an-issue-that-is-not-there.dat. ' +
                          'Choose another with “open an issue”.');
  assert.equal(line.role, 'status');
  assert.equal(line.cut, false, 'nothing of it cut off');
  assert.ok(line.high >= 2 * line.line, `wrapped over ${line.high} px`);
  await context.close();
});
