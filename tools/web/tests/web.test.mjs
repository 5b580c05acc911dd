// make test-web: the web build in headless Chromium (the system's, driven by playwright-core),
// served from 127.0.0.1. Chromium starts with a new empty profile and without its background
// services, so it makes no connection beyond this machine.
//
// Environment (tools/web/test-web.sh sets it): KORVANE_WEB_BUILD (the web build tree),
// KORVANE_WEB_NPM (where playwright-core is installed), KORVANE_SERVER_BINARY (the desktop
// build's korvane-server), KORVANE_DESKTOP_LOOKS (the desktop look-book PNGs),
// KORVANE_WEB_ARTIFACTS (where pictures and figures go); KORVANE_CHROMIUM overrides the
// browser found on PATH.
import {after, before, test} from 'node:test';
import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import {createRequire} from 'node:module';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

import {brightness, decodePng, meanColour, meanDifference} from './png.mjs';

const here = path.dirname(new URL(import.meta.url).pathname);
const env = (name) => {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set (run make test-web)`);
  return value;
};
const webBuild = env('KORVANE_WEB_BUILD');
const artifacts = env('KORVANE_WEB_ARTIFACTS');
fs.mkdirSync(artifacts, {recursive: true});
const {chromium} = createRequire(path.join(env('KORVANE_WEB_NPM'), 'package.json'))('playwright-core');

const LOOKBOOK_VIEWS = ['tarven_eye', 'warehouse_eye', 'fighter_front', 'robot_walking',
                        'rifle_first_person', 'effect_textures'];
const figures = {};

function findChromium() {
  if (process.env.KORVANE_CHROMIUM) return process.env.KORVANE_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    for (const dir of (process.env.PATH || '').split(path.delimiter)) {
      const candidate = path.join(dir, name);
      if (dir && fs.existsSync(candidate)) return candidate;
    }
  }
  throw new Error('no chromium on PATH: tools/install-deps.sh --web installs it, ' +
                  'KORVANE_CHROMIUM names another');
}

// A process whose first line of output (an address, a banner) is waited for.
function startProcess(command, args, matcher, options = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(command, args, {stdio: ['ignore', 'pipe', 'pipe'], ...options});
    let output = '';
    const timer = setTimeout(() => reject(new Error(`${command} said nothing useful: ${output}`)),
                             20000);
    const onData = (chunk) => {
      output += chunk.toString();
      const found = matcher(output);
      if (found) {
        clearTimeout(timer);
        resolve({child, found, output: () => output});
      }
    };
    child.stdout.on('data', onData);
    child.stderr.on('data', onData);
    child.on('exit', (code) => reject(new Error(`${command} ended (${code}): ${output}`)));
  });
}

function stop(child) {
  if (child && child.exitCode === null) child.kill('SIGTERM');
}

let server;
let base;
before(async () => {
  server = await startProcess('python3', [path.join(here, '..', 'serve.py'), webBuild, '--port', '0'],
                              (out) => /^(http:\/\/127\.0\.0\.1:\d+)\//m.exec(out)?.[1]);
  base = server.found;
});
after(() => {
  stop(server?.child);
  // The download: what the page fetches, compressed as a server would send it.
  let total = 0;
  for (const name of ['korvane.html', 'korvane.js', 'korvane.worker.js', 'korvane.wasm',
                      'korvane.data']) {
    const data = fs.readFileSync(path.join(webBuild, 'apps', 'korvane', name));
    figures[`download_${name}_bytes`] = data.length;
    figures[`download_${name}_gzip_bytes`] = zlib.gzipSync(data, {level: 9}).length;
    total += figures[`download_${name}_gzip_bytes`];
  }
  figures.download_gzip_total_bytes = total;
  fs.writeFileSync(path.join(artifacts, 'figures.json'), JSON.stringify(figures, null, 2) + '\n');
});

// A browser of its own for each test: a fresh, empty profile; touch and a user agent when
// asked.
async function openBrowser(options = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'korvane-chromium-'));
  const args = ['--disable-background-networking', '--disable-component-update',
                '--disable-sync', '--no-first-run', '--disable-quic',
                '--use-angle=swiftshader', '--enable-unsafe-swiftshader'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: findChromium(), headless: true, args,
    viewport: {width: 1280, height: 720}, ...options,
  });
  const close = async () => {
    await context.close();
    fs.rmSync(profile, {recursive: true, force: true});
  };
  return {context, close};
}

// The page's console, kept for the test to search.
function watch(page) {
  const log = {lines: [], errors: []};
  page.on('console', (m) => {
    const text = m.text();
    log.lines.push(text);
    // The engine's errors, the WebGL implementation's complaints, failed page loads.
    if (/^ERROR:|GL_INVALID|WebGL:|INVALID_/.test(text)) log.errors.push(text);
  });
  page.on('pageerror', (e) => log.errors.push(`page error: ${e.message}`));
  return log;
}

async function waitForLine(page, log, pattern, timeout = 60000) {
  const start = Date.now();
  for (;;) {
    const line = log.lines.find((l) => pattern.test(l));
    if (line) return line;
    if (Date.now() - start > timeout)
      throw new Error(`no line like ${pattern}; the page said:\n${log.lines.join('\n')}`);
    await page.waitForTimeout(100);
  }
}

const fields = (line) => Object.fromEntries(
    line.split(' ').filter((w) => w.includes('=')).map((w) => [w.slice(0, w.indexOf('=')),
                                                               w.slice(w.indexOf('=') + 1)]));

// ---- The game's page ----------------------------------------------------------------------

// An init script: each new frame's time, as the page's frame counter moves, when the bake was
// told, and the ticks of a short timer, which fire only while the main thread is free.
function recordFrames() {
  window.korvaneFrameTimes = [];
  window.korvaneTicks = [];
  setInterval(() => window.korvaneTicks.push(performance.now()), 4);
  const warn = console.warn.bind(console);
  console.warn = (text, ...rest) => {
    if (String(text).includes('ArenaNavigation:')) window.korvaneBakeLoggedAt = performance.now();
    warn(text, ...rest);
  };
  let last = -1;
  const tick = () => {
    const frames = window.Module ? window.Module.korvaneFrames : -1;
    if (frames !== last && frames > 0) window.korvaneFrameTimes.push(performance.now());
    last = frames;
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
}

// An init script: the loudest sample the page's sound has sent to the browser since the
// last reset, heard where SDL feeds its script processor, and the audio context's state.
function hearAudio() {
  window.korvaneAudio = {peak: 0, state: ''};
  const native = Object.getOwnPropertyDescriptor(ScriptProcessorNode.prototype, 'onaudioprocess');
  const create = BaseAudioContext.prototype.createScriptProcessor;
  BaseAudioContext.prototype.createScriptProcessor = function(...args) {
    const node = create.apply(this, args);
    const context = this;
    Object.defineProperty(node, 'onaudioprocess', {
      set(feed) {
        native.set.call(node, (e) => {
          feed(e);
          const heard = window.korvaneAudio;
          heard.state = context.state;
          for (let c = 0; c < e.outputBuffer.numberOfChannels; ++c)
            for (const v of e.outputBuffer.getChannelData(c)) heard.peak = Math.max(heard.peak, Math.abs(v));
        });
      },
      get() { return native.get.call(node); },
    });
    return node;
  };
}

// The game page in a browser of its own: options.browser for openBrowser, options.init init
// scripts, query the page's query string.
async function openGame(options = {}, query = '') {
  const browser = await openBrowser(options.browser);
  for (const init of options.init || []) await browser.context.addInitScript(init);
  const page = browser.context.pages()[0] || await browser.context.newPage();
  const log = watch(page);
  await page.goto(`${base}/apps/korvane/korvane.html${query}`);
  return {...browser, page, log};
}

// What the game says of itself (apps/korvane/web/page_probe.cpp), null before it runs.
const game = (page) => page.evaluate(() => (window.Module && Module.korvaneState) ?
                                             Module.korvaneState() : null);
const controlRect = (page, name) => page.evaluate((n) => Module.korvaneControlRect(n), name);
const centre = (r) => ({x: r.x + r.w / 2, y: r.y + r.h / 2});
const inLobby = (s) => s.state === 'LOBBY' && s.lobby_shown && !s.lobby_closing;

async function waitForControl(page, log, name, timeout = 60000) {
  const start = Date.now();
  while (!(await controlRect(page, name))) {
    if (Date.now() - start > timeout)
      throw new Error(`no ${name} shown; the page said:\n${log.lines.join('\n')}`);
    await page.waitForTimeout(100);
  }
}

async function waitForGame(page, log, test, what, timeout = 120000) {
  const start = Date.now();
  for (;;) {
    const state = await game(page);
    if (state && test(state)) return state;
    if (Date.now() - start > timeout)
      throw new Error(`${what}: the game stayed at ${JSON.stringify(state)}; the page said:\n` +
                      log.lines.join('\n'));
    await page.waitForTimeout(100);
  }
}

// Until the page has drawn `count` more frames and at least `ms` have passed (the software
// rasteriser of a busy machine draws a few frames a second, a free one sixty).
async function waitFrames(page, count, ms = 0) {
  const from = await page.evaluate(() => Module.korvaneFrames);
  const start = Date.now();
  await page.waitForFunction((target) => Module.korvaneFrames >= target, from + count,
                             {timeout: 180000});
  const left = ms - (Date.now() - start);
  if (left > 0) await page.waitForTimeout(left);
}

// How far the player went along its view and across it, and how far it turned (radians,
// positive to the left), from one state to another. The view looks down -z turned by yaw.
function motion(from, to) {
  const dx = to.player.x - from.player.x;
  const dz = to.player.z - from.player.z;
  const ax = -Math.sin(from.player.yaw);
  const az = -Math.cos(from.player.yaw);
  let turn = to.player.yaw - from.player.yaw;
  while (turn > Math.PI) turn -= 2 * Math.PI;
  while (turn < -Math.PI) turn += 2 * Math.PI;
  return {ahead: dx * ax + dz * az, across: Math.abs(dx * az - dz * ax), turn};
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return +sorted[Math.floor(sorted.length / 2)].toFixed(1);
};

async function picture(page, name) {
  const file = path.join(artifacts, `${name}.png`);
  await page.screenshot({path: file});
  return decodePng(fs.readFileSync(file));
}

test('the page reaches the lobby, lit and drawn, and draws on while the bake runs', async () => {
  const {page, log, close} = await openGame({init: [recordFrames]});
  try {
    await waitForGame(page, log, inLobby, 'the lobby');
    figures.load_to_lobby_ms = Math.round(
        await page.evaluate(() => performance.now() - Module.korvaneLoadStart));
    const baked = await waitForLine(page, log, /ArenaNavigation: .* построена за \d+ мс/);
    const bakeMs = +/за (\d+) мс/.exec(baked)[1];
    await waitFrames(page, 20);
    const timing = await page.evaluate(() => ({
      bakeEnd: window.korvaneBakeLoggedAt,
      load: Module.korvaneFirstFrameAt - Module.korvaneLoadStart,
      times: window.korvaneFrameTimes,
      ticks: window.korvaneTicks,
      canvas: [Module.canvas.width, Module.canvas.height],
      isolated: self.crossOriginIsolated,
    }));
    figures.load_to_first_frame_ms = Math.round(timing.load);
    const recent = timing.times.slice(-16);
    figures.lobby_frame_ms_median = median(recent.slice(1).map((t, i) => t - recent[i]));
    assert.ok(timing.isolated, 'the server makes the page cross-origin isolated');
    assert.deepEqual(timing.canvas, [1280, 720], 'the canvas fills the page');
    assert.deepEqual(log.errors, []);

    // The lobby is lit and drawn, its play button where the game lays it out, in its accent.
    const lobby = await picture(page, 'lobby');
    const light = brightness(lobby);
    figures.lobby_brightness_mean = +light.mean.toFixed(1);
    assert.ok(light.mean > 60 && light.spread > 20, `a dark or flat lobby: ${JSON.stringify(light)}`);
    const [r, g, b] = meanColour(lobby, await controlRect(page, 'PlayButton'));
    assert.ok(r > 170 && r - b > 100 && g > 90, `the play button is not drawn: ${[r, g, b]}`);

    // A desktop browser offers the resolution choices.
    const tab = centre(await controlRect(page, 'SettingsTab'));
    await page.mouse.click(tab.x, tab.y);
    await waitForControl(page, log, 'CrosshairRow');
    assert.notEqual(await controlRect(page, 'ResolutionRow'), null, 'no resolution choice');
    await waitFrames(page, 10);
    await picture(page, 'lobby_settings');

    // The navigation bake (a hundred milliseconds and more) runs on a worker: the main thread
    // stays free while it runs, however slowly the frames come. Baked on the main thread, no
    // tick of the page's timer would fall inside it. The line is logged in the frame after
    // the bake, so the span ends a little late.
    const inside = (t) => t > timing.bakeEnd - bakeMs + 5 && t < timing.bakeEnd - 5;
    figures.frames_during_navigation_bake = timing.times.filter(inside).length;
    figures.navigation_bake_ms = bakeMs;
    const ticks = timing.ticks.filter(inside).length;
    assert.ok(bakeMs < 50 || ticks >= 1, `the main thread was held for the whole bake of ${bakeMs} ms`);
  } finally {
    await close();
  }
});

test('a battle by mouse and keyboard: the play button deploys, W walks ahead, the mouse turns and fires, shots are heard', async () => {
  const {page, log, close} = await openGame({init: [recordFrames, hearAudio]});
  try {
    await waitForGame(page, log, inLobby, 'the lobby');
    const play = centre(await controlRect(page, 'PlayButton'));
    await page.mouse.click(play.x, play.y);
    await waitForGame(page, log, (s) => s.state === 'PLAYING' && s.battle_input, 'the battle');
    assert.equal((await game(page)).touch_ui, false);

    const standing = await game(page);
    await page.keyboard.down('KeyW');
    await waitFrames(page, 8, 1000);
    await page.keyboard.up('KeyW');
    await waitFrames(page, 2);
    const walk = motion(standing, await game(page));
    assert.ok(walk.ahead > 1.0 && walk.across < 0.3 * walk.ahead && Math.abs(walk.turn) < 0.01,
              `W: ${JSON.stringify(walk)}`);

    // Level moves from where the click left the pointer: the view turns and keeps its pitch.
    await page.mouse.move(640, play.y);
    await waitFrames(page, 2);
    const still = await game(page);
    await page.mouse.move(840, play.y, {steps: 4});
    await waitFrames(page, 3);
    const look = motion(still, await game(page));
    assert.ok(look.turn < -0.1 && Math.abs(look.ahead) < 0.2,
              `the mouse to the right turns right: ${JSON.stringify(look)}`);

    // A burst of the rifle reaches the browser's sound.
    await page.evaluate(() => { window.korvaneAudio.peak = 0; });
    await page.mouse.down();
    await waitFrames(page, 6, 1500);
    await page.mouse.up();
    await waitFrames(page, 2, 300);
    const heard = await page.evaluate(() => window.korvaneAudio);
    figures.battle_audio_peak = +heard.peak.toFixed(3);
    assert.equal(heard.state, 'running', 'the page plays sound after the first click');
    assert.ok(heard.peak > 0.2, `the shots were not heard: ${JSON.stringify(heard)}`);

    // The frame time of a battle with enemies about, drawn by SwiftShader.
    await waitForGame(page, log, (s) => s.enemies >= 1, 'enemies');
    const before = await page.evaluate(() => window.korvaneFrameTimes.length);
    await waitFrames(page, 16);
    const times = await page.evaluate((n) => window.korvaneFrameTimes.slice(n), before);
    figures.battle_frame_ms_median = median(times.slice(1).map((t, i) => t - times[i]));
    const battle = await picture(page, 'battle');
    assert.ok(brightness(battle).spread > 20, 'a flat battle picture');
    assert.equal((await game(page)).state, 'PLAYING');
    assert.deepEqual(log.errors, []);
  } finally {
    await close();
  }
});

test('a battle by touch: a tap deploys, the stick walks ahead, a swipe turns', async () => {
  const {context, page, log, close} = await openGame({browser: {hasTouch: true}});
  try {
    await waitForGame(page, log, inLobby, 'the lobby');
    const cdp = await context.newCDPSession(page);
    const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', {type, touchPoints: points});
    const play = centre(await controlRect(page, 'PlayButton'));
    await touch('touchStart', [{...play, id: 1}]);
    await touch('touchEnd', []);
    const deployed = await waitForGame(page, log, (s) => s.state === 'PLAYING' && s.battle_input,
                                       'the battle');
    assert.equal(deployed.touch_ui, true, 'the touch controls are on');

    // The stick's centre: 161 interface units from the left, 236 from the bottom.
    const k = deployed.ui.page_scale;
    const stick = {x: 161 * k, y: (deployed.ui.h - 236) * k};
    const standing = await game(page);
    await touch('touchStart', [{...stick, id: 1}]);
    await touch('touchMove', [{x: stick.x, y: stick.y - 30 * k, id: 1}]);
    await touch('touchMove', [{x: stick.x, y: stick.y - 60 * k, id: 1}]);
    await waitFrames(page, 8, 1000);
    await touch('touchEnd', []);
    await waitFrames(page, 2);
    const walk = motion(standing, await game(page));
    assert.ok(walk.ahead > 0.5 && walk.across < 0.3 * walk.ahead && Math.abs(walk.turn) < 0.01,
              `the stick pushed up: ${JSON.stringify(walk)}`);
    await picture(page, 'touch_battle');

    // A swipe to the right over the look area, clear of the pads.
    const still = await game(page);
    const from = {x: deployed.ui.w * 0.6 * k, y: deployed.ui.h * 0.3 * k};
    await touch('touchStart', [{...from, id: 2}]);
    for (let i = 1; i <= 4; ++i) {
      await touch('touchMove', [{x: from.x + 40 * i * k, y: from.y, id: 2}]);
      await waitFrames(page, 1);
    }
    await touch('touchEnd', []);
    await waitFrames(page, 2);
    const look = motion(still, await game(page));
    assert.ok(look.turn < -0.1 && Math.abs(look.ahead) < 0.2,
              `a swipe to the right turns right: ${JSON.stringify(look)}`);
    assert.deepEqual(log.errors, []);
  } finally {
    await close();
  }
});

test("the page's ?join= joins that match on a real korvane-server", async () => {
  const server = await startProcess(env('KORVANE_SERVER_BINARY'), ['--port=0'],
                                    (out) => /запущен: ws:\/\/[^:]+:(\d+)[\s\S]*код ([A-Z0-9-]+)/.exec(out));
  const [, port, code] = server.found;
  const {context, page, log, close} = await openGame({}, `?join=${code}@127.0.0.1:${port}`);
  try {
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], {origin: base});
    const joined = await waitForGame(page, log, (s) => s.state === 'PLAYING' && s.net_mode,
                                     'the invited match', 180000);
    assert.equal(joined.net.status, 2, joined.net.error);
    assert.equal(joined.net.room_code, code);
    assert.ok(joined.net.slot >= 0 && joined.net.slot < 10, `slot ${joined.net.slot}`);
    assert.match(server.output(), /Подключился клиент \d+/);
    await waitFrames(page, 10);
    const match = await picture(page, 'network_match');
    assert.ok(brightness(match).spread > 20, 'a flat picture of the match');
    assert.equal((await game(page)).net_mode, true, 'still in the match');

    // The pause card's invite puts the web form of the link on the clipboard: this page's
    // address without its query, the room and the server.
    await page.keyboard.press('Escape');
    await waitForGame(page, log, (s) => s.state === 'PAUSED', 'the pause card');
    await waitFrames(page, 4);
    const invite = centre(await controlRect(page, 'InviteButton'));
    await page.mouse.click(invite.x, invite.y);
    await waitFrames(page, 4);
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()),
                 `${base}/apps/korvane/korvane.html?join=${code}@127.0.0.1:${port}`);
    await picture(page, 'network_pause_invite');
    assert.equal((await game(page)).net_mode, true, 'the pause card leaves the match running');
    assert.deepEqual(log.errors, []);
  } finally {
    await close();
    stop(server.child);
  }
});

test("the lobby's choices are there after a reload", async () => {
  const {page, log, close} = await openGame();
  try {
    const first = await waitForGame(page, log, inLobby, 'the lobby');
    assert.equal(first.arena, 'tarven');
    const copies = await page.evaluate(() => Module.korvaneStorageCopies || 0);
    await page.keyboard.press('KeyE');  // the next arena
    await waitForGame(page, log, (s) => s.arena === 'warehouse' && s.profile.map === 'warehouse',
                      'the next arena');
    await page.waitForFunction((n) => (Module.korvaneStorageCopies || 0) > n, copies,
                               {timeout: 60000});
    await page.reload();
    const again = await waitForGame(page, log, inLobby, 'the lobby after the reload');
    assert.deepEqual([again.arena, again.profile.map], ['warehouse', 'warehouse']);
    await waitFrames(page, 10);
    await picture(page, 'lobby_after_reload');
  } finally {
    await close();
  }
});

test('a phone held upright is asked to turn, and turned it shows the lobby without resolution choices', async () => {
  const {context, page, log, close} = await openGame({browser: {
    userAgent: 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 Chrome/120.0 Mobile Safari/537.36',
    viewport: {width: 412, height: 915}, hasTouch: true, isMobile: true}});
  try {
    const upright = await waitForGame(page, log, (s) => s.state === 'LOBBY' && s.rotate_hint,
                                      'the rotate hint');
    assert.ok(upright.ui.h > upright.ui.w);
    await waitFrames(page, 10);
    await picture(page, 'phone_upright');
    await page.setViewportSize({width: 915, height: 412});
    const turned = await waitForGame(page, log, (s) => !s.rotate_hint && inLobby(s), 'the turned phone');
    assert.ok(turned.ui.w > turned.ui.h);
    await waitFrames(page, 10);
    const lobby = await picture(page, 'phone_lobby');
    assert.ok(brightness(lobby).spread > 20);

    const cdp = await context.newCDPSession(page);
    const tab = centre(await controlRect(page, 'SettingsTab'));
    await cdp.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: [{...tab, id: 1}]});
    await cdp.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
    await waitForControl(page, log, 'CrosshairRow');
    assert.equal(await controlRect(page, 'ResolutionRow'), null, 'a phone offers no resolution');
    await waitFrames(page, 10);
    await picture(page, 'phone_settings');
    assert.deepEqual(log.errors, []);
  } finally {
    await close();
  }
});

test('the renderer draws the look-book views in WebGL 2 as the desktop draws them', async () => {
  const desktop = env('KORVANE_DESKTOP_LOOKS');
  const {context, close} = await openBrowser();
  try {
    const page = context.pages()[0] || await context.newPage();
    const log = watch(page);
    await page.goto(`${base}/tools/lookbook/lookbook.html`);
    await page.waitForFunction(() => window.Module && Module.calledRun, null, {timeout: 60000});
    const status = await page.evaluate((views) => Module.callMain(['/out', ...views]),
                                       LOOKBOOK_VIEWS);
    assert.equal(status, 0, log.lines.join('\n'));
    for (const view of LOOKBOOK_VIEWS) {
      const encoded = await page.evaluate((v) => {
        const data = FS.readFile(`/out/${v}.png`);
        let text = '';
        for (let i = 0; i < data.length; i += 8192)
          text += String.fromCharCode.apply(null, data.subarray(i, i + 8192));
        return btoa(text);
      }, view);
      const file = path.join(artifacts, `lookbook_${view}.png`);
      fs.writeFileSync(file, Buffer.from(encoded, 'base64'));
      const web = decodePng(fs.readFileSync(file));
      const reference = decodePng(fs.readFileSync(path.join(desktop, `${view}.png`)));
      const difference = meanDifference(web, reference);
      figures[`lookbook_${view}_difference`] = +difference.toFixed(2);
      // SwiftShader and llvmpipe round and filter a little differently; a missing texture,
      // shadow or light moves the mean by tens.
      assert.ok(difference < 4, `${view}: the web picture differs by ${difference.toFixed(2)}`);
      assert.ok(brightness(web).spread > 5, `${view} is blank`);
    }
    assert.deepEqual(log.errors, []);
  } finally {
    await close();
  }
});

test('the saved profile is there after a reload and in a second tab', async () => {
  const {context, close} = await openBrowser();
  try {
    const page = context.pages()[0] || await context.newPage();
    let log = watch(page);
    await page.goto(`${base}/tools/web/checks/web_checks.html?check=storage`);
    const first = fields(await waitForLine(page, log, /^CHECK storage /));
    assert.deepEqual([first.found, first.visits, first.saved, first.text], ['0', '1', '1', '-']);
    // Saved once it is back in IndexedDB.
    await page.waitForFunction(() => Module.korvaneStorageCopies >= 1, null, {timeout: 20000});
    await page.reload();
    log = watch(page);
    const second = fields(await waitForLine(page, log, /^CHECK storage /));
    assert.deepEqual([second.found, second.visits, second.text, second.map],
                     ['1', '2', 'Проверка', 'warehouse']);
    await page.waitForFunction(() => Module.korvaneStorageCopies >= 1, null, {timeout: 20000});
    const third = await context.newPage();
    const log3 = watch(third);
    await third.goto(`${base}/tools/web/checks/web_checks.html?check=storage`);
    assert.equal(fields(await waitForLine(third, log3, /^CHECK storage /)).visits, '3');
  } finally {
    await close();
  }
});

test("Net alone in the check page joins the page's invite on a real korvane-server", async () => {
  const serverBinary = env('KORVANE_SERVER_BINARY');
  const game = await startProcess(serverBinary, ['--port=0'],
                                  (out) => /запущен: ws:\/\/[^:]+:(\d+)[\s\S]*код ([A-Z0-9-]+)/.exec(out));
  const {context, close} = await openBrowser();
  try {
    const [, port, code] = game.found;
    const page = context.pages()[0] || await context.newPage();
    const log = watch(page);
    await page.goto(`${base}/tools/web/checks/web_checks.html?check=net&join=${code}@127.0.0.1:${port}`);
    const invite = fields(await waitForLine(page, log, /^CHECK net invite /));
    assert.deepEqual([invite.url, invite.code], [`ws://127.0.0.1:${port}`, code]);
    const status = fields(await waitForLine(page, log, /^CHECK net status=/));
    assert.equal(status.status, '2', `not online: ${status.error}`);
    const joined = fields(await waitForLine(page, log, /^CHECK net joined=/, 30000));
    assert.equal(joined.joined, '1', joined.error);
    assert.equal(joined.code, code);
    assert.ok(+joined.slot >= 0 && +joined.slot < 10);
    // The server saw the page as one of its clients.
    const start = Date.now();
    while (!/Подключился клиент \d+/.test(game.output()) && Date.now() - start < 10000)
      await page.waitForTimeout(100);
    assert.match(game.output(), /Подключился клиент \d+/);
  } finally {
    await close();
    stop(game.child);
  }
});

test('touches on the canvas reach the engine as touches and an emulated mouse', async () => {
  const {context, close} = await openBrowser({hasTouch: true});
  try {
    const page = context.pages()[0] || await context.newPage();
    const log = watch(page);
    await page.goto(`${base}/tools/web/checks/web_checks.html?check=touch`);
    const ready = fields(await waitForLine(page, log, /^CHECK touch ready /));
    assert.equal(ready.touchscreen, '1', 'a touch screen is known before the first touch');
    const cdp = await context.newCDPSession(page);
    const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', {type, touchPoints: points});
    await touch('touchStart', [{x: 200, y: 150, id: 1}]);
    await touch('touchMove', [{x: 260, y: 170, id: 1}]);
    await touch('touchStart', [{x: 260, y: 170, id: 1}, {x: 900, y: 400, id: 2}]);
    await touch('touchEnd', [{x: 900, y: 400, id: 2}]);
    await touch('touchEnd', []);
    await waitForLine(page, log, /^CHECK touch kind=up index=0/);
    const events = log.lines.filter((l) => l.startsWith('CHECK touch kind=')).map(fields);
    const scale = +ready.width / 1280;  // the canvas's pixels per page pixel
    const near = (e, x, y) => Math.abs(+e.x - x * scale) <= 2 && Math.abs(+e.y - y * scale) <= 2;
    const down = events.find((e) => e.kind === 'down' && e.index === '0');
    assert.ok(down && near(down, 200, 150), JSON.stringify(events));
    assert.ok(events.some((e) => e.kind === 'drag' && e.index === '0' && near(e, 260, 170)));
    const second = events.find((e) => e.kind === 'down' && e.index === '1');
    assert.ok(second && near(second, 900, 400), JSON.stringify(events));
    assert.ok(events.some((e) => e.kind === 'up' && e.index === '1'));
    assert.ok(events.some((e) => e.kind === 'mouse' && e.pressed === '1' && e.emulated === '1'),
              'the first finger also moves the pointer, flagged as emulated');
  } finally {
    await close();
  }
});

test('the feature tags come from the browser', async () => {
  const cases = [
    {agent: undefined, touchPoints: 0, tags: 'web', mobile: '0', resolutions: '1'},
    {agent: 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 Chrome/120.0 Mobile Safari/537.36',
     touchPoints: 5, tags: 'web,web_android', mobile: '1', resolutions: '0'},
    {agent: 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 Version/17.0 Safari/605.1.15',
     touchPoints: 5, tags: 'web,web_ios', mobile: '1', resolutions: '0'},
  ];
  for (const c of cases) {
    const {context, close} = await openBrowser(c.agent ? {userAgent: c.agent} : {});
    try {
      const page = context.pages()[0] || await context.newPage();
      if (c.touchPoints) {
        const cdp = await context.newCDPSession(page);
        await cdp.send('Emulation.setTouchEmulationEnabled', {enabled: true,
                                                              maxTouchPoints: c.touchPoints});
      }
      const log = watch(page);
      await page.goto(`${base}/tools/web/checks/web_checks.html?check=tags`);
      const got = fields(await waitForLine(page, log, /^CHECK tags /));
      assert.deepEqual([got.features, got.mobile, got.resolutions],
                       [c.tags, c.mobile, c.resolutions], c.agent ?? 'desktop');
    } finally {
      await close();
    }
  }
});

test('the page\'s clipboard holds what the game copies, and a copy says copied exactly then', async () => {
  const {context, close} = await openBrowser();
  try {
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], {origin: base});
    const page = context.pages()[0] || await context.newPage();
    const log = watch(page);
    await page.goto(`${base}/tools/web/checks/web_checks.html?check=clipboard`);
    // Before any click the browser may refuse the copy: it says copied exactly when the
    // clipboard holds the text.
    const start = fields(await waitForLine(page, log, /^CHECK clipboard start /));
    await page.waitForTimeout(200);
    const held = await page.evaluate(() => navigator.clipboard.readText());
    assert.equal(start.copied === '1', held === 'Без нажатия', `copied=${start.copied}, held «${held}»`);
    for (const press of [1, 2]) {
      await page.mouse.click(300 + 100 * press, 200);
      const got = fields(await waitForLine(page, log, new RegExp(`^CHECK clipboard press=${press} `)));
      assert.equal(got.copied, '1', `press ${press}`);
      assert.equal(await page.evaluate(() => navigator.clipboard.readText()), `Ссылка ${press}`);
    }
    assert.deepEqual(log.errors, []);
  } finally {
    await close();
  }
});
