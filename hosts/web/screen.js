// The reader's screen: the canvas the program's frames are put on, scaled to the element, and
// over it the screen's text, for selecting and copying. Once the screen stands still, what is
// new on it goes to the live region (speech.js).
function movraScreen(reader) {
  'use strict';

  var WIDTH = 720, HEIGHT = 400;
  var host = reader.host;
  var stage = reader.part('stage');
  var screen = reader.part('screen');
  var context = reader.part('picture').getContext('2d', {alpha: false});
  var text = reader.part('text');

  var framePending = 0;    // the animation frame asked for, to draw the latest frame in
  var drawn = false;       // this reader has drawn a frame

  // --- Display -----------------------------------------------------------------------------

  Module.movraFrameReady = function () {
    if (framePending || reader.gone) return;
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

  // The largest whole number of device pixels per pixel that fits, where it fills nine tenths
  // of the side that limits the picture or more; otherwise (a whole scale would leave more
  // than a tenth of the space unused, or even one device pixel a pixel does not fit) the
  // picture is as large as fits, at any scale. The canvas is drawn pixelated, nearest
  // neighbour, either way. A reader that does not fill its box fits its width alone, and is
  // as tall as the picture.
  function fit() {
    var box = stage.getBoundingClientRect();
    var ratio = window.devicePixelRatio || 1;
    var tall = host.hasAttribute('fill') || document.fullscreenElement === host ?
        box.height : Infinity;
    var fits = Math.min(box.width / WIDTH, tall / HEIGHT);
    var factor = Math.floor(fits * ratio);
    var scale = factor >= 1 && factor / ratio >= 0.9 * fits ? factor / ratio : fits;
    screen.style.width = WIDTH * scale + 'px';
    screen.style.height = HEIGHT * scale + 'px';
    layText();
  }

  // Full screen: the element alone fills the screen, its picture fitted to it ("full screen"
  // under the screen, or Alt+Enter); Esc, the browser's, or the same again leaves it.
  var full = reader.part('full');
  function toggleFullScreen() {
    if (document.fullscreenElement === host) {
      document.exitFullscreen().catch(function () { /* already left */ });
    } else if (host.requestFullscreen) {
      host.requestFullscreen().catch(function () { /* the browser refused */ });
    }
  }
  if (!document.fullscreenEnabled) full.hidden = true;
  full.addEventListener('click', toggleFullScreen);
  reader.listen(document, 'fullscreenchange', function () {
    var on = document.fullscreenElement === host;
    full.textContent = on ? 'leave full screen' : 'full screen';
    host.toggleAttribute('data-full-screen', on);
    fit();
  });

  var resizing = typeof ResizeObserver === 'function' ? new ResizeObserver(fit) : null;
  if (resizing) resizing.observe(stage);
  reader.listen(window, 'resize', fit);

  // --- The screen's text -------------------------------------------------------------------

  // Over the picture, the screen's 25 rows as text (code page 437 as Unicode, no colours),
  // each row scaled across to the picture's width so that every character stands on its
  // cell. Once the screen has stood still for a moment the rows are brought up to date (and
  // shown again: they are hidden while frames come, on a screen that moves), and if the
  // program asks for input the live region says what is new on the screen (speech.js).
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
    if (!reader.ready) return;
    showText();
    if (textMoving) {
      textMoving = false;
      text.classList.remove('moving');
    }
    if (_movra_asking()) reader.speech.screenStands();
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

  return {
    fit: fit,
    toggleFullScreen: toggleFullScreen,
    // The program has begun to ask for input: once the screen stands still, it is said.
    moved: screenMoved,
    showText: showText,
    letGo: function () {
      clearTimeout(stillTimer);
      if (framePending) cancelAnimationFrame(framePending);
      if (resizing) resizing.disconnect();
    },
  };
}
