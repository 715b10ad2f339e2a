-- A demo company for trying the program. Loaded once into a new database after schema.sql.
INSERT INTO sysconfig (name, value) VALUES ('demo', '1') ON DUPLICATE KEY UPDATE value = value;
