// <movra-reader src="ISSUE.DAT"></movra-reader>: the reader as an element of any page.
// Defined once, outside the compiled program's factory (createMovraReader); each element
// makes its own instance of the program, a machine with its own clock, keys and screen, whose
// part of the page (page.js, inside the factory) takes the element as Module.movraHost. The
// WebAssembly, beside this script wherever the page is and named as it is, is fetched and
// compiled once for all the readers of the page.
(function () {
  'use strict';
  if (typeof customElements === 'undefined' || customElements.get('movra-reader')) return;

  var script = document.currentScript && document.currentScript.src;
  // The WebAssembly of the same build as this script, beside it: the script's name with .wasm
  // for .js (movra.js's movra.wasm; a published page's movra.HASH.js's movra.HASH.wasm).
  var scriptName = script ? new URL(script).pathname.split('/').pop() : '';
  var wasmName = /\.js$/.test(scriptName) ? scriptName.replace(/\.js$/, '.wasm') : 'movra.wasm';
  var wasmUrl = new URL(wasmName, script || location.href).href;
  var compiled = null;

  function compile() {
    if (!compiled) {
      var get = function () { return fetch(wasmUrl, {credentials: 'same-origin'}); };
      var whole = function () {
        return get().then(function (response) {
          if (!response.ok) throw new Error(wasmUrl + ' answered ' + response.status);
          return response.arrayBuffer();
        }).then(function (bytes) { return WebAssembly.compile(bytes); });
      };
      // A server that does not say the file is WebAssembly still serves it whole.
      compiled = typeof WebAssembly.compileStreaming === 'function' ?
          WebAssembly.compileStreaming(get()).catch(whole) : whole();
    }
    return compiled;
  }

  class MovraReader extends HTMLElement {
    static get observedAttributes() {
      return ['src'];
    }

    // A reader taken out of its page is let go once the script that took it out has run,
    // unless it was put back meanwhile (moved within the page); one put back later starts
    // again, a new reader in the same element.
    connectedCallback() {
      if (this._reader) return this._reader.connected(true);
      var module = {
        movraHost: this,
        instantiateWasm: function (imports, receive) {
          compile().then(function (program) {
            return WebAssembly.instantiate(program, imports).then(function (instance) {
              receive(instance, program);
            });
          }).catch(function (e) {
            module.onAbort(e && e.message ? e.message : String(e));
          });
          return {};
        },
      };
      createMovraReader(module).catch(function () { /* onAbort has said why */ });
      this._reader = module.movraReader;
    }

    disconnectedCallback() {
      if (!this._reader) return;
      this._reader.connected(false);
      var element = this;
      queueMicrotask(function () {
        if (element.isConnected || !element._reader) return;
        element._reader.letGo();
        element._reader = null;
      });
    }

    attributeChangedCallback(name, old, value) {
      if (this._reader && old !== value) this._reader.load();
    }

    // The run's key log so far (or of the run that ended), in the key-script form that
    // movrakit replay reads.
    keyLog() {
      return this._reader ? this._reader.keyLog() : '';
    }

    // The current screen's link: '' when nothing runs or the build names no links.
    screenLink() {
      return this._reader ? this._reader.screenLink() : '';
    }

    // Reads `file` (a File or a Blob) in place of the issue being read.
    openFile(file) {
      if (this._reader) this._reader.openFile(file);
    }

    // Takes the keys that reach `target` (the window, for a page that is all reader) from
    // outside the element too.
    takeKeysFrom(target) {
      var host = this;
      ['keydown', 'keyup'].forEach(function (type) {
        target.addEventListener(type, function (e) {
          if (host._reader && e.composedPath().indexOf(host) < 0) host._reader.onKey(e);
        });
      });
    }

    get state() {
      return this._reader ? this._reader.state() : 'loading';
    }

    get asks() {
      return this._reader ? this._reader.asks() : 0;
    }
  }

  customElements.define('movra-reader', MovraReader);
})();
