// One reader's part of its page: appended to the compiled program's script inside the
// factory that makes each instance (createMovraReader), so that it shares the instance's
// scope (ccall, FS, HEAPU8 and the exports) and every <movra-reader> (element.js, which gives
// itself as Module.movraHost) has its own. It reads which issue (the element's src, a file of
// the page's own site, ARTICLES.DAT beside the page when there is none, or a file dropped on
// the reader or chosen with "open an issue") and how it comes (one transfer at a time, its
// progress shown, given up when it stalls, takes too long or is larger than any issue),
// scales the canvas to the element, takes the keys while the element has the focus and the
// touch bar's, and keeps the one-line message and the end with its closing line and "read
// again". An element taken out of its page lets its reader go (letGo).
//
// The element's attributes: src (the issue; a new one is read at once), fill (the reader
// fits the box its page gives it, width and height, as the full page does; without it, the
// reader takes its page's width and the picture's height), autofocus (the reader takes the
// focus when it starts), start (read when a run of an issue begins: where the build can start
// from a link, the run starts at the screen it names, and a `movra-start-refused` event says
// why when it cannot). Its events, which bubble: `movra-state` ({state}: loading, running,
// ended or failed), `movra-asked` ({asks}: the program has begun to ask for input, counted
// from 0 at the start of every run), `movra-start-refused` ({reason}).
(function () {
  'use strict';

  var host = Module.movraHost;
  if (!host) return;

  var WIDTH = 720, HEIGHT = 400;
  // The file the program opens, by the name the article store gives it (articles::kFileName
  // in the C++), in the folder main.cpp serves as DOS's current one.
  var ISSUE_FILE = 'ARTICLES.DAT';
  var ISSUE_DIR = '/issue', ISSUE_PATH = ISSUE_DIR + '/' + ISSUE_FILE;
  var SERVE_IT = 'The page reads its issue from a web server, and this one was opened as a ' +
      'file: serve its folder (python3 -m http.server) and open it from there.';
  var HOW_TO_OPEN = 'Drop an issue on the page, or use \u201copen an issue\u201d.';
  // The keys the reader keeps from the browser even before the program is there to take
  // them, so that nothing scrolls while it loads.
  var PAGE_KEYS = ['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'PageUp', 'PageDown',
                   'Home', 'End', 'Space', 'Enter', 'NumpadEnter', 'Escape'];

  var TEMPLATE =
      '<style>' +
      ':host { display: block; background: #000; color: #aaa; font: 14px/1.4 system-ui, sans-serif; }' +
      ':host([hidden]) { display: none; }' +
      '#reader { display: flex; flex-direction: column; height: 100%; }' +
      '#stage { display: flex; align-items: center; justify-content: center; }' +
      ':host([fill]) #stage { flex: 1; min-height: 0; }' +
      // The screen: the picture, and over it its text, transparent, row by row on its cells,
      // for selecting and copying. A finger's vertical swipe on it is the reader's, a pinch
      // the browser's.
      '#screen { position: relative; flex: none; outline: none; touch-action: pinch-zoom; }' +
      ':host(:not([fill])) #screen:focus-visible { outline: 2px solid #777; outline-offset: 2px; }' +
      '#picture { display: block; width: 100%; height: 100%; image-rendering: pixelated;' +
      '  background: #000; }' +
      // Hidden while the screen changes: it would say what is no longer there, and the
      // browser would lay it over every new frame of the canvas.
      '#text { position: absolute; left: 0; top: 0; width: 100%; height: 100%; overflow: hidden;' +
      '  color: transparent; font-family: monospace; white-space: pre; cursor: text; }' +
      '#text.moving { visibility: hidden; }' +
      '#text div { width: max-content; transform-origin: 0 0; }' +
      '#text div::selection { color: transparent; background: rgba(110, 150, 255, 0.45); }' +
      '#touchbar { display: none; flex-wrap: wrap; justify-content: center; gap: 6px; padding: 6px;' +
      '  touch-action: none; user-select: none; -webkit-user-select: none; }' +
      '#reader.touch #touchbar { display: flex; }' +
      '#touchbar button { flex: 1 1 0; min-width: 2.6em; max-width: 4.5em; min-height: 2.8em;' +
      '  padding: 0; font: inherit; color: #ddd; background: #222; border: 1px solid #555;' +
      '  border-radius: 6px; touch-action: none; }' +
      '#touchbar button.down { background: #555; }' +
      'footer { display: flex; align-items: center; gap: 1em; padding: 4px 10px; min-height: 2em; }' +
      '#message { flex: 1; margin: 0; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }' +
      // The closing rows as text, and what the reader says of the screen, for screen readers;
      // the canvas shows them.
      '#closing, #said { position: absolute; width: 1px; height: 1px; overflow: hidden;' +
      '  clip-path: inset(50%); white-space: pre; margin: 0; }' +
      'footer button { font: inherit; color: #ddd; background: #222; cursor: pointer;' +
      '  border: 1px solid #555; border-radius: 4px; padding: 2px 10px; }' +
      '#progress { width: 8em; }' +
      '#progress[hidden], #open { display: none; }' +
      '#reader.dragging #stage { outline: 2px dashed #888; outline-offset: -8px; }' +
      '#reader:not(.ended) #again { display: none; }' +
      '</style>' +
      '<div id="reader">' +
      '<div id="stage"><div id="screen" tabindex="0" role="application"' +
      ' aria-label="movra issue number 2, an 80 by 25 colour text screen">' +
      '<canvas id="picture" width="720" height="400" aria-hidden="true"></canvas>' +
      '<div id="text"></div></div></div>' +
      '<div id="touchbar" aria-label="keys">' +
      '<button data-code="ArrowUp" aria-label="Up">&#x2191;</button>' +
      '<button data-code="ArrowDown" aria-label="Down">&#x2193;</button>' +
      '<button data-code="ArrowLeft" aria-label="Left">&#x2190;</button>' +
      '<button data-code="ArrowRight" aria-label="Right">&#x2192;</button>' +
      '<button data-code="PageUp">PgUp</button>' +
      '<button data-code="PageDown">PgDn</button>' +
      '<button data-code="Enter">Enter</button>' +
      '<button data-code="Escape">Esc</button>' +
      '</div>' +
      '<pre id="closing" aria-live="polite"></pre>' +
      '<div id="said" aria-live="polite"></div>' +
      '<footer>' +
      '<p id="message" role="status">Loading&hellip;</p>' +
      '<progress id="progress" hidden aria-label="how much of the issue has come"></progress>' +
      '<button id="again" type="button">read again</button>' +
      '<button id="choose" type="button">open an issue</button>' +
      '<input id="open" type="file" tabindex="-1">' +
      '</footer>' +
      '</div>';

  // A click anywhere on the reader that lands on nothing that takes the focus of its own
  // (the picture's margins, the message line) gives it to the screen.
  // An element put back in a page after its reader was let go has its shadow root still, and
  // a new reader in it.
  var root = host.shadowRoot || host.attachShadow({mode: 'open', delegatesFocus: true});
  root.innerHTML = TEMPLATE;
  var frame = root.getElementById('reader');
  var stage = root.getElementById('stage');
  var screen = root.getElementById('screen');
  var context = root.getElementById('picture').getContext('2d', {alpha: false});
  var text = root.getElementById('text');
  var said = root.getElementById('said');
  var message = root.getElementById('message');
  var closing = root.getElementById('closing');
  var again = root.getElementById('again');
  var choose = root.getElementById('choose');
  var chooser = root.getElementById('open');

  var ready = false;       // the program's runtime is up
  var running = false;     // a run is in progress (or being stopped)
  var nextIssue = null;    // the issue to read once the running one has stopped
  var lastIssue = null;    // the issue read last, for "read again"
  var sleeper = null;      // the program's wait in progress: {wakeUp, timer}
  var framePending = 0;    // the animation frame asked for, to draw the latest frame in
  var drawn = false;       // this reader has drawn a frame
  var connected = true;
  var gone = false;        // the element let this reader go: nothing of it runs again
  var state = 'loading';

  // The reader's handlers on what outlives it (the element, the window, the document), taken
  // off when it is let go so that nothing holds its machine.
  var handlers = [];
  function listen(target, type, handler, options) {
    target.addEventListener(type, handler, options);
    handlers.push([target, type, handler, options]);
  }

  function setMessage(text) {
    message.textContent = text;
    message.title = text;
  }

  function setState(now) {
    state = now;
    frame.classList.toggle('ended', now === 'ended');
    host.dispatchEvent(new CustomEvent('movra-state', {bubbles: true, detail: {state: now}}));
  }

  // --- Time: the program's waits ---------------------------------------------------------

  // Called by the program's movra_wait: wake it after `ms` (none when negative), or sooner
  // for input or a stop. A hidden page sets no timer at all; it wakes the program when it is
  // shown again, and the host counts the time in between as a pause.
  Module.movraSleep = function (ms, wakeUp) {
    sleeper = {wakeUp: wakeUp, timer: 0};
    if (gone || ms < 0 || document.hidden) return;
    if (ms === 0) {
      // A wait whose time has come (a long fast-forward between two of its slices) only lets
      // the page's events in: a message comes back at once, where a timer nested in timers
      // would be held to several milliseconds.
      yielding.port2.postMessage(0);
      return;
    }
    // Rounded up: the browser cuts a timeout to whole milliseconds, and a timer that fires
    // short of the time makes the program sleep again for the rest, a second timer (held to
    // several milliseconds once timers nest) and a second unwind in the same frame.
    sleeper.timer = setTimeout(wake, Math.ceil(ms));
  };
  var yielding = new MessageChannel();
  yielding.port1.onmessage = function () { wake(); };

  function wake() {
    var s = sleeper;
    if (!s || gone) return;
    sleeper = null;
    clearTimeout(s.timer);
    s.wakeUp();
  }

  // A page hidden, or the element taken out of it: the program sleeps until it is seen
  // again.
  function unseen() {
    releaseAll();
    if (sleeper) clearTimeout(sleeper.timer);
  }

  listen(document, 'visibilitychange', function () {
    if (!connected) return;
    if (document.hidden) {
      unseen();
    } else {
      wake();
    }
  });

  // Each time the program begins to ask for input (a menu waits for a key, a page starts
  // reading the keyboard), the reader counts it, from 0 at the start of every run, and
  // says so with a `movra-asked` event: how a script driving the page can tell that the
  // reader is ready for the next key.
  var asks = 0;
  Module.movraInputAsked = function () {
    ++asks;
    screenMoved();
    host.dispatchEvent(new CustomEvent('movra-asked', {bubbles: true, detail: {asks: asks}}));
  };

  // --- Display -----------------------------------------------------------------------------

  Module.movraFrameReady = function () {
    if (framePending || gone) return;
    framePending = requestAnimationFrame(draw);
  };

  function draw() {
    framePending = 0;
    frameDrawn();
    var at = _movra_pixels();
    var pixels = new Uint8ClampedArray(HEAPU8.buffer, at, WIDTH * HEIGHT * 4);
    context.putImageData(new ImageData(pixels, WIDTH, HEIGHT), 0, 0);
    // The page's first frame, whichever reader draws it, is marked for measurements.
    if (!drawn) {
      drawn = true;
      if (performance.getEntriesByName('movra-first-frame').length === 0) {
        performance.mark('movra-first-frame');
      }
    }
  }

  // The largest whole number of device pixels per pixel that fits; below one, the whole
  // picture shrunk to fit (the canvas is drawn pixelated, nearest neighbour, either way). On
  // a dense screen (two device pixels to a CSS pixel or more, a phone's), where that whole
  // number would leave more than a tenth of the width unused, the picture is as large as
  // fits instead: pixels one device pixel wider than others do not show at that density. A
  // reader that does not fill its box fits its width alone, and is as tall as the picture.
  function fit() {
    var box = stage.getBoundingClientRect();
    var ratio = window.devicePixelRatio || 1;
    var tall = host.hasAttribute('fill') ? box.height : Infinity;
    var factor = Math.floor(Math.min(box.width * ratio / WIDTH, tall * ratio / HEIGHT));
    var unused = box.width * ratio - WIDTH * factor;
    var scale = factor >= 1 && !(ratio >= 2 && unused > box.width * ratio / 10) ?
        factor / ratio : Math.min(box.width / WIDTH, tall / HEIGHT);
    screen.style.width = WIDTH * scale + 'px';
    screen.style.height = HEIGHT * scale + 'px';
    layText();
  }

  var resizing = typeof ResizeObserver === 'function' ? new ResizeObserver(fit) : null;
  if (resizing) resizing.observe(stage);
  listen(window, 'resize', fit);

  // --- The screen's text -------------------------------------------------------------------

  // Over the picture, the screen's 25 rows as text (code page 437 as Unicode, no colours),
  // each row scaled across to the picture's width so that every character stands on its
  // cell. Once the screen has stood still for a moment the rows are brought up to date (and
  // shown again: they are hidden while frames come, on a screen that moves), and
  // if the program asks for input the polite live region says what is new on the screen:
  // the page's text when a page has opened, the lit item when a menu's moves, never the
  // frames of a fade (the host decides from the screen alone, web::WhatToSay).
  var STILL_MS = 150;
  var stillTimer = 0;
  var textMoving = false;  // the text is hidden while new frames come
  var rows = [];
  for (var row = 0; row < 25; ++row) rows.push(text.appendChild(document.createElement('div')));

  function screenMoved() {
    clearTimeout(stillTimer);
    stillTimer = setTimeout(screenStands, STILL_MS);
  }

  // A new frame: the text is hidden until the screen stands still again.
  function frameDrawn() {
    if (!textMoving) {
      textMoving = true;
      text.classList.add('moving');
    }
    screenMoved();
  }

  function screenStands() {
    if (!ready) return;
    showText();
    if (textMoving) {
      textMoving = false;
      text.classList.remove('moving');
    }
    if (_movra_asking()) {
      var news = UTF8ToString(_movra_screen_said());
      if (news !== '') said.textContent = news;
    }
  }

  function showText() {
    var lines = UTF8ToString(_movra_screen_text()).split('\n');
    var changed = false;
    for (var i = 0; i < rows.length; ++i) {
      var line = lines[i] || '';
      if (rows[i].textContent === line) continue;
      rows[i].textContent = line;
      changed = true;
    }
    if (changed) layText();
  }

  // The rows at the picture's scale: a row of the picture's height, in a font whose glyphs
  // (and so a selection's highlight) fill it, each row stretched or squeezed across to the
  // picture's width, whatever the font's own.
  function layText() {
    var box = screen.getBoundingClientRect();
    var high = box.height / 25;
    text.style.fontSize = high * 0.86 + 'px';
    text.style.lineHeight = high + 'px';
    var i;
    for (i = 0; i < rows.length; ++i) rows[i].style.transform = '';
    var natural = rows.map(function (row) { return row.getBoundingClientRect().width; });
    for (i = 0; i < rows.length; ++i) {
      if (natural[i] > 0) rows[i].style.transform = 'scaleX(' + box.width / natural[i] + ')';
    }
  }

  // --- Keyboard ----------------------------------------------------------------------------

  // Calls export `f` with `text` as a C string on the stack, or on the heap for a long one (a
  // link): the stack is small. Called directly, not through ccall: while the program sleeps,
  // ccall would take any call for the program's own and hand back a promise.
  function withString(f, text) {
    var size = lengthBytesUTF8(text) + 1;
    if (size > 1024) {
      var block = _malloc(size);
      if (!block) throw new RangeError('no room for a text of ' + size + ' bytes');
      stringToUTF8(text, block, size);
      try {
        return f(block);
      } finally {
        _free(block);
      }
    }
    var stack = stackSave();
    var at = stackAlloc(size);
    stringToUTF8(text, at, size);
    try {
      return f(at);
    } finally {
      stackRestore(stack);
    }
  }

  // Hands a key to the program; true when it is one of the PC's.
  function sendKey(code, down, shift, numLock) {
    if (!ready) return PAGE_KEYS.indexOf(code) >= 0;
    var taken = withString(function (name) {
      return _movra_key(name, down ? 1 : 0, shift ? 1 : 0, numLock ? 1 : 0);
    }, code);
    if (taken) wake();
    return taken !== 0;
  }

  function releaseAll() {
    if (!ready) return;
    _movra_release_all();
    wake();
    if (swipe) {
      clearTimeout(swipe.timer);
      swipe.code = null;
    }
    var held = root.querySelectorAll('#touchbar .down');
    for (var i = 0; i < held.length; ++i) held[i].classList.remove('down');
  }

  // A key the element (or a target it takes keys from) got. A key the program takes goes
  // no further: Esc never leaves the reader for its page.
  function onKey(event, down) {
    // The browser's and the system's own shortcuts stay theirs.
    if (event.ctrlKey || event.altKey || event.metaKey) return;
    // Enter and Space on a button or a link (the reader's own, or one of the page around it
    // that passes its keys on) press that button or follow that link.
    var target = event.composedPath()[0];
    if (target && target.closest && target.closest('button, a[href]') &&
        (event.code === 'Enter' || event.code === 'NumpadEnter' || event.code === 'Space')) {
      return;
    }
    var numLock = event.getModifierState && event.getModifierState('NumLock');
    if (sendKey(event.code, down, event.shiftKey, numLock)) {
      event.preventDefault();
      event.stopPropagation();
    }
  }

  listen(host, 'keydown', function (e) { onKey(e, true); });
  listen(host, 'keyup', function (e) { onKey(e, false); });
  // The keyboard left the reader (a move of the focus within it does not reach its host),
  // or the page: every key still down goes up.
  listen(host, 'focusout', releaseAll);
  listen(window, 'blur', releaseAll);

  // The screen takes the focus whenever the reader is used.
  function focusScreen() {
    screen.focus({preventScroll: true});
  }
  stage.addEventListener('pointerdown', focusScreen);

  // --- Touch bar ---------------------------------------------------------------------------

  function showTouchBar() {
    if (frame.classList.contains('touch')) return;
    frame.classList.add('touch');
    fit();
  }
  if ((window.matchMedia && matchMedia('(pointer: coarse)').matches) ||
      navigator.maxTouchPoints > 0) {
    showTouchBar();
  }
  listen(window, 'touchstart', showTouchBar, {passive: true});

  // Each button is a key held down for as long as it is touched.
  Array.prototype.forEach.call(root.querySelectorAll('#touchbar button'), function (button) {
    var code = button.dataset.code;
    function press(event) {
      event.preventDefault();
      if (button.classList.contains('down')) return;
      if (button.setPointerCapture && event.pointerId !== undefined) {
        button.setPointerCapture(event.pointerId);
      }
      button.classList.add('down');
      sendKey(code, true, false);
    }
    function release(event) {
      if (!button.classList.contains('down')) return;
      button.classList.remove('down');
      sendKey(code, false, false);
    }
    button.addEventListener('pointerdown', press);
    button.addEventListener('pointerup', release);
    button.addEventListener('pointercancel', release);
    button.addEventListener('lostpointercapture', release);
    button.addEventListener('contextmenu', function (e) { e.preventDefault(); });
  });

  // --- Swipes ------------------------------------------------------------------------------

  // A finger moving up or down the screen scrolls as the arrow keys do, for as long as it
  // moves: each step of its way holds the key of its direction down (a finger moving up,
  // Down, which brings up what is further on), and a finger lifted, or still for a moment,
  // lets it go.
  var SWIPE_STEP = 6;        // CSS pixels
  var SWIPE_STILL_MS = 100;
  var swipe = null;          // the finger on the screen: {id, y, code (the key held), timer}

  function swipeHolds(code) {
    if (swipe.code === code) return;
    if (swipe.code) sendKey(swipe.code, false, false);
    swipe.code = code;
    if (code) sendKey(code, true, false);
  }

  function swipeEnds(event) {
    if (!swipe || event.pointerId !== swipe.id) return;
    clearTimeout(swipe.timer);
    swipeHolds(null);
    swipe = null;
  }

  screen.addEventListener('pointerdown', function (event) {
    if (event.pointerType !== 'touch' || swipe) return;
    swipe = {id: event.pointerId, y: event.clientY, code: null, timer: 0};
  });
  screen.addEventListener('pointermove', function (event) {
    if (!swipe || event.pointerId !== swipe.id) return;
    var moved = event.clientY - swipe.y;
    if (Math.abs(moved) < SWIPE_STEP) return;
    swipe.y = event.clientY;
    swipeHolds(moved < 0 ? 'ArrowDown' : 'ArrowUp');
    clearTimeout(swipe.timer);
    swipe.timer = setTimeout(function () {
      if (swipe) swipeHolds(null);
    }, SWIPE_STILL_MS);
  });
  screen.addEventListener('pointerup', swipeEnds);
  screen.addEventListener('pointercancel', swipeEnds);

  // --- Which issue -------------------------------------------------------------------------

  // An issue to read: `label` names it in messages, `bytes` holds it (null when it could
  // not be had) and `problem` says why not.
  function Issue(label, bytes, problem) {
    return {label: label, bytes: bytes, problem: problem};
  }

  // How long a transfer may go without a byte before the reader gives it up. A script
  // driving the page may set window.movraStallMs before the page loads, to wait less.
  // Both are bounded to what a timer can wait, a day.
  var DAY_MS = 24 * 60 * 60 * 1000;
  var STALL_MS = window.movraStallMs > 0 ? Math.min(Number(window.movraStallMs), DAY_MS) : 10000;
  // How long a transfer may take in all, however it trickles (window.movraLoadMs likewise):
  // the largest issue at a quarter of a megabit a second.
  var LOAD_MS = window.movraLoadMs > 0 ? Math.min(Number(window.movraLoadMs), DAY_MS) :
      10 * 60 * 1000;
  // The largest issue there is (articles::kMaxIssueSize: a full directory of 255 entries of
  // 84 bytes, and 255 bodies of the 65,535 bytes the reader loads at most): a source that
  // sends more is no issue, and is given up before the page holds more of it.
  var LARGEST_ISSUE = 255 * 84 + 255 * 65535;
  // A transfer larger than this shows how far it has come.
  var SHOW_PROGRESS_FROM = 1000 * 1000;
  var progress = root.getElementById('progress');

  // The issue the reader is getting: only the one asked for last is read. A newer request
  // gives up the transfer before it, so that a large file chosen first cannot end up read
  // over a small one chosen after it.
  var transfer = null;  // {label, abort (an AbortController), reader, timer, deadline, shown}

  function begin(label) {
    giveUp();
    var t = {label: label, abort: new AbortController(), reader: null, timer: 0, deadline: 0,
             shown: ''};
    transfer = t;
    setMessage('Loading ' + label + '\u2026');
    stillComing(t);
    t.deadline = setTimeout(function () {
      finish(t, Issue(t.label, null, t.label + ' could not be read: it had not come whole after ' +
          duration(LOAD_MS) + '.'));
    }, LOAD_MS);
    return t;
  }

  function duration(ms) {
    return ms >= 60000 ? Math.round(ms / 60000) + ' min' : ms / 1000 + ' s';
  }

  // The line for a source larger than any issue.
  function tooLarge(label) {
    return label + ' could not be read: it is larger than the largest issue (' +
        megabytes(LARGEST_ISSUE) + ' MB).';
  }

  function giveUp() {
    var t = transfer;
    if (!t) return;
    transfer = null;
    clearTimeout(t.timer);
    clearTimeout(t.deadline);
    progress.hidden = true;
    t.abort.abort();
    if (t.reader) t.reader.cancel().catch(function () { /* already ended */ });
  }

  // Something came: the stall timer starts over.
  function stillComing(t) {
    clearTimeout(t.timer);
    t.timer = setTimeout(function () {
      finish(t, Issue(t.label, null, t.label + ' could not be read: nothing came for ' +
          duration(STALL_MS) + '.'));
    }, STALL_MS);
  }

  // The end of transfer `t`, unless a newer one has taken its place.
  function finish(t, issue) {
    if (t !== transfer) return;
    giveUp();
    open(issue);
  }

  // The line for a transfer that failed with `error`: too large to hold, or `why` (if any).
  function unreadable(label, error, why) {
    if (error === TOO_LARGE) return tooLarge(label);
    if (error instanceof RangeError) why = 'it is larger than this browser can hold';
    return label + ' could not be read' + (why ? ': ' + why : '') + '.';
  }

  function megabytes(n) {
    return (n / (1000 * 1000)).toFixed(1);
  }

  // `got` bytes of `size` (0: not known) have come; past the size that shows progress, the
  // message line and the bar under the screen say how far.
  function showProgress(t, got, size) {
    if (Math.max(got, size) <= SHOW_PROGRESS_FROM) return;
    var text = 'Loading ' + t.label + ': ' + megabytes(got) +
        (size >= got ? ' of ' + megabytes(size) : '') + ' MB\u2026';
    if (text === t.shown) return;
    t.shown = text;
    setMessage(text);
    progress.hidden = false;
    if (size >= got) {
      progress.max = size;
      progress.value = got;
    } else {
      progress.removeAttribute('value');
    }
  }

  // Reads `stream` to its end into one buffer of the size expected (`size`, 0 when it is
  // not known, grown when more comes), so that the page never holds the issue twice over:
  // the program's file system is handed this buffer. Where the stream can, it reads
  // straight into the buffer, leaving no pieces behind for the garbage collector to find
  // some time later. Resolves to the bytes, or to null when `t` was given up; rejects when
  // the stream breaks off or the bytes cannot be held.
  var TOO_LARGE = new Error('larger than the largest issue');
  function readAll(t, stream, size) {
    if (size > LARGEST_ISSUE) return Promise.reject(TOO_LARGE);
    var bytes;
    try {
      bytes = new Uint8Array(size);
    } catch (e) {
      bytes = new Uint8Array(0);  // more than the browser will give at once: grow as it comes
    }
    var got = 0;
    if (!stream) return Promise.resolve(bytes);
    var reader, direct = true;
    try {
      try {
        reader = stream.getReader({mode: 'byob'});
      } catch (e) {
        reader = stream.getReader();
        direct = false;
      }
    } catch (e) {
      return Promise.reject(e);
    }
    t.reader = reader;
    showProgress(t, 0, size);
    function next() {
      // A full buffer is not grown until more is known to come: a small read says.
      var into = direct && got < bytes.length;
      var view = !direct ? undefined :
          into ? new Uint8Array(bytes.buffer, got) : new Uint8Array(1 << 16);
      return reader.read(view).then(function (part) {
        if (t !== transfer) return null;
        var chunk = part.value;
        // Reading into the buffer hands it over and back, as a new view of the same bytes.
        if (into && chunk) bytes = new Uint8Array(chunk.buffer);
        // What was never written of a buffer larger than the issue takes no memory.
        if (part.done) return got === bytes.length ? bytes : bytes.subarray(0, got);
        if (got + chunk.length > LARGEST_ISSUE) throw TOO_LARGE;
        if (!into) {
          if (got + chunk.length > bytes.length) {
            var larger = new Uint8Array(Math.min(
                Math.max(got + chunk.length, bytes.length * 2, 1 << 16), LARGEST_ISSUE));
            larger.set(bytes.subarray(0, got));
            bytes = larger;
          }
          bytes.set(chunk, got);
        }
        got += chunk.length;
        stillComing(t);
        showProgress(t, got, size);
        return next();
      });
    }
    return next();
  }

  // Only an address of the page's own site is fetched.
  function onThisSite(href) {
    try {
      return new URL(href, location.href).origin === location.origin;
    } catch (e) {
      return false;
    }
  }

  function otherSite(what) {
    return 'Only an issue from this site can be opened by address, and ' + what + '.';
  }

  // Gets the issue at `address` of this site and reads it. The request may only ever reach
  // this site: a redirect to another one fails before anything is sent there.
  function fetchIssue(address) {
    var t = begin(address);
    var fail = function (problem) { finish(t, Issue(address, null, problem)); };
    var url;
    try {
      url = new URL(address, location.href);
    } catch (e) {
      return fail(address + ' is not an address.');
    }
    if (location.protocol === 'file:') return fail(SERVE_IT);
    if (!onThisSite(url.href)) return fail(otherSite(url.href + ' is not on it'));
    var leadsAway = otherSite(address + ' leads to another site');
    var ask = {mode: 'same-origin', cache: 'no-cache', credentials: 'same-origin',
               signal: t.abort.signal};
    fetch(url.href, ask).then(function (response) {
      if (t !== transfer) return;
      if (!onThisSite(response.url)) return fail(leadsAway);
      if (response.status === 404 || response.status === 410) {
        return fail('There is no issue at ' + address + '.');
      }
      if (!response.ok) {
        return fail(address + ' could not be read: the server answered ' + response.status +
            (response.statusText ? ' ' + response.statusText : '') + '.');
      }
      stillComing(t);
      // A compressed answer's length is not the issue's.
      var length = response.headers.get('Content-Encoding') ? 0 :
          Number(response.headers.get('Content-Length')) || 0;
      return readAll(t, response.body, length).then(function (bytes) {
        if (bytes) finish(t, Issue(address, bytes, null));
      }, function (error) {
        fail(unreadable(address, error, 'the transfer broke off'));
      });
    }, function () {
      if (t !== transfer) return;
      // The fetch fails alike for a server that does not answer and for a redirect to
      // another site; asking again without following redirects tells which, and sends
      // nothing beyond this site.
      ask.redirect = 'manual';
      return fetch(url.href, ask).then(function (response) {
        if (response.body) response.body.cancel().catch(function () { /* ended */ });
        return response.type === 'opaqueredirect';
      }, function () {
        return false;
      }).then(function (redirected) {
        fail(redirected ? leadsAway : address + ' could not be read: the server did not answer.');
      });
    });
  }

  function readFile(file) {
    var label = file.name || 'the file';
    var t = begin(label);
    var read;
    try {
      read = readAll(t, file.stream(), file.size);
    } catch (e) {
      read = Promise.reject(e);
    }
    read.then(function (bytes) {
      if (bytes) finish(t, Issue(label, bytes, null));
    }, function (error) {
      finish(t, Issue(label, null, unreadable(label, error, '')));
    });
  }

  // Puts the issue where the program looks for it, or takes the old one away, so that a
  // missing or unreadable issue goes the program's own way for a missing file.
  function placeIssue(issue) {
    try { FS.mkdir(ISSUE_DIR); } catch (e) { /* it is there from an earlier run */ }
    try { FS.unlink(ISSUE_PATH); } catch (e) { /* there was none */ }
    // The file system takes the page's own bytes rather than a copy of them: a large issue is
    // held once.
    if (issue.bytes) FS.writeFile(ISSUE_PATH, issue.bytes, {canOwn: true});
  }

  // Reads `issue`, stopping the one being read first.
  function open(issue) {
    nextIssue = issue;
    if (!ready) return;
    if (running) {
      _movra_stop();
      wake();
      return;
    }
    runIssues();
  }

  function runIssues() {
    if (!nextIssue || gone) return;
    running = true;
    var issue = nextIssue;
    nextIssue = null;
    lastIssue = issue;
    placeIssue(issue);
    closing.textContent = '';
    asks = 0;
    setState('running');
    setMessage(issue.problem ? issue.problem + ' ' + HOW_TO_OPEN :
        'Reading ' + issue.label + ': arrows, PgUp, PgDn, Enter and Esc. ' + HOW_TO_OPEN);
    // The reader takes the focus when it was asked to, or when it has it already (a file
    // chosen, "read again"); a reader in someone's page waits for a click or a Tab.
    if (host.hasAttribute('autofocus') || host.matches(':focus-within')) focusScreen();
    // A link is read in a task of its own, and its log played from the next: the main thread
    // is never held for both.
    startWhereAsked();
    setTimeout(function () {
      if (gone) return;
      if (nextIssue) {
        // Another issue came meanwhile: it is read instead.
        running = false;
        runIssues();
        return;
      }
      ccall('movra_run', 'number', [], [], {async: true}).then(function (exitCode) {
        running = false;
        if (exitCode >= 0) ended(issue);
        runIssues();
      });
    }, 0);
  }

  // A run begins at the screen the start attribute names, where the build can.
  function startWhereAsked() {
    var link = host.getAttribute('start');
    if (link === null || typeof _movra_start_from_link !== 'function') return;
    // Measured before it is copied in: no link the reader writes is longer.
    var reason = link.length > _movra_longest_link() ?
        'the link is longer than any the reader makes' :
        UTF8ToString(withString(_movra_start_from_link, link));
    if (reason !== '') {
      host.dispatchEvent(new CustomEvent('movra-start-refused',
                                         {bubbles: true, detail: {reason: reason}}));
    }
  }

  function ended(issue) {
    var error = _movra_error_code();
    closing.textContent = UTF8ToString(_movra_closing_text());
    showText();
    setState('ended');
    if (issue.problem) {
      setMessage(issue.problem + ' ' + HOW_TO_OPEN);
    } else if (error !== 0) {
      setMessage(issue.label + ' is damaged: the reader stopped with run-time error ' + error +
          '. ' + HOW_TO_OPEN);
    } else {
      setMessage('The issue has ended: read it again, or open another.');
    }
  }

  again.addEventListener('click', function () {
    if (!lastIssue) return;
    giveUp();
    open(lastIssue);
  });
  choose.addEventListener('click', function () {
    chooser.click();
  });
  chooser.addEventListener('change', function () {
    var file = chooser.files && chooser.files[0];
    chooser.value = '';
    focusScreen();
    if (file) readFile(file);
  });

  listen(host, 'dragover', function (event) {
    event.preventDefault();
    if (event.dataTransfer) event.dataTransfer.dropEffect = 'copy';
    frame.classList.add('dragging');
  });
  listen(host, 'dragleave', function (event) {
    if (!event.relatedTarget || !host.contains(event.relatedTarget)) {
      frame.classList.remove('dragging');
    }
  });
  listen(host, 'drop', function (event) {
    event.preventDefault();
    frame.classList.remove('dragging');
    var file = event.dataTransfer && event.dataTransfer.files && event.dataTransfer.files[0];
    if (file) {
      focusScreen();
      readFile(file);
    }
  });

  // --- Start -------------------------------------------------------------------------------

  // The issue the src attribute names, ARTICLES.DAT beside the page when there is none.
  function load() {
    var wanted = host.getAttribute('src');
    fetchIssue(wanted !== null && wanted !== '' ? wanted : ISSUE_FILE);
  }

  setState('loading');
  fit();
  if (host.hasAttribute('autofocus')) focusScreen();
  load();
  // The program's script could not load or run its WebAssembly (a server without the file,
  // a browser without WebAssembly): nothing more can be read here.
  Module.onAbort = function (what) {
    if (state === 'failed' || gone) return;
    setState('failed');
    setMessage(location.protocol === 'file:' ? SERVE_IT :
        'The reader could not start: ' + what + '. Reload the page to try again.');
  };
  Module.onRuntimeInitialized = function () {
    if (gone) return;
    ready = true;
    if (nextIssue) runIssues();
  };

  // What the element asks of its reader (element.js).
  Module.movraReader = {
    load: load,
    onKey: function (event) { onKey(event, event.type === 'keydown'); },
    keyLog: function () { return ready ? UTF8ToString(_movra_key_log()) : ''; },
    screenLink: function () {
      return ready && running && typeof _movra_screen_link === 'function' ?
          UTF8ToString(_movra_screen_link()) : '';
    },
    openFile: readFile,
    state: function () { return state; },
    asks: function () { return asks; },
    connected: function (now) {
      connected = now;
      if (now) {
        fit();
        wake();
      } else {
        unseen();
      }
    },
    // The element is out of its page for good: every timer, transfer and handler of this
    // reader stops, its run is left where it sleeps and its shadow root emptied, so that
    // nothing holds the machine and its memory any longer.
    letGo: function () {
      if (gone) return;
      gone = true;
      giveUp();
      nextIssue = lastIssue = null;
      if (sleeper) clearTimeout(sleeper.timer);
      sleeper = null;
      clearTimeout(stillTimer);
      if (swipe) clearTimeout(swipe.timer);
      if (framePending) cancelAnimationFrame(framePending);
      if (resizing) resizing.disconnect();
      yielding.port1.close();
      handlers.forEach(function (h) { h[0].removeEventListener(h[1], h[2], h[3]); });
      handlers = [];
      root.innerHTML = '';
    },
  };
})();
