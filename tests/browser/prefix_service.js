// A local HTTPS stand-in for the announced-prefixes data service, which the
// console under test asks for every prefix lookup.
//
//   node prefix_service.js <prefixes.json> <key.pem> <cert.pem> <port-file>
//
// Listens on 127.0.0.1 on a port of the system's choosing and writes that
// port to <port-file> once it accepts connections. Prefixes come from the
// fixture's "prefixes" table, keyed by the exact `resource` value; unknown
// resources list none. Requests for a resource named under "held" stay
// unanswered until a test releases them, so a test decides when an answer
// reaches the page:
//
//   POST /control/release?resource=<r>  waits until at least one request
//                                        for <r> is held, answers them all
//                                        and replies {"released": n};
//                                        with &wait=0 it does not wait.
'use strict';

const fs = require('node:fs');
const https = require('node:https');

const [fixturePath, keyPath, certPath, portFile] = process.argv.slice(2);
const fixture = JSON.parse(fs.readFileSync(fixturePath, 'utf8'));
const heldResources = new Set(fixture.held ?? []);
const RELEASE_WAIT_MS = 10000;

// resource -> answer callbacks of requests that are being held.
const waiting = new Map();
// resource -> callbacks of release calls that wait for a request to arrive.
const releasers = new Map();

function serviceDocument(resource) {
  const prefixes = fixture.prefixes[resource] ?? [];
  return JSON.stringify({
    status: 'ok',
    data: {resource, prefixes: prefixes.map((prefix) => ({prefix}))},
  });
}

function answerJson(response, status, body) {
  response.writeHead(status, {'Content-Type': 'application/json'});
  response.end(body);
}

function hold(resource, answer) {
  if (!waiting.has(resource)) waiting.set(resource, []);
  waiting.get(resource).push(answer);
  for (const wake of releasers.get(resource) ?? []) wake();
  releasers.delete(resource);
}

function release(resource, wait, response) {
  let timer;
  let done = false;
  const finish = () => {
    if (done) return;
    done = true;
    clearTimeout(timer);
    const answers = waiting.get(resource) ?? [];
    waiting.delete(resource);
    for (const answer of answers) answer();
    answerJson(response, 200, JSON.stringify({released: answers.length}));
  };
  if (waiting.has(resource) || !wait) return finish();
  // The page's request may still be on its way through the console.
  timer = setTimeout(finish, RELEASE_WAIT_MS);
  if (!releasers.has(resource)) releasers.set(resource, []);
  releasers.get(resource).push(finish);
}

const server = https.createServer(
    {key: fs.readFileSync(keyPath), cert: fs.readFileSync(certPath)},
    (request, response) => {
      const url = new URL(request.url, 'https://127.0.0.1');
      const resource = url.searchParams.get('resource') ?? '';
      console.log(`${request.method} ${request.url}`);
      if (url.pathname === '/control/release' && request.method === 'POST') {
        return release(
            resource, url.searchParams.get('wait') !== '0', response);
      }
      if (url.pathname !== '/data/announced-prefixes/data.json') {
        return answerJson(response, 404, '{"status":"error"}');
      }
      const answer = () => answerJson(response, 200, serviceDocument(resource));
      if (heldResources.has(resource)) return hold(resource, answer);
      answer();
    });

server.listen(0, '127.0.0.1', () => {
  // Written whole in one step so that a reader never sees a partial port.
  fs.writeFileSync(`${portFile}.tmp`, String(server.address().port));
  fs.renameSync(`${portFile}.tmp`, portFile);
});

for (const signal of ['SIGINT', 'SIGTERM']) {
  process.on(signal, () => {
    server.closeAllConnections();
    server.close(() => process.exit(0));
  });
}
