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

test('a file that is no issue at all is said to be so at once, with movrakit check\'s reason',
     {timeout: 90000}, async () => {
  const random = Buffer.alloc(5000);
  for (let i = 0; i < random.length; ++i) random[i] = (i * 7919 + (i >> 3) * 131) & 0xff;
  const files = {
    'page.html': Buffer.from('<!doctype html>\n<html><head><title>a page</title></head>' +
                             '<body><p>Not an issue but a page of HTML.</p></body></html>\n'),
    'random.dat': random,
    'empty.dat': Buffer.alloc(0),
    'five.dat': Buffer.from('movra'),
  };
  for (const [name, bytes] of Object.entries(files)) {
    const file = path.join(server.root, name);
    fs.writeFileSync(file, bytes);
    const check = web.runKit(['check', file]);
    assert.equal(check.status, 1, check.stdout + check.stderr);
    const reason = /^error: (.*)$/m.exec(check.stdout + check.stderr)[1];
    const {page, errors} = await openPage(`?issue=${name}`);
    await ended(page);
    assert.equal(await message(page), `${name} is not an issue: ${reason}. ${HOW_TO_OPEN}`);
    // The program went the way of a missing issue, not into the file.
    assert.match(await page.textContent('#closing'), /^>> movra issue number 2\n$/, name);
    if (name === 'random.dat') {
      // Dropped, the same bytes are said to be no issue too.
      await drop(page, file);
      await page.waitForFunction(() => document.querySelector('movra-reader').shadowRoot
                                     .getElementById('message').textContent
                                     .startsWith('random.dat is not an issue'));
    }
    assert.deepEqual(errors, [], name);
    await page.close();
  }
});

test('the README\'s snippet reads right in a page that declares no charset', {timeout: 60000},
     async () => {
  const readme = fs.readFileSync(new URL('../../README.md', import.meta.url), 'utf8');
  const snippet = /\n\n((    <movra-reader[^\n]*\n)(    <script[^\n]*\n))/.exec(readme);
  assert.ok(snippet, 'the snippet is in the README');
  const script = fs.readFileSync(path.join(web.pageDir, 'movra.js'));
  assert.equal(script.findIndex((b) => b > 0x7f), -1, 'movra.js is ASCII only');
  // Everything served without a charset, as a plain static server may.
  const plain = (type, bytes) => (req, res) => {
    res.writeHead(200, {'Content-Type': type}).end(bytes());
  };
  const bare = await web.serve(server.root, {routes: {
    '/': plain('text/html', () => snippet[1].replace(/^    /gm, '')),
    '/movra.js': plain('text/javascript', () => script),
  }});
  try {
    const page = await browser.newPage();
    await page.goto(`${bare.origin}/`);
    await reading(page, 'ARTICLES.DAT');
    assert.equal(await message(page), `Reading ARTICLES.DAT: arrows, PgUp, PgDn, Enter and Esc. ${HOW_TO_OPEN}`);
    await page.close();
  } finally {
    await bare.close();
  }
});
