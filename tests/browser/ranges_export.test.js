// The ranges export form, which posts the dialog's raw ASN into a new tab,
// and screenshots of the page with results and of the open dialog.
// browser test: also from localhost
// browser test: also with the public hosts refused
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const {after, afterEach, before} = require('node:test');
const h = require('./harness');

const {test} = h;

let session;
before(async () => session = await h.startBrowser());
afterEach(() => session.check());
after(() => session.browser.close());

async function openDialog(page, name) {
  await h.clickRanges(page, name);
  await h.waitForModal(page, 'shown');
  await h.waitForLines(page, 3);
}

// The server normalizes the posted ASN on its own side, so both rows name
// the same file; the form must post the ASN exactly as the row holds it.
const exportCases = [
  {name: 'Digits only', posted: '64496'},
  {name: 'Blanks around', posted: '  AS64496 '},
];

// The first download of any page of the context. Chromium reports a download
// that a new tab turned into on the tab that opened it, but either will do.
function nextDownload(context) {
  return new Promise((resolve) => {
    const pages = [];
    const found = (download) => {
      context.off('page', watch);
      for (const page of pages) page.off('download', found);
      resolve(download);
    };
    const watch = (page) => {
      pages.push(page);
      page.on('download', found);
    };
    context.pages().forEach(watch);
    context.on('page', watch);
  });
}

for (const c of exportCases) {
  test(`export posts the raw ASN ${JSON.stringify(c.posted)}`, async () => {
    const page = await session.context.newPage();
    // The tab closes as soon as its answer turns out to be a download, which
    // can be before the browser reports the answer; so the answer is fetched
    // here, from the same request, and handed on to the tab unchanged.
    const answers = [];
    const exportRoute = '**/export_ranges_csv';
    await session.context.route(exportRoute, async (route) => {
      const response = await route.fetch();
      answers.push({
        request: route.request(),
        status: response.status(),
        headers: response.headers(),
      });
      await route.fulfill({response});
    });
    try {
      await h.searchByName(page);
      await openDialog(page, c.name);

      const download = nextDownload(session.context);
      const newTab = session.context.waitForEvent('page');
      await page.click('#exportRangesForm button[type=submit]');
      const [file, tab] = await Promise.all([download, newTab]);

      // The post went to a new tab, opened by the console page.
      assert.equal(await tab.opener(), page);
      assert.equal(answers.length, 1);
      const [{request, status, headers}] = answers;
      assert.equal(request.method(), 'POST');
      assert.equal(request.isNavigationRequest(), true);
      assert.deepEqual(
          [...new URLSearchParams(request.postData())], [['asn', c.posted]]);
      assert.equal(status, 200);
      assert.match(headers['content-type'], /^text\/csv\b/);
      assert.equal(
          headers['content-disposition'],
          'attachment;filename=AS64496_prefixes.csv');
      assert.equal(file.suggestedFilename(), 'AS64496_prefixes.csv');
      assert.equal(
          fs.readFileSync(await file.path(), 'utf8'),
          'ASN,Prefix\r\nAS64496,192.0.2.0/24\r\n' +
              'AS64496,2001:db8::/32\r\nAS64496,192.0.2.0/24\r\n');
    } finally {
      await session.context.unroute(exportRoute);
      await page.close();
    }
  });
}

test('screenshots of the results and of the open dialog', async () => {
  const page = await session.context.newPage();
  try {
    // Tall enough for the whole panel: the page scrolls inside its body
    // (height 100% with overflow set on html and body), which a full-page
    // capture does not follow.
    await page.setViewportSize({width: 1280, height: 1400});
    await h.searchByName(page);
    const shots = {
      results: path.join(h.screenshotDir, 'results.png'),
      dialog: path.join(h.screenshotDir, 'ranges-dialog.png'),
    };
    await page.screenshot({path: shots.results});
    await openDialog(page, 'Three prefixes');
    assert.equal(await page.locator('#ranges-list .prefix-badge').count(), 3);
    await page.screenshot({path: shots.dialog});
    for (const file of Object.values(shots)) {
      const png = fs.readFileSync(file);
      assert.ok(png.length > 10000, `${file}: ${png.length} bytes`);
      assert.equal(png.subarray(1, 4).toString(), 'PNG', file);
    }
  } finally {
    await page.close();
  }
});
