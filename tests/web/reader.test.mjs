// The reader in a browser as a reader uses it, on a site that `movrakit publish` made of the
// sample issue: the intro, the main menu and its highlight, a page scrolled by a held key,
// the way out to the closing line and "read again"; the page's size, focus and keys.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {test} from 'node:test';

import * as web from './support.mjs';

const site = web.withPublishedSite(await web.requireBrowser());

async function openPage(viewport = {width: 1500, height: 900}, deviceScaleFactor = 1) {
  const page = await site.browser.newPage({viewport, deviceScaleFactor});
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(`${site.server.origin}/`);
  await page.waitForFunction(() => document.body.dataset.state === 'running');
  return {page, errors};
}

// From the intro, once it reads the keyboard, Enter to the main menu and its first item.
async function toMainMenu(page) {
  await web.inputAsked(page);
  await web.andWaitForInput(page, () => page.keyboard.press('Enter'));
  assert.equal(await web.highlightedItem(page), 0);
}

test('the screens are those that replay reaches with the same keys, to the pixel',
     {timeout: 60000}, async () => {
  const expected = path.join(site.server.root, 'expected');
  fs.mkdirSync(expected, {recursive: true});
  web.replayScreens(site.server.root, 'wait-input\ndump intro\ntap Enter\nwait-input\ndump menu\n' +
                    'tap Down\nwait-input\ndump down\n', expected);
  const {page, errors} = await openPage();
  // The last frame before the program asks for input reaches the canvas a moment later.
  const shows = async (name) => {
    let differing;
    await web.until(page, `the ${name} screen`, async (p) => {
      differing = await web.differingPixels(p, `/expected/${name}.png`);
      return differing === 0;
    }, 5000).catch((e) => assert.fail(`${e.message}: ${differing} pixels differ`));
  };
  await web.inputAsked(page);
  await shows('intro');
  await page.keyboard.press('Enter');
  await shows('menu');
  await page.keyboard.press('ArrowDown');
  await shows('down');
  assert.deepEqual(errors, []);
  await page.close();
});

test('Enter and the arrows reach the main menu and move its highlight', {timeout: 60000}, async () => {
  const {page, errors} = await openPage();
  await toMainMenu(page);
  for (const [key, item] of [['ArrowDown', 1], ['ArrowDown', 2], ['ArrowUp', 1], ['ArrowUp', 0],
                             ['ArrowUp', 4], ['ArrowDown', 0]]) {
    await page.keyboard.press(key);
    await web.until(page, `item ${item} after ${key}`,
                    async (p) => (await web.highlightedItem(p)) === item);
  }
  assert.deepEqual(errors, []);
  await page.close();
});

test('a held ArrowDown scrolls a page and stops when let go', {timeout: 60000}, async () => {
  const {page} = await openPage();
  await toMainMenu(page);
  // The first item: the NEWS page, once it reads the keyboard.
  await web.andWaitForInput(page, () => page.keyboard.press('Enter'));
  const top = await web.frameHash(page);
  await page.keyboard.down('ArrowDown');
  await page.waitForTimeout(250);
  await page.keyboard.up('ArrowDown');
  await page.waitForTimeout(100);
  const released = await web.frameHash(page);
  assert.notEqual(released, top, 'the page scrolled while the key was down');
  await page.waitForTimeout(400);
  assert.equal(await web.frameHash(page), released, 'and stopped when it was let go');
  await page.close();
});

test('a key held when the page loses the keyboard is let go', {timeout: 60000}, async () => {
  const {page} = await openPage();
  await toMainMenu(page);
  await web.andWaitForInput(page, () => page.keyboard.press('Enter'));
  await page.keyboard.down('ArrowDown');
  await page.waitForTimeout(150);
  await page.evaluate(() => window.dispatchEvent(new Event('blur')));
  await page.waitForTimeout(100);
  const after = await web.frameHash(page);
  await page.waitForTimeout(400);
  assert.equal(await web.frameHash(page), after, 'the page stopped scrolling with the blur');
  await page.keyboard.up('ArrowDown');
  await page.close();
});

test('Esc through to the end shows the closing line, and "read again" starts over',
     {timeout: 90000}, async () => {
  const {page, errors} = await openPage();
  await toMainMenu(page);
  // Esc leaves the main menu for the end scroller, and Esc leaves that.
  await web.escapeToTheEnd(page);
  const closing = await page.textContent('#closing');
  assert.match(closing, /^>> movra issue number 2/m);
  assert.match(await page.textContent('#message'), /ended/);
  assert.ok(await page.isVisible('#again'));
  await page.click('#again');
  assert.equal(await web.state(page), 'running');
  assert.equal(await web.focused(page), 'screen');
  await toMainMenu(page);
  assert.deepEqual(errors, []);
  await page.close();
});

test('the page\'s key log, replayed headless, ends in the same frame with the same closing line',
     {timeout: 90000}, async () => {
  const {page, errors} = await openPage();
  await toMainMenu(page);
  await page.keyboard.press('ArrowDown');
  await web.until(page, 'item 1', async (p) => (await web.highlightedItem(p)) === 1);
  await web.escapeToTheEnd(page);
  const closing = await page.textContent('#closing');
  const log = await page.evaluate(() => document.querySelector('movra-reader').keyLog());
  assert.match(log, /^press Esc$/m);
  const ended = /^# the run ended in frame (\d+)$/m.exec(log);
  assert.ok(ended, log);
  const dir = web.tempDir('keylog');
  fs.writeFileSync(path.join(dir, 'keys.log'), log);
  const replay = web.runKit(['replay', '--dir', site.server.root, '--out', dir,
                             path.join(dir, 'keys.log')]);
  assert.equal(replay.status, 0, replay.stderr);
  assert.equal(replay.stdout, closing);
  const final = JSON.parse(fs.readFileSync(path.join(dir, 'final.json'), 'utf8'));
  assert.equal(final.frame, Number(ended[1]), log);
  assert.equal(final.ended, true);
  assert.deepEqual(errors, []);
  await page.close();
});

test('the frame is shown at the largest whole scale that fills the space, or fills it, centred',
     {timeout: 60000}, async () => {
  // The window's size in CSS pixels, its device pixels to a CSS pixel, and the frame's
  // pixels to a CSS pixel that fit (0: no whole scale fills nine tenths of the space, and the
  // frame fills it at any scale).
  for (const [width, height, ratio, want] of [[1500, 900, 1, 2], [1280, 720, 1, 0],
                                              [2200, 1300, 1, 3], [1500, 900, 2, 2],
                                              [1000, 700, 1.5, 4 / 3], [600, 400, 1, 0]]) {
    const {page} = await openPage({width, height}, ratio);
    const box = await page.evaluate(() => {
      const reader = document.querySelector('movra-reader').shadowRoot;
      const c = reader.getElementById('screen').getBoundingClientRect();
      const s = reader.getElementById('stage').getBoundingClientRect();
      return {w: c.width, h: c.height, cx: c.left + c.width / 2, cy: c.top + c.height / 2,
              sx: s.left + s.width / 2, sy: s.top + s.height / 2, sw: s.width, sh: s.height};
    });
    const label = `${width}x${height} at ${ratio}`;
    if (want > 0) {
      assert.ok(Math.abs(box.w - 720 * want) < 0.01 && Math.abs(box.h - 400 * want) < 0.01,
                `${label}: ${box.w}x${box.h}`);
    } else {
      // As large as fits, keeping its shape.
      assert.ok(box.w <= box.sw + 0.5 && box.h <= box.sh + 0.5, label);
      assert.ok(Math.max(box.w / box.sw, box.h / box.sh) > 0.999, `${label}: ${box.w}x${box.h}`);
      assert.ok(Math.abs(box.w / box.h - 720 / 400) < 0.01, label);
      assert.equal(await page.evaluate(
          () => getComputedStyle(document.querySelector('movra-reader').shadowRoot
                                     .getElementById('picture')).imageRendering), 'pixelated');
    }
    assert.ok(Math.abs(box.cx - box.sx) < 1 && Math.abs(box.cy - box.sy) < 1, `${label} centred`);
    await page.close();
  }
});

test('the page keeps the focus and the keys: nothing scrolls or submits', {timeout: 60000},
     async () => {
  const {page} = await openPage();
  assert.equal(await web.focused(page), 'screen');
  const kept = await page.evaluate(() => {
    const out = {};
    for (const code of ['ArrowUp', 'ArrowDown', 'PageUp', 'PageDown', 'Space', 'Enter', 'Tab']) {
      const e = new KeyboardEvent('keydown', {code, bubbles: true, cancelable: true,
                                              composed: true});
      document.querySelector('movra-reader').shadowRoot.getElementById('screen').dispatchEvent(e);
      out[code] = e.defaultPrevented;
    }
    return out;
  });
  assert.deepEqual(kept, {ArrowUp: true, ArrowDown: true, PageUp: true, PageDown: true,
                          Space: true, Enter: true, Tab: false});
  await page.close();
});

test('Ctrl and Alt reach the machine, Ctrl+C as its Ctrl-Break; zoom and a copy stay the browser\'s',
     {timeout: 90000}, async () => {
  const {page, errors} = await openPage();
  await toMainMenu(page);
  // Which keys with modifiers the reader keeps from the browser (its to give the machine).
  const kept = await page.evaluate(() => {
    const screen = document.querySelector('movra-reader').shadowRoot.getElementById('screen');
    const out = {};
    for (const [name, init] of [['Ctrl+X', {code: 'KeyX', ctrlKey: true}],
                                ['Alt+X', {code: 'KeyX', altKey: true}],
                                ['Ctrl+Alt+Down', {code: 'ArrowDown', ctrlKey: true, altKey: true}],
                                ['Ctrl+=', {code: 'Equal', ctrlKey: true}],
                                ['Ctrl+-', {code: 'Minus', ctrlKey: true}],
                                ['Ctrl+0', {code: 'Digit0', ctrlKey: true}],
                                ['Cmd+C', {code: 'KeyC', metaKey: true}]]) {
      const e = new KeyboardEvent('keydown', {...init, bubbles: true, cancelable: true,
                                              composed: true});
      screen.dispatchEvent(e);
      screen.dispatchEvent(new KeyboardEvent('keyup', {...init, bubbles: true, composed: true}));
      out[name] = e.defaultPrevented;
    }
    return out;
  });
  assert.deepEqual(kept, {'Ctrl+X': true, 'Alt+X': true, 'Ctrl+Alt+Down': true, 'Ctrl+=': false,
                          'Ctrl+-': false, 'Ctrl+0': false, 'Cmd+C': false});
  // With text of the screen selected, Ctrl+C copies it and is no break.
  const copied = await page.evaluate(() => {
    const root = document.querySelector('movra-reader').shadowRoot;
    const range = document.createRange();
    range.selectNodeContents(root.getElementById('text').children[0]);
    document.getSelection().removeAllRanges();
    document.getSelection().addRange(range);
    const e = new KeyboardEvent('keydown', {code: 'KeyC', ctrlKey: true, bubbles: true,
                                            cancelable: true, composed: true});
    root.getElementById('screen').dispatchEvent(e);
    document.getSelection().removeAllRanges();
    return !e.defaultPrevented;
  });
  assert.ok(copied, 'Ctrl+C over selected text is the browser\'s copy');
  const keyLog = () => page.evaluate(() => document.querySelector('movra-reader').keyLog());
  assert.doesNotMatch(await keyLog(), /^break$/m);

  // Ctrl+X is a key the scripts cannot name as typed; Ctrl+C is the break, then Esc to the end.
  await page.keyboard.press('Control+KeyX');
  await page.keyboard.press('Control+KeyC');
  await web.until(page, 'the break in the key log', async () => /^break$/m.test(await keyLog()));
  assert.match(await keyLog(), /^# a key the scripts have no name for\n(frames \d+\n)?release x$/m);
  assert.equal(await web.state(page), 'running', 'the break waits for the program\'s next text');
  await web.escapeToTheEnd(page);
  const closing = await page.textContent('#closing');
  const log = await keyLog();
  // The same keys headless end the same way, with the exit code of a Ctrl-Break.
  const dir = web.tempDir('break');
  fs.writeFileSync(path.join(dir, 'keys.log'), log);
  const replay = web.runKit(['replay', '--dir', site.server.root, '--out', dir,
                             path.join(dir, 'keys.log')]);
  assert.equal(replay.status, 255, replay.stderr + log);
  assert.equal(replay.stdout, closing);
  assert.deepEqual(errors, []);
  await page.close();
});

test('the picture fills the space of laptops, desktops, phones and tablets, in full screen too',
     {timeout: 90000}, async () => {
  // CSS pixels, device pixels to a CSS pixel; the share of the limiting side the picture
  // takes, in the page and in full screen (the whole screen, the element's box).
  const shares = {};
  for (const [width, height, ratio] of [[1366, 768, 1], [1920, 1080, 1], [390, 844, 3],
                                        [844, 390, 3], [768, 1024, 2]]) {
    const {page} = await openPage({width, height}, ratio);
    const measure = () => page.evaluate(() => {
      const reader = document.querySelector('movra-reader');
      const c = reader.shadowRoot.getElementById('screen').getBoundingClientRect();
      const s = reader.shadowRoot.getElementById('stage').getBoundingClientRect();
      return Math.max(c.width / s.width, c.height / s.height);
    });
    const label = `${width}x${height} at ${ratio}`;
    shares[label] = await measure();
    assert.ok(shares[label] >= 0.9, `${label}: ${shares[label]}`);
    // "full screen" gives the element the whole screen, and Alt+Enter on the screen leaves it.
    await page.click('#full');
    await page.waitForFunction(() => document.fullscreenElement === document.querySelector('movra-reader'));
    await page.waitForTimeout(100);
    const full = await measure();
    const screenBox = await page.evaluate(() => {
      const b = document.querySelector('movra-reader').getBoundingClientRect();
      return {w: b.width, h: b.height, vw: innerWidth, vh: innerHeight};
    });
    assert.ok(screenBox.w === screenBox.vw && screenBox.h === screenBox.vh, JSON.stringify(screenBox));
    assert.ok(full >= 0.9, `${label} in full screen: ${full}`);
    shares[`${label}, full screen`] = full;
    await page.locator('#screen').focus();
    await page.keyboard.press('Alt+Enter');
    await page.waitForFunction(() => document.fullscreenElement === null);
    await web.until(page, 'the control to say full screen again',
                    async (p) => (await p.textContent('#full')) === 'full screen');
    await page.close();
  }
  console.log(`# the share of the limiting side filled: ${JSON.stringify(shares)}`);
});
