// The reader's shadow root, its styles and its parts: the screen (the canvas and its text),
// the touch bar, the closing rows and the live region for screen readers, and the line under
// the screen with its progress and controls. Each instance's part of the page (page.js) puts
// it in its element.
function movraMarkup() {
  'use strict';
  return (
      '<style>' +
      ':host { display: block; background: #000; color: #aaa; font: 14px/1.4 system-ui, sans-serif; }' +
      ':host([hidden]) { display: none; }' +
      '#reader { display: flex; flex-direction: column; height: 100%; }' +
      '#stage { display: flex; align-items: center; justify-content: center; }' +
      ':host([fill]) #stage, :host([data-full-screen]) #stage { flex: 1; min-height: 0; }' +
      '#full[hidden] { display: none; }' +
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
      // Each key of the bar large enough for a finger, 44 CSS pixels each way at least.
      '#touchbar button { flex: 1 1 0; min-width: 44px; max-width: 4.5em; min-height: 44px;' +
      '  padding: 0; font: inherit; color: #ddd; background: #222; border: 1px solid #555;' +
      '  border-radius: 6px; touch-action: none; }' +
      '#touchbar button.down { background: #555; }' +
      '#touchbar button:focus-visible { outline: 2px solid #aaa; outline-offset: 1px; }' +
      'footer { display: flex; align-items: center; gap: 1em; padding: 4px 10px; min-height: 2em; }' +
      // The message line wraps: all of it is read, on a phone too.
      '#message { flex: 1; margin: 0; overflow-wrap: anywhere; }' +
      // The closing rows as text, and what the reader says of the screen, for screen readers;
      // the canvas shows them.
      '#closing, #said { position: absolute; width: 1px; height: 1px; overflow: hidden;' +
      '  clip-path: inset(50%); white-space: pre; margin: 0; }' +
      'footer button { font: inherit; color: #ddd; background: #222; cursor: pointer;' +
      '  border: 1px solid #555; border-radius: 4px; padding: 2px 10px; }' +
      '#reader.touch footer button { min-height: 44px; }' +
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
      '<div id="touchbar" role="group" aria-label="keys">' +
      '<button type="button" data-code="ArrowUp" aria-label="Up">&#x2191;</button>' +
      '<button type="button" data-code="ArrowDown" aria-label="Down">&#x2193;</button>' +
      '<button type="button" data-code="ArrowLeft" aria-label="Left">&#x2190;</button>' +
      '<button type="button" data-code="ArrowRight" aria-label="Right">&#x2192;</button>' +
      '<button type="button" data-code="PageUp" aria-label="Page up">PgUp</button>' +
      '<button type="button" data-code="PageDown" aria-label="Page down">PgDn</button>' +
      '<button type="button" data-code="Enter">Enter</button>' +
      '<button type="button" data-code="Escape" aria-label="Escape">Esc</button>' +
      '</div>' +
      '<pre id="closing" aria-live="polite"></pre>' +
      '<div id="said" aria-live="polite"></div>' +
      '<footer>' +
      '<p id="message" role="status">Loading&hellip;</p>' +
      '<progress id="progress" hidden aria-label="how much of the issue has come"></progress>' +
      '<button id="again" type="button">read again</button>' +
      '<button id="choose" type="button">open an issue</button>' +
      '<button id="full" type="button">full screen</button>' +
      '<input id="open" type="file" tabindex="-1">' +
      '</footer>' +
      '</div>');
}
