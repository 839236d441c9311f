-- The demo database: a few tables with text in mixed case, NULLs, quotes and non-ASCII text.

-- Values of the kinds Smart capitals is for: people, companies, addresses, titles, web
-- addresses, several languages and notes.
CREATE TABLE Contacts (
  ContactID INTEGER PRIMARY KEY,
  Entry TEXT
);
INSERT INTO Contacts (Entry) VALUES
  ('MARY-KATE O''BRIEN'),
  ('mccarthy''s bar'),
  ('angus macgregor'),
  ('ludwig van beethoven'),
  ('pope john paul ii'),
  ('dr. c.s. lewis jr.'),
  ('HSBC HOLDINGS PLC'),
  ('siemens ag'),
  ('42 sw 3rd ave, suite 12c'),
  ('po box 101'),
  ('a farewell to arms'),
  ('war and peace'),
  ('sales@example.com'),
  ('www.example.org/catalogue.pdf'),
  ('rue de l''hôpital'),
  ('ijzendijke'),
  ('ΟΔΥΣΣΕΑΣ ΕΛΥΤΗΣ'),
  ('iPad and iPhone repairs'),
  ('the crate arrived. i was out! please call mr. smith, e.g. at 9 a.m. tomorrow.');
CREATE TABLE Customers (
  CustomerID INTEGER PRIMARY KEY,
  Name TEXT,
  City TEXT,
  Notes TEXT
);
INSERT INTO Customers (Name, City, Notes) VALUES
  ('jean-luc o''neil', 'pARIS', 'Prefers e-mail. calls after 5pm'),
  ('MARÍA JOSÉ GARCÍA', 'sevilla', NULL),
  ('zoë ÅSTRÖM', 'malmö', 'VIP customer. it''s important'),
  ('mcdonald''s corner shop', 'NEW YORK', ''),
  ('Ελένη Παπαδοπούλου', 'αθήνα', 'greek name'),
  (NULL, 'london', 'name unknown'),
  ('anna   smith ', 'DUBLIN', 'two spaces  inside and one after'),
  ('björn "the bear" berg', 'oslo', 'quotes in the name');

CREATE TABLE Products (
  ProductCode TEXT PRIMARY KEY,
  Title TEXT NOT NULL,
  Price REAL
);
INSERT INTO Products VALUES
  ('A-100', 'BLUE WIDGET, large', 12.5),
  ('a-101', 'red widget (small)', 7.25),
  ('B-200', 'Straße-Kit für Anfänger', 30),
  ('C-300', 'the hitchhiker''s guide', 9.99);

CREATE TABLE Orders (
  OrderNo INTEGER,
  Customer TEXT,
  Status TEXT
);
INSERT INTO Orders VALUES (1, 'jean-luc o''neil', 'SHIPPED'), (2, 'zoë åström', 'pending'), (3, 'ANNA SMITH', 'Cancelled');

-- Left out of the table list: its name contains "sys".
CREATE TABLE SysAudit (Entry TEXT);
INSERT INTO SysAudit VALUES ('never listed');

-- Views are never listed either.
CREATE VIEW CustomerCities AS SELECT Name, City FROM Customers;
