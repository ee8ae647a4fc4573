// The ranges dialog and the console log lines that its lookups write, driven
// through the "Ranges" buttons of real directory rows.
// browser test: also from localhost
// browser test: also with the public hosts refused
'use strict';

const assert = require('node:assert/strict');
const {after, afterEach, before} = require('node:test');
const h = require('./harness');

const {test} = h;

const INITIAL_LINES =
    ['[INIT] Tessarin systems active.', '[READY] Awaiting command input...'];
// clang-format off
const THREE = ['192.0.2.0/24', '2001:db8::/32', '192.0.2.0/24'];
const listed = (badges) =>
    ({loading: null, badges, listElements: badges.length, empty: false});
const EMPTY = {loading: null, badges: [], listElements: 0, empty: true};
const FAILED =
    {loading: 'Error fetching data.', badges: [], listElements: 0, empty: false};
const NOT_JSON = '<!doctype html><title>Oops</title><p>Not JSON at all</p>';

// `shown` is the row's ASN cell, `request` the path segment the page asks
// for, `exportAsn` the export form's field; `notJson` answers the lookup
// with an HTML page instead of the console's document.
const cases = [
  {name: 'Three prefixes', shown: 'AS64496', request: 'AS64496',
   dialog: listed(THREE), exportAsn: 'AS64496',
   line: '[INFO] 3 prefixes retrieved for AS64496'},
  {name: 'One prefix', shown: 'AS64497', request: 'AS64497',
   dialog: listed(['198.51.100.0/24']), exportAsn: 'AS64497',
   line: '[INFO] 1 prefixes retrieved for AS64497'},
  {name: 'No prefixes', shown: 'AS64498', request: 'AS64498', dialog: EMPTY,
   exportAsn: 'AS64498', line: '[WARN] No ranges found for AS64498'},
  {name: 'Digits only', shown: '64496', request: 'AS64496',
   dialog: listed(THREE), exportAsn: '64496',
   line: '[INFO] 3 prefixes retrieved for AS64496'},
  {name: 'Lower-case as', shown: 'as64497', request: 'as64497', dialog: EMPTY,
   exportAsn: 'as64497', line: '[WARN] No ranges found for as64497'},
  {name: 'Blanks around', shown: '  AS64496 ', request: 'AS64496',
   dialog: listed(THREE), exportAsn: '  AS64496 ',
   line: '[INFO] 3 prefixes retrieved for AS64496'},
  {name: 'Blanks around', notJson: true, shown: '  AS64496 ',
   request: 'AS64496', dialog: FAILED, exportAsn: '  AS64496 ',
   line: '[ERROR] Failed to retrieve ranges for   AS64496 '},
  {name: 'Empty ASN', shown: '', request: 'AS', dialog: EMPTY, exportAsn: '',
   line: '[WARN] No ranges found for AS'},
  {name: 'Null ASN', shown: 'None', request: 'ASNone', dialog: EMPTY,
   exportAsn: 'None', line: '[WARN] No ranges found for ASNone'},
  {name: 'Slash in ASN', shown: 'AS1/2', request: 'AS1%2F2', dialog: FAILED,
   exportAsn: 'AS1/2', line: '[ERROR] Failed to retrieve ranges for AS1/2'},
  {name: 'Markup in ASN', shown: 'AS<b>64499', request: 'AS%3Cb%3E64499',
   dialog: listed(['<img src=x onerror=alert(1)>',
                   '<b>203.0.113.0/24</b> & more']),
   exportAsn: 'AS<b>64499',
   line: '[INFO] 2 prefixes retrieved for AS<b>64499'},
];
// clang-format on

let session;
before(async () => session = await h.startBrowser());
afterEach(() => session.check());
after(() => session.browser.close());

// Elements on the page apart from the dialog component's backdrop.
const elementCount = (page) => page.evaluate(
    () => document.querySelectorAll('body *:not(.modal-backdrop)').length);

for (const c of cases) {
  const title = `${c.name}${c.notJson ? ', answer not JSON' : ''}: ` +
      JSON.stringify(c.shown);
  test(title, async () => {
    const page = await session.context.newPage();
    try {
      const requests = [];
      page.on('request', (request) => {
        if (request.url().includes('/ranges_json/'))
          requests.push(request.url());
      });
      const consoleErrors = [];
      page.on('console', (message) => {
        if (message.type() === 'error') consoleErrors.push(message.text());
      });
      if (c.notJson) {
        await page.route(
            '**/ranges_json/**',
            (route) => route.fulfill(
                {status: 200, contentType: 'text/html', body: NOT_JSON}));
      }
      await h.searchByName(page);
      const row = h.row(page, c.name);
      assert.equal(await row.locator('td').first().textContent(), c.shown);
      const elementsBefore = await elementCount(page);

      await h.clickRanges(page, c.name);
      await h.waitForModal(page, 'shown');
      await h.waitForLines(page, 3);

      assert.deepEqual(await h.consoleLines(page), [...INITIAL_LINES, c.line]);
      assert.deepEqual(requests, [`${h.CONSOLE_URL}/ranges_json/${c.request}`]);
      assert.deepEqual(
          await h.dialogState(page), {...c.dialog, exportAsn: c.exportAsn});
      // Badges and the console line are the only new elements: markup in a
      // prefix or an ASN never turns into elements of its own.
      assert.equal(
          await elementCount(page) - elementsBefore,
          c.dialog.badges.length + 1);
      assert.equal(await page.locator('#rangesModal').isVisible(), true);
      const failed = c.line.startsWith('[ERROR]');
      assert.equal(
          consoleErrors.some((text) => /JSON/.test(text)), failed,
          `developer console: ${JSON.stringify(consoleErrors)}`);
    } finally {
      await page.close();
    }
  });
}

// Each closing leaves a request running; the answer that comes afterwards
// still fills the hidden dialog and writes its line. The opening before it
// leaves the dialog listed, failed or empty, so the slow opening also shows
// that every state is reset.
const closings = [
  {
    how: 'Escape key',
    first: 'Three prefixes',
    close: (page) => page.keyboard.press('Escape')
  },
  {
    how: 'close button',
    first: 'Slash in ASN',
    close: (page) => page.click('#rangesModal .btn-close')
  },
  {
    how: 'backdrop',
    first: 'No prefixes',
    close: (page) => page.mouse.click(8, 8)
  },
];

for (const c of closings) {
  test(`answer after closing with the ${c.how}`, async () => {
    const page = await session.context.newPage();
    try {
      await h.searchByName(page);
      await h.clickRanges(page, c.first);
      await h.waitForModal(page, 'shown', 1);
      await h.waitForLines(page, 3);
      await c.close(page);
      await h.waitForModal(page, 'hidden', 1);

      await h.clickRanges(page, 'Slow answer');
      await h.waitForModal(page, 'shown', 2);
      assert.deepEqual(await h.dialogState(page), {
        loading: 'Querying the database archives...',
        badges: [],
        listElements: 0,
        empty: false,
        exportAsn: 'AS64510',
      });
      await c.close(page);
      await h.waitForModal(page, 'hidden', 2);
      assert.equal(await page.locator('#rangesModal').isVisible(), false);
      assert.equal((await h.consoleLines(page)).length, 3);

      assert.equal(await h.releaseHeld('AS64510'), 1);
      await h.waitForLines(page, 4);
      assert.equal(
          (await h.consoleLines(page))[3],
          '[INFO] 1 prefixes retrieved for AS64510');
      assert.deepEqual(await h.dialogState(page), {
        ...listed(['203.0.113.0/24']),
        exportAsn: 'AS64510',
      });
      assert.equal(await page.locator('#rangesModal').isVisible(), false);
    } finally {
      await page.close();
      // A test that failed early leaves its request held; the next one
      // counts what it releases.
      await h.releaseHeld('AS64510', false);
    }
  });
}
