// What a visit asks of the console, and the theme's fonts. With the public
// hosts reachable a visit asks the console for its pages alone; with them
// refused, the page takes Bootstrap and the fonts from the console, each
// file once, both families' faces load, and the headings are drawn in the
// theme's faces.
// browser test: also with the public hosts refused
'use strict';

const assert = require('node:assert/strict');
const path = require('node:path');
const nodeTest = require('node:test');
const {after, afterEach, before} = nodeTest;
const h = require('./harness');

const {test} = h;

let session;
before(async () => session = await h.startBrowser());
afterEach(() => session.check());
after(() => session.browser.close());

// The console's own copies the page falls back to.
const BOOTSTRAP_CSS = '/assets/bootstrap-5.3.0/bootstrap.min.css';
const BOOTSTRAP_JS = '/assets/bootstrap-5.3.0/bootstrap.bundle.min.js';
const FONTS_CSS = '/assets/fonts-5.3.0/fonts.css';
const FONT_FILE =
    /^\/assets\/fonts-5\.3\.0\/(orbitron|cinzel)-latin-(ext-)?[47]00-normal\.woff2$/;

// Every request `page` makes of the console from now on, resolving to
// "METHOD /path status" once answered ("failed" when it failed), in the
// order they were made.
function consoleRequests(page) {
  const made = [];
  page.on('request', (request) => {
    if (!request.url().startsWith(h.CONSOLE_URL + '/')) return;
    const what = `${request.method()} ${new URL(request.url()).pathname}`;
    made.push(request.response().then(
        (response) => `${what} ${response ? response.status() : 'failed'}`));
  });
  return () => Promise.all(made);
}

// Waits until every stylesheet of the page has arrived, the console's copy
// in place of a public one included, and its fonts have loaded.
async function settle(page) {
  await page.waitForFunction(
      () => [...document.querySelectorAll('link[rel=stylesheet]')].every(
          (link) => link.sheet !== null));
  await page.evaluate(async () => {
    await document.fonts.ready;
  });
}

// Each visit from the page it starts on (`from`, not counted), with the
// console requests it makes beside the console's own copies, and the name
// of its screenshot.
const visits = [
  {
    name: 'the console page',
    shot: 'console-page',
    visit: (page) => page.goto('/'),
    documents: ['GET / 200'],
    assets: [BOOTSTRAP_CSS, FONTS_CSS, BOOTSTRAP_JS],
  },
  {
    name: 'a search',
    shot: 'search',
    from: async (page) => {
      await page.goto('/');
      await page.fill('input[name=search_term]', 'prefix');
      await page.selectOption('select[name=search_by]', 'Name');
    },
    visit: (page) => Promise.all([
      page.waitForEvent('load'),
      page.click('form.search-form button[type=submit]'),
    ]),
    documents: ['POST / 200'],
    assets: [BOOTSTRAP_CSS, FONTS_CSS, BOOTSTRAP_JS],
  },
  {
    name: 'an AS page',
    shot: 'as-page',
    visit: (page) => page.goto('/as/64496'),
    documents: ['GET /as/64496 200'],
    assets: [BOOTSTRAP_CSS, FONTS_CSS],  // it runs no script
  },
];

for (const c of visits) {
  const asks =
      h.PUBLIC_HOSTS_REFUSED ? 'its copies, each once' : 'nothing but the page';
  test(`${c.name} asks the console for ${asks}`, async () => {
    const page = await session.context.newPage();
    try {
      if (c.from) {
        await c.from(page);
        await settle(page);
      }
      const requests = consoleRequests(page);
      await c.visit(page);
      await settle(page);
      // Styled by Bootstrap, wherever it came from.
      assert.equal(
          await page.evaluate(
              () => getComputedStyle(document.querySelector('.container'))
                        .maxWidth),
          '1140px');
      // To be set beside the same page with the public hosts reachable.
      await h.pageShot(page, path.join(h.screenshotDir, `${c.shot}.png`));
      const seen = await requests();
      const documents = seen.filter((s) => !s.includes(' /assets/'));
      const assets = seen.filter((s) => s.includes(' /assets/'));
      assert.deepEqual(documents, c.documents);
      if (!h.PUBLIC_HOSTS_REFUSED) {
        assert.deepEqual(assets, []);
        return;
      }
      const paths = assets.map((s) => s.split(' ')[1]);
      assert.deepEqual(
          assets, paths.map((p) => `GET ${p} 200`), 'all answered');
      assert.equal(new Set(paths).size, paths.length, `${paths}`);
      // Bootstrap and the font stylesheet, and the font files that the
      // text on show needs, the heading's among them.
      const fonts = paths.filter((p) => FONT_FILE.test(p));
      assert.deepEqual(
          paths.filter((p) => !FONT_FILE.test(p)).sort(), [...c.assets].sort());
      assert.ok(
          fonts.includes('/assets/fonts-5.3.0/orbitron-latin-700-normal.woff2'),
          `${fonts}`);
    } finally {
      await page.close();
    }
  });
}

// With the public hosts reachable the harness answers the font host with
// an empty stylesheet, so the faces are checked from the console's copies.
function fontTest(name, body) {
  if (h.PUBLIC_HOSTS_REFUSED) return test(name, body);
  return nodeTest.test(
      name, {skip: 'the public font host is simulated without fonts'}, body);
}

fontTest('both families\' faces are declared and load', async () => {
  const page = await session.context.newPage();
  try {
    await page.goto('/');
    await settle(page);
    const faces = await page.evaluate(async () => {
      const all = [...document.fonts];
      await Promise.allSettled(all.map((face) => face.load()));
      return all.map(
          (face) => `${face.family.replace(/["']/g, '')} ${face.weight} ${
              face.status}`);
    });
    // Cinzel's faces come in two unicode ranges, latin and latin-ext.
    assert.deepEqual(faces.sort(), [
      'Cinzel 400 loaded',
      'Cinzel 400 loaded',
      'Cinzel 700 loaded',
      'Cinzel 700 loaded',
      'Orbitron 400 loaded',
      'Orbitron 700 loaded',
    ]);
  } finally {
    await page.close();
  }
});

// The font that draws most of an element's glyphs, as the browser's own
// layout used it (DevTools' "rendered fonts").
async function renderedFont(page, selector) {
  const cdp = await page.context().newCDPSession(page);
  try {
    await cdp.send('DOM.enable');
    await cdp.send('CSS.enable');
    const {root} = await cdp.send('DOM.getDocument');
    const {nodeId} =
        await cdp.send('DOM.querySelector', {nodeId: root.nodeId, selector});
    const {fonts} = await cdp.send('CSS.getPlatformFontsForNode', {nodeId});
    fonts.sort((a, b) => b.glyphCount - a.glyphCount);
    return {family: fonts[0].familyName, custom: fonts[0].isCustomFont};
  } finally {
    await cdp.detach();
  }
}

const headings = [
  {path: '/', selector: 'h1', family: 'Orbitron'},
  {path: '/as/64496', selector: 'h1', family: 'Orbitron'},
  {path: '/as/64496', selector: '.as-heading .as-name', family: 'Cinzel'},
];

for (const c of headings) {
  fontTest(`${c.path} draws ${c.selector} in ${c.family}`, async () => {
    const page = await session.context.newPage();
    try {
      await page.goto(c.path);
      await settle(page);
      assert.deepEqual(
          await renderedFont(page, c.selector),
          {family: c.family, custom: true});
    } finally {
      await page.close();
    }
  });
}
