// Which issue the reader reads and how it comes: a file of the page's own site fetched by
// address, or a file dropped on the reader or chosen with "open an issue". One transfer at a
// time, its progress shown, given up when it stalls, takes too long or is larger than any
// issue; what came (or why nothing did) is handed to the reader (reader.open).
function movraTransfers(reader) {
  'use strict';

  var host = reader.host;
  var frame = reader.part('reader');
  var chooser = reader.part('open');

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
  var progress = reader.part('progress');

  // The issue the reader is getting: only the one asked for last is read. A newer request
  // gives up the transfer before it, so that a large file chosen first cannot end up read
  // over a small one chosen after it.
  var transfer = null;  // {label, abort (an AbortController), reader, timer, deadline, shown}

  function begin(label) {
    giveUp();
    var t = {label: label, abort: new AbortController(), reader: null, timer: 0, deadline: 0,
             shown: ''};
    transfer = t;
    reader.setMessage('Loading ' + label + '\u2026');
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
    reader.open(issue);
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
    reader.setMessage(text);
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
    if (location.protocol === 'file:') return fail(reader.SERVE_IT);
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

  reader.part('choose').addEventListener('click', function () {
    chooser.click();
  });
  chooser.addEventListener('change', function () {
    var file = chooser.files && chooser.files[0];
    chooser.value = '';
    reader.keys.focusScreen();
    if (file) readFile(file);
  });

  reader.listen(host, 'dragover', function (event) {
    event.preventDefault();
    if (event.dataTransfer) event.dataTransfer.dropEffect = 'copy';
    frame.classList.add('dragging');
  });
  reader.listen(host, 'dragleave', function (event) {
    if (!event.relatedTarget || !host.contains(event.relatedTarget)) {
      frame.classList.remove('dragging');
    }
  });
  reader.listen(host, 'drop', function (event) {
    event.preventDefault();
    frame.classList.remove('dragging');
    var file = event.dataTransfer && event.dataTransfer.files && event.dataTransfer.files[0];
    if (file) {
      reader.keys.focusScreen();
      readFile(file);
    }
  });

  return {
    fetchIssue: fetchIssue,
    readFile: readFile,
    giveUp: giveUp,
  };
}
