'use strict';
// What the browser tests and the benchmark share: a static server on 127.0.0.1, headless Chromium, the
// page's view of the game (its state dump), and a finger that touches where the game draws things.
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');

const ROOT = path.resolve(__dirname, '..', '..');
const SITE = process.env.CANNONHOLD_SITE || path.join(ROOT, 'build', 'web', 'site');
const ARTEFACTS = process.env.CANNONHOLD_ARTEFACTS || path.join(ROOT, 'build', 'web', 'artefacts');
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream', '.webmanifest': 'application/manifest+json', '.png': 'image/png',
  '.json': 'application/json', '.svg': 'image/svg+xml',
};

// A static server for SITE. `start(port)` binds 127.0.0.1 (port 0: any free one); `stop()` closes it and
// every open connection, so the page is really offline afterwards.
class SiteServer {
  constructor(dir) {
    this.dir = dir;
    this.port = 0;
    this.sockets = new Set();
    this.requests = [];
  }
  start(port = 0) {
    this.server = http.createServer((req, res) => this.handle(req, res));
    this.server.on('connection', (s) => { this.sockets.add(s); s.on('close', () => this.sockets.delete(s)); });
    return new Promise((resolve, reject) => {
      this.server.once('error', reject);
      this.server.listen(port, '127.0.0.1', () => { this.port = this.server.address().port; resolve(this); });
    });
  }
  handle(req, res) {
    const url = new URL(req.url, 'http://127.0.0.1');
    this.requests.push(url.pathname);
    let rel = decodeURIComponent(url.pathname).replace(/^\/+/, '');
    if (rel === '' || rel.endsWith('/')) rel += 'index.html';
    const file = path.resolve(this.dir, rel);
    if (!file.startsWith(path.resolve(this.dir) + path.sep)) { res.writeHead(403).end(); return; }
    fs.readFile(file, (err, body) => {
      if (err) { res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found'); return; }
      res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
                           'Cache-Control': 'no-cache', 'Content-Length': body.length });
      res.end(body);
    });
  }
  get origin() { return `http://127.0.0.1:${this.port}`; }
  url(args = []) {
    const q = args.map((a) => 'arg=' + encodeURIComponent(a)).join('&');
    return `${this.origin}/${q ? '?' + q : ''}`;
  }
  stop() {
    if (!this.server) return Promise.resolve();
    for (const s of this.sockets) s.destroy();
    const server = this.server;
    this.server = null;
    return new Promise((resolve) => server.close(() => resolve()));
  }
}

// Headless Chromium with WebGL2 on the CPU (SwiftShader). A fresh profile unless `userDataDir` is given;
// nothing in the background reaches out to the network.
async function launch({ userDataDir, extraArgs = [] } = {}) {
  const dir = userDataDir || fs.mkdtempSync(path.join(os.tmpdir(), 'cannonhold-chromium-'));
  const args = ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', '--no-first-run', '--no-default-browser-check',
                '--autoplay-policy=user-gesture-required', '--password-store=basic', ...extraArgs];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: CHROMIUM, headless: true, userDataDir: dir, args, protocolTimeout: 120000,
    timeout: 60000, pipe: true,
  });
  browser.__userDataDir = dir;
  browser.__ownsDir = !userDataDir;
  return browser;
}

async function closeBrowser(browser) {
  if (!browser) return;
  try { await browser.close(); } catch (e) { /* already gone */ }
  if (browser.__ownsDir) fs.rmSync(browser.__userDataDir, { recursive: true, force: true });
}

// A device: `phone` 390x844 upright at 3 pixels per CSS pixel, its landscape, and a tablet.
const DEVICES = {
  '390x844': { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true, isLandscape: false },
  '844x390': { width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true, isLandscape: true },
  '768x1024': { width: 768, height: 1024, deviceScaleFactor: 2, isMobile: true, hasTouch: true, isLandscape: false },
};

// A page that records what would tell a player something went wrong: console errors and uncaught ones.
async function openPage(browser, device) {
  const page = await browser.newPage();
  await page.setViewport(device);
  page.problems = [];
  page.on('console', (m) => { if (m.type() === 'error') page.problems.push('console: ' + m.text()); });
  page.on('pageerror', (e) => page.problems.push('page error: ' + (e && e.message)));
  page.on('requestfailed', (r) => {
    // An aborted request of a page being left is no error of the game's.
    const why = r.failure() && r.failure().errorText;
    if (why !== 'net::ERR_ABORTED') page.problems.push(`request failed: ${r.url()} (${why})`);
  });
  page.cdp = await page.createCDPSession();
  return page;
}

const fatal = (text) => Object.assign(new Error(text), { fatal: true });
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Polls `fn` (in node) until it returns something truthy; throws `what` after `ms`, or at once what `fn`
// throws with `fatal` set.
async function until(what, fn, ms = 30000, every = 100) {
  const end = Date.now() + ms;
  let last;
  for (;;) {
    try {
      last = await fn();
    } catch (e) {
      if (e && e.fatal) throw e;
      last = undefined; // the page may be between documents
    }
    if (last) return last;
    if (Date.now() > end) throw new Error(`timed out after ${ms} ms waiting for ${what}`);
    await sleep(every);
  }
}

// The game's state dump (the JSON --dump-state writes), read through the page; null until the game runs.
function state(page) {
  return page.evaluate(() => (window.cannonholdState ? window.cannonholdState() : null));
}

async function waitForGame(page, ms = 60000) {
  return until('the game to start (state dump readable)', async () => {
    const problem = await page.evaluate(() => window.__cannonholdProblem || null);
    if (problem) throw fatal('the page shows a problem: ' + problem);
    return state(page);
  }, ms);
}

// The page's canvas in CSS pixels and its drawing buffer in device pixels, to turn the game's screen points
// (pixels, origin bottom-left) into CSS points for a touch.
function canvasBox(page) {
  return page.evaluate(() => {
    const c = document.getElementById('canvas');
    const r = c.getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height, bufferWidth: c.width,
             bufferHeight: c.height, dpr: window.devicePixelRatio };
  });
}

// A game screen point (drawable pixels, origin bottom-left, as control scripts use) in CSS pixels of the page.
async function toCss(page, st, x, y) {
  const box = await canvasBox(page);
  const vw = (st && st.viewport && st.viewport[0]) || box.bufferWidth;
  const vh = (st && st.viewport && st.viewport[1]) || box.bufferHeight;
  return { x: box.left + (x * box.width) / vw, y: box.top + ((vh - y) * box.height) / vh };
}

// Where to touch a monster's feet, in CSS pixels of the page: the dump's `screen_css` (CSS pixels from the
// canvas's top-left) when it has one, else its drawable-pixel `screen`.
async function monsterCss(page, st, monster, abovePx = 0) {
  const box = await canvasBox(page);
  if (monster.screen_css) {
    const ratio = (st.canvas && st.canvas.pixel_ratio) || box.bufferWidth / box.width;
    return { x: box.left + monster.screen_css[0], y: box.top + monster.screen_css[1] + abovePx / ratio };
  }
  return toCss(page, st, monster.screen[0], monster.screen[1] - abovePx);
}

// The visible control bound to `operation`, from the dump's `controls`: each entry
//   { "operation": "NewGame", "screen_css": [left, top, width, height] }   CSS px from the canvas's top-left
// or { "operation": "NewGame", "screen": [x, y, width, height] }          drawable px, origin bottom-left
// (only controls on screen and taking touches are listed). Returns a CSS point of the page, or null.
function controlAt(st, box, operation) {
  for (const c of (st && st.controls) || []) {
    if ((c.operation || c.op) !== operation || c.visible === false) continue;
    if (c.screen_css) {
      const [l, t, w, h] = c.screen_css;
      return { x: box.left + l + w / 2, y: box.top + t + h / 2 };
    }
    if (c.screen) {
      const [x, y, w, h] = c.screen;
      const sx = box.width / box.bufferWidth, sy = box.height / box.bufferHeight;
      return { x: box.left + (x + w / 2) * sx, y: box.top + (box.bufferHeight - y - h / 2) * sy };
    }
  }
  return null;
}

function controlCentre(st, operation) {
  return controlAt(st, { left: 0, top: 0, width: 1, height: 1, bufferWidth: 1, bufferHeight: 1 }, operation);
}

// One finger, through the DevTools protocol: what a phone's touch screen sends.
async function touch(page, type, points) {
  await page.cdp.send('Input.dispatchTouchEvent', {
    type, touchPoints: points.map((p) => ({ x: p.x, y: p.y, id: 1, radiusX: 4, radiusY: 4, force: 1 })),
  });
}

async function tapCss(page, p, holdMs = 80) {
  await touch(page, 'touchStart', [p]);
  await sleep(holdMs);
  await touch(page, 'touchEnd', []);
}

// A tap on a control, found in the state dump; waits for it to be on screen first.
async function tapControl(page, operation, ms = 20000) {
  const [st, at] = await until(`the control '${operation}' on screen`, async () => {
    const s = await state(page);
    if (s && !s.controls) throw fatal('the state dump lists no controls (the game must list its visible ones)');
    const p = controlAt(s, await canvasBox(page), operation);
    return p ? [s, p] : null;
  }, ms);
  await tapCss(page, at);
  return st;
}

// Taps `operation` until `done(state)` holds (a tap that lands while a screen is still sliding in is lost,
// as a player's would be; the player taps again).
// With `homeScreen`, a tap that does nothing may be under a full-screen ad (the game shows them at start-up
// and on the home screen, over everything): its close control is tapped before the next try.
async function tapUntil(page, operation, what, done, ms = 20000, { homeScreen = false } = {}) {
  const end = Date.now() + ms;
  for (let attempt = 0; ; ++attempt) {
    if (homeScreen && attempt > 0) await closeAd(page);
    await tapControl(page, operation, Math.max(1000, end - Date.now()));
    try {
      return await until(what, async () => {
        const s = await state(page);
        return s && done(s) ? s : null;
      }, 3000);
    } catch (e) {
      if (Date.now() > end) throw new Error(`timed out after ${ms} ms tapping '${operation}' for ${what}`);
    }
  }
}

// The full-screen ad's close control: its top-right corner, 48 dp high (a phone's short side is 360 dp) and
// 1.6 times as wide, 0.3 of its height in from the edges; in drawable pixels, as the game places it.
async function closeAd(page) {
  const box = await canvasBox(page);
  const w = box.bufferWidth, h = box.bufferHeight;
  const size = Math.max(48, Math.min(w, h) * (48 / 360));
  const margin = size * 0.3;
  const cx = w - margin - size * 0.8, cy = h - margin - size / 2; // origin bottom-left
  await tapCss(page, { x: box.left + (cx * box.width) / w, y: box.top + ((h - cy) * box.height) / h });
  await sleep(300);
}

async function screenshot(page, name) {
  fs.mkdirSync(ARTEFACTS, { recursive: true });
  const file = path.join(ARTEFACTS, name);
  await page.screenshot({ path: file, captureBeyondViewport: false });
  return file;
}

// The JSON report the game prints at the end of an autoplay run, from the page's collected output.
function reportFromLines(lines) {
  const text = lines.join('\n');
  const start = text.indexOf('{');
  const end = text.lastIndexOf('}');
  if (start < 0 || end < start) return null;
  for (let i = start; i >= 0 && i < end; i = text.indexOf('{', i + 1)) {
    try { return JSON.parse(text.slice(i, end + 1)); } catch (e) { /* not yet the report's opening */ }
  }
  return null;
}

module.exports = {
  ROOT, SITE, ARTEFACTS, CHROMIUM, DEVICES, SiteServer, launch, closeBrowser, openPage, until, sleep, fatal, state,
  waitForGame, canvasBox, toCss, monsterCss, controlAt, controlCentre, touch, tapCss, tapControl, tapUntil, closeAd, screenshot, reportFromLines,
};
