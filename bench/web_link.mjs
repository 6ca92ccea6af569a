// The page's links to a screen: how soon after navigation headless Chromium draws the screen an
// address names, for states reached in the first ten minutes of reading and after a day, and
// the longest the page's main thread is held at once meanwhile. A long walk through
// the sample issue (the menus, the NEWS page, articles and a review read line by line, the
// gallery's countdown and a picture, the end scroller) is cut at every minute; the link to
// where each cut stands (movra_walk_link plays the log into the real-time core as the page
// does) is opened in a fresh page, and the time from navigation to the page's first frame
// (its performance mark 'movra-first-frame') is taken, after checking that the frame drawn is
// the one `movrakit replay` reaches with the whole log, to the pixel.
//
//   node bench/web_link.mjs [--runs N] [--json]
//
// It needs what the browser tests need (tests/web) and build/bench/movra_walk_link. With
// --json it prints Google Benchmark's JSON report (bench/web_link.sh, for scripts/bench).
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import * as web from '../tests/web/support.mjs';

const args = process.argv.slice(2);
const runsAt = args.indexOf('--runs');
const runs = runsAt >= 0 ? Number(args[runsAt + 1]) : 5;
const json = args.includes('--json');
const say = json ? (...line) => console.error(...line) : (...line) => console.log(...line);
const report = [];
const TARGET_MS = 300;
const FRAMES_PER_MINUTE = Math.round(60 * 70.086);

// --- The walk ----------------------------------------------------------------------------

// A reader's ten minutes and more: [frames looking at the screen, key, frames held].
function readersWalk() {
  const steps = [];
  const key = (pause, name, hold = 4) => steps.push([pause, name, hold]);
  const read = (lines, pause) => { for (let i = 0; i < lines; ++i) key(pause, 'Down'); };
  key(300, 'Enter');                        // the intro
  key(500, 'Enter');                        // the main menu: the NEWS page
  read(20, 180);
  key(1200, 'Esc');
  key(500, 'Down'); key(120, 'Enter');      // the article list
  for (let article = 0; article < 5; ++article) {
    key(400, 'Enter');
    read(12, 240);
    key(900, 'PgDn');
    key(900, 'Esc');
    key(300, 'Down');
  }
  key(300, 'Esc');
  key(400, 'Down'); key(120, 'Enter');      // the review list
  key(400, 'Enter');
  read(8, 220);
  key(800, 'Esc');
  key(300, 'Esc');
  key(400, 'Down'); key(120, 'Enter');      // the gallery
  key(400, 'Enter');                        // the ten pictures
  for (let i = 0; i < 5; ++i) key(200, 'Right');
  key(300, 'Enter');
  key(1500, 'Esc');
  key(400, 'Esc');
  key(400, 'Down'); key(120, 'Enter');      // the ten logos
  for (let i = 0; i < 3; ++i) key(200, 'Right');
  key(300, 'Enter');
  key(1200, 'Esc');
  key(400, 'Esc');
  key(400, 'Esc');                          // back to the main menu
  key(400, 'Esc');                          // the end scroller
  read(30, 40);
  key(600, 'PgDn');
  // Events at absolute frames.
  const events = [];
  let at = 0;
  for (const [pause, name, hold] of steps) {
    at += pause;
    events.push({at, line: `press ${name}`});
    at += hold;
    events.push({at, line: `release ${name}`});
  }
  return {events, frames: at};
}

// The key log of the walk up to frame `cut`.
function logTo(walk, cut) {
  let log = '';
  let last = 0;
  for (const e of walk.events) {
    if (e.at > cut) break;
    log += `frames ${e.at - last}\n${e.line}\n`;
    last = e.at;
  }
  return `${log}frames ${cut - last}\n`;
}

function linkFor(log) {
  const tool = path.join(web.buildDir, 'bench', 'movra_walk_link');
  const r = spawnSync(tool, [web.sampleIssue], {input: log, encoding: 'utf8'});
  if (r.status !== 0) throw new Error(`movra_walk_link: ${r.error ?? r.stderr}`);
  return r.stdout.trim();
}

// --- The figures ---------------------------------------------------------------------------

const browserKit = await web.requireBrowser(json ? (why) => {
  console.log(JSON.stringify({benchmarks: [{name: 'BM_WebLink', run_type: 'iteration',
                                            error_occurred: true, error_message: why}]}));
  process.exit(0);
} : undefined);
if (!fs.existsSync(path.join(web.buildDir, 'bench', 'movra_walk_link'))) {
  throw new Error('build/bench/movra_walk_link is not built');
}

const root = web.publishSite();
const server = await web.serve(root);
const browser = await web.launch(browserKit);
const walk = readersWalk();
say(`The walk: ${(walk.frames / FRAMES_PER_MINUTE).toFixed(1)} minutes of reading, ` +
    `${walk.events.length / 2} keys.`);
say(`From navigation to the linked screen drawn (median of ${runs}, under ${TARGET_MS} ms wanted):`);
const expected = path.join(root, 'expected');
fs.mkdirSync(expected, {recursive: true});
let worst = 0;
try {
  // Every minute, and the walk's end (mid-way through the end scroller, past ten minutes).
  // Then a day, nearly all of it on the NEWS page (which reads the keyboard every frame, so
  // no frame of it is dropped from the link): the longest the page plays, in slices.
  const cuts = [];
  for (let minute = 1; minute <= 10; ++minute) cuts.push(minute * FRAMES_PER_MINUTE);
  cuts.push(walk.frames);
  const DAY = 6000000;
  cuts.push(DAY);
  for (const [i, cut] of cuts.entries()) {
    const minute = i + 1;
    const log = cut !== DAY ? logTo(walk, cut) :
        `frames 300\ntap Enter\nframes 500\ntap Enter\nframes ${DAY - 802}\n`;
    const link = linkFor(log);
    web.replayScreens(root, `${log}dump minute${minute}\n`, expected);
    const times = [];
    let held = 0;  // the longest task of the main thread until the linked screen was drawn
    for (let run = 0; run < runs; ++run) {
      const page = await browser.newPage({viewport: {width: 1500, height: 900}});
      await page.addInitScript(() => {
        window.movraLongest = 0;
        new PerformanceObserver((list) => {
          for (const e of list.getEntries()) {
            window.movraLongest = Math.max(window.movraLongest, e.duration);
          }
        }).observe({type: 'longtask', buffered: true});
      });
      await page.goto(`${server.origin}/#${link}`);
      await page.waitForFunction(() => performance.getEntriesByName('movra-first-frame').length > 0,
                                 null, {timeout: 30000});
      times.push(await page.evaluate(
          () => performance.getEntriesByName('movra-first-frame')[0].startTime));
      held = Math.max(held, await page.evaluate(() => window.movraLongest));
      // The first frame is the linked screen, and it stays (nothing more is to be played).
      await page.waitForTimeout(200);
      const differing = await web.differingPixels(page, `/expected/minute${minute}.png`);
      if (differing !== 0) {
        throw new Error(`cut ${minute}: the page shows another screen (${differing} pixels)`);
      }
      await page.close();
    }
    times.sort((a, b) => a - b);
    const median = times[Math.floor(times.length / 2)];
    worst = Math.max(worst, median);
    say(`  at ${(cut / FRAMES_PER_MINUTE).toFixed(1).padStart(4)} min: ${median.toFixed(0).padStart(4)} ms ` +
        `(${times[0].toFixed(0)}-${times[times.length - 1].toFixed(0)}), a link of ` +
        `${link.length} characters; the main thread held at most ${held.toFixed(0)} ms at once ` +
        `(a task under 50 ms is not counted)`);
    report.push({name: `BM_WebLink/${(cut / FRAMES_PER_MINUTE).toFixed(1)}min`, run_type: 'iteration', iterations: runs,
                 link_characters: link.length, drawn_s: median / 1000, longest_task_s: held / 1000,
                 drawn_s_target: TARGET_MS / 1000});
  }
} finally {
  await browser.close();
  await server.close();
}
say(`  the slowest: ${worst.toFixed(0)} ms`);
if (json) console.log(JSON.stringify({context: {}, benchmarks: report}, null, 1));
