-- The directory of the AS page's browser test: a few networks with AS
-- relationships (base/links_table.h), routes with RPKI states
-- (base/routes_table.h, base/rpki_table.h) and the record of the downloads
-- they came from. AS64496 is the network the test visits: two providers,
-- three customers (AS64502 without a row of its own) and one peer network.
CREATE TABLE asn (asn, name TEXT, type TEXT, location TEXT,
  routes_v4 INTEGER, routes_v6 INTEGER, routes_valid INTEGER,
  routes_invalid INTEGER, providers INTEGER, customers INTEGER,
  peer_networks INTEGER, customer_cone INTEGER);
INSERT INTO asn VALUES
  ('AS64496', 'Example Transit', 'NSP', 'DE', 1, 1, 1, 0, 2, 3, 1, 4),
  ('AS64510', 'Upper Carrier', 'NSP', 'US', 0, 0, 0, 0, 0, 1, 1, 5),
  ('AS64511', 'Second Carrier With A Rather Long Name', 'NSP', 'GB', 0, 0,
   0, 0, 0, 1, 1, 5),
  ('AS64500', 'Leaf One', 'Access', 'FR', 1, 0, 0, 1, 1, 0, 0, 1),
  ('AS64501', 'Leaf <Two>', 'Content', 'NL', 0, 0, 0, 0, 1, 0, 0, 1),
  ('AS64520', 'Side Peer', 'NSP', 'JP', 0, 0, 0, 0, 0, 0, 1, 1);

CREATE TABLE links (asn INTEGER NOT NULL, neighbour INTEGER NOT NULL,
  relation TEXT NOT NULL, source TEXT, PRIMARY KEY (asn, neighbour))
  WITHOUT ROWID;
INSERT INTO links VALUES
  (64496, 64510, 'provider', 'bgp'), (64510, 64496, 'customer', 'bgp'),
  (64496, 64511, 'provider', 'bgp'), (64511, 64496, 'customer', 'bgp'),
  (64496, 64500, 'customer', 'bgp'), (64500, 64496, 'provider', 'bgp'),
  (64496, 64501, 'customer', 'mlp'), (64501, 64496, 'provider', 'mlp'),
  (64496, 64502, 'customer', NULL), (64502, 64496, 'provider', NULL),
  (64496, 64520, 'peer_network', 'bgp'),
  (64520, 64496, 'peer_network', 'bgp'),
  (64510, 64511, 'peer_network', 'bgp'),
  (64511, 64510, 'peer_network', 'bgp');
CREATE TABLE link_counts (asn INTEGER PRIMARY KEY,
  providers INTEGER NOT NULL, customers INTEGER NOT NULL,
  peer_networks INTEGER NOT NULL, customer_cone INTEGER NOT NULL);
INSERT INTO link_counts VALUES
  (64496, 2, 3, 1, 4), (64510, 0, 1, 1, 5), (64511, 0, 1, 1, 5),
  (64500, 1, 0, 0, 1), (64501, 1, 0, 0, 1), (64502, 1, 0, 0, 1),
  (64520, 0, 0, 1, 1);

CREATE TABLE routes (prefix TEXT NOT NULL, origin INTEGER NOT NULL,
  peers INTEGER NOT NULL, first BLOB NOT NULL, bits INTEGER NOT NULL,
  rpki TEXT, PRIMARY KEY (first, bits, origin)) WITHOUT ROWID;
CREATE TABLE route_lengths (bits INTEGER PRIMARY KEY);
INSERT INTO routes VALUES
  ('192.0.2.0/24', 64496, 300, X'00000000000000000000FFFFC0000200', 120,
   'valid'),
  ('198.51.100.0/24', 64500, 150, X'00000000000000000000FFFFC6336400', 120,
   'invalid-origin'),
  ('2001:db8::/32', 64496, 80, X'20010DB8000000000000000000000000', 32,
   'not-found');
INSERT INTO route_lengths VALUES (32), (120);

CREATE TABLE vrps (prefix TEXT NOT NULL, asn INTEGER NOT NULL,
  max_length INTEGER NOT NULL, ta TEXT NOT NULL, first BLOB NOT NULL,
  bits INTEGER NOT NULL, enclosing_bits INTEGER,
  PRIMARY KEY (first, bits, asn, max_length)) WITHOUT ROWID;
CREATE TABLE vrp_lengths (bits INTEGER PRIMARY KEY);
INSERT INTO vrps VALUES
  ('192.0.2.0/24', 64496, 24, 'ripe', X'00000000000000000000FFFFC0000200',
   120, NULL),
  ('198.51.100.0/24', 64511, 24, 'arin', X'00000000000000000000FFFFC6336400',
   120, NULL);
INSERT INTO vrp_lengths VALUES (120);

CREATE TABLE directory_sources (name TEXT NOT NULL, url TEXT NOT NULL,
  fetched_at TEXT NOT NULL, etag TEXT NOT NULL, last_modified TEXT NOT NULL,
  bytes INTEGER NOT NULL, rows INTEGER NOT NULL, licence TEXT NOT NULL);
INSERT INTO directory_sources VALUES
  ('ripe', 'https://ftp.ripe.net/ripe/asnames/asn.txt',
   '2026-12-17T06:00:00Z', '', 'Wed, 16 Dec 2026 22:00:00 GMT', 1, 6, ''),
  ('ris-v4', 'https://www.ris.ripe.net/dumps/riswhoisdump.IPv4.gz',
   '2026-12-17T06:00:00Z', '', 'Thu, 17 Dec 2026 04:00:00 GMT', 1, 2, ''),
  ('ris-v6', 'https://www.ris.ripe.net/dumps/riswhoisdump.IPv6.gz',
   '2026-12-17T06:00:00Z', '', 'Thu, 17 Dec 2026 04:00:00 GMT', 1, 1, ''),
  ('rpki', 'https://console.rpki-client.org/vrps.json',
   '2026-12-17T06:00:00Z', '', '', 1, 2, ''),
  ('relationships', 'https://publicdata.caida.org/datasets/as-relationships/'
   || 'serial-2/20261201.as-rel2.txt.bz2', '2026-12-17T06:00:00Z', '', '',
   1, 7, '');
