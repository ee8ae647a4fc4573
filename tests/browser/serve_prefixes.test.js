// serve-prefixes, the prefix service every harness starts: what its fixture,
// options and control paths promise, over real HTTPS. The benchmarks rely on
// the options the browser tests do not use. No console and no browser here.
'use strict';

const assert = require('node:assert/strict');
const {execFile} = require('node:child_process');
const fs = require('node:fs');
const https = require('node:https');
const os = require('node:os');
const path = require('node:path');
const {afterEach, beforeEach} = require('node:test');
const h = require('./harness');

const {test} = h;
const DATA = '/data/announced-prefixes/data.json?resource=';

let work;
let service;
beforeEach(() => {
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'tessarin-serve-prefixes.'));
});
afterEach(async () => {
  await service?.stop();
  service = undefined;
  fs.rmSync(work, {recursive: true, force: true});
});

// Starts the service with `args`, and with `fixture` as its fixture file.
async function start(args = [], fixture = null) {
  if (fixture) {
    fs.writeFileSync(path.join(work, 'fixture.json'), JSON.stringify(fixture));
    args = [...args, '--fixture', path.join(work, 'fixture.json')];
  }
  service = await h.startPrefixService(work, args);
}

// One request to the service, trusting only its authority; resolves to the
// status, the content type and the body.
function ask(target, method = 'GET') {
  const url = new URL(target, service.url);
  return new Promise((resolve, reject) => {
    const request = https.request(
        url, {method, ca: fs.readFileSync(service.env.TESSARIN_PREFIX_CA_FILE)},
        (response) => {
          let body = '';
          response.on('data', (chunk) => body += chunk);
          response.on('end', () => resolve({
                               status: response.statusCode,
                               type: response.headers['content-type'],
                               body,
                             }));
        });
    request.on('error', reject);
    request.end();
  });
}

// The prefixes of the answer to a lookup of `resource`, after checking
// that it is a well-formed answer that names the resource.
async function prefixes(resource) {
  const answer = await ask(DATA + encodeURIComponent(resource));
  assert.equal(answer.status, 200, answer.body);
  const document = JSON.parse(answer.body);
  assert.equal(document.status, 'ok');
  assert.equal(document.data.resource, resource);
  return document.data.prefixes.map((entry) => entry.prefix);
}

const control = async (target, method) =>
    JSON.parse((await ask(target, method)).body);
const open = async () => (await control('/control/open')).open;

// Waits until `open` lookups are open, and fails if `pending` settles first.
async function waitForOpen(count, pending) {
  let settled = false;
  pending.then(() => settled = true, () => settled = true);
  while (await open() !== count) {
    assert.equal(settled, false, `answered before ${count} were open`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  assert.equal(settled, false, 'answered while counted open');
}

test('the fixture answers per exact resource, failures as given', async () => {
  await start([], {
    prefixes: {
      'AS64496': ['192.0.2.0/24', '2001:db8::/32'],
      'as64496': ['198.51.100.0/24'],
      'AS\u0000<b>': ['203.0.113.0/24'],
    },
    otherwise: [],
    failures: {
      'AS64511': {status: 503, body: 'busy'},
      'AS64512': {body: '{"status": "ok", "data": {'},
    },
  });
  assert.deepEqual(
      await prefixes('AS64496'), ['192.0.2.0/24', '2001:db8::/32']);
  assert.deepEqual(await prefixes('as64496'), ['198.51.100.0/24']);
  assert.deepEqual(await prefixes('AS\u0000<b>'), ['203.0.113.0/24']);
  assert.deepEqual(await prefixes('AS64497'), []);
  const failed = await ask(`${DATA}AS64511`);
  assert.deepEqual([failed.status, failed.body], [503, 'busy']);
  const malformed = await ask(`${DATA}AS64512`);
  assert.deepEqual(
      [malformed.status, malformed.body], [200, '{"status": "ok", "data": {']);
  assert.equal((await ask('/data/other.json?resource=AS64496')).status, 404);
  // Every lookup in order, control requests and other paths left out.
  assert.deepEqual(
      await service.lookups(),
      ['AS64496', 'as64496', 'AS\u0000<b>', 'AS64497', 'AS64511', 'AS64512']);
});

test('without a fixture, documentation prefixes; none for ASNs ending in 0',
     async () => {
       await start();
       assert.deepEqual(await prefixes('AS64511'), [
         '198.51.255.0/24', '198.51.0.0/24', '2001:db8:4511::/48'
       ]);
       assert.deepEqual(await prefixes('AS64510'), []);
     });

test('held answers wait for a release of their resource', async () => {
  await start([], {
    prefixes: {'AS64510': ['203.0.113.0/24']},
    held: ['AS64510'],
  });
  assert.deepEqual(
      await control('/control/release?resource=AS64510&wait=0', 'POST'),
      {released: 0});
  const held = [prefixes('AS64510'), prefixes('AS64510')];
  await waitForOpen(2, Promise.race(held));
  // Another resource is answered meanwhile, and releasing it frees nothing.
  assert.deepEqual(await prefixes('AS64496'), [
    '198.51.240.0/24', '198.51.241.0/24', '2001:db8:4496::/48'
  ]);
  assert.deepEqual(
      await control('/control/release?resource=AS64496&wait=0', 'POST'),
      {released: 0});
  assert.equal(await open(), 2);
  assert.deepEqual(
      await control('/control/release?resource=AS64510', 'POST'),
      {released: 2});
  assert.deepEqual(
      await Promise.all(held), [['203.0.113.0/24'], ['203.0.113.0/24']]);
  assert.equal(await open(), 0);

  // A release may come first: it waits for the request it is meant for.
  const release = control('/control/release?resource=AS64510', 'POST');
  const answer = prefixes('AS64510');
  assert.deepEqual(await release, {released: 1});
  assert.deepEqual(await answer, ['203.0.113.0/24']);
});

test('--prefixes N lists N prefixes; --delay keeps answers open', async () => {
  await start(['--prefixes', '300', '--delay', '3']);
  const answer = prefixes('AS64511');
  await waitForOpen(1, answer);
  const listed = await answer;
  assert.equal(listed.length, 300);
  assert.deepEqual(
      [listed[0], listed[1], listed[256], listed[299]],
      ['10.0.0.0/24', '10.0.1.0/24', '10.1.0.0/24', '10.1.43.0/24']);
  assert.equal(new Set(listed).size, 300);
  assert.equal(await open(), 0);
});

// Runs serve-prefixes with `args` to its end; resolves to its exit status
// and what it wrote.
function run(args) {
  return new Promise((resolve) => {
    execFile(
        process.env.SERVE_PREFIXES_BINARY, args,
        (error, stdout, stderr) =>
            resolve({status: error ? error.code : 0, stdout, stderr}));
  });
}

test('a command line it cannot use ends it with status 2 and why', async () => {
  const pki = path.join(work, 'unused');
  for (const [args, reason] of [
           [[], '--authority DIR is required'],
           [['--authority', pki, '--port', '1'], 'unknown option --port'],
           [['--authority', pki, '--prefixes', '2x'], '--prefixes takes a'],
           [['--authority', pki, '--prefixes', '65537'], '0 to 65536'],
           [['--authority', pki, '--delay'], '--delay needs a value'],
           [['--authority', pki, '--fixture', pki], `cannot read ${pki}`],
  ]) {
    const ended = await run(args);
    assert.equal(ended.status, 2, args.join(' '));
    assert.match(ended.stderr, new RegExp(`^serve-prefixes: .*${reason}`));
    assert.equal(ended.stdout, '');
  }
  const help = await run(['--help']);
  assert.equal(help.status, 0);
  assert.match(help.stdout, /^usage: serve-prefixes --authority DIR/);
  assert.match(help.stdout, /POST \/control\/release/);
});
