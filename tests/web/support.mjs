// What the browser tests of the web page share: the places the build left things in, the
// checks that decide whether the tests can run at all (a browser, the driver, the built page),
// a static server on the loopback address, a browser started the same way every time, and
// readers of the page's canvas.
import {execFileSync, spawnSync} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import {after, before} from 'node:test';
import {fileURLToPath} from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));

export const buildDir = process.env.MOVRA_BUILD_DIR || path.resolve(here, '../../build');
export const movrakit = path.join(buildDir, 'tools', 'movrakit');
export const pageDir = path.join(buildDir, 'web');
export const sampleIssue = path.join(buildDir, 'issue', 'ARTICLES.DAT');

// The width and height of the frame, and where a cell's top left pixel is: its first glyph
// line is blank in every character the tests look at, so it shows the cell's background.
export const WIDTH = 720;
export const HEIGHT = 400;
export function cellPixel(col, row) {
  return {x: col * 9, y: row * 16};
}

// The line ctest reads as "skipped"; the test program ends with it when it cannot run.
export const SKIP_MARK = 'SKIPPED (web):';

function onPath(name) {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const candidate = path.join(dir, name);
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      return candidate;
    } catch { /* not here */ }
  }
  return null;
}

// Loads the driver and finds the browser, or ends the program as skipped saying what is
// missing and how to get it (through `skip`, which must not return, when it is given).
export async function requireBrowser(skip = (why) => {
  console.log(`${SKIP_MARK} ${why}`);
  process.exit(0);
}) {
  const chromium = onPath('chromium');
  if (!chromium) skip('chromium is not on PATH (scripts/install-deps installs it)');
  let driver;
  try {
    driver = await import('playwright-core');
  } catch {
    skip('playwright-core is not installed (scripts/install-deps runs npm ci in tests/web)');
  }
  for (const file of ['index.html', 'address.js', 'movra.js', 'movra.wasm', 'offline.js']) {
    if (!fs.existsSync(path.join(pageDir, file))) {
      skip(`the web page is not built: no ${path.join(pageDir, file)} (it needs emscripten)`);
    }
  }
  if (!fs.existsSync(movrakit)) skip(`movrakit is not built: no ${movrakit}`);
  return {driver: driver.chromium ? driver : driver.default, executablePath: chromium};
}

// The browser as every test starts it: headless, without a GPU or any network of its own, in
// a fresh profile (Playwright makes one for each launch); `args` are more of its options.
export async function launch(browser, args = []) {
  return browser.driver.chromium.launch({
    executablePath: browser.executablePath,
    headless: true,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', ...args],
  });
}

export function tempDir(prefix) {
  return fs.mkdtempSync(path.join(os.tmpdir(), `movra-web-${prefix}-`));
}

// Runs movrakit; returns its exit status and what it wrote.
export function runKit(args) {
  const r = spawnSync(movrakit, args, {encoding: 'utf8'});
  return {status: r.status, stdout: r.stdout, stderr: r.stderr};
}

// A small issue of one NEWS page whose every cell is red: the page shows it unmistakably.
export function redIssue() {
  const dir = tempDir('red');
  const row = Buffer.alloc(160);
  for (let i = 0; i < 160; i += 2) row.set([0x20, 0x40], i);
  fs.writeFileSync(path.join(dir, 'news.bin'), Buffer.concat(Array(30).fill(row)));
  fs.writeFileSync(path.join(dir, 'issue.toml'),
                   '[[entry]]\ntitle = "NEWS"\nkind = "news"\nsource = "news.bin"\n');
  const file = path.join(dir, 'other.dat');
  execFileSync(movrakit, ['pack', path.join(dir, 'issue.toml'), '-o', file], {stdio: 'pipe'});
  return file;
}

// A site made by `movrakit publish` of `issue` (the sample issue unless given).
export function publishSite(issue = sampleIssue) {
  const site = tempDir('site');
  execFileSync(movrakit, ['publish', issue, '-o', site], {stdio: 'pipe'});
  return site;
}

// For the tests of one file: a server of a site published from the sample issue and a
// browser, started before the first test and stopped after the last. The object returned
// holds them as `server` and `browser` once they are up.
export function withPublishedSite(browserKit) {
  const env = {server: null, browser: null};
  before(async () => {
    env.server = await serve(publishSite());
    env.browser = await launch(browserKit);
  });
  after(async () => {
    await env.browser?.close();
    await env.server?.close();
  });
  return env;
}

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
};

// A static server of `root` on 127.0.0.1 and a free port. `requests` lists the paths asked
// for, so a test can tell that nothing was fetched. Options: `statuses` maps paths to the
// error status the server answers them with; `routes` maps paths to handlers (req, res) that
// answer them their own way (a redirect, an answer that stalls or comes slowly); `headers` are
// sent with every file. Closing the server drops the connections still open.
export async function serve(root, {statuses = {}, routes = {}, headers = {}} = {}) {
  const requests = [];
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    requests.push(url.pathname);
    if (statuses[url.pathname]) {
      res.writeHead(statuses[url.pathname]).end();
      return;
    }
    if (routes[url.pathname]) {
      routes[url.pathname](req, res);
      return;
    }
    const name = url.pathname.endsWith('/') ? `${url.pathname}index.html` : url.pathname;
    const file = path.join(root, path.normalize(decodeURIComponent(name)));
    if (!file.startsWith(root)) {
      res.writeHead(403).end();
      return;
    }
    fs.readFile(file, (err, data) => {
      if (err) {
        res.writeHead(404, headers).end();
        return;
      }
      res.writeHead(200, {'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
                          ...headers});
      res.end(data);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  return {origin, root, requests, close: () => new Promise((resolve) => {
    server.close(resolve);
    server.closeAllConnections();
  })};
}

// Answers with `data` in `parts` pieces, `gapMs` apart, with its length in the headers or,
// when `withLength` is false, without (a chunked answer).
export function paced(data, parts, gapMs, withLength = true) {
  return (req, res) => {
    res.writeHead(200, {'Content-Type': 'application/octet-stream',
                        ...(withLength ? {'Content-Length': data.length} : {})});
    const size = Math.ceil(data.length / parts);
    let at = 0;
    const send = () => {
      if (res.destroyed) return;
      res.write(data.subarray(at, at + size));
      at += size;
      if (at >= data.length) res.end();
      else setTimeout(send, gapMs);
    };
    send();
  };
}

// A copy of the sample issue padded to `size` bytes: a valid issue of any size (the reader
// reads only its directory and bodies), written to `file`.
export function largeIssue(file, size) {
  const sample = fs.readFileSync(sampleIssue);
  const fd = fs.openSync(file, 'w');
  fs.writeSync(fd, sample);
  // Padding that is not all zeros, so that nothing along the way can keep it as untouched
  // pages.
  const block = Buffer.alloc(1 << 20, 'movra ');
  for (let at = sample.length; at < size; at += block.length) {
    fs.writeSync(fd, block, 0, Math.min(block.length, size - at));
  }
  fs.closeSync(fd);
  return file;
}

// --- The page's canvas ------------------------------------------------------------------------

// The helpers below look at the page's first reader (its <movra-reader>), or at the reader
// counting from 0 that `reader` names: in the page, the part of it with id `id` is
// document.querySelectorAll('movra-reader')[reader].shadowRoot.getElementById(id). Its
// canvas is `picture`, in `screen`, which takes the focus and holds the text over it.

// The red, green and blue of one pixel of the frame.
export function pixel(page, x, y, reader = 0) {
  return page.evaluate(([x, y, n]) => {
    const c = document.querySelectorAll('movra-reader')[n].shadowRoot.getElementById('picture');
    return Array.from(c.getContext('2d').getImageData(x, y, 1, 1).data.slice(0, 3));
  }, [x, y, reader]);
}

// A short fingerprint of the whole frame, to tell frames apart.
export function frameHash(page, reader = 0) {
  return page.evaluate((n) => {
    const c = document.querySelectorAll('movra-reader')[n].shadowRoot.getElementById('picture');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let h = 2166136261;
    for (let i = 0; i < d.length; i += 4) {
      h = Math.imul(h ^ d[i], 16777619);
      h = Math.imul(h ^ d[i + 1], 16777619);
      h = Math.imul(h ^ d[i + 2], 16777619);
    }
    return h >>> 0;
  }, reader);
}

// Waits until the frame has not changed for `stillMs`; returns its fingerprint.
export async function settled(page, stillMs = 400, timeoutMs = 15000, reader = 0) {
  const end = Date.now() + timeoutMs;
  let last = await frameHash(page, reader);
  let since = Date.now();
  while (Date.now() < end) {
    await page.waitForTimeout(50);
    const now = await frameHash(page, reader);
    if (now !== last) {
      last = now;
      since = Date.now();
    } else if (Date.now() - since >= stillMs) {
      return now;
    }
  }
  throw new Error(`the frame did not settle within ${timeoutMs} ms`);
}

// Waits until `check(page)` is true, polling; fails with `what` after the timeout.
export async function until(page, what, check, timeoutMs = 15000) {
  const end = Date.now() + timeoutMs;
  while (Date.now() < end) {
    if (await check(page)) return;
    await page.waitForTimeout(50);
  }
  throw new Error(`timed out waiting for ${what}`);
}

// The menu row highlighted in the main menu, counting from 0, or -1: the items are on rows 8
// to 12 and the highlight's background is red.
export const MENU_ROWS = [8, 9, 10, 11, 12];
export const RED = [170, 0, 0];
export async function highlightedItem(page, reader = 0) {
  for (let i = 0; i < MENU_ROWS.length; ++i) {
    const {x, y} = cellPixel(10, MENU_ROWS[i]);
    const [r, g, b] = await pixel(page, x, y, reader);
    if (r === RED[0] && g === RED[1] && b === RED[2]) return i;
  }
  return -1;
}

// The number of times the program has begun to ask for input (the page's data-asks).
export function asks(page) {
  return page.evaluate(() => Number(document.body.dataset.asks || 0));
}

// Runs `act` (a key, a click) and waits until the program asks for input anew: the next menu
// waits for its key, or the next page reads the keyboard.
export async function andWaitForInput(page, act, timeoutMs = 20000) {
  const before = await asks(page);
  await act();
  await page.waitForFunction((n) => Number(document.body.dataset.asks || 0) > n, before,
                             {timeout: timeoutMs});
  await page.waitForTimeout(SHOWN_MS);
}

// The frame the program has drawn by the time it asks for input is on the canvas at the next
// retrace and animation frame: a short wait shows it.
export const SHOWN_MS = 150;

// Waits until the program asks for input at least `n` times since the page loaded.
export async function inputAsked(page, n = 1, timeoutMs = 20000) {
  await page.waitForFunction((n) => Number(document.body.dataset.asks || 0) >= n, n,
                             {timeout: timeoutMs});
  await page.waitForTimeout(SHOWN_MS);
}

// How many pixels of the canvas differ from the PNG at `url` (on the page's own site); -1
// when the sizes differ.
export function differingPixels(page, url) {
  return page.evaluate(async (url) => {
    const blob = await (await fetch(url)).blob();
    const picture = await createImageBitmap(blob, {colorSpaceConversion: 'none',
                                                   premultiplyAlpha: 'none'});
    const canvas = document.querySelector('movra-reader').shadowRoot.getElementById('picture');
    if (picture.width !== canvas.width || picture.height !== canvas.height) return -1;
    const scratch = new OffscreenCanvas(picture.width, picture.height).getContext('2d');
    scratch.drawImage(picture, 0, 0);
    const want = scratch.getImageData(0, 0, picture.width, picture.height).data;
    const got = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let differing = 0;
    for (let i = 0; i < want.length; i += 4) {
      if (want[i] !== got[i] || want[i + 1] !== got[i + 1] || want[i + 2] !== got[i + 2]) {
        ++differing;
      }
    }
    return differing;
  }, url);
}

// The screens `movrakit replay` reaches in `dir` with the key script `script`, drawn by
// `movrakit render --dump` as a pixel host shows them: NAME.png in `out` for each `dump NAME`.
export function replayScreens(dir, script, out) {
  const dumps = tempDir('dumps');
  const scriptFile = path.join(dumps, 'keys');
  fs.writeFileSync(scriptFile, script);
  const replay = runKit(['replay', '--dir', dir, '--out', dumps, scriptFile]);
  if (replay.status !== 0 && replay.status !== 124) throw new Error(`replay: ${replay.stderr}`);
  for (const line of script.split('\n')) {
    const dump = /^dump (\S+)$/.exec(line.trim());
    if (!dump) continue;
    const r = runKit(['render', '--dump', path.join(dumps, `${dump[1]}.json`), '-o',
                      path.join(out, `${dump[1]}.png`)]);
    if (r.status !== 0) throw new Error(`render --dump: ${r.stderr}`);
  }
}

export function state(page) {
  return page.evaluate(() => document.body.dataset.state);
}

// Presses Esc until the issue has ended: out of whatever screen it is on, through the main
// menu and the end scroller.
export async function escapeToTheEnd(page) {
  await until(page, 'the end', async (p) => {
    if ((await state(p)) === 'ended') return true;
    await p.keyboard.press('Escape');
    await p.waitForTimeout(300);
    return false;
  }, 60000);
}

// --- Reading an issue on the page ------------------------------------------------------------

// The line the page ends every message about an issue it could not read with.
export const HOW_TO_OPEN = 'Drop an issue on the page, or use “open an issue”.';

// A new page of `browser` at `origin` and `query`, and the script errors it reports. With
// `stallMs`, the page gives up a transfer still for that long rather than for its own 10 s;
// with `loadMs`, one that has not come whole after that long rather than after 10 minutes.
export async function openIssuePage(browser, origin, query = '', {stallMs, loadMs} = {}) {
  const page = await browser.newPage({viewport: {width: 1500, height: 900}});
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  if (stallMs) await page.addInitScript((ms) => { window.movraStallMs = ms; }, stallMs);
  if (loadMs) await page.addInitScript((ms) => { window.movraLoadMs = ms; }, loadMs);
  await page.goto(`${origin}/${query}`);
  return {page, errors};
}

export function message(page) {
  return page.textContent('#message');
}

export async function ended(page, timeout = 20000) {
  await page.waitForFunction(() => document.body.dataset.state === 'ended', null, {timeout});
}

// Chooses `file` with "open an issue".
export async function choose(page, file) {
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#choose')]);
  await chooser.setFiles(file);
}

// Drops a copy of `file` on the page's reader.
export async function drop(page, file) {
  await page.evaluate(([name, bytes]) => {
    const data = new DataTransfer();
    data.items.add(new File([new Uint8Array(bytes)], name));
    document.querySelector('movra-reader').dispatchEvent(
        new DragEvent('drop', {dataTransfer: data, bubbles: true, cancelable: true}));
  }, [path.basename(file), [...fs.readFileSync(file)]]);
}

// Waits until the page says it reads `name`.
export async function reading(page, name, timeout = 20000) {
  await page.waitForFunction((name) => document.querySelector('movra-reader').shadowRoot
                                 .getElementById('message').textContent
                                 .startsWith(`Reading ${name}:`), name, {timeout});
}

// The id of the part of the page's reader that has the focus, or '' when the focus is not in
// the reader.
export function focused(page) {
  return page.evaluate(() => {
    const reader = document.querySelector('movra-reader');
    return document.activeElement === reader ? reader.shadowRoot.activeElement?.id ?? '' : '';
  });
}

// Into the NEWS page of the issue being read, from its intro.
export async function toNews(page) {
  await inputAsked(page);
  await andWaitForInput(page, () => page.keyboard.press('Enter'));
  await andWaitForInput(page, () => page.keyboard.press('Enter'));
}

// Whether the NEWS page shown is that of redIssue().
export async function newsIsRed(page, reader = 0) {
  const {x, y} = cellPixel(40, 12);
  return JSON.stringify(await pixel(page, x, y, reader)) === JSON.stringify(RED);
}

// --- What a tab holds -------------------------------------------------------------------------

// The process ids of the browser's renderers (one of which runs each tab).
export async function rendererPids(browser) {
  const cdp = await browser.newBrowserCDPSession();
  const {processInfo} = await cdp.send('SystemInfo.getProcessInfo');
  await cdp.detach();
  return processInfo.filter((p) => p.type === 'renderer').map((p) => p.id);
}

function statusBytes(pid, field) {
  const line = fs.readFileSync(`/proc/${pid}/status`, 'utf8').split('\n')
      .find((l) => l.startsWith(`${field}:`));
  return Number(/(\d+) kB/.exec(line)[1]) * 1024;
}

// Why the peak memory of a process cannot be measured here, or null when it can: Linux keeps
// the peak resident size of each process, and lets its owner start it over.
export function peakUnmeasurable(pid) {
  try {
    fs.accessSync(`/proc/${pid}/clear_refs`, fs.constants.W_OK);
    statusBytes(pid, 'VmHWM');
    return null;
  } catch (e) {
    return `the peak memory of process ${pid} cannot be read and reset here (${e.message})`;
  }
}

// Starts the peak resident size of process `pid` over from what it holds now, and returns
// that, in bytes.
export function restartPeak(pid) {
  fs.writeFileSync(`/proc/${pid}/clear_refs`, '5');
  return statusBytes(pid, 'VmRSS');
}

// The largest resident size of process `pid` since its peak was last started over, in bytes.
export function peakResident(pid) {
  return statusBytes(pid, 'VmHWM');
}
