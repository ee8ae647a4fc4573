// The console log panel over many lookups: every line kept, in order, with
// the newest in view, and the panel's height unchanged.
'use strict';

const assert = require('node:assert/strict');
const {after, afterEach, before} = require('node:test');
const h = require('./harness');

const {test} = h;

let session;
before(async () => session = await h.startBrowser());
afterEach(() => session.check());
after(() => session.browser.close());

test('many lookups keep every line and show the newest', async () => {
  const page = await session.context.newPage();
  try {
    await page.goto('/');
    // Alternates a listed and an unlisted ASN so that the two kinds of line
    // interleave; each lookup ends before the next starts, which fixes the
    // order of the lines. The dialog stays open throughout, as the page's
    // own function is called for each lookup.
    const asns = Array.from(
        {length: 30}, (_, i) => (i % 2 ? `AS${65001 + i}` : '64496'));
    await page.evaluate(async (list) => {
      for (const asn of list) {
        const lines = document.querySelectorAll('#console-log span').length;
        openRangesModal(asn);
        while (document.querySelectorAll('#console-log span').length ===
               lines) {
          await new Promise((resolve) => setTimeout(resolve, 5));
        }
      }
    }, asns);

    const expected = [
      '[INIT] Tessarin systems active.',
      '[READY] Awaiting command input...',
      ...asns.map(
          (asn) =>
              (asn === '64496' ? '[INFO] 3 prefixes retrieved for AS64496' :
                                 `[WARN] No ranges found for ${asn}`)),
    ];
    assert.deepEqual(await h.consoleLines(page), expected);

    const panel = await page.evaluate(() => {
      const log = document.getElementById('console-log');
      return {
        scrollTop: log.scrollTop,
        clientHeight: log.clientHeight,
        scrollHeight: log.scrollHeight,
        height: log.getBoundingClientRect().height,
      };
    });
    // Scrolled to the end, and far enough to tell.
    const belowView = panel.scrollHeight - panel.scrollTop - panel.clientHeight;
    assert.ok(Math.abs(belowView) <= 1, JSON.stringify(panel));
    assert.ok(
        panel.scrollHeight > 3 * panel.clientHeight, JSON.stringify(panel));
    assert.equal(panel.height, 120);
    // The newest line is inside the panel's visible box.
    const [last, box] = await Promise.all([
      page.locator('#console-log span').last().boundingBox(),
      page.locator('#console-log').boundingBox(),
    ]);
    assert.ok(
        last.y >= box.y && last.y + last.height <= box.y + box.height,
        JSON.stringify({last, box}));
  } finally {
    await page.close();
  }
});
