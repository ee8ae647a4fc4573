// The address search as a user makes it: addresses typed into the search
// field with the "IP" field chosen, the lines that say what each matched,
// the origins' rows, and the ranges dialog opened from one of them.
// browser test: also from localhost
// browser test: also with the public hosts refused
'use strict';

const assert = require('node:assert/strict');
const {after, afterEach, before} = require('node:test');
const h = require('./harness');

const {test} = h;

let session;
before(async () => session = await h.startBrowser());
afterEach(() => session.check());
after(() => session.browser.close());

async function searchByAddress(page, term) {
  await page.goto('/');
  await page.fill('input[name=search_term]', term);
  await page.selectOption('select[name=search_by]', 'IP');
  await Promise.all([
    page.waitForEvent('load'),
    page.click('form.search-form button[type=submit]'),
  ]);
}

const cells = (page) => page.locator('tbody tr').evaluateAll(
    (rows) => rows.map(
        (row) => [...row.querySelectorAll('td')].slice(0, 4).map(
            (cell) => cell.textContent)));

test('an address search shows its lines and origins, then their ranges',
     async () => {
       const page = await session.context.newPage();
       try {
         await searchByAddress(
             page, '192.0.2.7, 2001:db8::1 203.0.113.9 198.18.0.1');
         assert.deepEqual(
             await page.locator('#address-lines li').allTextContents(), [
               '192.0.2.7: 192.0.2.0/24, origin AS64496, seen by 300 ' +
                   'peers, RPKI valid; ROA covering it: 192.0.2.0/24 up to ' +
                   '/24 for AS64496 (ripe)',
               '2001:db8::1: 2001:db8::/32, origin AS64496, seen by 80 ' +
                   'peers, RPKI not found; no ROA covers it',
               // An invalid route says why, with the ROA that decided it.
               '203.0.113.9: 203.0.113.0/24, origin AS64500, seen by 20 ' +
                   'peers, RPKI invalid: AS64500 is not authorised (ROAs: ' +
                   '203.0.113.0/24 up to /24 for AS64511 (apnic)); ROA ' +
                   'covering it: 203.0.113.0/24 up to /24 for AS64511 (apnic)',
               '198.18.0.1: no visible route covers it; no ROA covers it',
             ]);
         // One row per origin, ascending; the first stored form of 64496
         // in the table, and an empty row for the origin it lacks.
         assert.deepEqual(await cells(page), [
           ['AS64496', 'Three prefixes', 'Transit', 'Testland'],
           ['AS64500', '', '', ''],
         ]);
         assert.equal(
             await page.locator('form.search-form select').inputValue(), 'IP');
         assert.equal(
             await page.locator('form.search-form input[name=search_term]')
                 .inputValue(),
             '192.0.2.7, 2001:db8::1 203.0.113.9 198.18.0.1');

         await h.clickRanges(page, 'Three prefixes');
         await h.waitForModal(page, 'shown');
         await h.waitForLines(page, 3);
         const state = await h.dialogState(page);
         assert.deepEqual(
             state.badges, ['192.0.2.0/24', '2001:db8::/32', '192.0.2.0/24']);
         assert.equal(state.exportAsn, 'AS64496');
         assert.deepEqual(
             (await h.consoleLines(page)).slice(2),
             ['[INFO] 3 prefixes retrieved for AS64496']);
         await h.pageShot(page, `${h.screenshotDir}/address_search.png`);
       } finally {
         await page.close();
       }
     });

test('an exchange port names the exchange and its member, whose link ' +
         'opens its AS page',
     async () => {
       const page = await session.context.newPage();
       try {
         await searchByAddress(page, '185.1.0.7 2001:7f8:1::9');
         assert.deepEqual(
             await page.locator('#address-lines li').allTextContents(), [
               '185.1.0.7: in IX peering LAN 185.1.0.0/24 of Example-IX, ' +
                   'Frankfurt, DE; port of AS64496 Three prefixes, 100 ' +
                   'Gbit/s, route-server peer; no visible route covers it; ' +
                   'no ROA covers it',
               '2001:7f8:1::9: in IX peering LAN 2001:7f8:1::/64 of ' +
                   'Example-IX, Frankfurt, DE; no visible route covers it; ' +
                   'no ROA covers it',
             ]);
         // The member's row in the table, as an origin's would be.
         assert.deepEqual(
             await cells(page),
             [['AS64496', 'Three prefixes', 'Transit', 'Testland']]);
         const member =
             page.locator('#address-lines li').first().locator('a');
         assert.equal(await member.textContent(), 'AS64496');
         await Promise.all([page.waitForEvent('load'), member.click()]);
         assert.equal(new URL(page.url()).pathname, '/as/64496');
         assert.equal(
             await page.locator('h2.as-heading').textContent(),
             'AS64496 — Three prefixes');
       } finally {
         await page.close();
       }
     });

test('a term that is not an address gets a notice naming it', async () => {
  const page = await session.context.newPage();
  try {
    await searchByAddress(page, '192.0.2.7 1.2.3');
    assert.equal(
        await page.locator('#address-notice').textContent(),
        'Not an IP address or prefix: "1.2.3". Nothing was searched.');
    assert.deepEqual(await cells(page), [['No results found.']]);
  } finally {
    await page.close();
  }
});
