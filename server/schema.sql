-- The remote tables of every company. InnoDB, utf8mb4.
-- A serial that is "one more than the largest of the branch or company" is an
-- AUTO_INCREMENT column with a UNIQUE key on (owner, serial) and a plain key on the serial.

CREATE TABLE IF NOT EXISTS sysconfig (
  name VARCHAR(64) NOT NULL,
  value VARCHAR(255) NOT NULL DEFAULT '',
  PRIMARY KEY (name)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

INSERT INTO sysconfig (name, value) VALUES ('minVer', '2.97N')
  ON DUPLICATE KEY UPDATE value = value;
