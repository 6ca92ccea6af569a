// The page around the reader: which issue it reads (ARTICLES.DAT beside the page, another
// of the same site named by ?issue=, or a file dropped on the page or chosen with "open an
// issue") and how it comes (one transfer at a time, its progress shown, given up when it
// stalls), the canvas scaled to the window, the keyboard and the touch bar, the one-line
// message, and the end with its closing line and "read again". Appended to the compiled
// program's script, so it shares its scope (ccall, FS, HEAPU8 and the exports).
(function () {
  'use strict';

  var WIDTH = 720, HEIGHT = 400;
  var ISSUE_DIR = '/issue', ISSUE_PATH = '/issue/ARTICLES.DAT';
  var SERVE_IT = 'The page reads its issue from a web server, and this one was opened as a ' +
      'file: serve its folder (python3 -m http.server) and open it from there.';
  var HOW_TO_OPEN = 'Drop an issue on the page, or use \u201copen an issue\u201d.';
  // The keys the page keeps from the browser even before the program is there to take them,
  // so that nothing scrolls while it loads.
  var PAGE_KEYS = ['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'PageUp', 'PageDown',
                   'Home', 'End', 'Space', 'Enter', 'NumpadEnter', 'Escape'];

  var body = document.body;
  var stage = document.getElementById('stage');
  var canvas = document.getElementById('screen');
  var context = canvas.getContext('2d', {alpha: false});
  var message = document.getElementById('message');
  var closing = document.getElementById('closing');
  var again = document.getElementById('again');
  var choose = document.getElementById('choose');
  var chooser = document.getElementById('open');

  var ready = false;       // the program's runtime is up
  var running = false;     // a run is in progress (or being stopped)
  var nextIssue = null;    // the issue to read once the running one has stopped
  var lastIssue = null;    // the issue read last, for "read again"
  var sleeper = null;      // the program's wait in progress: {wakeUp, timer}
  var framePending = false;
  var firstFrameDrawn = false;

  function setMessage(text) {
    message.textContent = text;
    message.title = text;
  }

  function setState(state) {
    body.dataset.state = state;
    body.classList.toggle('ended', state === 'ended');
  }

  // --- Time: the program's waits ---------------------------------------------------------

  // Called by the program's movra_wait: wake it after `ms` (none when negative), or sooner
  // for input or a stop. A hidden page sets no timer at all; it wakes the program when it is
  // shown again, and the host counts the time in between as a pause.
  Module.movraSleep = function (ms, wakeUp) {
    sleeper = {wakeUp: wakeUp, timer: 0};
    // Rounded up: the browser cuts a timeout to whole milliseconds, and a timer that fires
    // short of the time makes the program sleep again for the rest, a second timer (held to
    // several milliseconds once timers nest) and a second unwind in the same frame.
    if (ms >= 0 && !document.hidden) sleeper.timer = setTimeout(wake, Math.ceil(ms));
  };

  function wake() {
    var s = sleeper;
    if (!s) return;
    sleeper = null;
    clearTimeout(s.timer);
    s.wakeUp();
  }

  document.addEventListener('visibilitychange', function () {
    if (document.hidden) {
      releaseAll();
      if (sleeper) clearTimeout(sleeper.timer);
    } else {
      wake();
    }
  });

  // Each time the program begins to ask for input (a menu waits for a key, a page starts
  // reading the keyboard), the page counts it, from 0 at the start of every run: body's
  // data-asks is how a script driving the page can tell that the reader is ready for the
  // next key.
  var asks = 0;
  Module.movraInputAsked = function () {
    body.dataset.asks = String(++asks);
  };

  // --- Display -----------------------------------------------------------------------------

  Module.movraFrameReady = function () {
    if (framePending) return;
    framePending = true;
    requestAnimationFrame(draw);
  };

  function draw() {
    framePending = false;
    var at = _movra_pixels();
    var pixels = new Uint8ClampedArray(HEAPU8.buffer, at, WIDTH * HEIGHT * 4);
    context.putImageData(new ImageData(pixels, WIDTH, HEIGHT), 0, 0);
    if (!firstFrameDrawn) {
      firstFrameDrawn = true;
      performance.mark('movra-first-frame');
    }
  }

  // The largest whole number of device pixels per pixel that fits; below one, the whole
  // picture shrunk to fit (the canvas is drawn pixelated either way).
  function fit() {
    var box = stage.getBoundingClientRect();
    var ratio = window.devicePixelRatio || 1;
    var factor = Math.floor(Math.min(box.width * ratio / WIDTH, box.height * ratio / HEIGHT));
    var width, height;
    if (factor >= 1) {
      width = WIDTH * factor / ratio;
      height = HEIGHT * factor / ratio;
    } else {
      var shrink = Math.min(box.width / WIDTH, box.height / HEIGHT);
      width = WIDTH * shrink;
      height = HEIGHT * shrink;
    }
    canvas.style.width = width + 'px';
    canvas.style.height = height + 'px';
  }

  if (typeof ResizeObserver === 'function') new ResizeObserver(fit).observe(stage);
  window.addEventListener('resize', fit);

  // --- Keyboard ----------------------------------------------------------------------------

  // Hands a key to the program; true when it is one of the PC's keys.
  function sendKey(code, down, shift, numLock) {
    if (!ready) return PAGE_KEYS.indexOf(code) >= 0;
    // Called directly, not through ccall: while the program sleeps, ccall would take any
    // call for the program's own and hand back a promise.
    var stack = stackSave();
    var name = stackAlloc(32);
    stringToUTF8(code, name, 32);
    var taken = _movra_key(name, down ? 1 : 0, shift ? 1 : 0, numLock ? 1 : 0);
    stackRestore(stack);
    if (taken) wake();
    return taken !== 0;
  }

  function releaseAll() {
    if (!ready) return;
    _movra_release_all();
    wake();
    var held = document.querySelectorAll('#touchbar .down');
    for (var i = 0; i < held.length; ++i) held[i].classList.remove('down');
  }

  function onKey(event, down) {
    // The browser's and the system's own shortcuts stay theirs.
    if (event.ctrlKey || event.altKey || event.metaKey) return;
    // Enter and Space on one of the page's buttons press that button.
    var target = event.target;
    if (target && target.tagName === 'BUTTON' && target.closest('footer') &&
        (event.code === 'Enter' || event.code === 'NumpadEnter' || event.code === 'Space')) {
      return;
    }
    var numLock = event.getModifierState && event.getModifierState('NumLock');
    if (sendKey(event.code, down, event.shiftKey, numLock)) event.preventDefault();
  }

  // The run's key log, in the key-script form that movrakit replay reads.
  Module.movraKeyLog = function () {
    return ready ? UTF8ToString(_movra_key_log()) : '';
  };

  window.addEventListener('keydown', function (e) { onKey(e, true); });
  window.addEventListener('keyup', function (e) { onKey(e, false); });
  window.addEventListener('blur', releaseAll);

  // The canvas has the focus from the start and takes it back whenever the page is used.
  function focusScreen() {
    canvas.focus({preventScroll: true});
  }
  stage.addEventListener('pointerdown', focusScreen);

  // --- Touch bar ---------------------------------------------------------------------------

  function showTouchBar() {
    if (body.classList.contains('touch')) return;
    body.classList.add('touch');
    fit();
  }
  if ((window.matchMedia && matchMedia('(pointer: coarse)').matches) ||
      navigator.maxTouchPoints > 0) {
    showTouchBar();
  }
  window.addEventListener('touchstart', showTouchBar, {passive: true});

  // Each button is a key held down for as long as it is touched.
  Array.prototype.forEach.call(document.querySelectorAll('#touchbar button'), function (button) {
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

  // --- Which issue -------------------------------------------------------------------------

  // An issue to read: `label` names it in messages, `bytes` holds it (null when it could not
  // be had) and `problem` says why not.
  function Issue(label, bytes, problem) {
    return {label: label, bytes: bytes, problem: problem};
  }

  // How long a transfer may go without a byte before the page gives it up. A script driving
  // the page may set window.movraStallMs before the page loads, to wait less.
  var STALL_MS = window.movraStallMs > 0 ? Number(window.movraStallMs) : 10000;
  // A transfer larger than this shows how far it has come.
  var SHOW_PROGRESS_FROM = 1000 * 1000;
  var progress = document.getElementById('progress');

  // The issue the page is getting: only the one the reader asked for last is read. A newer
  // request gives up the transfer before it, so that a large file chosen first cannot end up
  // read over a small one chosen after it.
  var transfer = null;  // {label, abort (an AbortController), reader, timer, shown}

  function begin(label) {
    giveUp();
    var t = {label: label, abort: new AbortController(), reader: null, timer: 0, shown: ''};
    transfer = t;
    setMessage('Loading ' + label + '\u2026');
    stillComing(t);
    return t;
  }

  function giveUp() {
    var t = transfer;
    if (!t) return;
    transfer = null;
    clearTimeout(t.timer);
    progress.hidden = true;
    t.abort.abort();
    if (t.reader) t.reader.cancel().catch(function () { /* already ended */ });
  }

  // Something came: the stall timer starts over.
  function stillComing(t) {
    clearTimeout(t.timer);
    t.timer = setTimeout(function () {
      finish(t, Issue(t.label, null, t.label + ' could not be read: nothing came for ' +
          STALL_MS / 1000 + ' s.'));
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

  // Reads `stream` to its end into one buffer of the size expected (`size`, 0 when it is not
  // known, grown when more comes), so that the page never holds the issue twice over: the
  // program's file system is handed this buffer. Where the stream can, it reads straight into
  // the buffer, leaving no pieces behind for the garbage collector to find some time later.
  // Resolves to the bytes, or to null when `t` was given up; rejects when the stream breaks
  // off or the bytes cannot be held.
  function readAll(t, stream, size) {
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
        if (!into) {
          if (got + chunk.length > bytes.length) {
            var larger = new Uint8Array(Math.max(got + chunk.length, bytes.length * 2, 1 << 16));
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
    if (!nextIssue) return;
    running = true;
    var issue = nextIssue;
    nextIssue = null;
    lastIssue = issue;
    placeIssue(issue);
    closing.textContent = '';
    asks = 0;
    body.dataset.asks = '0';
    setState('running');
    setMessage(issue.problem ? issue.problem + ' ' + HOW_TO_OPEN :
        'Reading ' + issue.label + ': arrows, PgUp, PgDn, Enter and Esc. ' + HOW_TO_OPEN);
    focusScreen();
    ccall('movra_run', 'number', [], [], {async: true}).then(function (exitCode) {
      running = false;
      if (exitCode >= 0) ended(issue);
      runIssues();
    });
  }

  function ended(issue) {
    var error = _movra_error_code();
    closing.textContent = UTF8ToString(_movra_closing_text());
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

  window.addEventListener('dragover', function (event) {
    event.preventDefault();
    if (event.dataTransfer) event.dataTransfer.dropEffect = 'copy';
    body.classList.add('dragging');
  });
  window.addEventListener('dragleave', function (event) {
    if (!event.relatedTarget) body.classList.remove('dragging');
  });
  window.addEventListener('drop', function (event) {
    event.preventDefault();
    body.classList.remove('dragging');
    var file = event.dataTransfer && event.dataTransfer.files && event.dataTransfer.files[0];
    if (file) readFile(file);
  });

  // --- Start -------------------------------------------------------------------------------

  setState('loading');
  fit();
  focusScreen();
  var wanted = new URLSearchParams(location.search).get('issue');
  fetchIssue(wanted !== null && wanted !== '' ? wanted : 'ARTICLES.DAT');
  // The program's script could not load or run its WebAssembly (a server without the file,
  // a browser without WebAssembly): nothing more can be read here.
  Module.onAbort = function (what) {
    setState('failed');
    setMessage(location.protocol === 'file:' ? SERVE_IT :
        'The reader could not start: ' + what + '. Reload the page to try again.');
  };
  Module.onRuntimeInitialized = function () {
    ready = true;
    if (nextIssue) runIssues();
  };
})();
