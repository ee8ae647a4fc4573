-- The directory the console serves during the browser tests. Each row is one
-- case; its name is the key the tests find it by. The ASN column keeps the
-- stored forms that matter to the page: text with and without "AS", an
-- integer, blanks, empty text, NULL, a slash and markup.
CREATE TABLE asn (asn, name TEXT, type TEXT, location TEXT);
INSERT INTO asn VALUES
  ('AS64496', 'Three prefixes', 'Transit', 'Testland'),
  ('AS64497', 'One prefix', 'Access', 'Testland'),
  ('AS64498', 'No prefixes', 'Content', 'Testland'),
  (64496, 'Digits only', 'Transit', 'Testland'),
  ('as64497', 'Lower-case as', 'Access', 'Testland'),
  ('  AS64496 ', 'Blanks around', 'Transit', 'Testland'),
  ('', 'Empty ASN', 'Unknown', 'Testland'),
  (NULL, 'Null ASN', 'Unknown', 'Testland'),
  ('AS1/2', 'Slash in ASN', 'Unknown', 'Testland'),
  ('AS<b>64499', 'Markup in ASN', 'Unknown', 'Testland'),
  ('AS64510', 'Slow answer', 'Transit', 'Testland');

-- The routes the address search finds, in the layout tessarin-directory
-- writes (base/routes_table.h): `first` is the prefix's lowest address in
-- 16 bytes, IPv4 inside ::ffff:0:0/96, and `bits` the length counted there.
-- 64500 announces a route but has no row above.
-- `rpki` is each route's origin validation state against the VRPs below.
CREATE TABLE routes (prefix TEXT NOT NULL, origin INTEGER NOT NULL,
  peers INTEGER NOT NULL, first BLOB NOT NULL, bits INTEGER NOT NULL,
  rpki TEXT, PRIMARY KEY (first, bits, origin)) WITHOUT ROWID;
CREATE TABLE route_lengths (bits INTEGER PRIMARY KEY);
INSERT INTO routes VALUES
  ('192.0.2.0/24', 64496, 300, X'00000000000000000000FFFFC0000200', 120,
   'valid'),
  ('198.51.100.0/24', 64497, 150, X'00000000000000000000FFFFC6336400', 120,
   'not-found'),
  ('203.0.113.0/24', 64500, 20, X'00000000000000000000FFFFCB007100', 120,
   'invalid-origin'),
  ('2001:db8::/32', 64496, 80, X'20010DB8000000000000000000000000', 32,
   'not-found');
INSERT INTO route_lengths VALUES (32), (120);

-- The VRPs (base/rpki_table.h): 64496 may announce its /24, and only 64511
-- 203.0.113.0/24, which 64500 announces.
CREATE TABLE vrps (prefix TEXT NOT NULL, asn INTEGER NOT NULL,
  max_length INTEGER NOT NULL, ta TEXT NOT NULL, first BLOB NOT NULL,
  bits INTEGER NOT NULL, PRIMARY KEY (first, bits, asn, max_length))
  WITHOUT ROWID;
CREATE TABLE vrp_lengths (bits INTEGER PRIMARY KEY);
INSERT INTO vrps VALUES
  ('192.0.2.0/24', 64496, 24, 'ripe', X'00000000000000000000FFFFC0000200',
   120),
  ('203.0.113.0/24', 64511, 24, 'apnic', X'00000000000000000000FFFFCB007100',
   120);
INSERT INTO vrp_lengths VALUES (120);

-- An Internet exchange (base/exchanges_table.h): one peering LAN per
-- family, unannounced, and AS64496's port on each.
CREATE TABLE exchanges (id INTEGER PRIMARY KEY, name TEXT NOT NULL,
  city TEXT NOT NULL, country TEXT NOT NULL);
CREATE TABLE exchange_prefixes (prefix TEXT NOT NULL, first BLOB NOT NULL,
  bits INTEGER NOT NULL, exchange INTEGER NOT NULL, lan INTEGER NOT NULL,
  PRIMARY KEY (first, bits, lan)) WITHOUT ROWID;
CREATE TABLE exchange_ports (address TEXT NOT NULL, first BLOB NOT NULL,
  exchange INTEGER NOT NULL, lan INTEGER NOT NULL, asn INTEGER NOT NULL,
  speed INTEGER NOT NULL, route_server INTEGER NOT NULL,
  operational INTEGER NOT NULL, PRIMARY KEY (first, lan, asn)) WITHOUT ROWID;
CREATE INDEX exchange_ports_by_asn ON exchange_ports (asn);
INSERT INTO exchanges VALUES (1, 'Example-IX', 'Frankfurt', 'DE');
INSERT INTO exchange_prefixes VALUES
  ('185.1.0.0/24', X'00000000000000000000FFFFB9010000', 120, 1, 7),
  ('2001:7f8:1::/64', X'200107F8000100000000000000000000', 64, 1, 7);
INSERT INTO exchange_ports VALUES
  ('185.1.0.7', X'00000000000000000000FFFFB9010007', 1, 7, 64496, 100000, 1,
   1),
  ('2001:7f8:1::7', X'200107F8000100000000000000000007', 1, 7, 64496, 100000,
   1, 1);
