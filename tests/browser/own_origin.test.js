// The console answers its own page, at the origin the page was opened at,
// and refuses what another site's page makes the browser send it; a link
// from elsewhere still opens it. Also the table export, whose form posts
// the search on show to the console.
// browser test: also from localhost
// browser test: also with the public hosts refused
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const {after, afterEach, before} = require('node:test');
const h = require('./harness');

const {test} = h;

let session;
before(async () => session = await h.startBrowser());
afterEach(() => session.check());
after(() => session.browser.close());

test(`the page opens at ${h.CONSOLE_URL}`, async () => {
  const page = await session.context.newPage();
  try {
    const response = await page.goto('/');
    assert.equal(response.status(), 200);
    // The console listens on 127.0.0.1 only: whatever else the browser
    // tries first for "localhost", this is where the page came from.
    assert.deepEqual(
        await response.serverAddr(), {ipAddress: '127.0.0.1', port: 35001});
    assert.equal(await page.locator('h1').textContent(), 'TESSARIN');
  } finally {
    await page.close();
  }
});

test('the table export saves the rows of the search on show', async () => {
  const page = await session.context.newPage();
  try {
    await h.searchByName(page, 'prefix');
    assert.equal(await page.locator('tbody tr').count(), 3);
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      page.click('form[action="/export_csv"] button[type=submit]'),
    ]);
    assert.equal(download.url(), `${h.CONSOLE_URL}/export_csv`);
    assert.equal(download.suggestedFilename(), 'asn_results.csv');
    assert.equal(
        fs.readFileSync(await download.path(), 'utf8'),
        'ASN,Name,Type,Location\r\n' +
            'AS64496,Three prefixes,Transit,Testland\r\n' +
            'AS64497,One prefix,Access,Testland\r\n' +
            'AS64498,No prefixes,Content,Testland\r\n');
  } finally {
    await page.close();
  }
});

// A page of another site, served here in place of the real one: a form
// that posts a search to the console and a link to it.
const FOREIGN_PAGE = 'https://foreign.example/';
const foreignPage = `<!doctype html><title>Foreign</title>
<form method="POST" action="${h.CONSOLE_URL}/export_csv">
  <input name="search_term" value=""><input name="search_by" value="Name">
  <button type="submit">Post</button>
</form>
<a href="${h.CONSOLE_URL}/">Open the console</a>`;

test('a form of another site is refused, its link is followed', async () => {
  const page = await session.context.newPage();
  try {
    await page.route(
        FOREIGN_PAGE,
        (route) => route.fulfill(
            {status: 200, contentType: 'text/html', body: foreignPage}));
    await page.goto(FOREIGN_PAGE);
    const [posted] = await Promise.all([
      page.waitForResponse(`${h.CONSOLE_URL}/export_csv`),
      page.click('button[type=submit]'),
    ]);
    assert.equal(posted.status(), 403);
    await page.waitForURL(`${h.CONSOLE_URL}/export_csv`);
    assert.match(
        await page.locator('body').textContent(),
        /This console answers requests from its own page only\./);

    await page.goto(FOREIGN_PAGE);
    const [opened] = await Promise.all([
      page.waitForResponse(`${h.CONSOLE_URL}/`),
      page.click('a'),
    ]);
    assert.equal(opened.status(), 200);
    await page.waitForURL(`${h.CONSOLE_URL}/`);
    assert.equal(await page.locator('h1').textContent(), 'TESSARIN');
  } finally {
    await page.close();
  }
});
