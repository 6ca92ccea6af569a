// The reader on a touch screen: the bar of keys under the screen, shown once the reader is
// touched (or at once on a device whose pointer is a finger), each of its buttons a key held
// down for as long as it is touched; and a finger moving up or down the screen, which scrolls
// as the arrow keys do.
function movraTouch(reader) {
  'use strict';

  var root = reader.root;
  var frame = reader.part('reader');
  var screen = reader.part('screen');

  // --- Touch bar ---------------------------------------------------------------------------

  function showTouchBar() {
    if (frame.classList.contains('touch')) return;
    frame.classList.add('touch');
    reader.screen.fit();
    // The message line says what a finger can do.
    reader.retell();
  }
  if ((window.matchMedia && matchMedia('(pointer: coarse)').matches) ||
      navigator.maxTouchPoints > 0) {
    showTouchBar();
  }
  reader.listen(window, 'touchstart', showTouchBar, {passive: true});

  function sendKey(code, down) {
    return reader.keys.sendKey(code, down);
  }

  // Each button is a key held down for as long as it is touched. A click that no pointer
  // pressed (Enter or Space on the focused button, a screen reader's press) taps its key.
  Array.prototype.forEach.call(root.querySelectorAll('#touchbar button'), function (button) {
    var code = button.dataset.code;
    var pointed = false;  // a pointer pressed the button: the click that follows is that press
    function press(event) {
      event.preventDefault();
      if (button.classList.contains('down')) return;
      if (button.setPointerCapture && event.pointerId !== undefined) {
        button.setPointerCapture(event.pointerId);
      }
      pointed = true;
      button.classList.add('down');
      sendKey(code, true);
    }
    function release(event) {
      if (!button.classList.contains('down')) return;
      button.classList.remove('down');
      sendKey(code, false);
    }
    button.addEventListener('pointerdown', press);
    button.addEventListener('pointerup', release);
    button.addEventListener('pointercancel', function (event) {
      pointed = false;
      release(event);
    });
    button.addEventListener('lostpointercapture', release);
    button.addEventListener('click', function (event) {
      // A click of the keyboard's (detail 0) is never a pointer's.
      var ofThePointer = pointed && event.detail !== 0;
      pointed = false;
      if (ofThePointer) return;
      sendKey(code, true);
      sendKey(code, false);
    });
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
    if (swipe.code) sendKey(swipe.code, false);
    swipe.code = code;
    if (code) sendKey(code, true);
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

  return {
    // Every key went up (releaseAll): the bar's buttons and a swipe hold none.
    released: function () {
      if (swipe) {
        clearTimeout(swipe.timer);
        swipe.code = null;
      }
      var held = root.querySelectorAll('#touchbar .down');
      for (var i = 0; i < held.length; ++i) held[i].classList.remove('down');
    },
    letGo: function () {
      if (swipe) clearTimeout(swipe.timer);
    },
  };
}
