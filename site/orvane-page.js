// The page around the game: picks the bitmap scale, downloads the module and the game's files
// with one progress bar, starts the module, and keeps the browser from scrolling, zooming or
// selecting over it.
(function () {
  'use strict';
  var manifest = window.ORVANE_MANIFEST;
  var params = new URLSearchParams(location.search);
  // What tests and tools read: the state ("loading" until the module runs, then the scene
  // shown: "title", "game"...; "error" with .error), frames run, CPU time of each frame.
  var status = window.orvane = window.orvane || {};
  status.state = 'loading';
  status.frames = 0;
  status.frameTimes = [];
  var canvas = document.getElementById('canvas');
  var loading = document.getElementById('loading');
  var barFill = document.getElementById('bar-fill');
  var loadingText = document.getElementById('loading-text');
  var fullButton = document.getElementById('fullscreen');
  var replay = null;

  function show(el, on) { el.classList.toggle('shown', on); }

  function fail(text) {
    status.state = 'error';
    status.error = String(text);
    document.getElementById('failed-text').textContent = status.error;
    show(loading, false);
    show(document.getElementById('failed'), true);
  }

  // The bitmap scale the game's screen fit will ask for: the largest scale at which the
  // 480x320 layout fits, rounded up to 1, 2 or 4. Taken for the whole screen, so a window that
  // grows later (or goes full screen) still finds its bitmaps; each package holds the smaller
  // scales too.
  function assetScale() {
    var forced = parseInt(params.get('scale'), 10);
    if (forced === 1 || forced === 2 || forced === 4) return forced;
    var dpr = window.devicePixelRatio || 1;
    var sw = Math.max(screen.width, screen.height) * dpr;
    var sh = Math.min(screen.width, screen.height) * dpr;
    var w = Math.max(sw, window.innerWidth * dpr);
    var h = Math.max(sh, window.innerHeight * dpr);
    var s = Math.min(w / 480, h / 320);
    var scale = 1;
    while (s > scale && scale < 4) scale *= 2;
    return scale;
  }

  // Downloads every file with a shared progress bar; resolves to their bytes by name.
  function download(files, progress) {
    var total = files.reduce(function (n, f) { return n + f.size; }, 0) || 1;
    var got = files.map(function () { return 0; });
    function report() { progress(got.reduce(function (a, b) { return a + b; }, 0) / total); }
    return Promise.all(files.map(function (f, i) {
      return fetch(f.url).then(function (r) {
        if (!r.ok) throw new Error(f.url + ': HTTP ' + r.status);
        if (!r.body || !r.body.getReader) {
          return r.arrayBuffer().then(function (b) { got[i] = f.size; report(); return b; });
        }
        var reader = r.body.getReader();
        var chunks = [];
        var length = 0;
        function pump() {
          return reader.read().then(function (step) {
            if (step.done) {
              var out = new Uint8Array(length);
              var at = 0;
              chunks.forEach(function (c) { out.set(c, at); at += c.length; });
              got[i] = f.size;
              report();
              return out.buffer;
            }
            chunks.push(step.value);
            length += step.value.length;
            got[i] = Math.min(length, f.size);
            report();
            return pump();
          });
        }
        return pump();
      });
    })).then(function (buffers) {
      var byName = {};
      files.forEach(function (f, i) { byName[f.url] = buffers[i]; });
      return byName;
    });
  }

  function addScript(src) {
    return new Promise(function (resolve, reject) {
      var s = document.createElement('script');
      s.src = src;
      s.async = false;
      s.onload = resolve;
      s.onerror = function () { reject(new Error(src + ' did not load')); };
      document.body.appendChild(s);
    });
  }

  function fullScreenElement() { return document.fullscreenElement || document.webkitFullscreenElement; }

  function toggleFullScreen() {
    var d = document;
    var el = d.documentElement;
    if (fullScreenElement()) {
      (d.exitFullscreen || d.webkitExitFullscreen).call(d);
      return;
    }
    var request = el.requestFullscreen || el.webkitRequestFullscreen;
    if (!request) return;
    var done = request.call(el, { navigationUI: 'hide' });
    var lock = function () {
      if (screen.orientation && screen.orientation.lock) screen.orientation.lock('landscape').catch(function () {});
    };
    if (done && done.then) done.then(lock).catch(function () {}); else lock();
  }

  function updateFullButton() {
    var can = !!(document.documentElement.requestFullscreen || document.documentElement.webkitRequestFullscreen);
    // On the title only, where it covers nothing the game needs; not over a replay's
    // picture, which is compared with a headless shot.
    show(fullButton, can && !replay && !fullScreenElement() && status.frames > 0 && status.state === 'title');
  }

  // No page gestures over the game: its touches are its own.
  ['touchstart', 'touchmove', 'touchend'].forEach(function (type) {
    document.addEventListener(type, function (e) { if (e.target === canvas || e.touches.length > 1) e.preventDefault(); }, { passive: false });
  });
  ['gesturestart', 'gesturechange', 'dblclick', 'contextmenu', 'selectstart', 'dragstart'].forEach(function (type) {
    document.addEventListener(type, function (e) { e.preventDefault(); }, { passive: false });
  });
  document.addEventListener('wheel', function (e) { if (e.ctrlKey) e.preventDefault(); }, { passive: false });
  fullButton.addEventListener('click', function () { toggleFullScreen(); canvas.focus(); });
  document.addEventListener('fullscreenchange', updateFullButton);
  document.addEventListener('webkitfullscreenchange', updateFullButton);
  // A trap in the module stops the game for good; before the first frame anything does.
  function fatal(error, text) {
    var trap = typeof WebAssembly === 'object' && error instanceof WebAssembly.RuntimeError;
    if (trap || status.frames === 0) fail(text);
  }
  window.addEventListener('error', function (e) { fatal(e.error, e.message); });
  window.addEventListener('unhandledrejection', function (e) { fatal(e.reason, e.reason && e.reason.message || e.reason); });

  if (!manifest || !window.fetch || typeof WebAssembly !== 'object') {
    fail('This browser cannot run the game.');
    return;
  }

  var scale = assetScale();
  var packages = ['common', 'sounds', 'x' + scale].map(function (k) { return manifest.packages[k]; });
  var files = [{ url: manifest.module.wasm, size: manifest.module.wasmSize }].concat(
    packages.map(function (p) { return { url: p.data, size: p.size }; }));
  // The options the desktop game takes on its command line, from the address.
  // Another API base only on this page's own origin: a link must not send the player's
  // identity and scores to some other server.
  var api = new URL('api/', location.href);
  if (params.get('api')) {
    try {
      var asked = new URL(params.get('api'), location.href);
      if (asked.origin === location.origin) api = asked;
      else console.warn('?api= ignored: not on this page\'s origin');
    } catch (e) { console.warn('?api= ignored: not an address'); }
  }
  var args = ['--api-url', api.href];
  if (params.get('seed')) args.push('--seed', params.get('seed'));
  // A replay for comparing pictures with a headless run: the headless time step, input from
  // window.orvaneInput (the headless script format), no frames after ?stop=F.
  replay = params.get('step') === 'fixed' ? { stop: parseInt(params.get('stop'), 10) || 0, input: window.orvaneInput || '' } : null;

  show(loading, true);
  download(files, function (part) {
    barFill.style.width = Math.round(part * 100) + '%';
    loadingText.textContent = part < 1 ? 'Loading… ' + Math.round(part * 100) + '%' : 'Starting…';
  }).then(function (bytes) {
    var located = {};
    located[manifest.module.wasmBase] = manifest.module.wasm;
    packages.forEach(function (p) { located[p.dataBase] = p.data; });
    window.Module = {
      canvas: canvas,
      arguments: args,
      wasmBinary: bytes[manifest.module.wasm],
      locateFile: function (path) { return located[path] || path; },
      getPreloadedPackage: function (name) { var b = bytes[name]; delete bytes[name]; return b; },
      print: function (text) { console.log(text); },
      printErr: function (text) { console.warn(text); },
      setStatus: function () {},
      onGameStarted: function () { if (status.state === 'loading') status.state = 'starting'; },
      // The game's scenes by kind: "loading", "title", "game".
      onScene: function (kind) {
        if (status.state === 'error') return;
        status.state = kind;
        updateFullButton();
      },
      onGameError: fail,
      onFrame: function (ms) {
        status.frames += 1;
        if (status.frames === 1) {
          status.loadMs = performance.now();
          show(loading, false);
          updateFullButton();
          canvas.focus();
        }
        status.frameTimes.push(ms);
        if (status.frameTimes.length > 600) status.frameTimes.shift();
      },
      toggleFullScreen: toggleFullScreen,
      replay: replay,
      preRun: [function () {
        if (replay) window.Module.FS_createDataFile('/', 'replay-input.txt', replay.input, true, true);
      }],
      onStopped: function () { status.stopped = true; },
      onAbort: function (what) { fail(what); }
    };
    var scripts = packages.map(function (p) { return p.loader; }).concat([manifest.module.js]);
    return scripts.reduce(function (chain, src) { return chain.then(function () { return addScript(src); }); }, Promise.resolve());
  }).catch(function (e) { fail(e && e.message ? e.message : e); });
})();
