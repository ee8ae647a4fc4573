// The AS page as a user reaches it: a search by name, the ASN in the
// results clicked, the page with its picture, tables and routes, and a
// provider clicked, in the picture and in its table, to reach its own page.
// browser test: own console
//
// The file serves a directory of its own (as_page.sql: AS relationships,
// routes, VRPs and the record of their downloads) from a console on a port
// of its own.
'use strict';

const assert = require('node:assert/strict');
const {execFileSync} = require('node:child_process');
const fs = require('node:fs');
const nodeTest = require('node:test');
const os = require('node:os');
const path = require('node:path');
const h = require('./harness');

const {test} = h;

let work;
let consoleProcess;
let session;

nodeTest.before(async () => {
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'tessarin-as-page.'));
  execFileSync('sqlite3', [path.join(work, 'asn.db')], {
    input: fs.readFileSync(path.join(__dirname, 'as_page.sql')),
  });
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

// A page as wide as a common laptop screen.
async function newPage() {
  const page = await session.context.newPage();
  await page.setViewportSize({width: 1280, height: 900});
  return page;
}

// Clicks `locator` and waits for the page it leads to.
async function follow(page, locator) {
  await Promise.all([page.waitForEvent('load'), locator.click()]);
  return new URL(page.url()).pathname;
}

// The cells' texts of the table with id `id`, row by row.
const tableCells = (page, id) =>
    page.locator(`#${id} tbody tr`)
        .evaluateAll(
            (rows) => rows.map(
                (row) => [...row.querySelectorAll('td')].map(
                    (cell) => cell.textContent)));

// What the picture draws: the target and words of every AS node, and the
// lines joining them.
const pictureFacts = (page) => page.evaluate(() => {
  const svg = document.querySelector('svg.as-picture');
  return {
    nodes: [...svg.querySelectorAll('a.as-node')].map(
        (a) =>
            [a.getAttribute('href'),
             [...a.querySelectorAll('text')].map((t) => t.textContent)]),
    lines: svg.querySelectorAll('path.as-line:not(.as-peer-network-line)').length,
    peerNetworks: svg.querySelector('a.as-peer-networks').textContent,
    labels:
        [...svg.querySelectorAll('text.as-label')].map((t) => t.textContent),
    width: svg.getBoundingClientRect().width,
  };
});

test(
    'the ASN in the results leads to the AS page and its picture', async () => {
      const page = await newPage();
      try {
        await h.searchByName(page, 'Example Transit');
        const asn = h.row(page, 'Example Transit').locator('td:nth-child(1) a');
        assert.equal(await asn.textContent(), 'AS64496');
        assert.equal(await follow(page, asn), '/as/64496');

        assert.equal(
            await page.title(), 'AS64496 — Example Transit — Tessarin');
        assert.equal(
            await page.locator('h2.as-heading').textContent(),
            'AS64496 — Example Transit');
        assert.equal(
            await page.locator('.as-summary').textContent(),
            '2 providers · 3 customers · 1 peer network · customer cone of ' +
                '4 ASes');
        // The directory row, every column by its name.
        const row = await page.locator('#directory-row dl div')
                        .evaluateAll(
                            (items) => items.map(
                                (item) =>
                                    [item.querySelector('dt').textContent,
                                     item.querySelector('dd').textContent]));
        assert.deepEqual(row.slice(0, 4), [
          ['asn', 'AS64496'], ['name', 'Example Transit'], ['type', 'NSP'],
          ['location', 'DE']
        ]);
        assert.deepEqual(row.at(-1), ['customer_cone', '4']);

        // The picture: providers above, customers below, the AS between,
        // a line from each neighbour, the peer networks counted.
        const picture = await pictureFacts(page);
        assert.deepEqual(picture.nodes, [
          ['/as/64510', ['AS64510', 'Upper Carr…']],
          ['/as/64511', ['AS64511', 'Second Car…']],
          ['/as/64500', ['AS64500', 'Leaf One']],
          ['/as/64501', ['AS64501', 'Leaf <Two>']],
          ['/as/64502', ['AS64502', '—']],
          ['/as/64496', ['AS64496', 'Example Transit', 'customer cone 4']],
        ]);
        assert.equal(picture.lines, 5);
        assert.equal(picture.peerNetworks, '1 peer network');
        assert.deepEqual(picture.labels, ['Providers: 2', 'Customers: 3']);
        const boxes = await page.evaluate(() => {
          const top = (href) =>
              document.querySelector(`svg a[href="${href}"] rect`)
                  .getBoundingClientRect()
                  .top;
          return {
            provider: top('/as/64510'),
            centre: top('/as/64496'),
            customer: top('/as/64500'),
          };
        });
        assert.ok(boxes.provider < boxes.centre, JSON.stringify(boxes));
        assert.ok(boxes.centre < boxes.customer, JSON.stringify(boxes));
        // The whole name on hovering the node.
        assert.equal(
            await page.locator('svg a[href="/as/64511"] title').textContent(),
            'AS64511 — Second Carrier With A Rather Long Name, customer ' +
                'cone 5');
        // It fits the page at 1280 px, with no sideways scrolling.
        assert.ok(
            picture.width > 900 && picture.width <= 1280, `${picture.width}`);
        assert.equal(
            await page.evaluate(
                () => document.documentElement.scrollWidth <= innerWidth),
            true);

        // The tables: by customer cone, then ASN.
        assert.deepEqual(await tableCells(page, 'providers-table'), [
          ['AS64510', 'Upper Carrier', 'US', '5'],
          ['AS64511', 'Second Carrier With A Rather Long Name', 'GB', '5'],
        ]);
        assert.deepEqual(await tableCells(page, 'customers-table'), [
          ['AS64500', 'Leaf One', 'FR', '1'],
          ['AS64501', 'Leaf <Two>', 'NL', '1'],
          ['AS64502', '', '', '1'],
        ]);
        assert.deepEqual(
            await tableCells(page, 'peer-networks-table'),
            [['AS64520', 'Side Peer', 'JP', '1']]);
        assert.deepEqual(await tableCells(page, 'routes-table'), [
          ['192.0.2.0/24', '300', 'valid'],
          ['2001:db8::/32', '80', 'not found'],
        ]);
        assert.deepEqual(await page.locator('.as-age').allTextContents(), [
          'Directory row: RIPE NCC AS names of 2026-12-16.',
          'AS relationships: The CAIDA AS Relationships Dataset of ' +
              '2026-12-01.',
          'Routes: RIS routing snapshot of 2026-12-17.',
          'RPKI: validated ROA payloads fetched 2026-12-17.',
        ]);

        // In the console's theme: its palette on the headings, links and
        // the picture's nodes.
        const colours = await page.evaluate(() => {
          const style = (selector, property) =>
              getComputedStyle(document.querySelector(selector))
                  .getPropertyValue(property);
          return {
            h1: style('h1', 'color'),
            link: style('#providers-table .asn-link', 'color'),
            node: style('svg a.as-node rect', 'fill'),
            nodeAsn: style('svg a.as-node .as-node-asn', 'fill'),
            line: style('svg path.as-line', 'stroke'),
          };
        });
        assert.deepEqual(colours, {
          h1: 'rgb(212, 181, 106)',
          link: 'rgb(212, 181, 106)',
          node: 'rgb(10, 0, 0)',
          nodeAsn: 'rgb(212, 181, 106)',
          line: 'rgb(153, 0, 0)',
        });
        await h.pageShot(page, `${h.screenshotDir}/as_page.png`);
      } finally {
        await page.close();
      }
    });

test(
    'a provider, in the picture or its table, leads to its own page',
    async () => {
      const page = await newPage();
      try {
        await page.goto('/as/64496');
        assert.equal(
            await follow(page, page.locator('svg a.as-node[href="/as/64510"]')),
            '/as/64510');
        assert.equal(
            await page.locator('h2.as-heading').textContent(),
            'AS64510 — Upper Carrier');
        // Its customer is the AS just left; the other carrier is a peer
        // network.
        assert.deepEqual(await tableCells(page, 'customers-table'), [
          ['AS64496', 'Example Transit', 'DE', '4'],
        ]);
        assert.deepEqual(await tableCells(page, 'peer-networks-table'), [
          ['AS64511', 'Second Carrier With A Rather Long Name', 'GB', '5'],
        ]);
        assert.equal(await page.locator('#providers-table').count(), 0);
        assert.equal(
            await page.locator('#providers .as-note').textContent(),
            'AS64510 has no providers.');

        await page.goBack();
        assert.equal(
            await follow(
                page, page.locator('#providers-table a[href="/as/64511"]')),
            '/as/64511');
        assert.equal(
            await page.locator('h2.as-heading').textContent(),
            'AS64511 — Second Carrier With A Rather Long Name');
        // From there, the picture's centre is the page itself.
        assert.equal(
            await page.locator('svg a.as-centre').getAttribute('href'),
            '/as/64511');
      } finally {
        await page.close();
      }
    });

test(
    'the page exports every link of its AS and leads to its JSON', async () => {
      const page = await newPage();
      try {
        await page.goto('/as/64496');
        const [download] = await Promise.all([
          page.waitForEvent('download'),
          page.locator('form.as-exports button').click(),
        ]);
        assert.equal(download.suggestedFilename(), 'AS64496_links.csv');
        const records = fs.readFileSync(await download.path(), 'utf8')
                            .split('\r\n')
                            .filter(Boolean)
                            .map((line) => line.split(',').slice(0, 3));
        assert.deepEqual(records, [
          ['relation', 'asn', 'name'],
          ['provider', 'AS64510', 'Upper Carrier'],
          ['provider', 'AS64511', 'Second Carrier With A Rather Long Name'],
          ['customer', 'AS64500', 'Leaf One'],
          ['customer', 'AS64501', 'Leaf <Two>'],
          ['customer', 'AS64502', ''],
          ['peer_network', 'AS64520', 'Side Peer'],
        ]);

        const json = page.locator('form.as-exports a');
        assert.equal(await json.getAttribute('href'), '/as_json/64496');
        const answer = await page.request.get('/as_json/64496');
        assert.equal(answer.status(), 200);
        const facts = await answer.json();
        assert.equal(facts.providers.length, 2);
        assert.equal(facts.peer_networks.length, 1);
      } finally {
        await page.close();
      }
    });

test('an AS without a row, and a path that names no AS', async () => {
  const page = await newPage();
  try {
    await page.goto('/as/64502');
    assert.equal(
        await page.locator('#directory-row .as-note').textContent(),
        'The directory has no row for AS64502.');
    assert.deepEqual(
        (await pictureFacts(page)).nodes.map(([href]) => href),
        ['/as/64496', '/as/64502']);

    const response = await page.goto('/as/abc');
    assert.equal(response.status(), 404);
    assert.match(
        await page.locator('#no-such-as [role=alert]').textContent(),
        /^“abc” names no AS/);
    assert.equal(await follow(page, page.locator('#no-such-as a')), '/');
  } finally {
    await page.close();
  }
});
