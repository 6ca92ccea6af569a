// The issue as HTML in a browser, on sites published from the sample issue and from an issue
// whose titles, authors and texts are HTML: every entry's text is in its page's DOM as the
// screen shows it, nothing of the issue becomes an element or runs, and the reader's page
// links to the edition, with JavaScript and without.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import path from 'node:path';
import {after, before, test} from 'node:test';
import {fileURLToPath} from 'node:url';

import * as web from './support.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const browserKit = await web.requireBrowser();

// The elements the edition writes; anything else in its DOM came from the issue.
const EDITION_ELEMENTS = new Set(['html', 'head', 'meta', 'title', 'link', 'body', 'nav', 'a',
                                  'main', 'h1', 'h2', 'p', 'ul', 'li', 'span', 'pre']);

let browser;
const sites = {};  // name -> {server, issue, entries}

function kit(args) {
  return execFileSync(web.movrakit, args, {encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe']});
}

async function publishAndServe(issue) {
  const site = web.publishSite(issue);
  return {server: await web.serve(site), issue,
          entries: JSON.parse(kit(['list', '--json', issue])).entries};
}

before(async () => {
  const hostile = path.join(web.tempDir('hostile'), 'hostile.dat');
  kit(['pack', path.join(here, '..', 'files', 'hostile-issue', 'issue.toml'), '-o', hostile]);
  sites.hostile = await publishAndServe(hostile);
  sites.sample = await publishAndServe(web.sampleIssue);
  browser = await web.launch(browserKit);
});
after(async () => {
  await browser?.close();
  for (const s of Object.values(sites)) await s.server.close();
});

// A page of the edition, with the script errors and the dialogs it brings about.
async function openPage(origin, name, options = {}) {
  const context = await browser.newContext(options);
  const page = await context.newPage();
  const happened = [];
  page.on('pageerror', (e) => happened.push(`error: ${e.message}`));
  page.on('dialog', (d) => {
    happened.push(`dialog: ${d.message()}`);
    d.dismiss();
  });
  const response = await page.goto(`${origin}/${name}`);
  assert.equal(response.status(), 200, name);
  return {page, context, happened};
}

function pageName(index) {
  return `text/${String(index).padStart(3, '0')}.html`;
}

function trimmedLines(text) {
  return text.split('\n').map((line) => line.replace(/ +$/, '')).join('\n');
}

test('every entry\'s page holds its title, its author and its body as the screen shows it',
     {timeout: 120000}, async () => {
  for (const [name, site] of Object.entries(sites)) {
    const {page, context} = await openPage(site.server.origin, 'text/index.html');
    for (const entry of site.entries) {
      await page.goto(`${site.server.origin}/${pageName(entry.index)}`);
      const shown = await page.evaluate(() => ({
        heading: document.querySelector('h1').textContent,
        byline: document.querySelector('main > p').textContent,
        body: document.querySelector('pre.screen')?.textContent ?? null,
      }));
      const label = `${name}: entry ${entry.index} "${entry.title}"`;
      assert.equal(shown.heading, entry.title || `entry ${entry.index} (no title)`, label);
      if (entry.author) assert.ok(shown.byline.includes(`by ${entry.author}`), label);
      const text = kit(['extract', site.issue, '--entry', String(entry.index), '--format', 'txt',
                        '-o', '-']);
      assert.equal(trimmedLines(shown.body), text, label);
    }
    await context.close();
  }
});

test('the index lists every entry by its title, in the order of the sections',
     {timeout: 60000}, async () => {
  const site = sites.hostile;
  const {page, context, happened} = await openPage(site.server.origin, 'text/');
  const links = await page.$$eval('main li a', (as) => as.map((a) => ({
    text: a.textContent, href: a.getAttribute('href')})));
  assert.deepEqual(links.map((l) => l.text),
                   ['NEWS', '<script>alert(1)</script>', '"><img src=x onerror=alert(1)>',
                    'a review & more', '#1', 'stray']);
  for (const l of links) {
    const entry = site.entries.find((e) => e.title === l.text);
    assert.equal(l.href, path.basename(pageName(entry.index)), l.text);
  }
  assert.deepEqual(happened, []);
  await context.close();
});

test('titles, authors and bodies that are HTML stay text: no element, no script, no dialog',
     {timeout: 60000}, async () => {
  const site = sites.hostile;
  for (const name of ['text/index.html', ...site.entries.map((e) => pageName(e.index))]) {
    const {page, context, happened} = await openPage(site.server.origin, name);
    // Time for an image's error handler, had one been made.
    await page.waitForTimeout(200);
    const elements = await page.evaluate(() =>
      [...new Set([...document.querySelectorAll('*')].map((e) => e.localName))]);
    assert.deepEqual(elements.filter((e) => !EDITION_ELEMENTS.has(e)), [], name);
    const handlers = await page.evaluate(() => [...document.querySelectorAll('*')]
        .flatMap((e) => [...e.attributes].map((a) => a.name))
        .filter((a) => a.startsWith('on')));
    assert.deepEqual(handlers, [], name);
    assert.deepEqual(happened, [], name);
    await context.close();
  }
  // The hostile titles are shown, as the characters they are.
  const {page, context} = await openPage(site.server.origin, pageName(1));
  assert.equal(await page.title(), '<script>alert(1)</script> - movra issue number 2');
  assert.ok(await page.getByRole('heading', {name: '<script>alert(1)</script>'}).isVisible());
  await page.goto(`${site.server.origin}/${pageName(2)}`);
  assert.ok(await page.getByRole('heading', {name: '"><img src=x onerror=alert(1)>'}).isVisible());
  await context.close();
});

test('the reader\'s page links to the edition, with JavaScript and without', {timeout: 60000},
     async () => {
  const origin = sites.sample.server.origin;
  for (const javaScriptEnabled of [true, false]) {
    const {page, context} = await openPage(origin, '', {javaScriptEnabled});
    const link = page.getByRole('link', {exact: true, name: javaScriptEnabled ? 'the issue as text' :
                                                                  'read the issue as text'});
    assert.ok(await link.isVisible(), `with JavaScript ${javaScriptEnabled ? 'on' : 'off'}`);
    if (javaScriptEnabled) {
      // Reached from the keyboard, Enter opens the link: the reader, which takes the keys
      // pressed anywhere on its page, leaves a link's Enter to the link.
      await link.focus();
      await page.keyboard.press('Enter');
    } else {
      await link.click();
    }
    await page.waitForURL(`${origin}/text/`);
    assert.equal(await page.textContent('h1'), 'movra issue number 2');
    await context.close();
  }
});
