// The reader's keyboard: the keys the element (or a target it takes keys from) gets go to the
// program by their place on the keyboard (the browser's KeyboardEvent.code, looked up in the
// PC's keyboard table by movra_key); a key the program takes goes no further. The screen takes
// the focus whenever the reader is used.
function movraKeys(reader) {
  'use strict';

  var host = reader.host;
  // The keys the reader keeps from the browser even before the program is there to take
  // them, so that nothing scrolls while it loads.
  var PAGE_KEYS = ['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'PageUp', 'PageDown',
                   'Home', 'End', 'Space', 'Enter', 'NumpadEnter', 'Escape'];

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
    if (!reader.ready) return PAGE_KEYS.indexOf(code) >= 0;
    var taken = withString(function (name) {
      return _movra_key(name, down ? 1 : 0, shift ? 1 : 0, numLock ? 1 : 0);
    }, code);
    if (taken) reader.wake();
    return taken !== 0;
  }

  // Every key still down goes up, the touch bar's and a swipe's too.
  function releaseAll() {
    if (!reader.ready) return;
    _movra_release_all();
    reader.wake();
    reader.touch.released();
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

  reader.listen(host, 'keydown', function (e) { onKey(e, true); });
  reader.listen(host, 'keyup', function (e) { onKey(e, false); });
  // The keyboard left the reader (a move of the focus within it does not reach its host),
  // or the page: every key still down goes up.
  reader.listen(host, 'focusout', releaseAll);
  reader.listen(window, 'blur', releaseAll);

  // The screen takes the focus whenever the reader is used.
  var screen = reader.part('screen');
  function focusScreen() {
    screen.focus({preventScroll: true});
  }
  reader.part('stage').addEventListener('pointerdown', focusScreen);

  return {
    withString: withString,
    sendKey: sendKey,
    releaseAll: releaseAll,
    onKey: onKey,
    focusScreen: focusScreen,
  };
}
