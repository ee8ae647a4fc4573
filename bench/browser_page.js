// Times the search of every row in headless Chromium: from submitting the
// empty search on the page at URL to the parsed result page
// (DOMContentLoaded), as the browser's own navigation timing reports it.
//   node bench/browser_page.js URL RUNS
// Prints one JSON object: {"seconds": [...], "rows": N}. Needs the browser
// tests' npm packages (tests/browser/node_modules).
'use strict';

const h = require('../tests/browser/harness');

async function main() {
  const [url, runs] = [process.argv[2], Number(process.argv[3] || 1)];
  const session = await h.startBrowser(url);
  const seconds = [];
  let rows = 0;
  try {
    for (let run = 0; run < runs; ++run) {
      const page = await session.context.newPage();
      await page.goto('/');
      await Promise.all([
        page.waitForEvent('domcontentloaded', {timeout: 600000}),
        page.click('form.search-form button[type=submit]'),
      ]);
      const timing = await page.evaluate(() => {
        const [navigation] = performance.getEntriesByType('navigation');
        return {
          milliseconds: navigation.domContentLoadedEventEnd,
          rows: document.querySelectorAll('tbody tr').length,
        };
      });
      seconds.push(timing.milliseconds / 1000);
      rows = timing.rows;
      await page.close();
    }
    session.check();
  } finally {
    await session.browser.close();
  }
  console.log(JSON.stringify({seconds, rows}));
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
