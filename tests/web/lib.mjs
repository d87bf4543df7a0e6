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
