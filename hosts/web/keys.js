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

  // Hands a key to the program, with the modifiers held (`mods`: shift, ctrl, alt, numLock,
  // each true or false, none when absent); true when it is the machine's.
  function sendKey(code, down, mods) {
    if (!reader.ready) return PAGE_KEYS.indexOf(code) >= 0;
    var m = mods || {};
    var taken = withString(function (name) {
      return _movra_key(name, down ? 1 : 0, m.shift ? 1 : 0, m.ctrl ? 1 : 0, m.alt ? 1 : 0,
                        m.numLock ? 1 : 0);
    }, code);
    if (taken === 2) {
      if (down) reader.screen.toggleFullScreen();
      return true;
    }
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

  // The keys with Ctrl that the page leaves to the browser though the machine has them: its
  // zoom (Ctrl with +, - or 0).
  var ZOOM_KEYS = ['Equal', 'Minus', 'Digit0', 'NumpadAdd', 'NumpadSubtract', 'Numpad0'];

  // Whether text is selected, in the reader's screen or elsewhere in its page: Ctrl+C then
  // copies it rather than being the machine's Ctrl-Break.
  function textSelected() {
    var inside = reader.root.getSelection ? String(reader.root.getSelection()) : '';
    return inside !== '' || String(document.getSelection ? document.getSelection() : '') !== '';
  }

  // A key the element (or a target it takes keys from) got. A key the program takes goes
  // no further: Esc never leaves the reader for its page. Ctrl and Alt go with their key as
  // the keyboard table says (Ctrl+C is the machine's Ctrl-Break); the system's shortcuts
  // (with Cmd or the Windows key), the browser's zoom and a copy of selected text do not.
  function onKey(event, down) {
    if (event.metaKey) return;
    if (event.ctrlKey && ZOOM_KEYS.indexOf(event.code) >= 0) return;
    if (event.ctrlKey && event.code === 'KeyC' && textSelected()) return;
    // Enter and Space on a button or a link (the reader's own, or one of the page around it
    // that passes its keys on) press that button or follow that link.
    var target = event.composedPath()[0];
    if (target && target.closest && target.closest('button, a[href]') &&
        (event.code === 'Enter' || event.code === 'NumpadEnter' || event.code === 'Space')) {
      return;
    }
    var mods = {shift: event.shiftKey, ctrl: event.ctrlKey, alt: event.altKey,
                numLock: event.getModifierState && event.getModifierState('NumLock')};
    if (sendKey(event.code, down, mods)) {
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
