// Registers the site's service worker (sw.js, which movrakit publish writes beside the
// page), so that the issue reads on when the network drops after the first visit. Where
// there is none (the page served from a build folder, or opened as a file) the registration
// fails, and nothing else happens.
(function () {
  'use strict';
  if (!('serviceWorker' in navigator) || location.protocol === 'file:') return;
  // After the page has loaded, so that the worker's filling of its cache never holds up the
  // page's own first transfers.
  window.addEventListener('load', function () {
    navigator.serviceWorker.register('sw.js', {updateViaCache: 'none'})
        .catch(function () { /* no worker here: the page works as it does without one */ });
  });
})();
