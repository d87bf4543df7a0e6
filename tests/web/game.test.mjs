// The web game in a phone-sized headless chromium, served by orvane-server with its API:
// a whole run played by touch (a won and a lost mini game, the initials, the score on the
// server's board), progress kept over a reload, load and frame times, and the picture held
// against the native headless one of the same seed and input.
//
// Seed 6 opens with the Sales mini game, which a finger scrubbing across the screen wins; the
// mini games after it are left alone and lost, so the run ends after three losses with 50 points.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { accessLines, baseUrl, buildDir, launch, median, outDir, phonePage, waitForState, writeReport } from './lib.mjs';
import { difference, meanColour, readPng, writePng } from './png.mjs';

const SEED = 6;
const apiUrl = new URL('api/', baseUrl).href;
const dbFile = path.join(process.env.ORVANE_WEB_TMP, 'server.sqlite');

// Points on the 812 x 375 screen (CSS pixels; the native game at 2436 x 1125 uses 3 times these).
const PLAY = [404, 334];
const SKIP = [616, 326];
const INITIALS_CONTINUE = [405, 292];

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const frames = (page) => page.evaluate(() => window.orvane?.frames ?? 0);

async function api(endpoint, body) {
  const reply = await fetch(apiUrl + endpoint, {
    method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body),
  });
  return reply.json();
}

function report() {
  const csv = execFileSync(path.join(buildDir, 'bin', 'orvane-server'), ['report', dbFile, '--csv'], { encoding: 'utf8' });
  const total = {};
  for (const line of csv.split('\n')) {
    const [scope, metric, subject, difficulty, value] = line.split(',');
    if (scope === 'total' && !difficulty) total[`${metric}${subject ? ':' + subject : ''}`] = Number(value);
  }
  return total;
}

// Screens told apart by a patch of colour (CSS pixels), as measured on the native pictures:
// the grey header under the instructions' shade, the navy floor of the Sales game, the orange
// band of the initials view ("NEW BEST SCORE!").
async function patch(page, x, y, width, height) {
  const shot = readPng(await page.screenshot({ clip: { x, y, width, height } }));
  return meanColour(shot, 0, 0, shot.width, shot.height);
}
const screens = {
  instructions: async (page) => {
    const [r, g, b] = await patch(page, 420, 5, 180, 20);
    return r > 110 && r < 170 && Math.abs(r - g) < 12 && Math.abs(r - b) < 12;
  },
  sales: async (page) => {
    const [r, g, b] = await patch(page, 600, 345, 200, 25);
    return r < 75 && g < 75 && b < 100;
  },
  initials: async (page) => {
    const [r, g, b] = await patch(page, 240, 45, 330, 50);
    return r > 220 && g > 130 && g < 200 && b < 90;
  },
};

async function waitForScreen(page, name, timeout, problems = []) {
  const deadline = Date.now() + timeout;
  while (!(await screens[name](page))) {
    if (Date.now() > deadline) {
      await page.screenshot({ path: path.join(outDir, `no-${name}.png`) });
      throw new Error(`no ${name} screen within ${timeout} ms (page state ${await page.evaluate(() => window.orvane?.state)}, ` +
                      `frame ${await frames(page)}; the screen is in no-${name}.png)` +
                      (problems.length ? `\n${problems.slice(-5).join('\n')}` : ''));
    }
    await sleep(250);
  }
}

// Play, then Skip until the instructions are gone (a tap while they still slide in is lost).
async function startRun(page, problems) {
  await page.touchscreen.tap(...PLAY);
  await waitForScreen(page, 'instructions', 60000, problems);
  for (let i = 0; await screens.instructions(page); i++) {
    assert.ok(i < 60, 'the instructions did not go on Skip');
    await page.touchscreen.tap(...SKIP);
    await sleep(500);
  }
}

test('a run played by touch: a won and a lost mini game, initials, the score on the board', async () => {
  const { context, page, problems } = await phonePage(browser);
  // Frame intervals as the browser paints them, whatever the page reports itself.
  await context.addInitScript(() => {
    window.__paints = [];
    const tick = (t) => { window.__paints.push(t); if (window.__paints.length < 100000) requestAnimationFrame(tick); };
    requestAnimationFrame(tick);
  });
  await page.goto(`${baseUrl}?seed=${SEED}`, { waitUntil: 'commit' });
  await waitForState(page, 'title', 90000, problems);
  // From navigation to the title (polled every 50 ms); the page's own first frame beside it.
  const loadMs = await page.evaluate(() => performance.now());
  const firstFrameMs = await page.evaluate(() => window.orvane.loadMs);
  const navigation = await page.evaluate(() => {
    const n = performance.getEntriesByType('navigation')[0];
    return { domContentLoadedMs: n?.domContentLoadedEventEnd, loadEventMs: n?.loadEventEnd, transferBytes: n?.transferSize };
  });

  // On the title a while, for the frame times.
  const paintsBefore = await page.evaluate(() => window.__paints.length);
  await sleep(3000);
  const title = await page.evaluate((from) => {
    const p = window.__paints.slice(from);
    const gaps = p.slice(1).map((t, i) => t - p[i]);
    return { gaps, frameTimes: (window.orvane.frameTimes ?? []).slice(-150) };
  }, paintsBefore);
  const figures = {
    loadToTitleMs: Math.round(loadMs),
    firstFrameMs: firstFrameMs && Math.round(firstFrameMs),
    ...navigation,
    paintIntervalMedianMs: +median(title.gaps).toFixed(2),
    frameTimeMedianMs: title.frameTimes.length ? +median(title.frameTimes).toFixed(2) : null,
  };
  writeReport('title', figures);
  assert.ok(loadMs < 60000, `the title took ${loadMs} ms`);
  assert.ok(title.gaps.length > 20, `the page painted ${title.gaps.length} frames in 3 s on the title`);

  await startRun(page, problems);

  // The scrub that wins Sales: one finger swept right and left, a move every few milliseconds,
  // for as long as the game is up.
  await waitForScreen(page, 'sales', 120000, problems);
  const cdp = await context.newCDPSession(page);
  const touch = (type, x, y) => cdp.send('Input.dispatchTouchEvent', {
    type, touchPoints: type === 'touchEnd' ? [] : [{ x, y, id: 1 }],
  });
  const scrubEnd = Date.now() + 30000;
  while (Date.now() < scrubEnd && (await screens.sales(page))) {
    await touch('touchStart', 300, 200);
    for (let i = 0; i < 40; i++) {
      await touch('touchMove', i % 2 ? 420 : 200, 200);
      await sleep(8);
    }
    await touch('touchEnd');
  }

  // The rest is lost by leaving it; the initials view then asks for the player's initials.
  await waitForScreen(page, 'initials', 400000, problems);
  await page.screenshot({ path: path.join(outDir, 'initials.png') });
  await sleep(500);
  await page.touchscreen.tap(...INITIALS_CONTINUE);

  // The board lists the run, and the analytics tell one won and some lost mini games.
  let board;
  for (let i = 0; i < 100; i++) {
    board = await api('leaderboard', {});
    if (board.top_scores?.length) break;
    await sleep(200);
  }
  assert.deepEqual(board.top_scores, [{ initials: 'AAA', score: 50 }]);
  let totals = {};
  for (let i = 0; i < 50 && !totals.gameovers; i++) {
    totals = report();
    if (!totals.gameovers) await sleep(200);
  }
  assert.equal(totals.gameovers, 1, JSON.stringify(totals));
  assert.ok(totals['successes:sales'] >= 1, `Sales was won: ${JSON.stringify(totals)}`);
  const failures = Object.entries(totals).filter(([k]) => k.startsWith('failures:')).reduce((s, [, v]) => s + v, 0);
  assert.equal(failures, 3, `three mini games lost: ${JSON.stringify(totals)}`);
  // The board slides up and its rows fade in over about a second: shoot it settled.
  await sleep(1500);
  await page.screenshot({ path: path.join(outDir, 'game-over.png') });

  // Reloaded, the game is the same player with the same best.
  const stored = await page.evaluate(() => JSON.stringify({ ...localStorage }));
  assert.match(stored, /best_score\W{0,8}50\b/, 'the best score is kept in the browser');
  const logBefore = (await accessLines()).length;
  await page.reload({ waitUntil: 'commit' });
  await waitForState(page, 'title', 90000, problems);
  await sleep(2000);
  const storedAfter = await page.evaluate(() => JSON.stringify({ ...localStorage }));
  assert.match(storedAfter, /best_score\W{0,8}50\b/, 'the best score is still there after a reload');
  const creates = (await accessLines()).filter((l) => l.includes('POST /api/identity/create'));
  assert.equal(creates.length, 1, 'the reloaded game made no new identity');
  const afterReload = (await accessLines(logBefore)).join('\n');
  assert.doesNotMatch(afterReload, /identity\/create/);
  assert.deepEqual(problems.filter((p) => !p.includes('favicon')), []);
  await context.close();
});

// Frame F of seed 6 with the same touches, native and in the browser, both 2436 x 1125.
async function nativeShot(name, frame, input) {
  const dir = fs.mkdtempSync(path.join(process.env.ORVANE_WEB_TMP, 'native-'));
  fs.writeFileSync(path.join(dir, 'input.txt'), input);
  const file = path.join(outDir, `${name}-native.png`);
  execFileSync(path.join(buildDir, 'bin', 'orvane'), [
    '--headless', '--size', '2436x1125', '--seed', String(SEED), '--frames', String(frame),
    '--input', path.join(dir, 'input.txt'), '--shot', `${frame}:${file}`, '--data-dir', path.join(dir, 'data'),
    '--api-url', apiUrl,
  ], { stdio: 'ignore', timeout: 120000 });
  return readPng(file);
}

// The page's replay mode runs the headless time step instead of the wall clock, takes the
// same input script (window.orvaneInput) and stops after frame F, so frame F is the same
// moment of the same run on both sides.
async function webShot(name, frame, input) {
  const { context, page, problems } = await phonePage(browser);
  await context.addInitScript((text) => { window.orvaneInput = text; }, input);
  await page.goto(`${baseUrl}?seed=${SEED}&step=fixed&stop=${frame}`, { waitUntil: 'commit' });
  try {
    await page.waitForFunction((f) => window.orvane?.stopped === true || window.orvane?.state === 'error' ||
                                      window.orvane?.frames > f + 300, frame, { timeout: 180000, polling: 100 });
  } catch {
    throw new Error(`the replay did not reach frame ${frame} (at ${await frames(page)})` +
                    (problems.length ? `\n${problems.slice(-5).join('\n')}` : ''));
  }
  const state = await page.evaluate(() => window.orvane);
  assert.equal(state.stopped, true, `the page ran past frame ${frame} without stopping: no replay mode ` +
                                   `(?step=fixed&stop=F)? state ${state.state} ${state.error ?? ''}`);
  const file = path.join(outDir, `${name}-web.png`);
  await page.screenshot({ path: file });
  await context.close();
  return readPng(file);
}

// Tolerance: the text comes from another engine (HarfBuzz and FreeType against Pango) and the
// GPU layer from WebGL against SDL's renderer, so edges differ a little; the wrong frame or
// screen, layout, colours or scale differ far more. Measured: the title in the browser against
// the native one 1.35 and 2.1 %, Sales 0.00 and 0 %; native title frames 20 apart 5.3 and
// 5.7 %, the title against Sales 89 and 88 %.
// Per shot: name, frame, the native input script (device pixels), at most this mean absolute
// difference per colour channel (0..255), at most this share of pixels with a channel more
// than 32 apart.
const tap = (frame, [x, y]) => `${frame} down ${x * 3} ${y * 3}\n${frame + 2} up ${x * 3} ${y * 3}\n`;
const shots = [
  ['title', 200, '', 3, 0.04],
  // Sales comes up at about frame 540 of a run started at 60.
  ['sales', 600, tap(60, PLAY) + tap(150, SKIP), 3, 0.04],
];
for (const [name, frame, input, maxMeanAbs, maxFarShare] of shots) {
  test(`the ${name} screen looks as it does natively`, async () => {
    const native = await nativeShot(name, frame, input);
    const web = await webShot(name, frame, input);
    const d = difference(native, web);
    writeReport(`shot-${name}`, { frame, meanAbs: +d.meanAbs.toFixed(2), farShare: +d.farShare.toFixed(4) });
    // A picture of where they differ, for a look when this fails.
    const diff = { width: web.width, height: web.height, data: Buffer.alloc(web.data.length) };
    for (let i = 0; i < web.width * web.height; i++) {
      const far = [0, 1, 2].some((c) => Math.abs(native.data[i * 4 + c] - web.data[i * 4 + c]) > 32);
      diff.data[i * 4] = far ? 255 : native.data[i * 4] >> 2;
      diff.data[i * 4 + 1] = far ? 0 : native.data[i * 4 + 1] >> 2;
      diff.data[i * 4 + 2] = far ? 0 : native.data[i * 4 + 2] >> 2;
      diff.data[i * 4 + 3] = 255;
    }
    writePng(path.join(outDir, `${name}-difference.png`), diff);
    assert.ok(d.meanAbs <= maxMeanAbs && d.farShare <= maxFarShare,
              `${name}: mean difference ${d.meanAbs.toFixed(2)} (at most ${maxMeanAbs}), ` +
              `${(d.farShare * 100).toFixed(2)}% of pixels far apart (at most ${maxFarShare * 100}%); ` +
              `see ${name}-native.png, ${name}-web.png and ${name}-difference.png in ${outDir}`);
  });
}
