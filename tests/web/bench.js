'use strict';
// The browser build's figures (a benchmark, not a test: it prints, it does not judge): first frame after
// navigation, the game's own per-frame CPU time in the browser beside the native build's for the same seed
// (interleaved, A/B), and frames per second in headless Chromium at device pixel ratio 1 and 3 with the
// frame cap off. The download size is measured by tools/web-bench.sh.
// Usage: node tests/web/bench.js [--rounds N] [--seconds S]
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const L = require('./lib');

const argv = process.argv.slice(2);
const opt = (name, dflt) => (argv.includes(name) ? Number(argv[argv.indexOf(name) + 1]) : dflt);
const rounds = opt('--rounds', 3);
const fpsSeconds = opt('--seconds', 15);
const SEED = ['--seed', '1', '--max-waves', '10', '--fixed-dt', '0.0333333', '--width', '1280', '--height', '720'];

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length ? (s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2) : NaN;
};
const f1 = (x) => (Number.isFinite(x) ? x.toFixed(1) : '-');
const f3 = (x) => (Number.isFinite(x) ? x.toFixed(3) : '-');

async function reportFrom(page, ms) {
  return L.until('the report', async () => {
    const lines = await page.evaluate(() => window.__cannonholdOut.slice());
    const problem = await page.evaluate(() => window.__cannonholdProblem || null);
    if (problem) throw L.fatal(problem);
    return L.reportFromLines(lines);
  }, ms, 250);
}

// Milliseconds from navigation to the first frame the player sees, on a first visit (nothing cached) and
// on a visit after it (the service worker's copy).
async function firstFrame(server) {
  const first = [], again = [];
  for (let i = 0; i < rounds; ++i) {
    const browser = await L.launch();
    try {
      const page = await L.openPage(browser, L.DEVICES['390x844']);
      for (const list of [first, again]) {
        if (list === first) await page.goto(server.url(), { waitUntil: 'load' });
        else {
          await page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
          await page.reload({ waitUntil: 'load' });
        }
        list.push(await L.until('the first frame', () => page.evaluate(() => window.__cannonholdFirstFrame), 30000, 20));
      }
    } finally {
      await L.closeBrowser(browser);
    }
  }
  return { first: median(first), again: median(again), all: { first, again } };
}

function nativeRun() {
  const bin = process.env.CANNONHOLD_NATIVE || path.join(L.ROOT, 'build', 'release', 'src', 'app', 'cannonhold');
  const data = fs.mkdtempSync(path.join(os.tmpdir(), 'cannonhold-bench-'));
  try {
    const out = execFileSync(bin, ['--headless', '--autoplay', ...SEED, '--data-dir', data],
                             { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
    return JSON.parse(out.slice(out.indexOf('{')));
  } finally {
    fs.rmSync(data, { recursive: true, force: true });
  }
}

async function browserRun(server) {
  const browser = await L.launch();
  try {
    const page = await L.openPage(browser, { width: 390, height: 844, deviceScaleFactor: 1 });
    await page.goto(server.url(['--headless', '--autoplay', ...SEED]), { waitUntil: 'load' });
    return await reportFrom(page, 300000);
  } finally {
    await L.closeBrowser(browser);
  }
}

// The game's frame loop with the frame cap off (set on the settings screen, by touch, as a player would),
// then a windowed autoplay game for a while: the game's own count of presented frames over its wall time.
async function fps(server, dpr) {
  const browser = await L.launch();
  try {
    const device = { ...L.DEVICES['390x844'], deviceScaleFactor: dpr };
    const page = await L.openPage(browser, device);
    await page.goto(server.url(), { waitUntil: 'load' });
    const home = await L.waitForGame(page);
    if (home.controls) {
      await L.tapControl(page, 'Settings');
      for (let i = 0; i < 4 && (await L.state(page)).settings.frame_cap !== 0; ++i) {
        await L.tapControl(page, 'FrameCap');
        await L.sleep(300);
      }
      await L.tapControl(page, 'CloseSettings');
      await L.sleep(1000);
    }
    // The player's data folder (an autoplay run otherwise starts from a scratch one, at the default cap).
    await page.goto(server.url(['--autoplay', '--seed', '1', '--seconds', String(fpsSeconds), '--data-dir', '/data']),
                    { waitUntil: 'load' });
    const st = await L.waitForGame(page);
    const box = await L.canvasBox(page);
    const r = await reportFrom(page, (fpsSeconds + 60) * 1000);
    return { dpr, cap: st.settings.frame_cap, fps: r.presented_frames / r.wall_seconds, p50: r.frame_ms.p50,
             buffer: `${box.bufferWidth}x${box.bufferHeight}` };
  } finally {
    await L.closeBrowser(browser);
  }
}

async function main() {
  const server = await new L.SiteServer(L.SITE).start();
  const rows = [];
  const ff = await firstFrame(server);
  rows.push(['first frame after navigation, first visit (ms, median)', f1(ff.first), 'goal <= 1000']);
  rows.push(['first frame after navigation, cached visit (ms, median)', f1(ff.again), '']);

  // A/B interleaved: native, browser, native, browser, ...
  const nat = [], web = [];
  for (let i = 0; i < rounds; ++i) {
    nat.push(nativeRun());
    web.push(await browserRun(server));
  }
  const p = (list, k) => median(list.map((r) => r.frame_ms[k]));
  for (const k of ['p50', 'p95', 'p99']) {
    const a = p(nat, k), b = p(web, k);
    rows.push([`game frame CPU ${k}, seed 1, 10 waves: native / browser (ms)`, `${f3(a)} / ${f3(b)}`,
               `x${(b / a).toFixed(2)} (goal <= x2)`]);
  }
  rows.push(['headless autoplay wall time: native / browser (s)',
             `${f3(median(nat.map((r) => r.wall_seconds)))} / ${f3(median(web.map((r) => r.wall_seconds)))}`, '']);

  for (const dpr of [1, 3]) {
    const r = await fps(server, dpr);
    rows.push([`fps in game, autoplay, dpr ${dpr} (${r.buffer}), frame cap ${r.cap === 0 ? 'off' : r.cap + ' (could not switch it off)'}`,
               f1(r.fps), `frame CPU p50 ${f3(r.p50)} ms`]);
  }
  await server.stop();
  const w = Math.max(...rows.map((r) => r[0].length));
  for (const r of rows) console.log(`${r[0].padEnd(w)}  ${String(r[1]).padStart(16)}  ${r[2]}`);
  console.log(`first-frame samples (ms): first ${ff.all.first.map(f1).join(' ')}; cached ${ff.all.again.map(f1).join(' ')}`);
}

main().catch((e) => { console.error(e); process.exit(1); });
