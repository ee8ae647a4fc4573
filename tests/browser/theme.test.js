// The page's theme as the browser computes it, one element for each kind of
// rule: a palette property, colours, gradients over Bootstrap's backgrounds,
// the one !important colour, the animations and fixed sizes.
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

// The computed `property` of the first element matching `selector` (and of
// its `pseudo` element, when given).
function computed(page, selector, property, pseudo = null) {
  return page.evaluate(
      ([s, p, ps]) => getComputedStyle(document.querySelector(s), ps)
                          .getPropertyValue(p)
                          .trim(),
      [selector, property, pseudo]);
}

// Names of the CSS animations running on `selector`'s element.
function runningAnimations(page, selector) {
  return page.evaluate(
      (s) => document.querySelector(s)
                 .getAnimations()
                 .filter((a) => a.playState === 'running')
                 .map((a) => a.animationName),
      selector);
}

const resultsPageRules = [
  [':root', '--ancient-gold', '#d4b56a'],
  ['h1', 'color', 'rgb(212, 181, 106)'],
  [
    '.panel', 'background-image',
    /^linear-gradient\((180deg, )?rgba\(15, 0, 0, 0\.8\), rgba\(0, 0, 0, 0\.9\)\)$/
  ],
  [
    'form.search-form .btn-primary', 'background-image',
    /^linear-gradient\((180deg, )?rgb\(153, 0, 0\), rgb\(51, 0, 0\)\)$/
  ],
  ['form.search-form .btn-primary', 'text-transform', 'uppercase'],
  ['tbody td', 'color', 'rgb(224, 224, 224)'],
  ['tbody td', 'background-color', 'rgb(17, 17, 17)'],
  // The ASN links in gold, not the browser's blue, underlined only on hover.
  ['tbody td a.asn-link', 'color', 'rgb(212, 181, 106)'],
  ['tbody td a.asn-link', 'text-decoration-line', 'none'],
  ['body', 'animation-name', 'flicker', '::before'],
  ['#console-log', 'height', '120px'],
];

test('theme of the page with results', async () => {
  const page = await session.context.newPage();
  try {
    await h.searchByName(page);
    for (const [selector, property, expected, pseudo] of resultsPageRules) {
      const value = await computed(page, selector, property, pseudo);
      const what = `${selector}${pseudo ?? ''} ${property}: ${value}`;
      if (expected instanceof RegExp)
        assert.match(value, expected, what);
      else
        assert.equal(value, expected, what);
    }
    // The flicker really runs on the overlay, not only named in its rule.
    const overlay = await page.evaluate(
        () => document.getAnimations()
                  .filter((a) => a.effect.pseudoElement === '::before')
                  .map((a) => [a.animationName, a.playState]));
    assert.deepEqual(overlay, [['flicker', 'running']]);
    // An ASN link is underlined while the pointer is on it.
    await page.hover('tbody td a.asn-link');
    assert.equal(
        await computed(page, 'tbody td a.asn-link', 'text-decoration-line'),
        'underline');
    // Labels typed in mixed case are drawn in capitals.
    assert.equal(
        await computed(
            page, 'tbody td:nth-child(5) .btn-primary', 'text-transform'),
        'uppercase');
  } finally {
    await page.close();
  }
});

test('the dialog face pulses only while the dialog is open', async () => {
  const page = await session.context.newPage();
  try {
    await h.searchByName(page);
    assert.deepEqual(await runningAnimations(page, '.modal-content'), []);
    await h.clickRanges(page, 'Three prefixes');
    await h.waitForModal(page, 'shown');
    assert.equal(
        await computed(page, '.modal-content', 'animation-name'), 'pulseModal');
    assert.deepEqual(
        await runningAnimations(page, '.modal-content'), ['pulseModal']);
    await page.keyboard.press('Escape');
    await h.waitForModal(page, 'hidden');
    assert.deepEqual(await runningAnimations(page, '.modal-content'), []);
  } finally {
    await page.close();
  }
});

test('the "No results found." cell looks like every body cell', async () => {
  const page = await session.context.newPage();
  try {
    await h.searchByName(page, 'no such name');
    const cell = 'tbody td.text-center';
    assert.equal(await page.locator(cell).textContent(), 'No results found.');
    assert.equal(await computed(page, cell, 'color'), 'rgb(224, 224, 224)');
    assert.equal(
        await computed(page, cell, 'background-color'), 'rgb(17, 17, 17)');
  } finally {
    await page.close();
  }
});
