// Which issue the page reads: a file dropped on it or chosen with "open an issue" restarts
// the reader on that file; a missing, unreadable or damaged issue goes the program's own way
// (the missing-file message, or the run-time error report under the closing line) with one
// line on the page saying what happened; an address on another site is never fetched.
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

before(async () => {
  const site = web.publishSite();
  redFile = web.redIssue();
  // A damaged issue: the sample cut off inside its directory.
  fs.writeFileSync(path.join(site, 'bad.dat'), fs.readFileSync(web.sampleIssue).subarray(0, 1000));
  fs.copyFileSync(web.sampleIssue, path.join(site, 'locked.dat'));
  server = await web.serve(site, {'/locked.dat': 403});
  elsewhere = await web.serve(site);
  browser = await web.launch(browserKit);
});
after(async () => {
  await browser?.close();
  await server?.close();
  await elsewhere?.close();
});

async function openPage(query = '') {
  const page = await browser.newPage({viewport: {width: 1500, height: 900}});
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(`${server.origin}/${query}`);
  return {page, errors};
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
  const bytes = [...fs.readFileSync(redFile)];
  await page.evaluate((bytes) => {
    const data = new DataTransfer();
    data.items.add(new File([new Uint8Array(bytes)], 'other.dat'));
    document.getElementById('screen').dispatchEvent(
        new DragEvent('drop', {dataTransfer: data, bubbles: true, cancelable: true}));
  }, bytes);
  await page.waitForFunction(() => document.getElementById('message').textContent
                                 .startsWith('Reading other.dat'));
  await toNews(page);
  assert.equal(await newsIsRed(page), true, 'the dropped issue\'s NEWS');
  assert.deepEqual(errors, []);
  await page.close();
});

test('"open an issue" reads the file chosen', {timeout: 60000}, async () => {
  const {page} = await openPage();
  await web.inputAsked(page);
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#choose')]);
  await chooser.setFiles(redFile);
  await page.waitForFunction(() => document.getElementById('message').textContent
                                 .startsWith('Reading other.dat'));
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
  // Serve the missing case from a site without ARTICLES.DAT.
  fs.rmSync(path.join(server.root, 'ARTICLES.DAT'));
  for (const c of cases) {
    const {page, errors} = await openPage(c.query);
    await page.waitForFunction(() => document.body.dataset.state === 'ended', null,
                               {timeout: 20000});
    assert.match(await page.textContent('#message'), c.message, c.query);
    assert.match(await page.textContent('#closing'), c.closing, c.query);
    assert.ok(await page.isVisible('#again'), c.query);
    assert.deepEqual(errors, [], c.query);
    await page.close();
  }
});

test('an issue on another site is not fetched', {timeout: 60000}, async () => {
  const other = `${elsewhere.origin}/ARTICLES.DAT`;
  const {page} = await openPage(`?issue=${encodeURIComponent(other)}`);
  await page.waitForFunction(() => document.body.dataset.state === 'ended');
  assert.match(await page.textContent('#message'),
               /^Only an issue from this site can be opened by address, and http:\/\/127\.0\.0\.1:\d+\/ARTICLES\.DAT is not on it\./);
  assert.deepEqual(elsewhere.requests, []);
  await page.close();
});
