// The imports of the page's host (page_host.cpp), linked into the page's script. Both hand
// over to the page's own code (page.js and the parts it joins), which own the timers, the
// canvas and the events.
mergeInto(LibraryManager.library, {
  // The program's one asynchronous import: it unwinds to the browser here and is wound back
  // when the page calls wakeUp.
  movra_wait: function (ms) {
    Asyncify.handleSleep(function (wakeUp) {
      Module.movraSleep(ms, wakeUp);
    });
  },
  movra_frame_ready: function () {
    Module.movraFrameReady();
  },
  movra_input_asked: function () {
    Module.movraInputAsked();
  },
});
