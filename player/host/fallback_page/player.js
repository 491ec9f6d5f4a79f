// The small playing page built into the player: slides in name order, each for the seconds its
// name carries (videos to their end), the "Connect this screen" page, identify and messages.
'use strict';
const stage = document.getElementById('stage');
let state = null;
let playing = null; // { version, dir, files, index, timer }
let element = null;

function call(name, args) {
  return fetch('ipc://localhost/' + name, { method: 'POST', body: JSON.stringify(args || {}) }).then((r) =>
    r.ok ? r.json() : r.text().then((t) => Promise.reject(new Error(t))),
  );
}

function assetUrl(path, video) {
  if (video && window.__vansigAssetBase) return window.__vansigAssetBase + encodeURIComponent(path);
  return 'asset://localhost/' + encodeURIComponent(path);
}

function secondsOf(name, fallback) {
  const m = /_(\d+(?:\.\d)?)s\.[a-z0-9]+$/i.exec(name);
  return m ? Number(m[1]) : fallback;
}

function report() {
  call('player_report', {
    version: playing ? playing.version : null,
    dark: !playing,
    slide: playing ? playing.files[playing.index] : null,
  }).catch(() => {});
}

function show(index) {
  const p = playing;
  if (!p) return;
  p.index = index % p.files.length;
  const name = p.files[p.index];
  const video = /\.(mp4|m4v|webm)$/i.test(name);
  const next = document.createElement(video ? 'video' : 'img');
  next.dataset.slide = name;
  const path = p.dir + '/' + name;
  const advance = () => {
    if (playing === p) show(p.index + 1);
  };
  const reveal = () => {
    if (playing !== p) return;
    console.log('showing ' + name);
    const old = element;
    element = next;
    requestAnimationFrame(() => next.classList.add('on'));
    if (old) setTimeout(() => old.remove(), 700);
    if (video) {
      next.addEventListener('ended', advance, { once: true });
      next.play().catch(() => setTimeout(advance, 5000));
    } else {
      p.timer = setTimeout(advance, secondsOf(name, p.seconds) * 1000);
    }
    report();
  };
  if (video) {
    next.muted = !p.sound;
    next.playsInline = true;
    next.preload = 'auto';
    next.style.objectFit = p.fit;
    next.addEventListener('loadeddata', reveal, { once: true });
    next.addEventListener('error', () => setTimeout(advance, 1000), { once: true });
    next.src = assetUrl(path, true);
  } else {
    next.decoding = 'async';
    next.src = assetUrl(path, false);
    next.decode().then(reveal, (e) => {
      console.log('slide ' + name + ' could not be shown: ' + e);
      setTimeout(advance, 1000);
    });
  }
  stage.appendChild(next);
}

function start(s) {
  if (playing) clearTimeout(playing.timer);
  const settings = s.settings || {};
  playing = {
    version: s.version,
    dir: s.dir,
    files: s.files,
    index: 0,
    timer: 0,
    seconds: settings.seconds || 10,
    sound: !!settings.sound,
    fit: settings.fit === 'cover' ? 'cover' : 'contain',
  };
  show(0);
}

function stopPlaying() {
  if (playing) clearTimeout(playing.timer);
  playing = null;
  stage.replaceChildren();
  element = null;
  report();
}

function render(s) {
  const now = s.clock.now;
  if (s.show && (!playing || playing.version !== s.show.version || playing.dir !== s.show.dir)) start(s.show);
  if (!s.show && playing) stopPlaying();
  const connect = document.getElementById('connect');
  connect.hidden = !!s.show || !s.pairing;
  if (s.pairing) {
    const c = s.pairing.code;
    document.getElementById('code').textContent = c.slice(0, 3) + ' ' + c.slice(3);
    document.getElementById('how').textContent =
      'Open Vantor Redavez Studio, go to Screens and enter this code. No studio yet? ' + s.pairing.studio_url;
  }
  const identify = document.getElementById('identify');
  identify.hidden = !(s.overlay.identify_until && s.overlay.identify_until > now);
  identify.textContent = s.overlay.name || 'This screen';
  const message = document.getElementById('message');
  message.hidden = !(s.overlay.message && s.overlay.message.until > now);
  if (s.overlay.message) message.textContent = s.overlay.message.text;
  const status = document.getElementById('status');
  status.hidden = !s.status;
  status.textContent = s.status || '';
}

function tick() {
  call('player_state')
    .then((s) => {
      state = s;
      render(s);
    })
    .catch((e) => console.log('player_state failed: ' + e))
    .finally(() => setTimeout(tick, 1000));
}

window.__vansigPlayer = { state: () => state, playing: () => playing && { version: playing.version, slide: playing.files[playing.index] } };
console.log('player page started');
tick();
