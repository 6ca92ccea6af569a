// Which issue the page reads: a file dropped on it or chosen with "open an issue" restarts
// the reader on that file; a missing, unreadable or damaged issue goes the program's own way
// (the missing-file message, or the run-time error report under the closing line) with one
// line on the page saying what happened; an address on another site is never fetched, not
// even through a redirect.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, test} from 'node:test';

import * as web from './support.mjs';
import {choose, drop, ended, HOW_TO_OPEN, message, newsIsRed, reading, toNews} from './support.mjs';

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
  fs.copyFileSync(redFile, path.join(site, 'red.dat'));
  // Another site, which lets any site read its issue (the red one).
  const otherSite = web.tempDir('elsewhere');
  fs.copyFileSync(redFile, path.join(otherSite, 'ARTICLES.DAT'));
  elsewhere = await web.serve(otherSite, {headers: {'Access-Control-Allow-Origin': '*'}});
  const redirect = (to) => (req, res) => res.writeHead(302, {Location: to()}).end();
  server = await web.serve(site, {
    statuses: {'/locked.dat': 403},
    routes: {
      '/go': redirect(() => `${elsewhere.origin}/ARTICLES.DAT`),
      '/hop': redirect(() => '/go'),
      '/moved': redirect(() => '/red.dat'),
    },
  });
  browser = await web.launch(browserKit);
});
after(async () => {
  await browser?.close();
  await server?.close();
  await elsewhere?.close();
});

function openPage(query = '') {
  return web.openIssuePage(browser, server.origin, query);
}

test('a file dropped on the page restarts the reader on it', {timeout: 60000}, async () => {
  const {page, errors} = await openPage();
  await toNews(page);
  assert.equal(await newsIsRed(page), false, 'the sample issue\'s NEWS');
  await drop(page, redFile);
  await reading(page, 'other.dat');
  await toNews(page);
  assert.equal(await newsIsRed(page), true, 'the dropped issue\'s NEWS');
  assert.deepEqual(errors, []);
  await page.close();
});

test('"open an issue" reads the file chosen', {timeout: 60000}, async () => {
  const {page} = await openPage();
  await web.inputAsked(page);
  await choose(page, redFile);
  await reading(page, 'other.dat');
  assert.equal(await web.focused(page), 'screen');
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
  // Serve the missing case from a site without ARTICLES.DAT, for this test only.
  const issue = path.join(server.root, 'ARTICLES.DAT');
  fs.renameSync(issue, `${issue}.away`);
  try {
    for (const c of cases) {
      const {page, errors} = await openPage(c.query);
      await ended(page);
      assert.match(await message(page), c.message, c.query);
      assert.match(await page.textContent('#closing'), c.closing, c.query);
      assert.ok(await page.isVisible('#again'), c.query);
      assert.deepEqual(errors, [], c.query);
      await page.close();
    }
  } finally {
    fs.renameSync(`${issue}.away`, issue);
  }
});

test('an issue on another site is not fetched, not even through a redirect', {timeout: 90000},
     async () => {
  const other = `${elsewhere.origin}/ARTICLES.DAT`;
  const refused = (what) => new RegExp(
      `^Only an issue from this site can be opened by address, and ${what}\\. ${HOW_TO_OPEN}$`);
  for (const [query, why] of [
    [`?issue=${encodeURIComponent(other)}`,
     'http://127\\.0\\.0\\.1:\\d+/ARTICLES\\.DAT is not on it'],
    // This site sends the address on to the other one, directly or by way of itself.
    ['?issue=go', 'go leads to another site'],
    ['?issue=hop', 'hop leads to another site'],
  ]) {
    const {page, errors} = await openPage(query);
    await ended(page);
    assert.match(await message(page), refused(why), query);
    assert.deepEqual(elsewhere.requests, [], `${query}: nothing was asked of the other site`);
    assert.deepEqual(errors, [], query);
    await page.close();
  }
  // A redirect within the site is followed.
  const {page} = await openPage('?issue=moved');
  await reading(page, 'moved');
  await toNews(page);
  assert.equal(await newsIsRed(page), true);
  await page.close();
});
