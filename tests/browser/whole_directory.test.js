// The search of every row of a full-sized directory (120,000 rows) in
// Chromium: the page must arrive whole and show every row, although the
// browser stops reading for many seconds while it lays out the table.
// browser test: own console
//
// The file serves a directory of its own, generated like the benchmarks'
// one, from a console on a port of its own.
'use strict';

const assert = require('node:assert/strict');
const {execFileSync} = require('node:child_process');
const fs = require('node:fs');
const nodeTest = require('node:test');
const os = require('node:os');
const path = require('node:path');
const h = require('./harness');

const ROWS = 120000;
// One load takes the better part of a minute on a two-core machine.
const LOAD_TIMEOUT_MS = 300000;

let work;
let consoleProcess;
let session;

// One value of the directory, from the sqlite3 shell.
function sqlValue(statement) {
  return execFileSync('sqlite3', [path.join(work, 'asn.db'), statement], {
           encoding: 'utf8',
         })
      .trimEnd();
}

nodeTest.before(async () => {
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'tessarin-whole.'));
  const generator = path.join(__dirname, '../../bench/generate_directory.py');
  execFileSync('python3', [generator, path.join(work, 'asn.db'), `${ROWS}`]);
  const port = await h.freePort();
  consoleProcess = await h.startConsole(work, {}, port);
  session = await h.startBrowser(`http://127.0.0.1:${port}`);
});
nodeTest.afterEach(() => session.check());
nodeTest.after(async () => {
  await session?.browser.close();
  if (consoleProcess) await h.stopConsole(consoleProcess);
  if (work) fs.rmSync(work, {recursive: true, force: true});
});

nodeTest.test(
    'the empty search shows every row of a full directory',
    {timeout: LOAD_TIMEOUT_MS + 60000}, async () => {
      // The rows an empty search by ASN lists, first and last in the
      // order of the table.
      const like = "WHERE asn LIKE '%'";
      const expected = Number(sqlValue(`SELECT count(*) FROM asn ${like}`));
      const first = sqlValue(`SELECT asn FROM asn ${like} LIMIT 1`);
      const last =
          sqlValue(`SELECT asn FROM asn ${like} ORDER BY rowid DESC LIMIT 1`);
      assert.ok(expected > ROWS * 0.9, `${expected} rows`);

      const page = await session.context.newPage();
      page.setDefaultTimeout(LOAD_TIMEOUT_MS);
      await page.goto('/');
      const [response] = await Promise.all([
        page.waitForResponse((r) => r.request().method() === 'POST'),
        page.waitForEvent('load'),
        page.click('form.search-form button[type=submit]'),
      ]);
      assert.equal(response.status(), 200);
      // A connection cut short fails the response (Chromium reports
      // ERR_CONTENT_LENGTH_MISMATCH) even when the page got as far as load.
      assert.equal(await response.finished(), null);

      const shown = await page.evaluate(() => {
        const rows = document.querySelectorAll('tbody tr');
        const asn = (row) => row.querySelector('td').textContent;
        return {
          count: rows.length,
          first: asn(rows[0]),
          last: asn(rows[rows.length - 1]),
          endsWithPage: !!document.querySelector('footer'),
        };
      });
      assert.deepEqual(
          shown, {count: expected, first, last, endsWithPage: true});
      await page.close();
      assert.match(consoleProcess.err, /"POST \/ HTTP\/1\.1" 200\n/);
    });
