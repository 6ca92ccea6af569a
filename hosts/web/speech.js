// What the reader says to a screen reader: once the screen stands still and the program asks
// for input, the polite live region says what is new on the screen: the page's text when a
// page has opened, the lit item when a menu's moves, never the frames of a fade (the host
// decides from the screen alone, web::WhatToSay). When a run ends, its closing rows are put
// in a live region of their own as text; the canvas shows them.
function movraSpeech(reader) {
  'use strict';

  var said = reader.part('said');
  var closing = reader.part('closing');

  return {
    screenStands: function () {
      var news = UTF8ToString(_movra_screen_said());
      if (news !== '') said.textContent = news;
    },
    // A run begins (no closing rows), or has ended with the program's.
    closing: function (rows) {
      closing.textContent = rows;
    },
  };
}
