'use strict';
// The browser build in a real browser (headless Chromium over the DevTools protocol, localhost only): a new
// player at three screen sizes finishes the tutorial with touches; a saved game survives a reload and a browser
// restart, with the records and settings; leaving the page mid-game saves it; a browser refusing storage tells
// the player and loses nothing; the page is installable; the game starts and plays with the server gone; a new
// release replaces the cached one; an autoplay seed gives the native report.
// Usage: node tests/web/run.js [--docs] [--only NAME[,NAME...]]
const assert = require('assert');
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const L = require('./lib');

const argv = process.argv.slice(2);
const toDocs = argv.includes('--docs');
const onlyAt = argv.indexOf('--only');
const only = onlyAt >= 0 ? argv[onlyAt + 1].split(',') : null;

// ---- playing -------------------------------------------------------------------------------------------

// A finger down under the monster, so that the marker (which sits `finger_offset` above a finger) lands on
// its feet; a small drag, then lift to fire.
async function shootAt(page, st, monster) {
  const f = st.finger_offset || 0;
  const down = await L.monsterCss(page, st, monster, f);
  const moved = { x: down.x, y: down.y - 1 };
  await L.touch(page, 'touchStart', [down]);
  await L.sleep(250);
  await L.touch(page, 'touchMove', [moved]);
  await L.sleep(250);
  await L.touch(page, 'touchEnd', []);
}

const guideShown = async (page) => L.controlCentre(await L.state(page), 'GuideNextStep') !== null;

// A new player's first game: NEW GAME, tap through the first panels, kill the monster the tutorial holds,
// tap through the rest. Touches only.
async function playTutorial(page, shots = {}) {
  let st = await L.waitForGame(page);
  assert.strictEqual(st.state, 'INTRO', 'a new player starts on the home screen');
  assert.strictEqual(st.prefs.FIRST_RUN, 0, 'a new player has not seen the tutorial');
  if (shots.home) await L.screenshot(page, shots.home);
  await L.tapUntil(page, 'NewGame', 'the first tutorial panel', (s) => L.controlCentre(s, 'GuideNextStep') !== null,
                   20000, { homeScreen: true });
  // The panels before the kill step: each tap shows the next; the kill step's panel has no tap control.
  for (let i = 0; i < 6 && (await guideShown(page)); ++i) {
    await L.tapControl(page, 'GuideNextStep');
    await L.sleep(600);
  }
  st = await L.until('the kill step: the held monster on screen and no panel to tap', async () => {
    const s = await L.state(page);
    return s && !L.controlCentre(s, 'GuideNextStep') && s.monsters.length === 1 && s.monsters[0].on_screen ? s : null;
  }, 20000);
  if (shots.aim) await L.screenshot(page, shots.aim);
  for (let attempt = 0; attempt < 3 && st.killed === 0; ++attempt) {
    await shootAt(page, st, st.monsters[0]);
    try {
      st = await L.until('the held monster killed', async () => {
        const s = await L.state(page);
        return s && s.killed >= 1 ? s : null;
      }, 8000);
    } catch (e) {
      st = await L.state(page);
      if (!st.monsters.length) break;
    }
  }
  assert.strictEqual(st.killed, 1, 'the shot aimed from the state dump kills the held monster');
  await L.until('the panels after the kill', () => guideShown(page), 10000);
  for (let i = 0; i < 6 && (await guideShown(page)); ++i) {
    await L.tapControl(page, 'GuideNextStep');
    await L.sleep(600);
  }
  st = await L.until('the tutorial recorded as seen', async () => {
    const s = await L.state(page);
    return s && s.prefs.FIRST_RUN === 1 ? s : null;
  }, 10000);
  assert.strictEqual(st.state, 'STARTED', 'the game goes on after the tutorial');
  return st;
}

// Every control a finger can touch is at least 48 CSS pixels each way (the size a fingertip needs).
async function checkTouchTargets(page, where) {
  const st = await L.state(page);
  const small = (st.controls || []).filter((c) => c.screen_css && (c.screen_css[2] < 47.5 || c.screen_css[3] < 47.5))
    .map((c) => `${c.operation} ${c.screen_css[2].toFixed(1)}x${c.screen_css[3].toFixed(1)}`);
  assert.deepStrictEqual(small, [], `${where}: controls under 48 CSS px`);
}

// The game draws at the device pixel ratio, capped by the graphics quality (high: full, medium: 2, low: 1).
async function checkResolution(page, device) {
  const st = await L.state(page);
  const box = await L.canvasBox(page);
  const cap = [1, 2, Infinity][st.settings.graphics_quality];
  const ratio = Math.min(device.deviceScaleFactor, cap);
  assert.ok(Math.abs(box.bufferWidth - box.width * ratio) <= 1 && Math.abs(box.bufferHeight - box.height * ratio) <= 1,
            `drawing buffer ${box.bufferWidth}x${box.bufferHeight} for ${box.width}x${box.height} CSS px at ratio ${ratio}`);
}

// A continued game is the one saved: its wave, score, purse, base, kills and upgrades.
function sameGame(now, saved, when) {
  for (const k of ['waves', 'score', 'gold', 'hp', 'max_hp', 'killed', 'damage', 'fire_rate', 'radius', 'difficulty'])
    assert.deepStrictEqual(now[k], saved[k], `${when}, the continued game has the saved ${k}`);
}

function noProblems(page, what) {
  assert.deepStrictEqual(page.problems, [], `${what}: the page reported errors`);
}

// The page behaves like an app: the canvas covers the viewport, nothing scrolls, and touches are the game's.
async function checkPageLayout(page, device) {
  const got = await page.evaluate(() => {
    const c = document.getElementById('canvas');
    const r = c.getBoundingClientRect();
    const cs = getComputedStyle(c);
    const bs = getComputedStyle(document.body);
    return { w: r.width, h: r.height, vw: innerWidth, vh: innerHeight,
             scrollW: document.documentElement.scrollWidth, scrollH: document.documentElement.scrollHeight,
             touchAction: cs.touchAction, select: cs.userSelect || cs.webkitUserSelect,
             overscroll: bs.overscrollBehaviorY, viewport: document.querySelector('meta[name=viewport]').content,
             bufferW: c.width, bufferH: c.height };
  });
  assert.strictEqual(got.vw, device.width);
  assert.strictEqual(got.vh, device.height);
  assert.ok(Math.abs(got.w - got.vw) < 1 && Math.abs(got.h - got.vh) < 1,
            `the canvas fills the viewport (${got.w}x${got.h} in ${got.vw}x${got.vh})`);
  assert.ok(got.scrollW <= got.vw && got.scrollH <= got.vh, 'the page has nothing to scroll');
  assert.strictEqual(got.touchAction, 'none');
  assert.strictEqual(got.select, 'none');
  assert.strictEqual(got.overscroll, 'none');
  assert.match(got.viewport, /user-scalable=no/);
  assert.match(got.viewport, /viewport-fit=cover/);
  return got;
}

// ---- the tests -----------------------------------------------------------------------------------------

const tests = [];
const test = (name, fn) => tests.push({ name, fn });
const sizes = Object.keys(L.DEVICES);

// Every size: a new player's first visit, in a fresh profile.
for (const size of sizes) {
  test(`new player at ${size}`, async ({ server }) => {
    const device = L.DEVICES[size];
    const browser = await L.launch();
    try {
      const page = await L.openPage(browser, device);
      await page.goto(server.url(), { waitUntil: 'load', timeout: 60000 });
      await L.waitForGame(page);
      const layout = await checkPageLayout(page, device);
      console.log(`    canvas ${layout.w}x${layout.h} CSS px, drawing buffer ${layout.bufferW}x${layout.bufferH}`);
      await checkResolution(page, device);
      await checkTouchTargets(page, `${size} home screen`);
      await playTutorial(page, { home: `web-${size}-home.png`, aim: `web-${size}-tutorial.png` });
      await checkTouchTargets(page, `${size} in game`);
      await L.sleep(1500);
      const shot = await L.screenshot(page, `web-${size}.png`);
      if (toDocs && (size === '390x844' || size === '844x390'))
        fs.copyFileSync(shot, path.join(L.ROOT, 'docs', `web-${size}.png`));
      // Rotating the phone: the canvas follows and the game takes the new shape.
      const turned = { ...device, width: device.height, height: device.width, isLandscape: !device.isLandscape };
      await page.setViewport(turned);
      await L.sleep(800);
      await checkPageLayout(page, turned);
      await checkResolution(page, turned);
      const after = await L.state(page);
      assert.strictEqual(after.state, 'STARTED', 'the game runs on after a rotation');
      noProblems(page, size);
    } finally {
      await L.closeBrowser(browser);
    }
  });
}

// A browser without WebGL2 gets a message saying so, and downloads none of the game.
test('no WebGL2: a clear message, no download', async ({ server }) => {
  const browser = await L.launch({ extraArgs: ['--disable-webgl', '--disable-webgl2'] });
  try {
    const page = await L.openPage(browser, L.DEVICES['844x390']);
    const from = server.requests.length;
    await page.goto(server.url(), { waitUntil: 'load', timeout: 60000 });
    const shown = await L.until('the message', () => page.evaluate(() => {
      const p = document.getElementById('problem');
      return !p.hidden && p.innerText.includes('WebGL 2') ? p.innerText : null;
    }), 10000);
    assert.match(shown, /cannot show the game/);
    const fetched = server.requests.slice(from).filter((r) => /cannonhold\.(js|wasm|data)$/.test(r));
    assert.deepStrictEqual(fetched, [], 'nothing of the game is downloaded');
    await L.screenshot(page, 'web-no-webgl2.png');
  } finally {
    await L.closeBrowser(browser);
  }
});

// One player's profile across a reload, a browser restart and leaving the page mid-game.
test('saved game, records and settings across a reload, a browser restart and leaving the page (390x844)', async ({ server }) => {
  const device = L.DEVICES['390x844'];
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'cannonhold-profile-'));
  let browser = await L.launch({ userDataDir: profile });
  try {
    let page = await L.openPage(browser, device);
    await page.goto(server.url(), { waitUntil: 'load', timeout: 60000 });
    let st = await playTutorial(page);
    const first = st;
    // A setting the player changes (the semi-transparent interface) and a few seconds of play.
    await L.tapControl(page, 'SemiTransparentUI');
    const semiKey = 'SEMI_UI';
    await L.until('the interface switch stored', async () => {
      const s = await L.state(page);
      return s.prefs[semiKey] !== st.prefs[semiKey];
    }, 5000);
    await L.sleep(3000);
    await L.tapUntil(page, 'Pause', 'the pause screen', (s) => s.state === 'PAUSED');
    // Settings, as a player changes them: the pause screen's SETTINGS, the frame cap and the music volume.
    const before = (await L.state(page)).settings;
    await L.tapControl(page, 'Settings');
    await L.tapControl(page, 'FrameCap');
    await L.tapControl(page, 'MusicVolumeDown');
    await L.until('the settings changed', async () => {
      const s = (await L.state(page)).settings;
      return s.frame_cap !== before.frame_cap && s.music_volume < before.music_volume;
    }, 5000);
    await L.tapControl(page, 'CloseSettings');
    await L.sleep(300);
    await L.tapControl(page, 'Save');
    await L.sleep(500);
    await L.screenshot(page, 'web-390x844-saved.png');
    const saved = await L.state(page);


    // Reload: CONTINUE gives back the saved game.
    await page.reload({ waitUntil: 'load', timeout: 60000 });
    st = await L.waitForGame(page);
    assert.strictEqual(st.state, 'INTRO');
    await L.sleep(500);
    await L.screenshot(page, 'web-390x844-reloaded.png');
    st = await L.tapUntil(page, 'Continue', 'the continued game running', (s) => s.state === 'STARTED', 20000,
                          { homeScreen: true });
    sameGame(st, saved, 'after a reload');
    noProblems(page, 'reload');

    // Saved again, and the browser closed soon after: the save is in the browser's storage by then.
    await L.sleep(2000);
    await L.tapUntil(page, 'Pause', 'the pause screen', (s) => s.state === 'PAUSED');
    await L.tapControl(page, 'Save');
    await L.sleep(300);
    const saved2 = await L.state(page);
    await browser.close();

    // A new browser process on the same profile: records, settings and the saved game are still there.
    browser = await L.launch({ userDataDir: profile });
    page = await L.openPage(browser, device);
    await page.goto(server.url(), { waitUntil: 'load', timeout: 60000 });
    st = await L.waitForGame(page);
    assert.strictEqual(st.prefs.FIRST_RUN, 1, 'the tutorial stays seen after a browser restart');
    assert.notStrictEqual(st.prefs[semiKey], first.prefs[semiKey], 'the interface switch survives a restart');
    assert.deepStrictEqual(st.settings, saved2.settings, 'the settings survive a restart');
    assert.deepStrictEqual(st.prefs, saved2.prefs, 'the records survive a restart');
    st = await L.tapUntil(page, 'Continue', 'the continued game running', (s) => s.state === 'STARTED', 20000,
                          { homeScreen: true });
    sameGame(st, saved2, 'after a browser restart');

    // Leaving the page mid-game saves the running game, as sending the desktop game to the background does:
    // first the tab hidden (the page says so to the game at once; the game pauses and saves), then a reload
    // straight from play (the page is hidden and let go: pagehide). CONTINUE picks up each.
    for (const how of ['hidden', 'reload']) {
      if (how === 'hidden') {
        await L.sleep(1500);
        await page.evaluate(() => {
          Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
          document.dispatchEvent(new Event('visibilitychange'));
        });
        assert.strictEqual((await L.state(page)).state, 'PAUSED', 'a hidden page pauses the game');
        await L.sleep(1000); // a hidden tab is closed or reloaded some time later
      } else {
        await L.sleep(1500);
      }
      const left = await L.state(page);
      await page.reload({ waitUntil: 'load', timeout: 60000 });
      await L.waitForGame(page);
      await L.sleep(500);
      await L.screenshot(page, `web-390x844-left-${how}.png`);
      st = await L.tapUntil(page, 'Continue', `the game left (${how}) continued`, (s) => s.state === 'STARTED',
                            20000, { homeScreen: true });
      for (const k of ['waves', 'max_hp', 'damage', 'fire_rate', 'radius', 'difficulty'])
        assert.deepStrictEqual(st[k], left[k], `the game left (${how}) has its ${k}`);
      assert.ok(st.killed >= left.killed && st.score >= left.score, `the game left (${how}) keeps its kills and score`);
    }
    noProblems(page, 'leaving');
    noProblems(page, 'restart');

  } finally {
    await L.closeBrowser(browser);
    fs.rmSync(profile, { recursive: true, force: true });
  }
});

// A browser that refuses to keep the data (storage full or blocked): the player is told, and once storage
// takes writes again everything changed meanwhile is kept.
test('refused storage: the player is told, nothing is lost (844x390)', async ({ server }) => {
  const browser = await L.launch();
  try {
    const page = await L.openPage(browser, L.DEVICES['844x390']);
    await page.goto(server.url(), { waitUntil: 'load', timeout: 60000 });
    const home = await L.waitForGame(page);
    await page.evaluate(() => {
      window.__keptWriteBack = Module.cannonholdWriteBack;
      Module.cannonholdWriteBack = (done) => setTimeout(() => done('QuotaExceededError'), 0);
    });
    const outLines = () => page.evaluate(() => window.__cannonholdOut.join('\n'));
    await L.tapControl(page, 'Settings');
    await L.tapUntil(page, 'MusicVolumeDown', 'the volume lowered', (s) => s.settings.music_volume < home.settings.music_volume);
    await L.until('the refusal reported', async () => /refused/i.test(await outLines()), 10000);
    await L.tapControl(page, 'CloseSettings');
    await L.sleep(800);
    await L.screenshot(page, 'web-844x390-storage-refused.png');

    // Storage takes writes again: the next write-back carries what was refused too.
    await page.evaluate(() => { Module.cannonholdWriteBack = window.__keptWriteBack; });
    await L.tapControl(page, 'Settings');
    const lowered = await L.tapUntil(page, 'MusicVolumeDown', 'the volume lowered again',
                                     (s) => s.settings.music_volume < home.settings.music_volume - 10);
    await L.until('the storage working again', async () => /keeps the data folder again/i.test(await outLines()), 10000);
    await L.tapControl(page, 'CloseSettings');
    await L.sleep(500);
    await page.reload({ waitUntil: 'load', timeout: 60000 });
    const st = await L.waitForGame(page);
    assert.deepStrictEqual(st.settings, lowered.settings, 'the settings changed while storage refused are kept');
    // The refusal is a warning the game handles, not a page error.
    noProblems(page, 'refused storage');
  } finally {
    await L.closeBrowser(browser);
  }
});

// The page is installable and its first visit caches the game; with the server gone it still starts and plays; a new release on the
// same address takes over and its worker deletes the old release's cache.
test('installable, offline start, a new release (390x844)', async ({ server }) => {
  const device = L.DEVICES['390x844'];
  const browser = await L.launch();
  const port = server.port;
  try {
    const page = await L.openPage(browser, device);
    await page.goto(server.url(), { waitUntil: 'load', timeout: 60000 });
    await L.waitForGame(page);
    const inst = await page.cdp.send('Page.getInstallabilityErrors');
    assert.deepStrictEqual(inst.installabilityErrors, [], 'Chromium finds the page installable');
    const version = await page.evaluate(() => window.__cannonholdVersion);
    await L.until('the game cached by the service worker', () => page.evaluate(async (v) => {
      await navigator.serviceWorker.ready;
      const cache = await caches.open('cannonhold-' + v);
      return (await cache.keys()).length >= 10;
    }, version), 30000);

    // The server goes away: the game still starts, from the service worker's cache, and plays (the
    // built-in player, so the check needs no controls).
    await server.stop();
    await page.goto(server.url(['--autoplay', '--seed', '2']), { waitUntil: 'load', timeout: 60000 });
    await L.waitForGame(page);
    const st = await L.until('an offline game under way', async () => {
      const s = await L.state(page);
      return s.state === 'STARTED' && s.killed >= 1 ? s : null;
    }, 60000);
    assert.ok(st.waves >= 1);
    await L.screenshot(page, 'web-390x844-offline.png');
    noProblems(page, 'offline');

    // A new release on the same address: its worker takes over and the old release's cache is deleted.
    const next = fs.mkdtempSync(path.join(os.tmpdir(), 'cannonhold-next-'));
    fs.cpSync(L.SITE, next, { recursive: true });
    execFileSync(path.join(L.ROOT, 'web', 'assemble.sh'), [next, version + '.next'], { stdio: 'ignore' });
    const nextServer = new L.SiteServer(next);
    await nextServer.start(port);
    try {
      await page.goto(server.url(), { waitUntil: 'load', timeout: 60000 });
      const names = await L.until('only the new release cached', async () => {
        const n = await page.evaluate(() => caches.keys());
        return n.length === 1 && n[0] === `cannonhold-${version}.next` ? n : null;
      }, 30000);
      assert.deepStrictEqual(names, [`cannonhold-${version}.next`]);
      await page.reload({ waitUntil: 'load', timeout: 60000 });
      assert.strictEqual(await page.evaluate(() => window.__cannonholdVersion), `${version}.next`);
      await L.waitForGame(page);
    } finally {
      await nextServer.stop();
      fs.rmSync(next, { recursive: true, force: true });
    }
  } finally {
    await L.closeBrowser(browser);
    await server.start(port);
  }
});

// The same seed in the browser and natively: the same game, field by field.
const AUTOPLAY = ['--autoplay', '--seed', '1', '--max-waves', '10', '--fixed-dt', '0.0333333', '--width', '1280', '--height', '720'];
const TIMING = ['wall_seconds', 'frame_ms', 'commit'];

function nativeReport() {
  const bin = process.env.CANNONHOLD_NATIVE || path.join(L.ROOT, 'build', 'release', 'src', 'app', 'cannonhold');
  const data = fs.mkdtempSync(path.join(os.tmpdir(), 'cannonhold-native-'));
  try {
    const out = execFileSync(bin, ['--headless', ...AUTOPLAY, '--data-dir', data], { encoding: 'utf8', timeout: 300000, stdio: ['ignore', 'pipe', 'ignore'] });
    return JSON.parse(out.slice(out.indexOf('{')));
  } finally {
    fs.rmSync(data, { recursive: true, force: true });
  }
}

function withoutTiming(report) {
  const r = { ...report };
  for (const k of TIMING) delete r[k];
  return r;
}

test('autoplay report equals the native one', async ({ server }) => {
  const native = nativeReport();
  const browser = await L.launch();
  try {
    const page = await L.openPage(browser, { width: 390, height: 844, deviceScaleFactor: 1 });
    const args = (process.env.CANNONHOLD_WEB_AUTOPLAY_ARGS || '--headless').split(' ').filter(Boolean);
    await page.goto(server.url([...args, ...AUTOPLAY]), { waitUntil: 'load', timeout: 60000 });
    const report = await L.until('the autoplay report', async () => {
      const lines = await page.evaluate(() => window.__cannonholdOut.slice());
      const problem = await page.evaluate(() => window.__cannonholdProblem || null);
      if (problem) throw L.fatal(problem);
      const exited = await page.evaluate(() => window.__cannonholdExit);
      return exited !== undefined || lines.some((l) => l.trim() === '}') ? L.reportFromLines(lines) : null;
    }, 240000, 500);
    assert.ok(report, 'the browser printed a report');
    assert.deepStrictEqual(withoutTiming(report), withoutTiming(native));
    noProblems(page, 'autoplay');
  } finally {
    await L.closeBrowser(browser);
  }
});

// ---- running -------------------------------------------------------------------------------------------

async function main() {
  if (!fs.existsSync(path.join(L.SITE, 'index.html'))) {
    console.error(`web tests: no site at ${L.SITE} (run tools/web.sh)`);
    process.exit(2);
  }
  const server = await new L.SiteServer(L.SITE).start();
  console.log(`web tests: serving ${L.SITE} at ${server.origin}`);
  let failed = 0;
  const started = Date.now();
  for (const t of tests) {
    if (only && !only.some((o) => t.name.includes(o))) continue;
    const t0 = Date.now();
    console.log(`[ RUN  ] ${t.name}`);
    try {
      await Promise.race([
        t.fn({ server }),
        new Promise((_, reject) => setTimeout(() => reject(new Error('test timed out after 300 s')), 300000)),
      ]);
      console.log(`[  OK  ] ${t.name} (${((Date.now() - t0) / 1000).toFixed(1)} s)`);
    } catch (e) {
      failed++;
      console.log(`[ FAIL ] ${t.name} (${((Date.now() - t0) / 1000).toFixed(1)} s)\n${e && e.stack ? e.stack : e}`);
    }
  }
  await server.stop();
  console.log(`web tests: ${failed ? failed + ' failed' : 'all passed'} in ${((Date.now() - started) / 1000).toFixed(0)} s; ` +
              `screenshots in ${L.ARTEFACTS}`);
  process.exit(failed ? 1 : 0);
}

main().catch((e) => { console.error(e); process.exit(1); });
