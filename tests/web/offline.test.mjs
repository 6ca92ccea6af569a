// The published site without the network: after one visit its service worker has the page,
// its program and the issue, so a reload with the network cut and the server gone still reads
// the issue; a new publish is seen at the next visit and its worker's cache replaces the old
// one; nothing is kept under an address with a query nor from an answer of the wrong type; a
// publish while the worker installs never mixes two builds' program; and a page with no
// worker beside it (the build's own folder, a file opened from disk) goes on without one.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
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

// The bytes `url` answers with through the page (and so through its worker), as a SHA-256.
function digestThroughPage(page, url) {
  return page.evaluate(async (url) => {
    const bytes = await (await fetch(url)).arrayBuffer();
    const hash = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
    return Array.from(hash, (b) => b.toString(16).padStart(2, '0')).join('');
  }, url);
}

// What the worker's cache keeps, as each address's SHA-256 ('' for none kept).
function cached(page, addresses) {
  return page.evaluate(async (addresses) => {
    const names = await caches.keys();
    const out = {};
    for (const address of addresses) {
      out[address] = '';
      for (const name of names) {
        const found = await (await caches.open(name)).match(address);
        if (!found) continue;
        const hash = new Uint8Array(await crypto.subtle.digest('SHA-256',
                                                                 await found.arrayBuffer()));
        out[address] = Array.from(hash, (b) => b.toString(16).padStart(2, '0')).join('');
      }
    }
    return out;
  }, addresses);
}

function sha256(file) {
  return crypto.createHash('sha256').update(fs.readFileSync(file)).digest('hex');
}

test('an address with a query, or an answer of the wrong type, is never kept as a file',
     {timeout: 120000}, async () => {
  const site = web.publishSite();
  // A server whose answer depends on the query, and that answers one page as something else.
  const junk = (req, res) => {
    const file = path.join(site, new URL(req.url, 'http://x').pathname);
    if (req.url.includes('?')) {
      res.writeHead(200, {'Content-Type': req.url.endsWith('.html?evil') ?
        'text/html; charset=utf-8' : 'application/octet-stream'});
      res.end('evil');
      return;
    }
    res.writeHead(200, {'Content-Type': file.endsWith('.html') ? 'text/html; charset=utf-8' :
      'application/octet-stream'});
    res.end(fs.readFileSync(file));
  };
  const server = await web.serve(site, {routes: {
    '/ARTICLES.DAT': junk,
    '/text/001.html': junk,
    '/text/003.html': (req, res) => {
      res.writeHead(200, {'Content-Type': 'application/octet-stream'}).end('not a page');
    },
  }});
  const context = await browser.newContext({viewport: {width: 1500, height: 900}});
  const {page, errors} = await openPage(context, `${server.origin}/`);
  await controlled(page);
  const issue = `${server.origin}/ARTICLES.DAT`;
  const texts = ['001', '003', '004'].map((n) => `${server.origin}/text/${n}.html`);
  assert.deepEqual(await cached(page, texts), {[texts[0]]: '', [texts[1]]: '', [texts[2]]: ''},
                   'the text is kept only as it is read');
  // Visited as pages (what is not a page is a download, which goto reports as an error), and
  // given the worker a moment to keep what it keeps.
  for (const address of [`${issue}?evil`, `${texts[0]}?evil`, texts[1], texts[2]]) {
    await page.goto(address).catch(() => {});
    await page.waitForTimeout(300);
  }
  await page.goto(`${server.origin}/`);
  await controlled(page);
  assert.deepEqual(await cached(page, [issue, ...texts]), {
    [issue]: sha256(path.join(site, 'ARTICLES.DAT')),
    [texts[0]]: '',
    [texts[1]]: '',
    [texts[2]]: sha256(path.join(site, 'text', '004.html')),
  }, 'the issue as published, the page read, and nothing else');

  // Offline, the page reads the issue as published.
  await context.setOffline(true);
  await server.close();
  await page.reload();
  await web.toNews(page);
  assert.notEqual(await web.state(page), 'error');
  assert.deepEqual(errors, []);
  await context.close();
});

// A copy of the built page whose program is another build: its script and its WebAssembly
// differ from the build's (a comment, a custom section) and still run.
function anotherBuild() {
  const dir = web.tempDir('page-b');
  for (const file of fs.readdirSync(web.pageDir)) {
    fs.copyFileSync(path.join(web.pageDir, file), path.join(dir, file));
  }
  fs.appendFileSync(path.join(dir, 'movra.js'), '\n// another build\n');
  const name = Buffer.from('movra-b');
  fs.appendFileSync(path.join(dir, 'movra.wasm'),
                    Buffer.concat([Buffer.from([0, name.length + 2, name.length]), name,
                                   Buffer.from('b')]));
  return dir;
}

test('a publish while the worker installs never leaves one build\'s script with another\'s ' +
     'WebAssembly', {timeout: 120000}, async () => {
  const site = web.publishSite();
  const other = anotherBuild();
  const worker = fs.readFileSync(path.join(site, 'sw.js'), 'utf8');
  const wasmName = /"([^"]*\.wasm)"/.exec(worker)[1];
  const scriptName = /"(movra[^"]*\.js)"/.exec(worker)[1];
  // The second ask for the WebAssembly (the worker's, filling its cache; the page's own is the
  // first) is held until another build is published over the site, then answered from disk.
  let asks = 0;
  let publishedOver;
  const published = new Promise((resolve) => { publishedOver = resolve; });
  const server = await web.serve(site, {routes: {[`/${wasmName}`]: async (req, res) => {
    if (++asks === 2) {
      execFileSync(web.movrakit, ['publish', web.sampleIssue, '-o', site, '--page', other],
                   {stdio: 'pipe'});
      publishedOver();
    }
    fs.readFile(path.join(site, wasmName), (err, data) => {
      if (err) res.writeHead(404).end();
      else res.writeHead(200, {'Content-Type': 'application/wasm'}).end(data);
    });
  }}});
  const context = await browser.newContext();
  const {page} = await openPage(context, `${server.origin}/`);
  await published;
  // The worker installs with what it got, or not at all.
  await page.waitForTimeout(2000);
  const builds = [web.pageDir, other].map((dir) => ({
    script: sha256(path.join(dir, 'movra.js')), wasm: sha256(path.join(dir, 'movra.wasm')),
  }));
  const onePair = (script, wasm) =>
    builds.some((b) => b.script === script && b.wasm === wasm);
  const kept = await cached(page, [`${server.origin}/${scriptName}`,
                                   `${server.origin}/${wasmName}`]);
  const [keptScript, keptWasm] = Object.values(kept);
  assert.ok((keptScript === '' && keptWasm === '') || onePair(keptScript, keptWasm),
            `the cache holds one build's program, or none: ${JSON.stringify(kept)}`);

  // Whatever the page loads now is one build's script and its WebAssembly.
  for (let visit = 0; visit < 2; ++visit) {
    await page.reload();
    await web.inputAsked(page);
    const loaded = await page.evaluate(() => performance.getEntriesByType('resource')
        .map((e) => e.name).filter((n) => /movra[^/]*\.(js|wasm)$/.test(n)));
    const script = loaded.find((n) => n.endsWith('.js'));
    const wasm = loaded.find((n) => n.endsWith('.wasm'));
    assert.ok(script && wasm, loaded.join(', '));
    assert.ok(onePair(await digestThroughPage(page, script), await digestThroughPage(page, wasm)),
              `visit ${visit}: ${script} and ${wasm} are one build's`);
  }
  await context.close();
  await server.close();
});
