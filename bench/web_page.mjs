// The web page's figures: what the page, its script and its WebAssembly weigh compressed with
// gzip -9 (and what the largest parts of each are), how soon after navigation headless
// Chromium draws the first frame (the page's own performance mark), and how much of a core
// the page's renderer process uses while the reader waits in the main menu and on a page,
// and the whole browser on a page and with a key held, above what it uses on an empty page.
//
//   node bench/web_page.mjs [--runs N] [--idle-seconds S] [--json]
//
// It needs what the browser tests need (tests/web): the built page, movrakit and Chromium.
// With --json it prints Google Benchmark's JSON report instead, for scripts/bench (through
// bench/web.sh), and reports itself skipped there when those cannot be had.
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

import * as web from '../tests/web/support.mjs';

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 ? Number(args[at + 1]) : fallback;
};
const runs = option('--runs', 10);
const idleSeconds = option('--idle-seconds', 10);
const json = args.includes('--json');
// What the report says: the figures as Google Benchmark's JSON would name them.
const report = [];
// The human-readable lines go to standard error when the JSON report has standard output.
const say = json ? (...line) => console.error(...line) : (...line) => console.log(...line);

const kb = (n) => `${(n / 1024).toFixed(1)} KB`;
const gz = (bytes) => zlib.gzipSync(bytes, {level: 9}).length;

// --- Size ----------------------------------------------------------------------------------

function readLeb(bytes, at) {
  let value = 0, shift = 0, b;
  do {
    b = bytes[at++];
    value += (b & 0x7f) * 2 ** shift;
    shift += 7;
  } while (b & 0x80);
  return [value, at];
}

// The sections of a WebAssembly module, and the size of each function's body.
function wasmParts(bytes) {
  const names = {0: 'custom', 1: 'type', 2: 'import', 3: 'function', 4: 'table', 5: 'memory',
                 6: 'global', 7: 'export', 8: 'start', 9: 'element', 10: 'code', 11: 'data'};
  const sections = [];
  const bodies = [];
  let imports = 0;
  let at = 8;
  while (at < bytes.length) {
    const id = bytes[at];
    const [size, start] = readLeb(bytes, at + 1);
    sections.push({name: names[id] ?? `section ${id}`, bytes: bytes.subarray(start, start + size)});
    if (id === 2) {
      // Imported functions come first in the function index space.
      let [count, p] = readLeb(bytes, start);
      for (let i = 0; i < count; ++i) {
        for (let s = 0; s < 2; ++s) {
          const [len, q] = readLeb(bytes, p);
          p = q + len;
        }
        const kind = bytes[p++];
        if (kind === 0) {
          imports++;
          p = readLeb(bytes, p)[1];
        } else if (kind === 1) {
          p += 1;
          const flags = bytes[p++];
          p = readLeb(bytes, p)[1];
          if (flags & 1) p = readLeb(bytes, p)[1];
        } else if (kind === 2) {
          const flags = bytes[p++];
          p = readLeb(bytes, p)[1];
          if (flags & 1) p = readLeb(bytes, p)[1];
        } else {
          p += 2;
        }
      }
    }
    if (id === 10) {
      let [count, p] = readLeb(bytes, start);
      for (let i = 0; i < count; ++i) {
        const [len, q] = readLeb(bytes, p);
        bodies.push({index: imports + i, bytes: bytes.subarray(q, q + len)});
        p = q + len;
      }
    }
    at = start + size;
  }
  return {sections, bodies};
}

function sizes() {
  say('Size (the page without the issue), raw and gzip -9:');
  let total = 0;
  const size = {name: 'BM_WebPageSize', run_type: 'iteration'};
  for (const file of ['index.html', 'address.js', 'movra.js', 'movra.wasm', 'offline.js']) {
    const bytes = fs.readFileSync(path.join(web.pageDir, file));
    total += gz(bytes);
    size[`gzip_bytes_${file.replace('.', '_')}`] = gz(bytes);
    say(`  ${file.padEnd(12)} ${kb(bytes.length).padStart(10)} ${kb(gz(bytes)).padStart(10)}`);
  }
  say(`  ${'together'.padEnd(12)} ${''.padStart(10)} ${kb(total).padStart(10)}  (under 150 KB wanted)`);
  report.push({...size, gzip_bytes: total, gzip_bytes_target: 150 * 1024});

  const wasm = fs.readFileSync(path.join(web.pageDir, 'movra.wasm'));
  const {sections, bodies} = wasmParts(wasm);
  say('\n  movra.wasm by section (raw, gzip -9 alone):');
  for (const s of sections.filter((s) => s.bytes.length > 1024)) {
    say(`    ${s.name.padEnd(10)} ${kb(s.bytes.length).padStart(10)} ${kb(gz(s.bytes)).padStart(10)}`);
  }
  const symbols = new Map();
  const map = path.join(web.pageDir, 'movra.js.symbols');
  if (fs.existsSync(map)) {
    for (const line of fs.readFileSync(map, 'utf8').split('\n')) {
      const colon = line.indexOf(':');
      // The map escapes characters that are not allowed in names as \XX (hex).
      const name = line.slice(colon + 1).replace(/\\([0-9a-f]{2})/g,
                                                  (_, hex) => String.fromCharCode(parseInt(hex, 16)));
      if (colon > 0) symbols.set(Number(line.slice(0, colon)), name.replaceAll('std::__2::', 'std::'));
    }
  }
  say('\n  the largest functions (raw):');
  for (const b of [...bodies].sort((a, b) => b.bytes.length - a.bytes.length).slice(0, 12)) {
    const name = symbols.get(b.index) ?? `function ${b.index}`;
    say(`    ${kb(b.bytes.length).padStart(10)}  ${name.length > 90 ? `${name.slice(0, 87)}...` : name}`);
  }
}

// --- Time and idle -------------------------------------------------------------------------

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function firstFrame(browser, origin) {
  const times = [];
  for (let i = 0; i < runs; ++i) {
    const context = await browser.newContext({viewport: {width: 1500, height: 900}});
    const page = await context.newPage();
    await page.goto(`${origin}/`);
    await page.waitForFunction(() => performance.getEntriesByName('movra-first-frame').length > 0);
    times.push(await page.evaluate(
        () => performance.getEntriesByName('movra-first-frame')[0].startTime));
    await context.close();
  }
  report.push({name: 'BM_WebFirstFrame', run_type: 'iteration',
               first_frame_s: median(times) / 1000, first_frame_s_target: 0.3});
  say(`\nFirst frame after navigation, ${runs} fresh loads (ms): min ${Math.min(...times).toFixed(1)}` +
              `, median ${median(times).toFixed(1)}, max ${Math.max(...times).toFixed(1)}  (under 300 wanted)`);
}

// The CPU time the browser's renderer processes (or all of its processes) have used so far,
// in seconds.
async function rendererCpu(cdp, all = false) {
  const {processInfo} = await cdp.send('SystemInfo.getProcessInfo');
  return processInfo.filter((p) => all || p.type === 'renderer')
      .reduce((sum, p) => sum + p.cpuTime, 0);
}

// The share of a core the renderer processes (or the whole browser) use over the idle time;
// for the whole browser, the median of three such stretches, since its own processes wake
// now and then whatever the page does.
async function cpuShare(cdp, page, all) {
  const shares = [];
  for (let i = 0; i < (all ? 3 : 1); ++i) {
    const before = await rendererCpu(cdp, all);
    const start = Date.now();
    await page.waitForTimeout(idleSeconds * 1000);
    const used = (await rendererCpu(cdp, all)) - before;
    shares.push((100 * used) / ((Date.now() - start) / 1000));
  }
  return median(shares);
}

async function idle(browser, origin) {
  const cdp = await browser.newBrowserCDPSession();
  const page = await browser.newPage({viewport: {width: 1500, height: 900}});
  await page.goto(`${origin}/`);
  await web.inputAsked(page);
  await web.andWaitForInput(page, () => page.keyboard.press('Enter'));
  await page.waitForTimeout(1000);
  const measured = [];
  const measure = async (what, name, target, all = false) => {
    measured.push({what, name, target, all, share: await cpuShare(cdp, page, all)});
  };
  await measure('waiting in the main menu', 'BM_WebIdleInTheMainMenu', 1);
  await web.andWaitForInput(page, () => page.keyboard.press('Enter'));
  await page.waitForTimeout(1000);
  await measure('on the NEWS page (reads each frame)', 'BM_WebIdleOnAPage');
  await measure('on the NEWS page, the whole browser', 'BM_WebBrowserOnAPage', 1, true);
  // The NEWS page scrolls to its end in well under a second of a held key; the key then
  // stays down on a still screen.
  await page.keyboard.down('ArrowDown');
  await page.waitForTimeout(1500);
  await measure('a key held at the page\'s end, the whole browser', 'BM_WebBrowserHeldKey', 3, true);
  await page.keyboard.up('ArrowDown');
  // Up and Down held by turns, half a second each: the page scrolls all the time, and every
  // frame is new.
  let scrolling = true;
  const turns = (async () => {
    for (let up = true; scrolling; up = !up) {
      const key = up ? 'ArrowUp' : 'ArrowDown';
      await page.keyboard.down(key);
      await page.waitForTimeout(500);
      await page.keyboard.up(key);
    }
  })();
  await measure('a held key scrolling, the renderer', 'BM_WebScrolling');
  await measure('a held key scrolling, the whole browser', 'BM_WebBrowserScrolling', undefined, true);
  scrolling = false;
  await turns;
  // What the same browser uses with the same tab on an empty page: the whole browser's
  // figures are above it.
  await page.goto('about:blank');
  await page.waitForTimeout(2000);
  const baseline = await cpuShare(cdp, page, true);
  await page.close();
  say(`\nCPU over ${idleSeconds} s (the whole browser: the median of three, above ` +
      `${baseline.toFixed(2)} % on an empty page):`);
  for (const {what, name, target, all, share} of measured) {
    const above = share - (all ? baseline : 0);
    say(`  ${what.padEnd(48)} ${above.toFixed(2)} % of a core`);
    report.push({name, run_type: 'iteration', cpu_percent: above,
                 ...(target === undefined ? {} : {cpu_percent_target: target})});
  }
}

// The NEWS page's exit (its column wipe, 80 steps of 5 ms, and the main menu's return) on the
// wall clock, from the Esc to the menu asking for a key, against the same stretch's virtual
// duration in a headless replay: a host whose waits wake late must not add their lateness up.
async function newsExit(browser, origin, root) {
  const dumps = web.tempDir('exit');
  fs.writeFileSync(path.join(dumps, 'keys'), 'wait-input\ntap Enter\nwait-input\ntap Enter\n' +
                   'wait-input\ndump news\ntap Esc\nwait-input\ndump menu\n');
  const replay = web.runKit(['replay', '--dir', root, '--out', dumps, path.join(dumps, 'keys')]);
  if (replay.status !== 124 && replay.status !== 0) throw new Error(`replay: ${replay.stderr}`);
  const ms = (name) => JSON.parse(fs.readFileSync(path.join(dumps, `${name}.json`), 'utf8')).ms;
  const virtualMs = ms('menu') - ms('news');
  const page = await browser.newPage({viewport: {width: 1500, height: 900}});
  await page.goto(`${origin}/`);
  const times = [];
  for (let run = 0; run < Math.min(runs, 5); ++run) {
    await web.inputAsked(page);
    await web.andWaitForInput(page, () => page.keyboard.press('Enter'));
    await web.andWaitForInput(page, () => page.keyboard.press('Enter'));
    await page.waitForTimeout(500);
    times.push(await page.evaluate(() => new Promise((done) => {
      const body = document.body;
      const before = body.dataset.asks;
      const start = performance.now();
      new MutationObserver((m, observer) => {
        if (body.dataset.asks === before) return;
        observer.disconnect();
        done(performance.now() - start);
      }).observe(body, {attributes: true, attributeFilter: ['data-asks']});
      window.dispatchEvent(new KeyboardEvent('keydown', {code: 'Escape', key: 'Escape'}));
      window.dispatchEvent(new KeyboardEvent('keyup', {code: 'Escape', key: 'Escape'}));
    })));
    await page.reload();
  }
  const late = median(times) - virtualMs;
  report.push({name: 'BM_WebNewsExitLate', run_type: 'iteration', late_ms: late,
               late_ms_target: 2 * 1000 / 70.086, virtual_ms: virtualMs});
  say(`\nThe NEWS page's exit, Esc to the main menu: ${virtualMs} ms virtual; on the wall (ms) ` +
      `${times.map((t) => t.toFixed(0)).join(', ')} (a frame for the key, a frame for the menu wanted)`);
  await page.close();
}

const kit = await web.requireBrowser(json ? (why) => {
  console.log(JSON.stringify({benchmarks: [{name: 'BM_WebPage', run_type: 'iteration',
                                            error_occurred: true, error_message: why}]}));
  process.exit(0);
} : undefined);
sizes();
const site = web.publishSite();
const server = await web.serve(site);
const browser = await web.launch(kit);
try {
  await firstFrame(browser, server.origin);
  await idle(browser, server.origin);
  await newsExit(browser, server.origin, site);
} finally {
  await browser.close();
  await server.close();
}
if (json) console.log(JSON.stringify({benchmarks: report}, null, 1));
