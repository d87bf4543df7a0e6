// What the browser tests share: the browser, a phone-sized page, the server's address and the
// access log run.sh keeps.
import { chromium } from 'playwright-core';
import fs from 'node:fs';
import path from 'node:path';

export const baseUrl = process.env.ORVANE_WEB_URL;
export const outDir = process.env.ORVANE_WEB_OUT;
export const buildDir = process.env.ORVANE_BUILD_DIR;
const accessLog = path.join(process.env.ORVANE_WEB_TMP ?? '.', 'access.log');

if (!baseUrl) throw new Error('run these through tests/web/run.sh, which starts the server');

// A landscape phone: 812 x 375 CSS pixels at 3 device pixels each (2436 x 1125), touch only.
export const phone = {
  viewport: { width: 812, height: 375 },
  deviceScaleFactor: 3,
  hasTouch: true,
  isMobile: true,
};

export async function launch() {
  const args = ['--autoplay-policy=no-user-gesture-required', '--use-gl=angle', '--use-angle=swiftshader',
                '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return chromium.launch({ executablePath: process.env.ORVANE_CHROMIUM, headless: true, args, timeout: 30000 });
}

// A fresh phone page; console errors and page crashes are kept for the failure messages.
export async function phonePage(browser) {
  const context = await browser.newContext(phone);
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('console', (m) => { if (m.type() === 'error') problems.push(`console: ${m.text()}`); });
  page.on('crash', () => problems.push('the page crashed'));
  return { context, page, problems };
}

// Waits until window.orvane.state is one of `states`; the failure names what the page was doing.
export async function waitForState(page, states, timeout, problems = []) {
  const wanted = [].concat(states);
  try {
    await page.waitForFunction((w) => w.includes(window.orvane?.state), wanted, { timeout, polling: 50 });
  } catch (e) {
    const seen = await page.evaluate(() => JSON.stringify({ state: window.orvane?.state, error: window.orvane?.error,
                                                             frames: window.orvane?.frames })).catch(() => '?');
    throw new Error(`waited ${timeout} ms for state ${wanted.join('|')}, page has ${seen}` +
                    (problems.length ? `\n${problems.slice(-5).join('\n')}` : ''));
  }
}

// The server's access log lines since `from` (the log is written a few times a second).
export async function accessLines(from = 0) {
  await new Promise((r) => setTimeout(r, 600));
  const text = fs.existsSync(accessLog) ? fs.readFileSync(accessLog, 'utf8') : '';
  return text.split('\n').filter(Boolean).slice(from);
}

export function median(values) {
  const v = [...values].sort((a, b) => a - b);
  if (!v.length) return NaN;
  const m = v.length >> 1;
  return v.length % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

export function writeReport(name, figures) {
  const file = path.join(outDir, 'report.json');
  const all = fs.existsSync(file) ? JSON.parse(fs.readFileSync(file, 'utf8')) : {};
  all[name] = figures;
  fs.writeFileSync(file, JSON.stringify(all, null, 2) + '\n');
  console.log(`${name}: ${JSON.stringify(figures)}`);
}

export async function waitForFrame(page, frame, timeout = 60000) {
  await page.waitForFunction((f) => (window.orvane?.frames ?? 0) >= f, frame, { timeout, polling: 16 });
}

// The touches of a native input script ("FRAME down|move|up X Y [ID]", window pixels), other
// lines refused: the browser gets the same touches as the headless game.
export function parseInput(text) {
  const events = [];
  text.split('\n').forEach((raw, i) => {
    const line = raw.replace(/#.*/, '').trim();
    if (!line) return;
    const [frame, kind, x, y, id = '0'] = line.split(/\s+/);
    if (!['down', 'move', 'up'].includes(kind) || !(+frame >= 1) || isNaN(+x) || isNaN(+y))
      throw new Error(`input line ${i + 1}: only touches are played in the browser: '${raw}'`);
    events.push({ frame: +frame, kind, x: +x, y: +y, id: +id });
  });
  return events.sort((a, b) => a.frame - b.frame);
}

// Plays the touches as the page's frames come: an event of frame N goes in once frame N - 1
// has run, as the headless runner hands it over before frame N. Window pixels are divided by
// the device pixel ratio. Not to the frame exact: the page runs on its own clock meanwhile.
export async function playInput(page, events, devicePixelRatio = phone.deviceScaleFactor) {
  const cdp = await page.context().newCDPSession(page);
  const down = new Map();
  for (const e of events) {
    await waitForFrame(page, e.frame - 1);
    const point = { x: e.x / devicePixelRatio, y: e.y / devicePixelRatio, id: e.id };
    if (e.kind === 'up') down.delete(e.id); else down.set(e.id, point);
    const type = e.kind === 'down' ? 'touchStart' : e.kind === 'up' ? 'touchEnd' : 'touchMove';
    await cdp.send('Input.dispatchTouchEvent', { type, touchPoints: [...down.values()] });
  }
  await cdp.detach();
}
