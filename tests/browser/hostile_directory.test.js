// Hostile directory content in the browser: a directory whose every column
// holds cross-site scripting vectors, prefixes that are vectors too, and
// search fields posted full of them. Whatever the page shows, no script of
// theirs may run and every text must read exactly as stored.
// browser test: own console
//
// The file serves a directory of its own, so it starts its own console on
// the fixed port (run.sh runs it after stopping the shared one and names the
// program in TESSARIN_DEV_BINARY) and a prefix service of its own
// (serve-prefixes, named in SERVE_PREFIXES_BINARY) that answers the lookups
// with vectors.
'use strict';

const assert = require('node:assert/strict');
const {execFileSync} = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {after, afterEach, before} = require('node:test');
const h = require('./harness');

const {test} = h;

// One vector a line, each a JSON string; lines starting with # are comments.
function readVectors(file) {
  const vectors = fs.readFileSync(file, 'utf8')
                      .split('\n')
                      .filter((line) => line && !line.startsWith('#'))
                      .map((line) => JSON.parse(line));
  assert.ok(vectors.every((v) => typeof v === 'string' && v.length > 0));
  assert.equal(new Set(vectors).size, vectors.length, 'vectors repeat');
  return vectors;
}

const VECTORS = readVectors(path.join(__dirname, 'fixtures/xss_vectors.txt'));
const N = VECTORS.length;
// Row i holds vector i in its ASN, and the vectors these distances further
// on in the other columns: every vector lands in every column once.
const COLUMN_OFFSETS = [0, 24, 48, 72];
const ROWS = VECTORS.map(
    (_, i) => COLUMN_OFFSETS.map((offset) => VECTORS[(i + offset) % N]));

// What the HTML parser hands to the DOM for text the server wrote escaped:
// CR and CRLF become LF everywhere; a NUL is dropped from element text and
// becomes U+FFFD in an attribute value. Nothing else may differ.
const asText = (s) => s.replace(/\r\n?/g, '\n').replace(/\0/g, '');
const asAttribute = (s) => s.replace(/\r\n?/g, '\n').replace(/\0/g, '\uFFFD');
// The server trims the search term of Unicode white space and U+001C..U+001F.
const BLANKS = '[\\t-\\r \\x1c-\\x1f\\x85\\xa0\\u1680\\u2000-\\u200a' +
    '\\u2028\\u2029\\u202f\\u205f\\u3000]';
const trimTerm = (s) =>
    s.replace(new RegExp(`^${BLANKS}+|${BLANKS}+$`, 'gu'), '');
// The page asks for an ASN trimmed, with "AS" put in front unless present.
function lookupName(asn) {
  const trimmed = asn.trim();
  return /^as/i.test(trimmed) ? trimmed : `AS${trimmed}`;
}
// A name with a slash reaches no route: the page gets a 404 page, not JSON.
const lookupFails = (asn) => lookupName(asn).includes('/');

// Every lookup that reaches the service gets a few vectors as prefixes,
// assigned so that every vector is served at least once.
const RESOURCES = [...new Set(ROWS.map(([asn]) => asn)
                                  .filter((asn) => !lookupFails(asn))
                                  .map(lookupName))];
const PER_RESOURCE = Math.ceil(N / RESOURCES.length);
const SERVED = new Map(RESOURCES.map(
    (resource, j) =>
        [resource,
         Array.from(
             {length: PER_RESOURCE},
             (_, k) => VECTORS[(j * PER_RESOURCE + k) % N]),
]));

const hex = (s) => Buffer.from(s, 'utf8').toString('hex');
// Each value travels as the hex of its UTF-8 bytes, never as SQL text: a
// quoted literal cannot carry NUL, and hex cannot end a literal early.
function directorySql() {
  const values = ROWS.map(
      (row) => `(${row.map((v) => `CAST(X'${hex(v)}' AS TEXT)`).join(', ')})`);
  return 'CREATE TABLE asn (asn, name TEXT, type TEXT, location TEXT);\n' +
      `INSERT INTO asn VALUES\n${values.join(',\n')};\n`;
}

// What the prefix service answers: every lookup from SERVED, and anything
// else with a marker that no test expects. It records the resources it was
// asked for, in order.
function prefixFixture() {
  return JSON.stringify({
    prefixes: Object.fromEntries(SERVED),
    otherwise: ['unexpected lookup'],
  });
}

let work;
let service;
let consoleProcess;
let session;
// What the page is without hostile content: the scripts and event handler
// attributes it carries, the outside files one load fetches, and the
// element outline (tags and attribute names outside the table body) after
// a search by name and after one by an unknown field.
let plain;

before(async () => {
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'tessarin-hostile.'));
  execFileSync('sqlite3', [path.join(work, 'asn.db')], {input: directorySql()});
  const fixture = path.join(work, 'prefixes.json');
  fs.writeFileSync(fixture, prefixFixture());
  service = await h.startPrefixService(work, ['--fixture', fixture]);
  consoleProcess = await h.startConsole(work, service.env);
  session = await h.startBrowser();

  const {page, seen} = await openPage();
  await page.goto('/');
  const facts = await pageFacts(page);
  plain = {
    scripts: facts.scripts,
    handlers: facts.handlers.length,
    assets: outsideRequests(seen),
  };
  await postSearch(page, 'no such name', 'Name');
  plain.byName = (await pageFacts(page)).outline;
  await postSearch(page, 'no such name', 'Nothing');
  plain.byUnknown = (await pageFacts(page)).outline;
  await page.close();
  session.check();
});
afterEach(() => session.check());
after(async () => {
  await session?.browser.close();
  if (consoleProcess) await h.stopConsole(consoleProcess);
  await service?.stop();
  if (work) fs.rmSync(work, {recursive: true, force: true});
});

// A page that records what a script of a vector would leave behind: console
// messages, requests, main-frame navigations and popups. Motion is reduced
// so that the dialog opens and closes without transitions.
async function openPage() {
  const page = await session.context.newPage();
  await page.emulateMedia({reducedMotion: 'reduce'});
  const seen = {console: [], requests: [], navigations: [], popups: []};
  page.on(
      'console',
      (m) => seen.console.push(
          {text: `${m.type()}: ${m.text()}`, url: m.location().url}));
  page.on('request', (r) => seen.requests.push(r.url()));
  page.on('framenavigated', (frame) => {
    if (frame === page.mainFrame()) seen.navigations.push(frame.url());
  });
  page.on('popup', (popup) => seen.popups.push(popup.url()));
  return {page, seen};
}

const PAGE_URL = `${h.CONSOLE_URL}/`;
const outsideRequests = (seen) =>
    seen.requests.filter((url) => !url.startsWith(`${h.CONSOLE_URL}/`));

// Posts the search form's fields byte for byte, as another site's form
// could: the browser's own form would strip line breaks from the term.
async function postSearch(page, term, by) {
  const body = new URLSearchParams({search_term: term, search_by: by});
  await page.route(
      PAGE_URL, (route) => route.continue({
        method: 'POST',
        postData: body.toString(),
        headers: {
          ...route.request().headers(),
          'content-type': 'application/x-www-form-urlencoded',
        },
      }),
      {times: 1});
  await page.goto('/');
}

// What the page holds that markup or script could have changed.
function pageFacts(page) {
  return page.evaluate(() => {
    const all = [...document.querySelectorAll('*')];
    const outline = (e) => `${e.tagName}[${
            [...e.attributes].map((a) => a.name).sort().join(' ')}]`;
    return {
      xss: typeof window.__xss,
      frames: window.frames.length,
      scripts: document.scripts.length,
      // Elements with an event handler attribute, and whether each is the
      // Ranges button of a row with only its onclick, or a stylesheet link
      // of the page's head with only the onerror that falls back to the
      // console's copy.
      handlers:
          all.filter((e) => [...e.attributes].some((a) => /^on/i.test(a.name)))
              .map((e) => {
                const handlers =
                    e.getAttributeNames().filter((a) => /^on/i.test(a)).join();
                return (e.matches('tbody td:nth-child(5) > button') &&
                        handlers === 'onclick') ||
                    (e.matches('head > link[rel=stylesheet]') &&
                     handlers === 'onerror');
              }),
      outline: all.filter((e) => !e.closest('tbody')).map(outline),
      // Per body row: its cells' texts, and whether each cell is free of
      // elements but for the one Ranges button.
      rows: [...document.querySelectorAll('tbody tr')].map(
          (tr) => [...tr.children].map(
              (td, i) => ({
                text: td.textContent,
                bare: i === 4 ? td.children.length === 1 &&
                        td.children[0].tagName === 'BUTTON' &&
                        td.children[0].children.length === 0 :
                                td.children.length === 0,
              }))),
      fields: {
        term: document.querySelector('.search-form input[name=search_term]')
                  ?.getAttribute('value'),
        exportTerm:
            document
                .querySelector('form[action="/export_csv"] [name=search_term]')
                ?.getAttribute('value'),
        exportBy:
            document
                .querySelector('form[action="/export_csv"] [name=search_by]')
                ?.getAttribute('value'),
      },
    };
  });
}

// Nothing ran on the page as it stands: no marker, no frame, no script or
// event handler beyond the page's own.
function assertClean(facts, message) {
  assert.equal(facts.xss, 'undefined', `window.__xss set; ${message}`);
  assert.equal(facts.frames, 0, message);
  assert.equal(facts.scripts, plain.scripts, message);
  assert.ok(facts.handlers.every(Boolean), `an on* attribute; ${message}`);
}

// No navigation but `navigations`, no popup, no request to the console but
// for those pages and then `lookups`, and nothing fetched from outside but
// the page's own files once a load.
function assertStayed(seen, navigations, lookups = []) {
  assert.deepEqual(seen.navigations, navigations);
  assert.deepEqual(seen.popups, []);
  assert.deepEqual(
      seen.requests.filter((url) => url.startsWith(`${h.CONSOLE_URL}/`)),
      [...navigations, ...lookups]);
  assert.deepEqual(
      outsideRequests(seen).sort(),
      Array(navigations.length).fill(plain.assets).flat().sort());
}

const rowTexts = (row) => row.map((cell) => cell.text);
const storedTexts = (row) => [...row.map(asText), 'Ranges'];

test('every column of every row shows its stored text literally', async () => {
  const {page, seen} = await openPage();
  try {
    await postSearch(page, '', 'Name');
    const facts = await pageFacts(page);
    assertClean(facts, 'after the search');
    assert.deepEqual(facts.outline, plain.byName);
    // The statement scans the table, which lists rows in insertion order.
    assert.equal(facts.rows.length, N, 'rows on the page');
    facts.rows.forEach((row, i) => {
      const message = `row ${i}: ${JSON.stringify(ROWS[i])}`;
      assert.deepEqual(rowTexts(row), storedTexts(ROWS[i]), message);
      assert.ok(row.every((cell) => cell.bare), message);
    });
    assert.equal(facts.handlers.length, N + plain.handlers);
    assertStayed(seen, [PAGE_URL]);
    assert.deepEqual(seen.console, []);
  } finally {
    await page.close();
  }
});

// Opens the dialog of row `i` with the row's own button (its onclick runs as
// on a click; Playwright's click would wait out the page's animations),
// waits for the answer's console line, reads the dialog as
// harness.dialogState does and that line, and closes it with Escape. One round
// trip a row keeps a hundred dialogs quick on a busy machine.
function showRanges(page, i) {
  return page.evaluate(async (i) => {
    // A script error, such as a button whose onclick no longer parses,
    // fails the row at once rather than by waiting out the time limit.
    const errors = [];
    const onError = (event) => errors.push(event.message);
    addEventListener('error', onError);
    const lines = () => document.querySelectorAll('#console-log span').length;
    const until = async (what, done) => {
      const end = Date.now() + 10000;
      while (!done()) {
        if (errors.length) throw new Error(`row ${i}: ${errors.join('; ')}`);
        if (Date.now() > end) throw new Error(`row ${i}: no ${what} in 10 s`);
        await new Promise((resolve) => setTimeout(resolve, 2));
      }
    };
    const byId = (id) => document.getElementById(id);
    const shows = (id) => getComputedStyle(byId(id)).display !== 'none';
    try {
      const [linesBefore, {shown, hidden}] = [lines(), {...modalEvents}];
      const button = document.querySelectorAll('tbody tr')[i]?.querySelector(
          'td:nth-child(5) > button');
      if (!button) throw new Error(`row ${i} has no Ranges button`);
      button.click();
      await until('dialog', () => modalEvents.shown > shown);
      await until('console line', () => lines() > linesBefore);
      const state = {
        loading: shows('ranges-loading') ? byId('ranges-loading').textContent :
                                           null,
        badges:
            [...byId('ranges-list').querySelectorAll('span.prefix-badge')].map(
                (badge) => badge.textContent),
        listElements: byId('ranges-list').querySelectorAll('*').length,
        empty: shows('ranges-empty'),
        exportAsn: byId('export-asn').value,
        line: byId('console-log').lastElementChild.textContent,
      };
      byId('rangesModal')
          .dispatchEvent(
              new KeyboardEvent('keydown', {key: 'Escape', bubbles: true}));
      await until('closing', () => modalEvents.hidden > hidden);
      return state;
    } finally {
      removeEventListener('error', onError);
    }
  }, i);
}

// Chromium reports the 404 answer, then the page the failed reading of it.
const NOT_FOUND = 'error: Failed to load resource: the server responded ' +
    'with a status of 404 (Not Found)';
const NOT_JSON = /^error: SyntaxError: .*is not valid JSON$/;

test(
    'the ranges dialog of every row shows ASNs and prefixes literally',
    async () => {
      const {page, seen} = await openPage();
      try {
        await postSearch(page, '', 'Name');
        const before = await pageFacts(page);
        const lines = [];
        const lookupRequests = [];
        const failedRequests = [];
        for (const [i, [asn]] of ROWS.entries()) {
          const name = lookupName(asn);
          const fails = lookupFails(asn);
          const prefixes = fails ? [] : SERVED.get(name);
          const lookupsBefore = (await service.lookups()).length;
          // The button hands the stored text over unchanged, NUL and line
          // breaks included: the export field holds it exactly.
          const expected = {
            loading: fails ? 'Error fetching data.' : null,
            badges: prefixes,
            listElements: prefixes.length,
            empty: false,
            exportAsn: asn,
            line: fails ?
                `[ERROR] Failed to retrieve ranges for ${asn}` :
                `[INFO] ${prefixes.length} prefixes retrieved for ${name}`,
          };
          const message = `row ${i}, ASN ${JSON.stringify(asn)}`;
          assert.deepEqual(await showRanges(page, i), expected, message);
          assert.deepEqual(
              (await service.lookups()).slice(lookupsBefore),
              fails ? [] : [name], message);
          lines.push(expected.line);
          const url =
              `${h.CONSOLE_URL}/ranges_json/${encodeURIComponent(name)}`;
          lookupRequests.push(url);
          if (fails) failedRequests.push(url);
        }

        const after = await pageFacts(page);
        assertClean(after, 'after every dialog');
        assert.equal(after.scripts, before.scripts);
        assert.deepEqual(after.handlers, before.handlers);
        // Only the lookups went out, one a dialog, in order.
        assertStayed(seen, [PAGE_URL], lookupRequests);
        // The only messages are those of the failed lookups.
        assert.ok(
            failedRequests.length > 0 && failedRequests.length < N,
            `${failedRequests.length} failures`);
        const notFound = seen.console.filter((m) => m.text === NOT_FOUND);
        const notJson = seen.console.filter((m) => NOT_JSON.test(m.text));
        assert.deepEqual(notFound.map((m) => m.url), failedRequests);
        assert.equal(notJson.length, failedRequests.length);
        assert.equal(
            seen.console.length, 2 * failedRequests.length,
            JSON.stringify(seen.console));
        // Every line kept, and the lines and badges are the only elements
        // the lookups made.
        assert.deepEqual(await h.consoleLines(page), [
          '[INIT] Tessarin systems active.',
          '[READY] Awaiting command input...', ...lines
        ]);
        assert.equal(
            await page.locator('#console-log *').count(), 2 + ROWS.length);
        assert.equal(
            await page.locator('#ranges-list *').count(),
            (await h.dialogState(page)).badges.length);
        assert.equal(
            consoleProcess.out.includes('Error fetching prefixes'), false,
            consoleProcess.out);
      } finally {
        await page.close();
      }
    });

// Another site's form can post any text to the console; the page shows
// the term and the field name back in attribute values.
test('hostile search fields are shown back literally', async () => {
  const {page, seen} = await openPage();
  try {
    // Each vector once, as part of the term or of the field name (an
    // unknown one, which searches nothing), two to a field to keep the page
    // loads few; the halves swap places from one post to the next.
    const posts = [];
    for (let i = 0; i < N; i += 4) {
      const [a, b, c, d] = [0, 1, 2, 3].map((k) => VECTORS[i + k] ?? '');
      posts.push(i % 8 ? [c + d, a + b] : [a + b, c + d]);
    }
    for (const [term, by] of posts) {
      const message = `term ${JSON.stringify(term)}, by ${JSON.stringify(by)}`;
      await postSearch(page, term, by);
      const facts = await pageFacts(page);
      assert.deepEqual(
          facts.fields, {
            term: asAttribute(trimTerm(term)),
            exportTerm: asAttribute(trimTerm(term)),
            exportBy: asAttribute(by),
          },
          message);
      assert.deepEqual(facts.outline, plain.byUnknown, message);
      assert.deepEqual(
          facts.rows, [[{text: 'No results found.', bare: true}]], message);
      assertClean(facts, message);
    }
    assertStayed(seen, Array(posts.length).fill(PAGE_URL));
    assert.deepEqual(seen.console, []);
  } finally {
    await page.close();
  }
});
