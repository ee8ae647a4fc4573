// Shared set-up of the browser tests: one Chromium per test file, a context
// that keeps every request on this machine, and helpers that drive the
// console page the way a user does.
'use strict';

const assert = require('node:assert/strict');
const {execFileSync, spawn} = require('node:child_process');
const fs = require('node:fs');
const https = require('node:https');
const path = require('node:path');
const net = require('node:net');
const nodeTest = require('node:test');
const {chromium} = require('playwright-core');

const CONSOLE_PORT = 35001;
// The page is opened at the address the console prints, unless run.sh asks
// for another name of this machine (its pass from http://localhost).
const CONSOLE_HOST = process.env.CONSOLE_HOST || '127.0.0.1';
const CONSOLE_URL = `http://${CONSOLE_HOST}:${CONSOLE_PORT}`;
const TEST_AUTHORITY = path.join(__dirname, '../../scripts/test-authority');
const BOOTSTRAP_DIST = path.join(__dirname, 'node_modules/bootstrap/dist');
const CDN = 'https://cdn.jsdelivr.net/npm/bootstrap@5.3.0/dist/';
const CDN_FILES = {
  [`${CDN}css/bootstrap.min.css`]: ['css/bootstrap.min.css', 'text/css'],
  [`${CDN}js/bootstrap.bundle.min.js`]:
      ['js/bootstrap.bundle.min.js', 'text/javascript'],
};
// Every test loads the page, and with it these files, several times.
const cdnBodies = new Map();
function cdnBody(file) {
  if (!cdnBodies.has(file)) {
    cdnBodies.set(file, fs.readFileSync(path.join(BOOTSTRAP_DIST, file)));
  }
  return cdnBodies.get(file);
}

const FONT_HOSTS = new Set(['fonts.googleapis.com', 'fonts.gstatic.com']);
const LOOPBACK_HOSTS = new Set(['127.0.0.1', 'localhost', '[::1]']);

// run.sh's second pass sets PUBLIC_HOSTS=refused: every request that would
// leave the machine then fails at once, as without a network, and the page
// has to do with what the console serves itself.
const PUBLIC_HOSTS_REFUSED = process.env.PUBLIC_HOSTS === 'refused';

// A test takes a few seconds; a stuck one fails alone after this long.
const TEST_TIMEOUT_MS = 45000;

function test(name, body) {
  return nodeTest.test(name, {timeout: TEST_TIMEOUT_MS}, body);
}

const screenshotDir =
    process.env.SCREENSHOT_DIR || path.join(__dirname, 'screenshots');

// Requests to this machine go through untouched. Of those that would leave
// it, the page's public assets come from the installed packages and the
// fonts are left out, unless PUBLIC_HOSTS_REFUSED, when they all fail as
// without a network; anything else is refused and remembered in `blocked`,
// which every test must find empty.
async function routeOffline(context) {
  const blocked = [];
  const leavesMachine = (url) => !LOOPBACK_HOSTS.has(url.hostname);
  await context.route(leavesMachine, (route) => {
    const url = new URL(route.request().url());
    const cdnFile = CDN_FILES[url.href];
    const publicAsset = cdnFile || FONT_HOSTS.has(url.hostname);
    if (!publicAsset) {
      blocked.push(url.href);
      return route.abort('blockedbyclient');
    }
    if (PUBLIC_HOSTS_REFUSED) return route.abort('internetdisconnected');
    if (cdnFile) {
      // The page asks for them with crossorigin="anonymous" so that their
      // integrity is checked, which needs an answer that allows CORS: the
      // CDN's header, said here rather than left to Playwright, which adds
      // one to a fulfilled cross-origin answer that lacks it.
      return route.fulfill({
        status: 200,
        body: cdnBody(cdnFile[0]),
        contentType: cdnFile[1],
        headers: {'Access-Control-Allow-Origin': '*'},
      });
    }
    // The fonts are left out: their stylesheet is empty.
    const css = url.hostname === 'fonts.googleapis.com';
    return route.fulfill({
      status: 200,
      contentType: css ? 'text/css' : 'font/woff2',
      body: '',
    });
  });
  return blocked;
}

// Starts Chromium and a fresh context for one test file, with page
// addresses relative to `baseURL`. The returned `check()` belongs in
// afterEach: it fails the test on a refused outside request, a script error
// on the page or a script dialog (alert and kin).
async function startBrowser(baseURL = CONSOLE_URL) {
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
  const context = await browser.newContext({baseURL});
  const blocked = await routeOffline(context);
  const problems = [];
  context.on('page', (page) => {
    page.on('pageerror', (error) => problems.push(`page error: ${error}`));
    page.on('dialog', (dialog) => {
      problems.push(`script dialog: ${dialog.type()} ${dialog.message()}`);
      dialog.dismiss().catch(() => {});
    });
  });
  // Counts the dialog component's shown and hidden events, so that tests
  // can wait for its transitions to end.
  await context.addInitScript(() => {
    window.modalEvents = {shown: 0, hidden: 0};
    document.addEventListener('shown.bs.modal', () => modalEvents.shown++);
    document.addEventListener('hidden.bs.modal', () => modalEvents.hidden++);
  });
  return {
    browser,
    context,
    check() {
      const found =
          [...blocked.map((url) => `outside request: ${url}`), ...problems];
      blocked.length = 0;
      problems.length = 0;
      assert.deepEqual(found, []);
    },
  };
}

// Shows the page after a search by name; an empty term lists every row of
// the test directory.
async function searchByName(page, term = '') {
  await page.goto('/');
  if (term) await page.fill('input[name=search_term]', term);
  await page.selectOption('select[name=search_by]', 'Name');
  await Promise.all([
    page.waitForEvent('load'),
    page.click('form.search-form button[type=submit]'),
  ]);
}

// The results row whose Name cell reads exactly `name`.
function row(page, name) {
  return page.locator('tbody tr').filter({
    has: page.locator('td:nth-child(2)').getByText(name, {exact: true}),
  });
}

// Presses the "Ranges" button of the row named `name`.
function clickRanges(page, name) {
  return row(page, name).locator('td:nth-child(5) button').click();
}

function consoleLines(page) {
  return page.locator('#console-log span').allTextContents();
}

// Waits until the console log panel holds `count` lines.
async function waitForLines(page, count) {
  await page.waitForFunction(
      (n) => document.querySelectorAll('#console-log span').length >= n, count);
}

// Waits until the dialog component has finished showing (or hiding) the
// dialog `count` times since the page loaded.
async function waitForModal(page, event, count = 1) {
  await page.waitForFunction(([e, n]) => modalEvents[e] >= n, [event, count]);
}

// What the ranges dialog shows: the loading note's text (null when hidden),
// the badge texts, every element in the badge list, whether the empty note
// shows, and the export field.
function dialogState(page) {
  return page.evaluate(() => {
    const byId = (id) => document.getElementById(id);
    const shows = (id) => getComputedStyle(byId(id)).display !== 'none';
    return {
      loading: shows('ranges-loading') ? byId('ranges-loading').textContent :
                                         null,
      badges:
          [...byId('ranges-list').querySelectorAll('span.prefix-badge')].map(
              (badge) => badge.textContent),
      listElements: byId('ranges-list').querySelectorAll('*').length,
      empty: shows('ranges-empty'),
      exportAsn: byId('export-asn').value,
    };
  });
}

// Asks the prefix service at `url` (https://127.0.0.1:<port>), whose
// certificate `caFile` signed, `method` `target` on one of its control paths;
// resolves to the parsed JSON answer.
function askPrefixService(url, caFile, method, target) {
  const service = new URL(url);
  return new Promise((resolve, reject) => {
    const request = https.request(
        {
          host: service.hostname,
          port: service.port,
          method,
          path: target,
          ca: fs.readFileSync(caFile),
        },
        (response) => {
          let body = '';
          response.on('data', (chunk) => body += chunk);
          response.on('end', () => {
            try {
              assert.equal(response.statusCode, 200, body);
              resolve(JSON.parse(body));
            } catch (error) {
              reject(error);
            }
          });
        });
    request.on('error', reject);
    request.end();
  });
}

// Lets the prefix service answer the requests it holds for `resource`, once
// it holds at least one unless `wait` is false; resolves to their number.
async function releaseHeld(resource, wait = true) {
  const answer = await askPrefixService(
      process.env.PREFIX_SERVICE_URL, process.env.PREFIX_SERVICE_CA, 'POST',
      `/control/release?resource=${encodeURIComponent(resource)}` +
          (wait ? '' : '&wait=0'));
  return answer.released;
}

// Makes a test authority in `dir`/pki with scripts/test-authority and starts
// the prefix service named in $SERVE_PREFIXES_BINARY (run.sh sets it) with
// it and the further `args` (see serve-prefixes --help). Resolves to the
// console's settings for it (`env`), its address (`url`), `lookups()`,
// resolving to the resources it was asked for in order, and `stop()`.
async function startPrefixService(dir, args = []) {
  const binary = process.env.SERVE_PREFIXES_BINARY;
  assert.ok(
      binary, 'SERVE_PREFIXES_BINARY must name serve-prefixes (run.sh does)');
  const pki = path.join(dir, 'pki');
  execFileSync(TEST_AUTHORITY, [pki], {stdio: ['ignore', 'ignore', 'pipe']});
  const child = spawn(binary, ['--authority', pki, ...args], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const exited = new Promise((resolve) => child.on('exit', resolve));
  // It prints the console's settings, one a line, once it accepts
  // connections.
  let out = '';
  child.stdout.on('data', (data) => out += data);
  const settled = Date.now() + 10000;
  while (out.split('\n').length <= 3 && child.exitCode === null &&
         Date.now() < settled) {
    await sleep(20);
  }
  const env = Object.fromEntries(
      out.split('\n').filter(Boolean).map((line) => line.split(/=(.*)/s, 2)));
  if (!env.TESSARIN_PREFIX_CA_FILE) {
    child.kill('SIGKILL');
    await exited;
    assert.fail(`serve-prefixes did not start: ${out}`);
  }
  const url = `https://127.0.0.1:${env.TESSARIN_PREFIX_PORT}`;
  return {
    env,
    url,
    lookups: () => askPrefixService(
        url, env.TESSARIN_PREFIX_CA_FILE, 'GET', '/control/lookups'),
    async stop() {
      if (child.exitCode !== null || child.signalCode !== null) return;
      child.kill('SIGTERM');
      const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
      await exited;
      clearTimeout(timer);
    },
  };
}

function portFree(port) {
  return new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1');
    socket.on('connect', () => socket.destroy() || resolve(false));
    socket.on('error', () => resolve(true));
  });
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Starts the console named in $TESSARIN_DEV_BINARY (run.sh sets it) in
// `dir` with `env` and a stub xdg-open first on PATH, listening on `port`
// (its own TESSARIN_PORT unless it is the fixed one). The fixed port is
// shared with other tests: wait for it, and start again when another
// program took it first.
async function startConsole(dir, env = {}, port = CONSOLE_PORT) {
  if (port !== CONSOLE_PORT) env = {...env, TESSARIN_PORT: String(port)};
  const binary = process.env.TESSARIN_DEV_BINARY;
  assert.ok(binary, 'TESSARIN_DEV_BINARY must name tessarin-dev (run.sh does)');
  const bin = path.join(dir, 'bin');
  fs.mkdirSync(bin);
  fs.writeFileSync(path.join(bin, 'xdg-open'), '#!/bin/sh\nexit 0\n');
  fs.chmodSync(path.join(bin, 'xdg-open'), 0o755);
  const deadline = Date.now() + 60000;
  for (;;) {
    while (!await portFree(port)) {
      assert.ok(Date.now() < deadline, `port ${port} stayed busy for 60 s`);
      await sleep(200);
    }
    const child = spawn(binary, [], {
      cwd: dir,
      env: {...process.env, ...env, PATH: `${bin}:${process.env.PATH}`},
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    const console = {child, out: '', err: '', exited: null};
    child.stdout.on('data', (data) => console.out += data);
    child.stderr.on('data', (data) => console.err += data);
    const exited = new Promise((resolve) => child.on('exit', resolve));
    exited.then((status) => console.exited = status);
    const settled = Date.now() + 10000;
    while (!/Running on|Could not bind/.test(console.err) &&
           console.exited === null && Date.now() < settled) {
      await sleep(50);
    }
    if (console.err.includes('Running on')) return console;
    child.kill('SIGKILL');
    await exited;
    assert.ok(
        Date.now() < deadline, `the console did not start: ${console.err}`);
  }
}

// A loopback port that nothing listens on at the moment.
function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const {port} = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Interrupts a console from startConsole and waits for it to end.
// A screenshot of the whole page into `file`. The theme makes the body the
// scrolling box, so that a full-page shot would hold one screen of it: the
// window grows to the page's height for the shot and is given back after.
async function pageShot(page, file) {
  const viewport = page.viewportSize();
  await page.setViewportSize({
    width: viewport.width,
    height: await page.evaluate(() => Math.max(
        document.body.scrollHeight, document.documentElement.scrollHeight)),
  });
  await page.screenshot({path: file});
  await page.setViewportSize(viewport);
}

async function stopConsole(console) {
  if (console.exited !== null) return;
  const exited = new Promise((resolve) => console.child.on('exit', resolve));
  console.child.kill('SIGINT');
  const timer = setTimeout(() => console.child.kill('SIGKILL'), 5000);
  await exited;
  clearTimeout(timer);
}

module.exports = {
  CONSOLE_HOST,
  CONSOLE_URL,
  PUBLIC_HOSTS_REFUSED,
  BOOTSTRAP_DIST,
  CDN_FILES,
  startConsole,
  stopConsole,
  freePort,
  test,
  screenshotDir,
  pageShot,
  startBrowser,
  searchByName,
  row,
  clickRanges,
  consoleLines,
  waitForLines,
  waitForModal,
  dialogState,
  releaseHeld,
  startPrefixService,
};
