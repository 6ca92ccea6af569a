// One reader's part of its page: appended to the compiled program's script inside the
// factory that makes each instance (createMovraReader), so that it shares the instance's
// scope (ccall, FS, HEAPU8 and the exports) and every <movra-reader> (element.js, which gives
// itself as Module.movraHost) has its own. This file joins the reader's parts, each a file of
// its own appended before it (markup.js, screen.js, speech.js, keys.js, touch.js,
// transfer.js), which share the reader's state through the object `reader` below; it keeps
// the program's time, the runs of an issue and what the element asks of its reader. It reads which issue (the element's src, a file of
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

  // The file the program opens, by the name the article store gives it (articles::kFileName
  // in the C++), in the folder main.cpp serves as DOS's current one.
  var ISSUE_FILE = 'ARTICLES.DAT';
  var ISSUE_DIR = '/issue', ISSUE_PATH = ISSUE_DIR + '/' + ISSUE_FILE;
  // How another issue is opened, as the message line ends when an issue could not be read:
  // with a mouse, or with a finger, which cannot drop a file.
  var HOW_TO_OPEN = 'Drop an issue on the page, or use \u201copen an issue\u201d.';
  var HOW_TO_OPEN_BY_TOUCH = 'Choose another with \u201copen an issue\u201d.';

  // A click anywhere on the reader that lands on nothing that takes the focus of its own
  // (the picture's margins, the message line) gives it to the screen.
  // An element put back in a page after its reader was let go has its shadow root still, and
  // a new reader in it.
  var root = host.shadowRoot || host.attachShadow({mode: 'open', delegatesFocus: true});
  root.innerHTML = movraMarkup();
  var frame = root.getElementById('reader');
  var message = root.getElementById('message');

  var running = false;     // a run is in progress (or being stopped)
  var nextIssue = null;    // the issue to read once the running one has stopped
  var lastIssue = null;    // the issue read last, for "read again"
  var sleeper = null;      // the program's wait in progress: {wakeUp, timer}
  var connected = true;
  var state = 'loading';

  // The reader's handlers on what outlives it (the element, the window, the document), taken
  // off when it is let go so that nothing holds its machine.
  var handlers = [];
  function listen(target, type, handler, options) {
    target.addEventListener(type, handler, options);
    handlers.push([target, type, handler, options]);
  }

  // The line under the screen: `text`, and after it how to open an issue when `howToOpen`
  // is true.
  var told = {text: '', howToOpen: false};
  function setMessage(text, howToOpen) {
    told = {text: text, howToOpen: !!howToOpen};
    message.textContent = !howToOpen ? text : text + ' ' +
        (frame.classList.contains('touch') ? HOW_TO_OPEN_BY_TOUCH : HOW_TO_OPEN);
  }

  // The line again, where it says how to open an issue, as the reader is used now (touched).
  function retell() {
    if (told.howToOpen) setMessage(told.text, true);
  }

  function setState(now) {
    state = now;
    frame.classList.toggle('ended', now === 'ended');
    host.dispatchEvent(new CustomEvent('movra-state', {bubbles: true, detail: {state: now}}));
  }

  // What the reader's parts share: its element and shadow root, its state, and each other
  // (reader.screen, reader.speech, reader.keys, reader.touch, reader.transfers), asked for by
  // name when they are used.
  var reader = {
    host: host,
    root: root,
    ready: false,  // the program's runtime is up
    gone: false,   // the element let this reader go: nothing of it runs again
    SERVE_IT: 'The page reads its issue from a web server, and this one was opened as a ' +
        'file: serve its folder (python3 -m http.server) and open it from there.',
    part: function (id) { return root.getElementById(id); },
    listen: listen,
    setMessage: setMessage,
    retell: retell,
    wake: wake,
    open: open,
  };

  // --- Time: the program's waits ---------------------------------------------------------

  // Called by the program's movra_wait: wake it after `ms` (none when negative), or sooner
  // for input or a stop. A hidden page sets no timer at all; it wakes the program when it is
  // shown again, and the host counts the time in between as a pause.
  Module.movraSleep = function (ms, wakeUp) {
    sleeper = {wakeUp: wakeUp, timer: 0};
    if (reader.gone || ms < 0 || document.hidden) return;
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
    if (!s || reader.gone) return;
    sleeper = null;
    clearTimeout(s.timer);
    s.wakeUp();
  }

  // A page hidden, or the element taken out of it: the program sleeps until it is seen
  // again.
  function unseen() {
    reader.keys.releaseAll();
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
    reader.screen.moved();
    host.dispatchEvent(new CustomEvent('movra-asked', {bubbles: true, detail: {asks: asks}}));
  };

  // --- The reader's parts -------------------------------------------------------------------

  reader.screen = movraScreen(reader);
  reader.speech = movraSpeech(reader);
  reader.keys = movraKeys(reader);
  reader.touch = movraTouch(reader);
  reader.transfers = movraTransfers(reader);
  var focusScreen = reader.keys.focusScreen;

  // --- Runs of an issue --------------------------------------------------------------------

  // Puts the issue where the program looks for it, or takes the old one away, so that a
  // missing or unreadable issue goes the program's own way for a missing file.
  function placeIssue(issue) {
    try { FS.mkdir(ISSUE_DIR); } catch (e) { /* it is there from an earlier run */ }
    try { FS.unlink(ISSUE_PATH); } catch (e) { /* there was none */ }
    // The file system takes the page's own bytes rather than a copy of them: a large issue is
    // held once.
    if (issue.bytes) FS.writeFile(ISSUE_PATH, issue.bytes, {canOwn: true});
  }

  // `issue`, or, when its bytes are no issue at all (an empty file, a page of HTML, random
  // bytes), none, with the reason movrakit check gives: said at once rather than found out by
  // the magazine.
  function checked(issue) {
    var head = issue.bytes.subarray(0, 84);
    var stack = stackSave();
    var why;
    try {
      var at = stackAlloc(Math.max(head.length, 1));
      HEAPU8.set(head, at);
      why = UTF8ToString(_movra_not_an_issue(at, head.length, issue.bytes.length));
    } finally {
      stackRestore(stack);
    }
    if (why === '') return issue;
    return {label: issue.label, bytes: null, problem: issue.label + ' is not an issue: ' + why + '.'};
  }

  // Reads `issue`, stopping the one being read first.
  function open(issue) {
    nextIssue = issue;
    if (!reader.ready) return;
    if (running) {
      _movra_stop();
      wake();
      return;
    }
    runIssues();
  }

  function runIssues() {
    if (!nextIssue || reader.gone) return;
    running = true;
    var issue = nextIssue;
    nextIssue = null;
    if (issue.bytes && !issue.problem) issue = checked(issue);
    lastIssue = issue;
    placeIssue(issue);
    reader.speech.closing('');
    asks = 0;
    setState('running');
    setMessage(issue.problem ? issue.problem :
        'Reading ' + issue.label + ': arrows, PgUp, PgDn, Enter and Esc.', true);
    // The reader takes the focus when it was asked to, or when it has it already (a file
    // chosen, "read again"); a reader in someone's page waits for a click or a Tab.
    if (host.hasAttribute('autofocus') || host.matches(':focus-within')) focusScreen();
    // A link is read in a task of its own, and its log played from the next: the main thread
    // is never held for both.
    startWhereAsked();
    setTimeout(function () {
      if (reader.gone) return;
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
        UTF8ToString(reader.keys.withString(_movra_start_from_link, link));
    if (reason !== '') {
      host.dispatchEvent(new CustomEvent('movra-start-refused',
                                         {bubbles: true, detail: {reason: reason}}));
    }
  }

  function ended(issue) {
    var error = _movra_error_code();
    reader.speech.closing(UTF8ToString(_movra_closing_text()));
    reader.screen.showText();
    setState('ended');
    if (issue.problem) {
      setMessage(issue.problem, true);
    } else if (error !== 0) {
      setMessage(issue.label + ' is damaged: the reader stopped with run-time error ' + error +
          '.', true);
    } else {
      setMessage('The issue has ended: read it again, or open another.');
    }
  }

  root.getElementById('again').addEventListener('click', function () {
    if (!lastIssue) return;
    reader.transfers.giveUp();
    open(lastIssue);
  });

  // --- Start -------------------------------------------------------------------------------

  // The issue the src attribute names, ARTICLES.DAT beside the page when there is none.
  function load() {
    var wanted = host.getAttribute('src');
    reader.transfers.fetchIssue(wanted !== null && wanted !== '' ? wanted : ISSUE_FILE);
  }

  setState('loading');
  reader.screen.fit();
  if (host.hasAttribute('autofocus')) focusScreen();
  load();
  // The program's script could not load or run its WebAssembly (a server without the file,
  // a browser without WebAssembly): nothing more can be read here.
  Module.onAbort = function (what) {
    if (state === 'failed' || reader.gone) return;
    setState('failed');
    setMessage(location.protocol === 'file:' ? reader.SERVE_IT :
        'The reader could not start: ' + what + '. Reload the page to try again.');
  };
  Module.onRuntimeInitialized = function () {
    if (reader.gone) return;
    reader.ready = true;
    if (nextIssue) runIssues();
  };

  // What the element asks of its reader (element.js).
  Module.movraReader = {
    load: load,
    onKey: function (event) { reader.keys.onKey(event, event.type === 'keydown'); },
    keyLog: function () { return reader.ready ? UTF8ToString(_movra_key_log()) : ''; },
    screenLink: function () {
      return reader.ready && running && typeof _movra_screen_link === 'function' ?
          UTF8ToString(_movra_screen_link()) : '';
    },
    openFile: reader.transfers.readFile,
    state: function () { return state; },
    asks: function () { return asks; },
    connected: function (now) {
      connected = now;
      if (now) {
        reader.screen.fit();
        wake();
      } else {
        unseen();
      }
    },
    // The element is out of its page for good: every timer, transfer and handler of this
    // reader stops, its run is left where it sleeps and its shadow root emptied, so that
    // nothing holds the machine and its memory any longer.
    letGo: function () {
      if (reader.gone) return;
      reader.gone = true;
      reader.transfers.giveUp();
      nextIssue = lastIssue = null;
      if (sleeper) clearTimeout(sleeper.timer);
      sleeper = null;
      reader.screen.letGo();
      reader.touch.letGo();
      yielding.port1.close();
      handlers.forEach(function (h) { h[0].removeEventListener(h[1], h[2], h[3]); });
      handlers = [];
      root.innerHTML = '';
    },
  };
})();
