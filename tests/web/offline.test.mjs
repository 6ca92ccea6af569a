// The published site without the network: after one visit its service worker has every file,
// so a reload with the network cut and the server gone still reads the issue; a new publish
// is seen at the next visit and its worker's cache replaces the old one; and a page with no
// worker beside it (the build's own folder, a file opened from disk) goes on without one.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {after, before, test} from 'node:test';
import {pathToFileURL} from 'node:url';
import path from 'node:path';

import * as web from './support.mjs';

const browserKit = await web.requireBrowser();
let browser;
before(async () => {
  browser = await web.launch(browserKit);
});
after(async () => {
  await browser?.close();
});

async function openPage(context, address) {
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(`${e.message}\n${e.stack}`));
  await page.goto(address);
  return {page, errors};
}

function cacheNames(page) {
  return page.evaluate(() => caches.keys());
}

function controlled(page) {
  return page.waitForFunction(() => navigator.serviceWorker.controller !== null, null,
                              {timeout: 30000});
}

test('after one visit the issue reads with the network cut, and a new publish replaces it',
     {timeout: 120000}, async () => {
  const site = web.publishSite();
  const server = await web.serve(site);
  const context = await browser.newContext({viewport: {width: 1500, height: 900}});
  const {page, errors} = await openPage(context, `${server.origin}/`);
  await controlled(page);
  const first = await cacheNames(page);
  assert.equal(first.length, 1, 'one cache, the worker\'s');

  // A new issue published over the site: the next visit reads it, and the new worker's cache
  // takes the old one's place.
  execFileSync(web.movrakit, ['publish', web.redIssue(), '-o', site], {stdio: 'pipe'});
  await page.reload();
  await web.until(page, 'the new publish\'s cache in place of the old one', async (p) => {
    const names = await cacheNames(p);
    return names.length === 1 && names[0] !== first[0];
  }, 30000);
  await web.toNews(page);
  assert.ok(await web.newsIsRed(page), 'the new issue is read at once');

  // No network and no server: the page, its program and the issue come from the cache.
  await context.setOffline(true);
  await server.close();
  await page.reload();
  await web.toNews(page);
  assert.ok(await web.newsIsRed(page), 'the issue draws offline');
  assert.deepEqual(errors, []);
  await context.close();
});

test('without a worker beside the page, or opened as a file, the page goes on without one',
     {timeout: 60000}, async () => {
  // The build's folder: the page and its program, no worker, no issue.
  const server = await web.serve(web.pageDir);
  const context = await browser.newContext();
  for (const address of [`${server.origin}/`, pathToFileURL(path.join(web.pageDir,
                                                                       'index.html')).href]) {
    const {page, errors} = await openPage(context, address);
    // The registration is tried once the page has loaded (as it has when goto returns), and
    // fails quietly.
    if (address.startsWith('http')) {
      await web.until(page, 'the page to ask for its worker',
                      async () => server.requests.includes('/sw.js'));
    }
    await page.waitForTimeout(500);
    if (address.startsWith('http')) {
      const workers = await page.evaluate(async () =>
        (await navigator.serviceWorker.getRegistrations()).length);
      assert.equal(workers, 0, address);
    }
    // Opened as a file, the program's script cannot fetch its WebAssembly and says so; the
    // worker's registration says nothing.
    const ours = address.startsWith('http') ? errors :
      errors.filter((e) => /offline\.js|sw\.js|serviceWorker/.test(e));
    assert.deepEqual(ours, [], address);
    await page.close();
  }
  await context.close();
  await server.close();
});
