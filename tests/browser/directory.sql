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
