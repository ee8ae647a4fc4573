// Times the search of every row in headless Chromium: from submitting the
// empty search on the page at each URL to the parsed result page
// (DOMContentLoaded), as the browser's own navigation timing reports it.
// The URLs take turns, so that a change in the machine's load meets them
// alike.
//   node bench/browser_page.js RUNS URL...
// Prints one JSON object: {"<url>": {"seconds": [...], "rows": N}, ...}.
// Needs the browser tests' npm packages (tests/browser/node_modules).
'use strict';

const h = require('../tests/browser/harness');

// One load: seconds to DOMContentLoaded and the rows shown.
async function load(session, url) {
  const page = await session.context.newPage();
  page.setDefaultTimeout(600000);
  await page.goto(`${url}/`);
  await Promise.all([
    page.waitForEvent('domcontentloaded'),
    page.click('form.search-form button[type=submit]'),
  ]);
  const timing = await page.evaluate(() => {
    const [navigation] = performance.getEntriesByType('navigation');
    return {
      milliseconds: navigation.domContentLoadedEventEnd,
      rows: document.querySelectorAll('tbody tr').length,
    };
  });
  await page.close();
  return {seconds: timing.milliseconds / 1000, rows: timing.rows};
}

async function main() {
  const runs = Number(process.argv[2]);
  const urls = process.argv.slice(3);
  const session = await h.startBrowser(urls[0]);
  const results = Object.fromEntries(urls.map((url) => [url, {seconds: []}]));
  try {
    for (let run = 0; run < runs; ++run) {
      for (const url of urls) {
        const {seconds, rows} = await load(session, url);
        results[url].seconds.push(seconds);
        results[url].rows = rows;
      }
    }
    session.check();
  } finally {
    await session.browser.close();
  }
  console.log(JSON.stringify(results));
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
