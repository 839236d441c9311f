-- The demo database: a few tables with text in mixed case, NULLs, quotes and non-ASCII text.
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
