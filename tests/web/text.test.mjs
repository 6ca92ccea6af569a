// The screen's text: over the canvas, the rows as text on their cells, so that what a reader
// selects is what the screen shows; and a polite live region that says a page's text when it
// opens and a menu's lit item when it moves, as the browser's accessibility tree holds it.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {test} from 'node:test';

import * as web from './support.mjs';

const site = web.withPublishedSite(await web.requireBrowser());

// The rows replay shows on the main menu and on the NEWS page, as a dump holds them.
function replayRows() {
  const dumps = web.tempDir('rows');
  fs.writeFileSync(path.join(dumps, 'keys'), 'wait-input\ntap Enter\nwait-input\ndump menu\n' +
                   'tap Enter\nwait-input\ndump news\n');
  const r = web.runKit(['replay', '--dir', site.server.root, '--out', dumps,
                        path.join(dumps, 'keys')]);
  assert.ok(r.status === 0 || r.status === 124, r.stderr);
  const rows = (name) => JSON.parse(fs.readFileSync(path.join(dumps, `${name}.json`))).text;
  return {menu: rows('menu'), news: rows('news')};
}

async function openPage(viewport) {
  const page = await site.browser.newPage({viewport});
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(`${site.server.origin}/`);
  return {page, errors};
}

// What the live region says now.
function said(page) {
  return page.evaluate(() =>
    document.querySelector('movra-reader').shadowRoot.getElementById('said').textContent);
}

// The text selected in the page's reader.
function selected(page) {
  return page.evaluate(() => {
    const root = document.querySelector('movra-reader').shadowRoot;
    return (root.getSelection ? root.getSelection() : document.getSelection()).toString();
  });
}

// Drags the mouse over row `row` from cell `from` to cell `to` (from 0), at `scale` CSS
// pixels a pixel, from inside the first cell's left half to inside the last one's right half.
async function selectCells(page, row, from, to, scale) {
  // A drag that starts inside a selection would drag the selected text instead.
  await page.evaluate(() => document.getSelection().removeAllRanges());
  const box = await page.locator('#screen').boundingBox();
  const y = box.y + (row * 16 + 8) * scale;
  await page.mouse.move(box.x + (from * 9 + 2) * scale, y);
  await page.mouse.down();
  await page.mouse.move(box.x + (to * 9 + 7) * scale, y, {steps: 8});
  await page.mouse.up();
}

test('text selected over the canvas is the screen\'s, at scales 1 and 2', {timeout: 90000},
     async () => {
  const {news} = replayRows();
  // A row of the NEWS page with words, and what of it lies from column 10 to 39.
  const row = news.findIndex((r, i) => i >= 12 && /[A-Za-z]{3}/.test(r.slice(10, 40)));
  assert.ok(row > 0, JSON.stringify(news));
  // Windows whose space a whole scale fills (nine tenths of it or more).
  for (const [viewport, scale] of [[{width: 760, height: 480}, 1],
                                   [{width: 1500, height: 900}, 2]]) {
    const {page, errors} = await openPage(viewport);
    await web.toNews(page);
    await web.until(page, 'the NEWS page\'s text', async (p) => (await said(p)) !== '');
    await selectCells(page, row, 0, 79, scale);
    assert.equal(await selected(page), news[row], `the whole row ${row} at scale ${scale}`);
    await selectCells(page, row, 10, 39, scale);
    assert.equal(await selected(page), news[row].slice(10, 40),
                 `columns 10 to 39 of row ${row} at scale ${scale}`);
    // Selecting is not reading on: the keys still go to the reader.
    assert.equal(await web.focused(page), 'screen');
    assert.deepEqual(errors, []);
    await page.close();
  }
});

// The text under the live regions of the page in Chromium's accessibility tree.
async function liveText(page) {
  const cdp = await page.context().newCDPSession(page);
  const {nodes} = await cdp.send('Accessibility.getFullAXTree');
  await cdp.detach();
  const byId = new Map(nodes.map((n) => [n.nodeId, n]));
  const textOf = (node) => node.role?.value === 'StaticText' ? node.name?.value ?? '' :
      (node.childIds ?? []).map((id) => byId.get(id)).filter(Boolean).map(textOf).join('\n');
  return nodes.filter((n) => (n.properties ?? []).some(
                          (p) => p.name === 'live' && p.value.value === 'polite'))
      .map(textOf).join('\n');
}

test('the accessibility tree has a page\'s text once it opens, and a menu\'s lit item',
     {timeout: 90000}, async () => {
  const {news} = replayRows();
  const {page, errors} = await openPage({width: 1500, height: 900});
  await web.inputAsked(page);
  await web.andWaitForInput(page, () => page.keyboard.press('Enter'));
  // The main menu, all its items.
  await web.until(page, 'the main menu said', async (p) => (await said(p)).includes('ch3CK 0ut!#'));
  for (const item of ['INTROsucKTI0N', 'smaRTICLES!', 'revSN00ZE!&']) {
    assert.ok((await said(page)).includes(item), `${item} in ${await said(page)}`);
  }
  // A move of the lightbar says the item it lit, and nothing else.
  await page.keyboard.press('ArrowDown');
  await web.until(page, 'the lit item said', async (p) => (await said(p)) === 'smaRTICLES!');
  await page.keyboard.press('ArrowUp');
  await web.until(page, 'the lit item said', async (p) => (await said(p)) === 'INTROsucKTI0N');

  // Into the NEWS page: its lines, as the screen shows them, are in the tree.
  await web.andWaitForInput(page, () => page.keyboard.press('Enter'));
  const lines = news.map((r) => r.trim()).filter((r) => /[A-Za-z]{4}/.test(r) && !/[^ -~]/.test(r));
  assert.ok(lines.length >= 5, JSON.stringify(news));
  let tree = '';
  await web.until(page, 'the NEWS page in the accessibility tree', async (p) => {
    tree = await liveText(p);
    return lines.every((l) => tree.includes(l.replace(/ {2,}/g, ' ')));
  }).catch((e) => assert.fail(`${e.message}: ${JSON.stringify(lines)} in ${tree}`));
  assert.deepEqual(errors, []);
  await page.close();
});

test('in a countdown the accessibility tree names the position lit, and never a background\'s dots',
     {timeout: 90000}, async () => {
  const {page, errors} = await openPage({width: 1500, height: 900});
  await web.inputAsked(page);
  await web.andWaitForInput(page, () => page.keyboard.press('Enter'));
  await web.until(page, 'the main menu said', async (p) => (await said(p)).includes('ch3CK 0ut!#'));
  // The main menu stands over a field of stars: its lines are words alone.
  for (const line of (await said(page)).split('\n')) {
    for (const token of line.split(' ')) {
      assert.match(token, /[A-Za-z0-9]/, `"${token}" in "${line}"`);
    }
  }
  // To the gallery (the fourth item) and its countdown of pictures, which opens on "ten".
  for (let i = 0; i < 3; ++i) await page.keyboard.press('ArrowDown');
  await web.until(page, 'the gallery lit', async (p) => (await said(p)) === 'c0NgraTS!!@');
  await web.andWaitForInput(page, () => page.keyboard.press('Enter'));
  await web.until(page, 'the gallery said', async (p) => (await said(p)).includes('Ten Pictures!'));
  await web.andWaitForInput(page, () => page.keyboard.press('Enter'));
  await web.until(page, 'the countdown said', async (p) => (await said(p)).includes('ONE!'));
  // Right goes from "ten" towards "ONE!": each step names the one position now lit.
  for (const place of ['nine', 'eight', 'seven']) {
    await page.keyboard.press('ArrowRight');
    await web.until(page, `"${place}" said`, async (p) => (await said(p)) === place)
        .catch(async (e) => assert.fail(`${e.message}: "${await said(page)}"`));
    assert.ok((await liveText(page)).includes(place), 'in the accessibility tree');
  }
  assert.deepEqual(errors, []);
  await page.close();
});
