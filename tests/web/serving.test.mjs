// How a real browser takes what orvane-server hands out from a web root (run on the small site
// in fixtures/site): the module instantiates only as application/wasm, the precompressed script
// and the page packed on the fly are unpacked, the API answers on the same origin, and a reload
// asks for the page again (304) but not for the file whose name carries its hash.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { accessLines, baseUrl, launch, phonePage, waitForState } from './lib.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

test('the page, its module and the API come from one origin with the right headers', async () => {
  const { context, page, problems } = await phonePage(browser);
  const responses = new Map();
  page.on('response', (r) => responses.set(new URL(r.url()).pathname, r));

  await page.goto(baseUrl, { waitUntil: 'load' });
  await waitForState(page, 'title', 15000, problems);
  const state = await page.evaluate(() => window.orvane);
  assert.equal(state.sum, 5, 'the wasm module ran');
  assert.match(state.identity ?? '', /\S/, 'the API answered the page');

  const header = async (p, name) => (await responses.get(p)?.allHeaders())?.[name];
  const cases = [
    // path, content type, encoding, cache
    ['/', 'text/html; charset=utf-8', 'gzip', 'no-cache'],
    ['/app.js', 'text/javascript; charset=utf-8', 'gzip', 'no-cache'],
    ['/add.5e1f0c9a.wasm', 'application/wasm', undefined, 'public, max-age=31536000, immutable'],
    ['/style.css', 'text/css; charset=utf-8', undefined, 'no-cache'],
  ];
  for (const [p, type, encoding, cache] of cases) {
    assert.ok(responses.has(p), `the browser asked for ${p}`);
    assert.equal(responses.get(p).status(), 200, p);
    assert.equal(await header(p, 'content-type'), type, p);
    assert.equal(await header(p, 'content-encoding'), encoding, p);
    assert.equal(await header(p, 'cache-control'), cache, p);
  }
  assert.equal(await header('/api/identity/create', 'content-type'), 'application/json');

  const before = (await accessLines()).length;
  await page.reload({ waitUntil: 'load' });
  await waitForState(page, 'title', 15000, problems);
  const again = (await accessLines(before)).map((l) => l.split(' ').slice(2, 5).join(' '));
  assert.ok(again.includes('GET / 304'), `the page is checked again with its ETag: ${again.join('; ')}`);
  assert.ok(!again.some((l) => l.includes('.wasm')), `the hashed module comes from the cache: ${again.join('; ')}`);
  assert.deepEqual(problems, []);
  await context.close();
});

test('paths outside the root and unknown files are not found in the browser either', async () => {
  const { context, page } = await phonePage(browser);
  await page.goto(baseUrl, { waitUntil: 'load' });
  const statuses = await page.evaluate(async (targets) => {
    const out = {};
    for (const t of targets) out[t] = (await fetch(t)).status;
    return out;
  }, ['/%2e%2e/%2e%2e/etc/passwd', '/..%2f..%2fetc%2fpasswd', '/missing.js', '/.hidden']);
  for (const [t, status] of Object.entries(statuses)) assert.equal(status, 404, t);
  await context.close();
});
