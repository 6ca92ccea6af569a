// The full page's address follows the reader: its fragment names the screen shown (the
// reader's screen link), kept with history.replaceState so that Back still leaves the page.
// Opening the address, or reloading the page, starts the reader at that screen (the
// element's `start`, reached by fast-forward); one that cannot be followed starts at the
// beginning with a line under the screen saying why. "link to this screen" copies the
// address. The page's one <movra-reader> does the reading; this script only watches it.
(function () {
  'use strict';

  var reader = document.querySelector('movra-reader');
  var bar = document.getElementById('address');
  var control = document.getElementById('link');
  var field = document.getElementById('link-address');
  var note = document.getElementById('address-note');
  if (!reader) return;

  // How long after the reader's last key the address is brought up to date: the screen a key
  // leads to (a page scrolled, a light moved) is drawn by then, and a held key or a burst of
  // taps asks for one new address, not one for each.
  var AFTER_KEYS_MS = 250;

  function say(text) {
    note.textContent = text;
    note.hidden = text === '';
  }

  // The address with `link` as its fragment, or with none.
  function addressWith(link) {
    var url = new URL(location.href);
    url.hash = link;
    return url.href;
  }

  // The link the address names, as it came.
  var wanted = location.hash.length > 1 ? location.hash.slice(1) : '';
  if (wanted !== '') reader.setAttribute('start', wanted);

  // The address follows the reader once the run it started has asked for input: until then
  // the address is the one that was opened (a reload while the issue loads keeps it).
  var following = false;
  // Until the reader's first key the address stays the one that was opened: it names the
  // screen reached, and the frames that pass while it is looked at change nothing in it (a
  // reload or a closed tab still takes the address as it stands then, below).
  var keepOpened = wanted !== '';
  var timer = 0;

  function follow() {
    clearTimeout(timer);
    timer = 0;
    if (!following) return;
    var href = addressWith(reader.screenLink());
    if (href !== location.href) history.replaceState(history.state, '', href);
  }

  // After the reader's own work of the moment (a key being handled, a link being played):
  // the program's events come from inside its run, and the screen's link is asked for after.
  function followSoon(ms) {
    clearTimeout(timer);
    timer = setTimeout(follow, ms);
  }

  reader.addEventListener('movra-asked', function () {
    if (!following) {
      following = true;
      // Taken: a later run of this reader ("read again", another issue) starts at the
      // beginning.
      reader.removeAttribute('start');
    }
    if (!keepOpened) followSoon(0);
  });
  // A run that is over names no screen: the address goes back to the issue's own, and a
  // reload starts the issue again.
  reader.addEventListener('movra-state', function (event) {
    if (event.detail.state === 'failed' && !following && wanted !== '') {
      // The reader stopped on its way to the screen the address names: the address names
      // none from here, so that a reload starts clean.
      drop();
      say('The reader stopped on its way to the screen this address names, and the address ' +
          'no longer names it: a reload starts the issue from the beginning.');
      return;
    }
    if (event.detail.state === 'ended' || event.detail.state === 'failed') follow();
  });
  reader.addEventListener('movra-start-refused', function (event) {
    drop();
    say('This address names a screen that cannot be shown: ' + event.detail.reason +
        '. The issue starts from the beginning, and the address no longer names that screen.');
  });

  // The link the address was opened with goes, from the reader and from the address.
  function drop() {
    keepOpened = false;
    reader.removeAttribute('start');
    var href = addressWith('');
    if (href !== location.href) history.replaceState(history.state, '', href);
  }
  // The keys and the touch bar, wherever on the page they are, seen on their way in (the
  // reader keeps the keys it takes from going further).
  ['keydown', 'keyup', 'pointerup'].forEach(function (type) {
    window.addEventListener(type, function () {
      keepOpened = false;
      if (following) followSoon(AFTER_KEYS_MS);
    }, true);
  });
  // A reload or a closed tab takes the address as it stands at that moment.
  window.addEventListener('pagehide', follow);

  // --- "link to this screen" -----------------------------------------------------------

  // The keys that reach the page's own controls are theirs (Enter on the button, Ctrl+C in
  // the field), not the reader's, which takes the keys of the whole window.
  ['keydown', 'keyup'].forEach(function (type) {
    bar.addEventListener(type, function (event) { event.stopPropagation(); });
  });

  // Hands the address over as a text to copy by hand: selected in its field.
  function showAddress(href) {
    field.value = href;
    field.hidden = false;
    field.focus();
    field.select();
    say('Copy the address of this screen from the field (Ctrl+C).');
  }

  control.addEventListener('click', function () {
    follow();
    var href = location.href;
    // A run further on than a link names has none: the address is the alone.
    var past = reader.state === 'running' && reader.screenLink() === '';
    var done = function () {
      field.hidden = true;
      say(past ? 'This screen is further on than a link names (a day of reading, or 50,000 ' +
          'taps): the address of the issue is copied.' : 'The address of this screen is copied.');
      reader.focus();
    };
    if (navigator.clipboard && navigator.clipboard.writeText) {
      navigator.clipboard.writeText(href).then(done, function () { showAddress(href); });
    } else {
      showAddress(href);
    }
  });
  field.addEventListener('keydown', function (event) {
    if (event.key === 'Escape' || event.key === 'Enter') {
      field.hidden = true;
      say('');
      reader.focus();
    }
  });
})();
