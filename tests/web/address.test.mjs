// The page's address follows the reader, on a site that `movrakit publish` made of the sample
// issue: walked to a screen, "link to this screen" copies an address that opens on the very
// same pixels in a new page, drawn first rather than after the intro; a key held is let go
// there; a reload stays there, a run that is over names no screen, and Back still leaves the
// page; an address that cannot be followed (garbled, made for another issue) starts at the
// beginning with a line under the screen saying why.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {test} from 'node:test';

import * as web from './support.mjs';

const site = web.withPublishedSite(await web.requireBrowser());

// A page in a context of its own, which may use the clipboard unless `clipboard` is false;
// the fingerprint of the first frame the page draws is kept as window.movraFirstDrawn.
async function openPage(url, {clipboard = true} = {}) {
  const context = await site.browser.newContext({
    viewport: {width: 1500, height: 900},
    permissions: clipboard ? ['clipboard-read', 'clipboard-write'] : [],
  });
  await context.addInitScript(() => {
    const put = CanvasRenderingContext2D.prototype.putImageData;
    CanvasRenderingContext2D.prototype.putImageData = function (data, ...rest) {
      if (window.movraFirstDrawn === undefined) {
        const d = data.data;
        let h = 2166136261;
        for (let i = 0; i < d.length; i += 4) {
          h = Math.imul(h ^ d[i], 16777619);
          h = Math.imul(h ^ d[i + 1], 16777619);
          h = Math.imul(h ^ d[i + 2], 16777619);
        }
        window.movraFirstDrawn = h >>> 0;
      }
      return put.call(this, data, ...rest);
    };
  });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(url);
  return {page, errors, close: () => context.close()};
}

async function toMainMenu(page) {
  await web.inputAsked(page);
  await web.andWaitForInput(page, () => page.keyboard.press('Enter'));
}

async function taps(page, key, n) {
  for (let i = 0; i < n; ++i) {
    await page.keyboard.press(key);
    await page.waitForTimeout(120);
  }
}

// Copies the address with "link to this screen" and reads it from the clipboard.
async function copiedAddress(page) {
  await page.click('#link');
  await web.until(page, 'the address copied',
                  async (p) => /copied/.test(await p.textContent('#address-note')));
  return page.evaluate(() => navigator.clipboard.readText());
}

const WALKS = [
  ['an article three lines down', async (page) => {
    await taps(page, 'ArrowDown', 1);
    await web.andWaitForInput(page, () => page.keyboard.press('Enter'));
    await taps(page, 'ArrowDown', 1);
    await web.andWaitForInput(page, () => page.keyboard.press('Enter'));
    await taps(page, 'ArrowDown', 3);
  }],
  ['a countdown after three Right presses', async (page) => {
    await taps(page, 'ArrowDown', 3);
    await web.andWaitForInput(page, () => page.keyboard.press('Enter'));
    await web.andWaitForInput(page, () => page.keyboard.press('Enter'));
    await taps(page, 'ArrowRight', 3);
  }],
  ['mid-way through the end scroller', async (page) => {
    await web.andWaitForInput(page, () => page.keyboard.press('Escape'));
    await page.keyboard.press('PageDown');
    await page.waitForTimeout(100);
    await page.keyboard.down('ArrowDown');
    await page.waitForTimeout(150);
    await page.keyboard.up('ArrowDown');
  }],
];

for (const [name, walk] of WALKS) {
  test(`${name}: the copied address opens on the same screen`, {timeout: 90000}, async () => {
    const there = await openPage(`${site.server.origin}/`);
    await toMainMenu(there.page);
    await walk(there.page);
    const screen = await web.settled(there.page);
    const address = await copiedAddress(there.page);
    assert.equal(address, there.page.url(), 'the address copied is the page\'s own');
    assert.match(address, /#[A-Za-z0-9_-]+$/);

    const opened = await openPage(address);
    await web.inputAsked(opened.page);
    assert.equal(await web.settled(opened.page), screen, 'the same pixels');
    assert.equal(await opened.page.evaluate(() => window.movraFirstDrawn), screen,
                 'drawn first, fast-forwarded rather than played from the intro');
    assert.equal(await opened.page.isHidden('#address-note') ||
                 !/cannot be shown/.test(await opened.page.textContent('#address-note')), true);
    assert.equal(opened.page.url(), address, 'and the address still names it');
    assert.deepEqual([...there.errors, ...opened.errors], []);
    await opened.close();
    await there.close();
  });
}

test('a link taken while a key is down opens with the key let go', {timeout: 60000}, async () => {
  const there = await openPage(`${site.server.origin}/`);
  await toMainMenu(there.page);
  await web.andWaitForInput(there.page, () => there.page.keyboard.press('Enter'));
  await there.page.keyboard.down('ArrowDown');
  await there.page.waitForTimeout(100);
  const link = await there.page.evaluate(() => document.querySelector('movra-reader').screenLink());
  await there.page.keyboard.up('ArrowDown');
  await there.close();

  const {page, errors, close} = await openPage(`${site.server.origin}/#${link}`);
  await web.inputAsked(page);
  // A key left down would scroll the page on to its end after the first frame.
  assert.equal(await web.settled(page, 1000), await page.evaluate(() => window.movraFirstDrawn));
  assert.deepEqual(errors, []);
  await close();
});

test('a reload stays on the screen, the end names none, and Back still leaves the page',
     {timeout: 120000}, async () => {
  const {page, errors, close} = await openPage('about:blank');
  await page.goto(`${site.server.origin}/`);
  const entries = await page.evaluate(() => history.length);
  await toMainMenu(page);
  await web.andWaitForInput(page, () => page.keyboard.press('Enter'));
  await taps(page, 'ArrowDown', 2);
  const screen = await web.settled(page);
  await web.until(page, 'the address after the keys', async (p) => {
    const url = p.url();
    await p.waitForTimeout(300);
    return url.includes('#') && url === p.url();
  });
  assert.equal(await page.evaluate(() => history.length), entries, 'no entry was added');
  await page.reload();
  await web.inputAsked(page);
  assert.equal(await web.settled(page), screen);
  // Out through the end: a run that is over names no screen.
  await web.escapeToTheEnd(page);
  await web.until(page, 'the address without a screen', async (p) => !p.url().includes('#'));
  assert.equal(await page.evaluate(() => history.length), entries, 'still no entry added');
  await page.goBack();
  assert.equal(page.url(), 'about:blank');
  assert.deepEqual(errors, []);
  await close();
});

test('where the clipboard is refused, the address is selected in a field', {timeout: 60000},
     async () => {
  const {page, close} = await openPage(`${site.server.origin}/`, {clipboard: false});
  await toMainMenu(page);
  await page.evaluate(() => {
    navigator.clipboard.writeText = () => Promise.reject(new DOMException('no', 'NotAllowedError'));
  });
  await page.click('#link');
  await page.waitForSelector('#link-address', {state: 'visible'});
  const field = await page.evaluate(() => {
    const f = document.getElementById('link-address');
    return {value: f.value, from: f.selectionStart, to: f.selectionEnd,
            focused: document.activeElement === f};
  });
  assert.equal(field.value, page.url());
  assert.deepEqual([field.from, field.to, field.focused], [0, field.value.length, true]);
  await close();
});

// The intro as a page opened without an address draws it.
async function introScreen() {
  const {page, close} = await openPage(`${site.server.origin}/`);
  await web.inputAsked(page);
  const screen = await web.settled(page);
  await close();
  return screen;
}

test('a garbled address and one made for another issue start at the beginning, saying why',
     {timeout: 90000}, async () => {
  fs.copyFileSync(web.redIssue(), path.join(site.server.root, 'other.dat'));
  const intro = await introScreen();

  // The NEWS page of another issue.
  const other = await openPage(`${site.server.origin}/?issue=other.dat`);
  await web.toNews(other.page);
  assert.ok(await web.newsIsRed(other.page));
  const otherLink = new URL(await copiedAddress(other.page)).hash;
  await other.close();

  for (const [what, hash, why] of [['garbled', '#AeDVDXMRKQ-not-a-link', /garbled/],
                                   ['cut short', otherLink.slice(0, otherLink.length - 3), /garbled/],
                                   ['made for another issue', otherLink, /another issue/]]) {
    const {page, errors, close} = await openPage(`${site.server.origin}/${hash}`);
    await web.inputAsked(page);
    assert.equal(await web.settled(page), intro, `${what}: the intro`);
    assert.ok(await page.isVisible('#address-note'), what);
    const note = await page.textContent('#address-note');
    assert.match(note, why, what);
    assert.match(note, /starts from the beginning/, what);
    assert.deepEqual(errors, [], what);
    await close();
  }
});
