// The page's Bootstrap stylesheet and script bundle carry the sha384 of the
// npm package bootstrap@5.3.0's files, and the browser holds the bytes it
// is served to them: it runs those very bytes and refuses any others.
'use strict';

const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const {after, afterEach, before} = require('node:test');
const h = require('./harness');

const {test} = h;

// Each Bootstrap file: its path in the package and the element and
// attribute that name it on the page.
const cases = [
  {file: 'css/bootstrap.min.css', tag: 'link', attribute: 'href'},
  {file: 'js/bootstrap.bundle.min.js', tag: 'script', attribute: 'src'},
];

function integrityOf(bytes) {
  return 'sha384-' + crypto.createHash('sha384').update(bytes).digest('base64');
}

function packageFile(file) {
  return fs.readFileSync(path.join(h.BOOTSTRAP_DIST, file));
}

// What the loaded page holds of Bootstrap: whether the stylesheet applies
// (its palette is defined; a link whose copy failed to load after its
// public file was refused still holds an empty sheet), and whether the
// script bundle ran.
function bootstrapState(page) {
  return page.evaluate(() => {
    const root = getComputedStyle(document.documentElement);
    return {
      stylesheet: root.getPropertyValue('--bs-blue').trim() === '#0d6efd',
      script: typeof window.bootstrap === 'object',
    };
  });
}

let session;
before(async () => session = await h.startBrowser());
afterEach(() => session.check());
after(() => session.browser.close());

test(
    'The served page names the hashes of the Bootstrap package files',
    async () => {
      const answer = await fetch(h.CONSOLE_URL + '/');
      assert.equal(answer.status, 200);
      const html = await answer.text();
      for (const {file, tag, attribute} of cases) {
        const expected = {
          url: Object.keys(h.CDN_FILES)
                   .find((url) => h.CDN_FILES[url][0] === file),
          integrity: integrityOf(packageFile(file)),
          crossorigin: 'anonymous',
        };
        const element = html.match(
            new RegExp(`<${tag}\\b[^>]*\\b${attribute}="[^"]*${file}"[^>]*>`));
        assert.ok(element, `no <${tag}> for ${file} on the page`);
        const value = (name) =>
            (element[0].match(new RegExp(`\\b${name}="([^"]*)"`)) || [])[1];
        assert.deepEqual(
            {
              url: value(attribute),
              integrity: value('integrity'),
              crossorigin: value('crossorigin'),
            },
            expected, element[0]);
      }
    });

test('The browser runs the package files and the dialog works', async () => {
  const page = await session.context.newPage();
  try {
    await h.searchByName(page, 'Three prefixes');
    assert.deepEqual(
        await bootstrapState(page), {stylesheet: true, script: true});
    await h.clickRanges(page, 'Three prefixes');
    await h.waitForModal(page, 'shown');
    assert.ok(await page.locator('#rangesModal').isVisible());
  } finally {
    await page.close();
  }
});

// A public file that differs by one byte is refused; the page then falls
// back to the console's copies, which the same hashes let through, and
// with those refused too nothing of Bootstrap runs.
const alteredCases = [
  {
    copies: 'served',
    state: {stylesheet: true, script: true},
    errors: [],
  },
  {
    copies: 'refused',
    state: {stylesheet: false, script: false},
    // The page's own script then stops where it first needs Bootstrap.
    errors: ['bootstrap is not defined'],
  },
];

for (const c of alteredCases) {
  test(
      `The browser refuses Bootstrap files that differ by one byte, ` +
          `the console's copies ${c.copies}`,
      async () => {
        const context =
            await session.browser.newContext({baseURL: h.CONSOLE_URL});
        const errors = [];
        try {
          await context.route(
              (url) => url.hostname !== '127.0.0.1', (route) => {
                const cdnFile = h.CDN_FILES[route.request().url()];
                if (!cdnFile) return route.fulfill({status: 200, body: ''});
                const bytes =
                    Buffer.concat([packageFile(cdnFile[0]), Buffer.from('\n')]);
                return route.fulfill({
                  status: 200,
                  body: bytes,
                  contentType: cdnFile[1],
                  headers: {'Access-Control-Allow-Origin': '*'},
                });
              });
          if (c.copies === 'refused') {
            await context.route(
                '**/assets/bootstrap-5.3.0/**',
                (route) => route.abort('connectionrefused'));
          }
          const page = await context.newPage();
          page.on('pageerror', (error) => errors.push(error.message));
          await page.goto('/');
          // The stylesheet link turns to the console's copy in place, and
          // holds a sheet once that has loaded or failed.
          await page.waitForFunction(() => {
            const link =
                document.querySelector('link[href*="bootstrap.min.css"]');
            return link.href.startsWith(location.origin + '/assets/') &&
                link.sheet !== null;
          });
          assert.deepEqual(await bootstrapState(page), c.state);
          assert.deepEqual(errors, c.errors);
        } finally {
          await context.close();
        }
      });
}
