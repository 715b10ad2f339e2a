-- The remote tables of every company. InnoDB, utf8mb4.
-- A serial that is "one more than the largest of the branch or company" is an
-- AUTO_INCREMENT column with a UNIQUE key on (owner, serial) and a plain key on the serial;
-- the desks take it under the owner's row in `serials`, or reserve it there ahead of the act.
-- Every statement can run again on an existing database: scripts/run loads this file at each start.

-- The server's settings, read at start-up as name -> value (a repeated name: the later row wins).
CREATE TABLE IF NOT EXISTS sysconfig (
  uId INT NOT NULL AUTO_INCREMENT,
  name VARCHAR(64) NOT NULL,
  value VARCHAR(255) NOT NULL DEFAULT '',
  PRIMARY KEY (uId),
  KEY (name)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

INSERT INTO sysconfig (name, value)
  SELECT 'minVer', '2.97N' FROM DUAL WHERE NOT EXISTS (SELECT 1 FROM sysconfig WHERE name = 'minVer');

-- One row per table and owner (branch or company) whose ids count "one more than the owner's
-- largest": a desk locks it before it reads the largest id and inserts, so that desks of one
-- owner take their numbers one after the other (from the lock to their commit) and never lock
-- the table's key range, which neighbouring owners share. sn_uTakes counts the numbers taken.
-- sn_uLast is the last number reserved ahead of an act (the checkout's sales and readings), in
-- a statement of its own, so that the act's transaction holds no lock on the row.
CREATE TABLE IF NOT EXISTS serials (
  sn_strTable VARCHAR(32) NOT NULL,
  sn_uOwnerId INT NOT NULL,
  sn_uTakes INT NOT NULL DEFAULT 0,
  sn_uLast INT NOT NULL DEFAULT 0,
  PRIMARY KEY (sn_strTable, sn_uOwnerId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
ALTER TABLE serials ADD COLUMN IF NOT EXISTS sn_uLast INT NOT NULL DEFAULT 0;

-- One row per act, written in the act's own transaction, so that a desk whose connection was
-- lost at the commit can learn whether the act stands. at_token is random (unique across
-- companies); each desk deletes its company's rows older than a day through the second key.
CREATE TABLE IF NOT EXISTS acttoken (
  at_token BINARY(16) NOT NULL,
  at_uCompId INT NOT NULL DEFAULT 0,
  at_tAdd DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (at_token),
  KEY (at_uCompId, at_tAdd)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- ==== staff, roles, rights, login log ====
-- Staff accounts: uTeacherId is a serial per company; a phone belongs to one account of all
-- companies (NULL when an account has none). strPwd holds a bcrypt hash.
CREATE TABLE IF NOT EXISTS t_teacher (
  uTeacherId INT NOT NULL AUTO_INCREMENT,
  uCompId INT NOT NULL DEFAULT 0,
  strCardId VARCHAR(30) NOT NULL DEFAULT '',
  strName VARCHAR(50) NOT NULL DEFAULT '',
  strJianPin VARCHAR(50) NOT NULL DEFAULT '',
  uSex INT NOT NULL DEFAULT 0,
  bTeacher INT NOT NULL DEFAULT 0,
  strShenFenZheng VARCHAR(30) NOT NULL DEFAULT '',
  birthDay VARCHAR(30) NOT NULL DEFAULT '',
  strPhone VARCHAR(30) NULL DEFAULT NULL,
  strPwd VARCHAR(100) NOT NULL DEFAULT '',
  strAddr VARCHAR(200) NOT NULL DEFAULT '',
  uJiaoYuBeiJing INT NOT NULL DEFAULT 0,
  joinDate VARCHAR(30) NOT NULL DEFAULT '',
  strPolitics VARCHAR(30) NOT NULL DEFAULT '',
  strMinZu VARCHAR(30) NOT NULL DEFAULT '',
  uStatu INT NOT NULL DEFAULT 0,
  addDate DATETIME NULL DEFAULT NULL,
  uAddOper INT NOT NULL DEFAULT 0,
  strAddOper VARCHAR(50) NOT NULL DEFAULT '',
  editDate DATETIME NULL DEFAULT NULL,
  uEditOper INT NOT NULL DEFAULT 0,
  strEditOper VARCHAR(50) NOT NULL DEFAULT '',
  strRemark VARCHAR(500) NOT NULL DEFAULT '',
  bAllowLogin INT NOT NULL DEFAULT 0,
  strLibId VARCHAR(500) NOT NULL DEFAULT '',
  uDefaultLibId INT NOT NULL DEFAULT 0,
  uRoleId INT NOT NULL DEFAULT 0,
  strRoleName VARCHAR(100) NOT NULL DEFAULT '',
  strRoleValue VARCHAR(500) NOT NULL DEFAULT '',
  PRIMARY KEY (uCompId, uTeacherId),
  KEY (uTeacherId),
  UNIQUE KEY (strPhone),
  KEY (uCompId, strName),
  KEY (uCompId, editDate)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Roles: uId a serial per company from 2; company 0 holds the shared built-in roles.
CREATE TABLE IF NOT EXISTS roles (
  uId INT NOT NULL AUTO_INCREMENT,
  uCompId INT NOT NULL DEFAULT 0,
  strName VARCHAR(100) NOT NULL DEFAULT '',
  strValue VARCHAR(500) NOT NULL DEFAULT '',
  strAddOper VARCHAR(50) NOT NULL DEFAULT '',
  strAddDate DATETIME NULL DEFAULT NULL,
  editDate DATETIME NULL DEFAULT NULL,
  strEditOper VARCHAR(50) NOT NULL DEFAULT '',
  uStatu INT NOT NULL DEFAULT 0,
  strRemark VARCHAR(500) NOT NULL DEFAULT '',
  PRIMARY KEY (uCompId, uId),
  KEY (uId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The right items: uId is the position in every rights string.
CREATE TABLE IF NOT EXISTS powers (
  uId INT NOT NULL,
  uGroup INT NOT NULL DEFAULT 0,
  strDesc VARCHAR(100) NOT NULL DEFAULT '',
  PRIMARY KEY (uId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS users (
  uId INT NOT NULL AUTO_INCREMENT,
  uCompId INT NOT NULL DEFAULT 0,
  strLibId VARCHAR(500) NOT NULL DEFAULT '',
  uStatu INT NOT NULL DEFAULT 0,
  uRoleId INT NOT NULL DEFAULT 0,
  strRoleName VARCHAR(100) NOT NULL DEFAULT '',
  strRoleValue VARCHAR(500) NOT NULL DEFAULT '',
  strNickName VARCHAR(50) NOT NULL DEFAULT '',
  strPhone VARCHAR(30) NOT NULL DEFAULT '',
  strName VARCHAR(50) NOT NULL DEFAULT '',
  strPwd VARCHAR(100) NOT NULL DEFAULT '',
  editDate DATETIME NULL DEFAULT NULL,
  PRIMARY KEY (uId),
  KEY (uCompId, uRoleId),
  KEY (strName),
  KEY users_name (uCompId, strName)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
ALTER TABLE users ADD KEY IF NOT EXISTS users_name (uCompId, strName);

-- The login log.
CREATE TABLE IF NOT EXISTS loginInfo (
  lg_uId INT NOT NULL AUTO_INCREMENT,
  lg_uLibId INT NOT NULL DEFAULT 0,
  lg_strLibName VARCHAR(100) NOT NULL DEFAULT '',
  lg_uClientType INT NOT NULL DEFAULT 0,
  lg_strClientVer VARCHAR(30) NOT NULL DEFAULT '',
  lg_strUsr VARCHAR(50) NOT NULL DEFAULT '',
  lg_strClient VARCHAR(30) NOT NULL DEFAULT '',
  ip VARCHAR(64) NOT NULL DEFAULT '',
  lg_strDate DATETIME NULL DEFAULT NULL,
  PRIMARY KEY (lg_uId),
  KEY (lg_uLibId, lg_strDate)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The super user's role, shared by every company.
INSERT IGNORE INTO roles (uId, uCompId, strName, strValue, strAddOper, strAddDate, uStatu, strRemark)
  VALUES (1, 0, '超级用户', REPEAT('1', 200), '系统', NOW(), 0, '拥有全部权限');

-- The right items and the positions they guard.
INSERT IGNORE INTO powers (uId, uGroup, strDesc) VALUES
  (1, 1, '添加图书'), (2, 1, '删除图书'), (3, 1, '修改图书'),
  (8, 2, '图书借阅'), (9, 2, '图书归还'), (10, 2, '图书续借'), (11, 2, '图书销售'),
  (14, 2, '网上订单发书'), (15, 2, '网上订单收书及强制解锁'), (16, 2, '希望书单'),
  (17, 3, '会员管理'), (18, 3, '添加会员'), (19, 3, '修改会员'), (20, 3, '删除会员'),
  (21, 3, '押金管理'), (22, 3, '导出押金'), (24, 3, '会员充值'),
  (26, 4, '添加书卡类型'), (27, 4, '修改书卡类型'), (28, 4, '删除书卡类型'),
  (30, 4, '添加书卡'), (31, 4, '修改书卡'), (32, 4, '删除书卡'), (34, 4, '书卡续期'),
  (35, 4, '书卡停用'), (36, 4, '书卡启用'), (37, 4, '书卡挂失'), (38, 4, '书卡注销'),
  (39, 5, '代金券管理'), (40, 5, '添加代金券'), (41, 5, '生成代金券'), (42, 5, '导出代金券'),
  (43, 6, '添加教工'), (44, 6, '修改试听'), (45, 6, '删除试听'),
  (46, 6, '添加教室'), (47, 6, '修改教室'), (48, 6, '删除教室'),
  (49, 6, '修改教工'), (50, 6, '删除教工'), (51, 6, '锁定及解锁教工'), (52, 6, '重置教工密码'),
  (53, 6, '课程管理'), (54, 6, '添加课程'), (55, 6, '修改课程'), (56, 6, '删除课程'),
  (57, 6, '班级管理'), (58, 6, '添加班级'), (59, 6, '修改班级'), (60, 6, '删除班级'),
  (61, 7, '咨询管理'), (65, 7, '试听管理'), (66, 7, '添加试听及安排试听'),
  (69, 7, '报名管理'), (70, 7, '报名'), (71, 7, '转班'), (72, 7, '退班'),
  (73, 8, '上课记录'), (74, 8, '借阅查询'), (75, 8, '销售账单'), (76, 8, '流水统计'), (77, 8, '借阅排行'),
  (78, 9, '添加角色'), (79, 9, '修改角色'), (80, 9, '删除角色'), (81, 9, '用户及角色设置'),
  (82, 9, '添加或修改用户'), (84, 9, '系统设置及公司信息'), (88, 9, '校区管理'),
  (89, 8, '教工业绩'), (91, 1, '图书列表设置'), (92, 7, '删除打卡记录'), (93, 7, '课时修正'),
  (94, 8, '消课报表'), (95, 8, '全公司消课报表'), (96, 8, '导出消课报表'), (97, 9, '登录日志'),
  (98, 7, '短时间内重复消课'), (99, 6, '教工管理'), (102, 8, '报班报表'), (103, 8, '导出报班报表'),
  (104, 7, '点名补课'), (105, 4, '发放第三类书卡'), (106, 7, '删除报班记录'), (107, 7, '修改报班记录'),
  (108, 3, '会员合并');
-- The older user-table layout: login name and password (a bcrypt hash) as that layout named them.
ALTER TABLE users ADD COLUMN IF NOT EXISTS name VARCHAR(50) NOT NULL DEFAULT '',
  ADD COLUMN IF NOT EXISTS PWD VARCHAR(100) NOT NULL DEFAULT '',
  ADD KEY IF NOT EXISTS users_old_name (name);
-- ==== end staff ====

-- ==== organisation: companys, librarys ====
-- Companies. cmp_uCompId is the one company-id column (the staff login looks it up); the
-- login finds a company by its name, so a name belongs to one company.
CREATE TABLE IF NOT EXISTS companys (
  cmp_uCompId INT NOT NULL AUTO_INCREMENT,
  cmp_strCompName VARCHAR(100) NOT NULL DEFAULT '',
  cmp_linker VARCHAR(50) NOT NULL DEFAULT '',
  cmp_phone VARCHAR(30) NOT NULL DEFAULT '',
  cmp_prov VARCHAR(50) NOT NULL DEFAULT '',
  cmp_city VARCHAR(50) NOT NULL DEFAULT '',
  cmp_area VARCHAR(50) NOT NULL DEFAULT '',
  cmp_strAddr VARCHAR(200) NOT NULL DEFAULT '',
  cmp_memo VARCHAR(500) NOT NULL DEFAULT '',
  PRIMARY KEY (cmp_uCompId),
  UNIQUE KEY (cmp_strCompName)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Branches (libraries or school campuses). A phone identifies a branch within its company.
CREATE TABLE IF NOT EXISTS librarys (
  lb_uId INT NOT NULL AUTO_INCREMENT,
  lb_uCompId INT NOT NULL DEFAULT 0,
  lb_strNo VARCHAR(30) NOT NULL DEFAULT '',
  lb_strCompName VARCHAR(100) NOT NULL DEFAULT '',
  lb_strName VARCHAR(100) NOT NULL DEFAULT '',
  lb_strShortName VARCHAR(50) NOT NULL DEFAULT '',
  lb_strLinker VARCHAR(50) NOT NULL DEFAULT '',
  lb_strPhone VARCHAR(30) NOT NULL DEFAULT '',
  lb_strWeiXin VARCHAR(50) NOT NULL DEFAULT '',
  lb_strQQ VARCHAR(30) NOT NULL DEFAULT '',
  lb_strOther VARCHAR(200) NOT NULL DEFAULT '',
  lb_strAddr VARCHAR(200) NOT NULL DEFAULT '',
  lb_strMemo VARCHAR(500) NOT NULL DEFAULT '',
  -- The phone for the key: an empty phone identifies no branch, so any number of them may be empty.
  lb_strPhoneKey VARCHAR(30) AS (NULLIF(lb_strPhone, '')) PERSISTENT,
  PRIMARY KEY (lb_uId),
  KEY (lb_uCompId, lb_strPhone),
  UNIQUE KEY (lb_uCompId, lb_strPhoneKey)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- ==== end organisation ====

-- ==== catalogue dictionaries: bkShelf, bkCls, press, variants, bkHope, bkFav ====
-- Shelves of a branch, a tree through uPId (0 = top level); uId is a serial per branch.
CREATE TABLE IF NOT EXISTS bkShelf (
  uId INT NOT NULL AUTO_INCREMENT,
  uLibId INT NOT NULL DEFAULT 0,
  uCompId INT NOT NULL DEFAULT 0,
  strName VARCHAR(100) NOT NULL DEFAULT '',
  uPId INT NOT NULL DEFAULT 0,
  strDesc VARCHAR(500) NOT NULL DEFAULT '',
  tmLstEditDate DATETIME NULL DEFAULT NULL,
  PRIMARY KEY (uLibId, uId),
  KEY (uId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Book categories of a branch, a tree keyed by text codes; a new branch gets the root "-".
-- Codes compare exactly: the save is a replace, and "a" must not replace "A".
CREATE TABLE IF NOT EXISTS bkCls (
  bkCls_strId VARCHAR(50) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,
  bkCls_strName VARCHAR(100) NOT NULL DEFAULT '',
  bkCls_strPId VARCHAR(50) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL DEFAULT '',
  bkCls_dZuJin DOUBLE NOT NULL DEFAULT 0,
  bkCls_dChaoQiZuJin DOUBLE NOT NULL DEFAULT 0,
  bkCls_uLibId INT NOT NULL DEFAULT 0,
  bkCls_tmLstEditDate DATETIME NULL DEFAULT NULL,
  PRIMARY KEY (bkCls_uLibId, bkCls_strId),
  KEY (bkCls_uLibId, bkCls_strPId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Publishers, one list for all companies; the start-up copies those changed since its last run.
CREATE TABLE IF NOT EXISTS press (
  ps_uId INT NOT NULL AUTO_INCREMENT,
  ps_strName VARCHAR(100) NOT NULL DEFAULT '',
  ps_strJianPin VARCHAR(100) NOT NULL DEFAULT '',
  ps_strIsbn VARCHAR(30) NOT NULL DEFAULT '',
  ps_strCity VARCHAR(50) NOT NULL DEFAULT '',
  ps_tmLstEdit DATETIME NULL DEFAULT NULL,
  PRIMARY KEY (ps_uId),
  KEY (ps_strName),
  KEY (ps_tmLstEdit)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Values of the six book dictionaries (var_uClsId 0..5); var_uId is one serial per branch
-- over all classes.
CREATE TABLE IF NOT EXISTS variants (
  var_uId INT NOT NULL AUTO_INCREMENT,
  var_uLibId INT NOT NULL DEFAULT 0,
  var_strName VARCHAR(100) NOT NULL DEFAULT '',
  var_uClsId INT NOT NULL DEFAULT 0,
  var_tmLstEdit DATETIME NULL DEFAULT NULL,
  PRIMARY KEY (var_uLibId, var_uId),
  KEY (var_uId),
  KEY (var_uLibId, var_uClsId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Members' purchase wishes, filed by the online ordering client.
-- uStatu: 0 请求中, 1 已登记, 2 采购中, 3 采购失败, 4 已上架.
CREATE TABLE IF NOT EXISTS bkHope (
  uId INT NOT NULL AUTO_INCREMENT,
  uLib INT NOT NULL DEFAULT 0,
  uMemId INT NOT NULL DEFAULT 0,
  strMemCId VARCHAR(30) NOT NULL DEFAULT '',
  strMemName VARCHAR(50) NOT NULL DEFAULT '',
  strBkName VARCHAR(100) NOT NULL DEFAULT '',
  strBkIsbn VARCHAR(20) NOT NULL DEFAULT '',
  strBkPress VARCHAR(50) NOT NULL DEFAULT '',
  strBkAuthor VARCHAR(50) NOT NULL DEFAULT '',
  addDate DATETIME NULL DEFAULT NULL,
  strRemark VARCHAR(300) NOT NULL DEFAULT '',
  uStatu INT NOT NULL DEFAULT 0,
  editDate DATETIME NULL DEFAULT NULL,
  strEditOper VARCHAR(50) NOT NULL DEFAULT '',
  PRIMARY KEY (uId),
  KEY (uLib, uMemId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Members' favourite books, filed by the online ordering client; a rename copies the name here.
CREATE TABLE IF NOT EXISTS bkFav (
  uId INT NOT NULL AUTO_INCREMENT,
  uLibId INT NOT NULL DEFAULT 0,
  uMemId INT NOT NULL DEFAULT 0,
  strMemCId VARCHAR(30) NOT NULL DEFAULT '',
  strMemName VARCHAR(50) NOT NULL DEFAULT '',
  uBkId INT NOT NULL DEFAULT 0,
  strBkName VARCHAR(100) NOT NULL DEFAULT '',
  addDate DATETIME NULL DEFAULT NULL,
  PRIMARY KEY (uId),
  KEY (uLibId, uMemId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- ==== end catalogue ====

-- ==== members and card types: MemType, member ====
-- Card types of a branch: mt_uId is a serial per branch.
CREATE TABLE IF NOT EXISTS MemType (
  mt_uId INT NOT NULL AUTO_INCREMENT,
  mt_uLibId INT NOT NULL DEFAULT 0,
  mt_uCompId INT NOT NULL DEFAULT 0,
  mt_strName VARCHAR(50) NOT NULL DEFAULT '',
  mt_uYouXiaoQi INT NOT NULL DEFAULT 0,
  mt_uYajin INT NOT NULL DEFAULT 0,
  mt_uHuifei INT NOT NULL DEFAULT 0,
  mt_uPower INT NOT NULL DEFAULT 0,
  mt_uShouFeiMode INT NOT NULL DEFAULT 0,
  mt_dFeiYong DECIMAL(10,2) NOT NULL DEFAULT 0,
  mt_uTimes INT NOT NULL DEFAULT 0,
  mt_dChaoQiJs DECIMAL(10,2) NOT NULL DEFAULT 0,
  mt_uChiShuXz INT NOT NULL DEFAULT 0,
  mt_uChiShuCount INT NOT NULL DEFAULT 0,
  mt_uRenewTimes INT NOT NULL DEFAULT 0,
  mt_uChiShuDay INT NOT NULL DEFAULT 0,
  mt_dLostBei DOUBLE NOT NULL DEFAULT 0,
  mt_fZheKou DOUBLE NOT NULL DEFAULT 0,
  mt_uHoliday INT NOT NULL DEFAULT 0,
  mt_tmEditDate DATETIME NULL DEFAULT NULL,
  PRIMARY KEY (mt_uLibId, mt_uId),
  KEY (mt_uId),
  KEY (mt_uCompId, mt_tmEditDate)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Members: mem_uId is given by the server; rows are addressed by branch and id.
-- mem_strPwd holds a bcrypt hash ('' for none).
CREATE TABLE IF NOT EXISTS member (
  mem_uId INT NOT NULL AUTO_INCREMENT,
  mem_uCompId INT NOT NULL DEFAULT 0,
  mem_uLibId INT NOT NULL DEFAULT 0,
  mem_strCardId VARCHAR(30) NOT NULL DEFAULT '',
  mem_strName VARCHAR(50) NOT NULL DEFAULT '',
  mem_strJianPin VARCHAR(50) NOT NULL DEFAULT '',
  mem_strNickName VARCHAR(50) NOT NULL DEFAULT '',
  mem_strBirth VARCHAR(30) NOT NULL DEFAULT '',
  mem_uSex INT NOT NULL DEFAULT 0,
  mem_strShenFenz VARCHAR(30) NOT NULL DEFAULT '',
  mem_strPhone VARCHAR(30) NOT NULL DEFAULT '',
  mem_strEmail VARCHAR(100) NOT NULL DEFAULT '',
  mem_uStatu INT NOT NULL DEFAULT 0,
  mem_uReadBkCount INT NOT NULL DEFAULT 0,
  mem_dYuE DECIMAL(12,2) NOT NULL DEFAULT 0,
  fZengSong DECIMAL(12,2) NOT NULL DEFAULT 0,
  fWuTuo DECIMAL(12,2) NOT NULL DEFAULT 0,
  fWanTuo DECIMAL(12,2) NOT NULL DEFAULT 0,
  mem_strPwd VARCHAR(100) NOT NULL DEFAULT '',
  mem_strAddDate DATETIME NULL DEFAULT NULL,
  mem_uAddOper INT NOT NULL DEFAULT 0,
  mem_strAddOper VARCHAR(50) NOT NULL DEFAULT '',
  mem_strEditDate DATETIME NULL DEFAULT NULL,
  mem_uEditOper INT NOT NULL DEFAULT 0,
  mem_strEditOper VARCHAR(50) NOT NULL DEFAULT '',
  mem_strRemark VARCHAR(500) NOT NULL DEFAULT '',
  strAddr VARCHAR(200) NOT NULL DEFAULT '',
  uReferrer INT NOT NULL DEFAULT 0,
  strReferrer VARCHAR(50) NOT NULL DEFAULT '',
  strInfoFrom VARCHAR(50) NOT NULL DEFAULT '',
  strLevl VARCHAR(50) NOT NULL DEFAULT '',
  strSchool VARCHAR(100) NOT NULL DEFAULT '',
  strPeiTong VARCHAR(50) NOT NULL DEFAULT '',
  strFather VARCHAR(50) NOT NULL DEFAULT '',
  strTelDad VARCHAR(30) NOT NULL DEFAULT '',
  strDadUnit VARCHAR(100) NOT NULL DEFAULT '',
  strMother VARCHAR(50) NOT NULL DEFAULT '',
  strTelMom VARCHAR(30) NOT NULL DEFAULT '',
  strMomUnit VARCHAR(100) NOT NULL DEFAULT '',
  PRIMARY KEY (mem_uLibId, mem_uId),
  KEY (mem_uId),
  -- A member id names one member of its company, whichever branch holds it.
  UNIQUE KEY member_company_id (mem_uCompId, mem_uId),
  KEY (mem_strPhone),
  KEY (mem_strCardId),
  KEY (mem_uCompId, mem_strEditDate)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- Bumped by an act that decides from the member row without changing it: on a cluster only a
-- row both acts write makes them conflict (a lock holds on its own node only).
ALTER TABLE member ADD COLUMN IF NOT EXISTS mem_uWrites INT NOT NULL DEFAULT 0;
-- ==== end members ====

-- ==== membership cards: memBkCards ====
-- Membership cards: uId is a serial per branch. Dates not yet known are NULL.
CREATE TABLE IF NOT EXISTS memBkCards (
  uId INT NOT NULL AUTO_INCREMENT,
  uCompId INT NOT NULL DEFAULT 0,
  uLibId INT NOT NULL DEFAULT 0,
  uMemId INT NOT NULL DEFAULT 0,
  strMemCId VARCHAR(30) NOT NULL DEFAULT '',
  strMemName VARCHAR(50) NOT NULL DEFAULT '',
  strJianPin VARCHAR(50) NOT NULL DEFAULT '',
  uMemSex INT NOT NULL DEFAULT 0,
  strMemPhone VARCHAR(30) NOT NULL DEFAULT '',
  uTypeId INT NOT NULL DEFAULT 0,
  strTpName VARCHAR(50) NOT NULL DEFAULT '',
  uStatu INT NOT NULL DEFAULT 0,
  uLeftTimes INT NOT NULL DEFAULT 0,
  strExpDate DATE NULL DEFAULT NULL,
  strAddDate DATE NULL DEFAULT NULL,
  strEditDate DATETIME NULL DEFAULT NULL,
  uAddOper INT NOT NULL DEFAULT 0,
  strAddOper VARCHAR(50) NOT NULL DEFAULT '',
  uEditOper INT NOT NULL DEFAULT 0,
  strEditOper VARCHAR(50) NOT NULL DEFAULT '',
  strRemark VARCHAR(500) NOT NULL DEFAULT '',
  strRenewDate DATE NULL DEFAULT NULL,
  uSaleTeacher INT NOT NULL DEFAULT 0,
  uRenewTeacher INT NOT NULL DEFAULT 0,
  -- A card number names one live card of its branch, whichever desk gives it; no number is
  -- none, and a closed card (status 9 and above) leaves its number to a card issued again.
  -- Stored, not virtual: the server's purge of a key over a virtual column opens the table
  -- for each row, and on a busy cluster node that held gigabytes.
  strNumberKey VARCHAR(30) AS (IF(uStatu < 9, NULLIF(strMemCId, ''), NULL)) PERSISTENT,
  PRIMARY KEY (uLibId, uId),
  KEY (uId),
  KEY (uLibId, uMemId),
  KEY card_member (uCompId, uMemId),
  UNIQUE KEY card_number (uLibId, strNumberKey),
  KEY (uLibId, uTypeId),
  KEY (uLibId, strExpDate),
  KEY (strMemCId),
  KEY (strMemPhone),
  KEY (uCompId, strEditDate)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- Staff performance counts the cards sold and renewed in a period of each branch.
-- Staff performance counts each branch's cards sold and renewed in a period from these
-- indexes alone (they replace the narrower card_sold and card_renewed).
CREATE INDEX IF NOT EXISTS card_sold_by ON memBkCards (uLibId, strAddDate, uSaleTeacher);
CREATE INDEX IF NOT EXISTS card_renewed_by ON memBkCards (uLibId, strRenewDate, uRenewTeacher);
ALTER TABLE memBkCards ADD KEY IF NOT EXISTS card_member (uCompId, uMemId);
-- A database whose branches already repeat a card number keeps loading: the key comes once the
-- repeats are settled by hand.
-- A database that has the number key as a virtual column gets it stored: the server changes
-- no generated column in place, so it goes and comes back.
SET @tessel_card_number_stored = IF(EXISTS (SELECT 1 FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE()
  AND TABLE_NAME = 'memBkCards' AND COLUMN_NAME = 'strNumberKey' AND EXTRA LIKE 'VIRTUAL%'),
  'ALTER TABLE memBkCards DROP INDEX IF EXISTS card_number, DROP COLUMN strNumberKey', 'DO 0');
PREPARE tessel_card_number_stored FROM @tessel_card_number_stored;
EXECUTE tessel_card_number_stored;
DEALLOCATE PREPARE tessel_card_number_stored;
ALTER TABLE memBkCards ADD COLUMN IF NOT EXISTS strNumberKey VARCHAR(30) AS (IF(uStatu < 9, NULLIF(strMemCId, ''), NULL)) PERSISTENT;
SET @tessel_card_number_key = IF(EXISTS (SELECT 1 FROM memBkCards WHERE strMemCId <> '' AND uStatu < 9
  GROUP BY uLibId, strMemCId HAVING COUNT(*) > 1), 'DO 0',
  'ALTER TABLE memBkCards ADD UNIQUE KEY IF NOT EXISTS card_number (uLibId, strNumberKey)');
PREPARE tessel_card_number_key FROM @tessel_card_number_key;
EXECUTE tessel_card_number_key;
DEALLOCATE PREPARE tessel_card_number_key;
DROP INDEX IF EXISTS card_sold ON memBkCards;
DROP INDEX IF EXISTS card_renewed ON memBkCards;
-- ==== end cards ====

-- ==== keys that left the cached kinds: deletedrows ====
-- A row for every member, card and card type that left its company's rows as the
-- workstations cache them: deleted, moved to another branch (or id), or a card cancelled
-- (status 9). The start-up synchronisation reads those since its last run, with the same
-- time mark as the changed rows, and drops its copies; triggers write them, whichever
-- statement made the change.
CREATE TABLE IF NOT EXISTS deletedrows (
  dr_uId BIGINT NOT NULL AUTO_INCREMENT,
  dr_strTable VARCHAR(16) NOT NULL DEFAULT '',
  dr_uCompId INT NOT NULL DEFAULT 0,
  dr_uLibId INT NOT NULL DEFAULT 0,
  dr_uRowId INT NOT NULL DEFAULT 0,
  dr_tmDeleted DATETIME NOT NULL,
  PRIMARY KEY (dr_uId),
  KEY (dr_strTable, dr_uCompId, dr_tmDeleted)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TRIGGER IF NOT EXISTS member_gone AFTER DELETE ON member FOR EACH ROW
  INSERT INTO deletedrows (dr_strTable, dr_uCompId, dr_uLibId, dr_uRowId, dr_tmDeleted)
  VALUES ('member', OLD.mem_uCompId, OLD.mem_uLibId, OLD.mem_uId, NOW());
CREATE TRIGGER IF NOT EXISTS member_moved AFTER UPDATE ON member FOR EACH ROW
  INSERT INTO deletedrows (dr_strTable, dr_uCompId, dr_uLibId, dr_uRowId, dr_tmDeleted)
  SELECT 'member', OLD.mem_uCompId, OLD.mem_uLibId, OLD.mem_uId, NOW() FROM DUAL
  WHERE OLD.mem_uLibId <> NEW.mem_uLibId OR OLD.mem_uId <> NEW.mem_uId OR OLD.mem_uCompId <> NEW.mem_uCompId;

CREATE TRIGGER IF NOT EXISTS membkcards_gone AFTER DELETE ON memBkCards FOR EACH ROW
  INSERT INTO deletedrows (dr_strTable, dr_uCompId, dr_uLibId, dr_uRowId, dr_tmDeleted)
  VALUES ('membkcards', OLD.uCompId, OLD.uLibId, OLD.uId, NOW());
CREATE TRIGGER IF NOT EXISTS membkcards_moved AFTER UPDATE ON memBkCards FOR EACH ROW
  INSERT INTO deletedrows (dr_strTable, dr_uCompId, dr_uLibId, dr_uRowId, dr_tmDeleted)
  SELECT 'membkcards', OLD.uCompId, OLD.uLibId, OLD.uId, NOW() FROM DUAL
  WHERE OLD.uLibId <> NEW.uLibId OR OLD.uId <> NEW.uId OR OLD.uCompId <> NEW.uCompId
     OR (OLD.uStatu < 9 AND NEW.uStatu >= 9);

CREATE TRIGGER IF NOT EXISTS memtype_gone AFTER DELETE ON MemType FOR EACH ROW
  INSERT INTO deletedrows (dr_strTable, dr_uCompId, dr_uLibId, dr_uRowId, dr_tmDeleted)
  VALUES ('memtype', OLD.mt_uCompId, OLD.mt_uLibId, OLD.mt_uId, NOW());
CREATE TRIGGER IF NOT EXISTS memtype_moved AFTER UPDATE ON MemType FOR EACH ROW
  INSERT INTO deletedrows (dr_strTable, dr_uCompId, dr_uLibId, dr_uRowId, dr_tmDeleted)
  SELECT 'memtype', OLD.mt_uCompId, OLD.mt_uLibId, OLD.mt_uId, NOW() FROM DUAL
  WHERE OLD.mt_uLibId <> NEW.mt_uLibId OR OLD.mt_uId <> NEW.mt_uId OR OLD.mt_uCompId <> NEW.mt_uCompId;
-- ==== end deletedrows ====

-- ==== books: pubBook, libBook, bkRecycle ====
-- Shared titles, one per title text and ISBN for every company; a copy links to one by bk_uId.
-- bk_uBkStatu 1: made from copies, later copies fill its empty fields; 0: never changed by a copy.
CREATE TABLE IF NOT EXISTS pubBook (
  bk_uId INT NOT NULL AUTO_INCREMENT,
  bk_strName VARCHAR(255) NOT NULL DEFAULT '',
  bk_strJianPin VARCHAR(255) NOT NULL DEFAULT '',
  bk_strTag VARCHAR(100) NOT NULL DEFAULT '',
  bk_uGclxId INT NOT NULL DEFAULT 0,
  bk_strAuthor VARCHAR(255) NOT NULL DEFAULT '',
  bk_dPrice DOUBLE NOT NULL DEFAULT 0,
  bk_uPublishId INT NOT NULL DEFAULT 0,
  bk_strPubDate VARCHAR(30) NOT NULL DEFAULT '',
  bk_strKeyWord VARCHAR(255) NOT NULL DEFAULT '',
  bk_strISBN VARCHAR(32) NOT NULL DEFAULT '',
  bk_strCongBian VARCHAR(255) NOT NULL DEFAULT '',
  bk_uPubBanCi INT NOT NULL DEFAULT 0,
  bk_strGnCn VARCHAR(64) NOT NULL DEFAULT '',
  bk_strCbZhouQi VARCHAR(30) NOT NULL DEFAULT '',
  bk_strZhuBanDw VARCHAR(255) NOT NULL DEFAULT '',
  bk_cLanguage SMALLINT NOT NULL DEFAULT 0,
  bk_uKaiBen INT NOT NULL DEFAULT 0,
  bk_strFuJian VARCHAR(255) NOT NULL DEFAULT '',
  bk_strAddDate VARCHAR(30) NOT NULL DEFAULT '',
  bk_strJianJie VARCHAR(600) NOT NULL DEFAULT '',
  bk_strRemark VARCHAR(500) NOT NULL DEFAULT '',
  bk_strReadAge VARCHAR(30) NOT NULL DEFAULT '',
  bk_uSupLib INT NOT NULL DEFAULT 0,
  bk_uBkStatu INT NOT NULL DEFAULT 0,
  bk_hasPic INT NOT NULL DEFAULT 0,
  PRIMARY KEY (bk_uId),
  -- Two workstations adding the same title get one row: the later insert fails and finds it.
  UNIQUE KEY (bk_strName, bk_strISBN),
  KEY (bk_strISBN)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The copies of every branch; lbk_uId is a serial per branch. lbk_uBkStatu: 0 on the shelf,
-- 1 held in a cart (lbk_uLockMemId, lbk_tmLockTime), 2 ordered online, 3 lent, 4 return
-- announced online, 5 sold.
CREATE TABLE IF NOT EXISTS libBook (
  lbk_uId INT NOT NULL AUTO_INCREMENT,
  lbk_uPubBkId INT NOT NULL DEFAULT 0,
  lbk_uCompId INT NOT NULL DEFAULT 0,
  lbk_uLibId INT NOT NULL DEFAULT 0,
  lbk_strTiaoma VARCHAR(64) NOT NULL DEFAULT '',
  lbk_uShuJiaId INT NOT NULL DEFAULT 0,
  lbk_uBkStatu INT NOT NULL DEFAULT 0,
  bk_strISBN VARCHAR(32) NOT NULL DEFAULT '',
  bk_strName VARCHAR(255) NOT NULL DEFAULT '',
  bk_strJianPin VARCHAR(255) NOT NULL DEFAULT '',
  lbk_strBkClsId VARCHAR(50) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL DEFAULT '',
  bk_strTag VARCHAR(100) NOT NULL DEFAULT '',
  bk_uGclxId INT NOT NULL DEFAULT 0,
  bk_strAuthor VARCHAR(255) NOT NULL DEFAULT '',
  bk_dPrice DOUBLE NOT NULL DEFAULT 0,
  bk_uPressId INT NOT NULL DEFAULT 0,
  bk_strPubDate VARCHAR(30) NOT NULL DEFAULT '',
  bk_strKeyWord VARCHAR(255) NOT NULL DEFAULT '',
  bk_strCongBian VARCHAR(255) NOT NULL DEFAULT '',
  bk_uPubBanCi INT NOT NULL DEFAULT 0,
  bk_strGjISSN VARCHAR(32) NOT NULL DEFAULT '',
  bk_strGnCn VARCHAR(64) NOT NULL DEFAULT '',
  bk_cCbZhouQi SMALLINT NOT NULL DEFAULT 0,
  bk_strZhuBanDw VARCHAR(255) NOT NULL DEFAULT '',
  bk_cLanguageId INT NOT NULL DEFAULT 0,
  bk_cKaiBen INT NOT NULL DEFAULT 0,
  bk_strFuJian VARCHAR(255) NOT NULL DEFAULT '',
  bk_strAddDate VARCHAR(30) NOT NULL DEFAULT '',
  bk_strJianJie VARCHAR(600) NOT NULL DEFAULT '',
  lbk_strRemark VARCHAR(500) NOT NULL DEFAULT '',
  bk_cReadAge SMALLINT NOT NULL DEFAULT 0,
  lbk_uLockMemId INT NOT NULL DEFAULT 0,
  lbk_tmLockTime DATETIME NULL DEFAULT NULL,
  lbk_uBrowTimes INT NOT NULL DEFAULT 0,
  lbk_strAddDate DATETIME NULL DEFAULT NULL,
  lbk_uAddOperId INT NOT NULL DEFAULT 0,
  lbk_strEditDate DATETIME NULL DEFAULT NULL,
  lbk_uEditOperId INT NOT NULL DEFAULT 0,
  lbk_fZheKou DOUBLE NOT NULL DEFAULT 0,
  lbk_hasPic INT NOT NULL DEFAULT 0,
  lbk_uTuiJian INT NOT NULL DEFAULT 0,
  lbk_strTuiJianReason VARCHAR(500) NOT NULL DEFAULT '',
  PRIMARY KEY (lbk_uLibId, lbk_uId),
  KEY (lbk_uId),
  KEY (lbk_uLibId, lbk_strTiaoma),
  KEY (lbk_uCompId),
  KEY (lbk_uPubBkId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Deleted copies, one row per deletion (rc_uId), so a reused copy id never replaces an older row.
CREATE TABLE IF NOT EXISTS bkRecycle (
  rc_uId INT NOT NULL AUTO_INCREMENT,
  lbk_uId INT NOT NULL DEFAULT 0,
  lbk_uPubBkId INT NOT NULL DEFAULT 0,
  lbk_uCompId INT NOT NULL DEFAULT 0,
  lbk_uLibId INT NOT NULL DEFAULT 0,
  lbk_strTiaoma VARCHAR(64) NOT NULL DEFAULT '',
  lbk_uShuJiaId INT NOT NULL DEFAULT 0,
  lbk_uBkStatu INT NOT NULL DEFAULT 0,
  bk_strISBN VARCHAR(32) NOT NULL DEFAULT '',
  bk_strName VARCHAR(255) NOT NULL DEFAULT '',
  bk_strJianPin VARCHAR(255) NOT NULL DEFAULT '',
  lbk_strBkClsId VARCHAR(50) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL DEFAULT '',
  bk_strTag VARCHAR(100) NOT NULL DEFAULT '',
  bk_uGclxId INT NOT NULL DEFAULT 0,
  bk_strAuthor VARCHAR(255) NOT NULL DEFAULT '',
  bk_dPrice DOUBLE NOT NULL DEFAULT 0,
  bk_uPressId INT NOT NULL DEFAULT 0,
  bk_strPubDate VARCHAR(30) NOT NULL DEFAULT '',
  bk_strKeyWord VARCHAR(255) NOT NULL DEFAULT '',
  bk_strCongBian VARCHAR(255) NOT NULL DEFAULT '',
  bk_uPubBanCi INT NOT NULL DEFAULT 0,
  bk_strGjISSN VARCHAR(32) NOT NULL DEFAULT '',
  bk_strGnCn VARCHAR(64) NOT NULL DEFAULT '',
  bk_cCbZhouQi SMALLINT NOT NULL DEFAULT 0,
  bk_strZhuBanDw VARCHAR(255) NOT NULL DEFAULT '',
  bk_cLanguageId INT NOT NULL DEFAULT 0,
  bk_cKaiBen INT NOT NULL DEFAULT 0,
  bk_strFuJian VARCHAR(255) NOT NULL DEFAULT '',
  bk_strAddDate VARCHAR(30) NOT NULL DEFAULT '',
  bk_strJianJie VARCHAR(600) NOT NULL DEFAULT '',
  lbk_strRemark VARCHAR(500) NOT NULL DEFAULT '',
  bk_cReadAge SMALLINT NOT NULL DEFAULT 0,
  lbk_uLockMemId INT NOT NULL DEFAULT 0,
  lbk_tmLockTime DATETIME NULL DEFAULT NULL,
  lbk_uBrowTimes INT NOT NULL DEFAULT 0,
  lbk_strAddDate DATETIME NULL DEFAULT NULL,
  lbk_uAddOperId INT NOT NULL DEFAULT 0,
  lbk_strEditDate DATETIME NULL DEFAULT NULL,
  lbk_uEditOperId INT NOT NULL DEFAULT 0,
  PRIMARY KEY (rc_uId),
  KEY (lbk_uLibId, lbk_uId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- Base data: a shelf or category is deleted only while no copy of the branch uses it.
CREATE INDEX IF NOT EXISTS lbk_shelf ON libBook (lbk_uLibId, lbk_uShuJiaId);
CREATE INDEX IF NOT EXISTS lbk_category ON libBook (lbk_uLibId, lbk_strBkClsId);
-- A scanned ISBN at the desks is looked up by its key before any substring search.
CREATE INDEX IF NOT EXISTS lbk_isbn ON libBook (lbk_uLibId, bk_strISBN);

-- The substring search of the desks: every piece of one to three characters of a copy's
-- barcode, ISBN, title and initials, once per copy, so that a search reads the copies holding
-- its pieces instead of the whole branch. The pieces compare in the collation of the searched
-- columns (utf8mb4_general_ci), so every copy the LIKE matches holds each piece of the text;
-- the LIKE still decides. Triggers keep it, whichever statement changes a copy (the import's
-- REPLACE fires the delete and the insert); the rows replicate as any other on a cluster.
CREATE TABLE IF NOT EXISTS libBookGram (
  lg_uLibId INT NOT NULL,
  lg_strGram VARCHAR(3) CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci NOT NULL,
  lg_uBkId INT NOT NULL,
  PRIMARY KEY (lg_uLibId, lg_strGram, lg_uBkId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- A database of before the pieces gets those of its copies once, below: an empty piece table
-- with copies, seen before the triggers exist, so that no copy a desk writes meanwhile hides
-- the older ones.
SET @tessel_grams_missing = NOT EXISTS (SELECT 1 FROM libBookGram) AND EXISTS (SELECT 1 FROM libBook);
-- A copy's pieces are found again from its texts (k the text, n where a piece starts, up to
-- the widest text column, w its length): rows go by their whole key, so that desks changing
-- neighbouring copies of a branch never lock each other's ranges.
CREATE TRIGGER IF NOT EXISTS libbook_grams_added AFTER INSERT ON libBook FOR EACH ROW
  INSERT IGNORE INTO libBookGram (lg_uLibId, lg_strGram, lg_uBkId)
  SELECT NEW.lbk_uLibId, SUBSTRING(ELT(k.seq, NEW.lbk_strTiaoma, NEW.bk_strISBN, NEW.bk_strName, NEW.bk_strJianPin), n.seq, w.seq), NEW.lbk_uId
  FROM seq_1_to_4 k JOIN seq_1_to_255 n ON n.seq <= CHAR_LENGTH(ELT(k.seq, NEW.lbk_strTiaoma, NEW.bk_strISBN, NEW.bk_strName, NEW.bk_strJianPin))
  JOIN seq_1_to_3 w ON n.seq + w.seq - 1 <= CHAR_LENGTH(ELT(k.seq, NEW.lbk_strTiaoma, NEW.bk_strISBN, NEW.bk_strName, NEW.bk_strJianPin));
-- Lending, holds and the other status writes leave the searched texts alone: no piece is
-- touched then. BINARY: a change of case or of trailing spaces changes the pieces too.
CREATE TRIGGER IF NOT EXISTS libbook_grams_dropped AFTER UPDATE ON libBook FOR EACH ROW
  DELETE g FROM libBookGram g JOIN (
    SELECT SUBSTRING(ELT(k.seq, OLD.lbk_strTiaoma, OLD.bk_strISBN, OLD.bk_strName, OLD.bk_strJianPin), n.seq, w.seq) AS piece
    FROM seq_1_to_4 k JOIN seq_1_to_255 n ON n.seq <= CHAR_LENGTH(ELT(k.seq, OLD.lbk_strTiaoma, OLD.bk_strISBN, OLD.bk_strName, OLD.bk_strJianPin))
    JOIN seq_1_to_3 w ON n.seq + w.seq - 1 <= CHAR_LENGTH(ELT(k.seq, OLD.lbk_strTiaoma, OLD.bk_strISBN, OLD.bk_strName, OLD.bk_strJianPin))) o
    ON g.lg_uLibId = OLD.lbk_uLibId AND g.lg_strGram = o.piece AND g.lg_uBkId = OLD.lbk_uId
  WHERE (OLD.lbk_uLibId <> NEW.lbk_uLibId OR OLD.lbk_uId <> NEW.lbk_uId
    OR BINARY OLD.lbk_strTiaoma <> BINARY NEW.lbk_strTiaoma OR BINARY OLD.bk_strISBN <> BINARY NEW.bk_strISBN
    OR BINARY OLD.bk_strName <> BINARY NEW.bk_strName OR BINARY OLD.bk_strJianPin <> BINARY NEW.bk_strJianPin);
CREATE TRIGGER IF NOT EXISTS libbook_grams_changed AFTER UPDATE ON libBook FOR EACH ROW FOLLOWS libbook_grams_dropped
  INSERT IGNORE INTO libBookGram (lg_uLibId, lg_strGram, lg_uBkId)
  SELECT NEW.lbk_uLibId, SUBSTRING(ELT(k.seq, NEW.lbk_strTiaoma, NEW.bk_strISBN, NEW.bk_strName, NEW.bk_strJianPin), n.seq, w.seq), NEW.lbk_uId
  FROM seq_1_to_4 k JOIN seq_1_to_255 n ON n.seq <= CHAR_LENGTH(ELT(k.seq, NEW.lbk_strTiaoma, NEW.bk_strISBN, NEW.bk_strName, NEW.bk_strJianPin))
  JOIN seq_1_to_3 w ON n.seq + w.seq - 1 <= CHAR_LENGTH(ELT(k.seq, NEW.lbk_strTiaoma, NEW.bk_strISBN, NEW.bk_strName, NEW.bk_strJianPin))
  WHERE (OLD.lbk_uLibId <> NEW.lbk_uLibId OR OLD.lbk_uId <> NEW.lbk_uId
    OR BINARY OLD.lbk_strTiaoma <> BINARY NEW.lbk_strTiaoma OR BINARY OLD.bk_strISBN <> BINARY NEW.bk_strISBN
    OR BINARY OLD.bk_strName <> BINARY NEW.bk_strName OR BINARY OLD.bk_strJianPin <> BINARY NEW.bk_strJianPin);
CREATE TRIGGER IF NOT EXISTS libbook_grams_gone AFTER DELETE ON libBook FOR EACH ROW
  DELETE g FROM libBookGram g JOIN (
    SELECT SUBSTRING(ELT(k.seq, OLD.lbk_strTiaoma, OLD.bk_strISBN, OLD.bk_strName, OLD.bk_strJianPin), n.seq, w.seq) AS piece
    FROM seq_1_to_4 k JOIN seq_1_to_255 n ON n.seq <= CHAR_LENGTH(ELT(k.seq, OLD.lbk_strTiaoma, OLD.bk_strISBN, OLD.bk_strName, OLD.bk_strJianPin))
    JOIN seq_1_to_3 w ON n.seq + w.seq - 1 <= CHAR_LENGTH(ELT(k.seq, OLD.lbk_strTiaoma, OLD.bk_strISBN, OLD.bk_strName, OLD.bk_strJianPin))) o
    ON g.lg_uLibId = OLD.lbk_uLibId AND g.lg_strGram = o.piece AND g.lg_uBkId = OLD.lbk_uId;

-- Read committed: the copies are read without locking them against the desks, whose writes
-- fire the triggers meanwhile (a piece written twice is kept once).
SET @tessel_isolation = @@SESSION.tx_isolation;
SET SESSION tx_isolation = 'READ-COMMITTED';
INSERT IGNORE INTO libBookGram (lg_uLibId, lg_strGram, lg_uBkId)
  SELECT STRAIGHT_JOIN b.lbk_uLibId, SUBSTRING(ELT(k.seq, b.lbk_strTiaoma, b.bk_strISBN, b.bk_strName, b.bk_strJianPin), n.seq, w.seq), b.lbk_uId
  FROM libBook b JOIN seq_1_to_4 k JOIN seq_1_to_255 n ON n.seq <= CHAR_LENGTH(ELT(k.seq, b.lbk_strTiaoma, b.bk_strISBN, b.bk_strName, b.bk_strJianPin))
  JOIN seq_1_to_3 w ON n.seq + w.seq - 1 <= CHAR_LENGTH(ELT(k.seq, b.lbk_strTiaoma, b.bk_strISBN, b.bk_strName, b.bk_strJianPin))
  WHERE @tessel_grams_missing;
SET SESSION tx_isolation = @tessel_isolation;
-- ==== end books ====

-- ==== circulation and sales: bkbrow, bkSale ====
-- Loans and in-library readings. A row is addressed by lending branch and serial: loans take
-- the server's next serial, readings one more than the branch's largest (the key makes a
-- racing reading fail instead of doubling a serial).
CREATE TABLE IF NOT EXISTS bkbrow (
  bkbor_uLsh INT NOT NULL AUTO_INCREMENT,
  bkbor_uCompId INT NOT NULL DEFAULT 0,
  bkbor_uLibId INT NOT NULL DEFAULT 0,
  bkbor_uMemLibId INT NOT NULL DEFAULT 0,
  bkbor_uMemId INT NOT NULL DEFAULT 0,
  bkbor_strMemName VARCHAR(50) NOT NULL DEFAULT '',
  bkbor_strMemCId VARCHAR(30) NOT NULL DEFAULT '',
  bkbor_uBkId INT NOT NULL DEFAULT 0,
  lbk_uPubBkId INT NOT NULL DEFAULT 0,
  bkbor_strBkISBN VARCHAR(30) NOT NULL DEFAULT '',
  bkbor_strBkTiaoMa VARCHAR(50) NOT NULL DEFAULT '',
  bkbor_strBkName VARCHAR(200) NOT NULL DEFAULT '',
  bkbor_strBrowDate DATETIME NULL DEFAULT NULL,
  bkbor_strYHuanDate DATE NULL DEFAULT NULL,
  bkbor_strRetDate DATETIME NULL DEFAULT NULL,
  bkbor_uRenewTime INT NOT NULL DEFAULT 0,
  bkbor_uBrowOper INT NOT NULL DEFAULT 0,
  bkbor_strRenewOper VARCHAR(50) NOT NULL DEFAULT '',
  bkbor_uRetunOper INT NOT NULL DEFAULT 0,
  bkbor_uBkStau INT NOT NULL DEFAULT 0,
  bkbor_strRemark VARCHAR(500) NOT NULL DEFAULT '',
  bkbor_strEditDate DATETIME NULL DEFAULT NULL,
  PRIMARY KEY (bkbor_uLibId, bkbor_uLsh),
  KEY (bkbor_uLsh),
  KEY (bkbor_uLibId, bkbor_uBkId, bkbor_uBkStau),
  KEY (bkbor_uLibId, bkbor_uMemId),
  KEY (bkbor_uLibId, bkbor_strBrowDate),
  KEY (bkbor_uMemLibId, bkbor_uMemId, bkbor_uBkStau),
  KEY (bkbor_uCompId, bkbor_uBkStau),
  KEY (bkbor_strBkTiaoMa),
  KEY (bkbor_strBkISBN)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Sold copies: bs_uId is a serial per branch. bs_uMemId -1 is a buyer who is no member.
CREATE TABLE IF NOT EXISTS bkSale (
  bs_uId INT NOT NULL AUTO_INCREMENT,
  bs_uCompId INT NOT NULL DEFAULT 0,
  bs_uLibId INT NOT NULL DEFAULT 0,
  bs_uBkId INT NOT NULL DEFAULT 0,
  bs_uPubId INT NOT NULL DEFAULT 0,
  bs_strTiaoMa VARCHAR(50) NOT NULL DEFAULT '',
  bs_strIsbn VARCHAR(30) NOT NULL DEFAULT '',
  bs_strBkName VARCHAR(200) NOT NULL DEFAULT '',
  bs_strBkJianPin VARCHAR(200) NOT NULL DEFAULT '',
  bs_uMemId INT NOT NULL DEFAULT 0,
  bs_strMemName VARCHAR(50) NOT NULL DEFAULT '',
  bs_strMemCId VARCHAR(30) NOT NULL DEFAULT '',
  bs_dSPrice DECIMAL(10,2) NOT NULL DEFAULT 0,
  bs_uStatu INT NOT NULL DEFAULT 0,
  bs_dTuiPrice DECIMAL(10,2) NOT NULL DEFAULT 0,
  bs_strTuiDate VARCHAR(30) NOT NULL DEFAULT '',
  bs_uTuiOper INT NOT NULL DEFAULT 0,
  bs_strMemo VARCHAR(500) NOT NULL DEFAULT '',
  bs_strSaleDate DATETIME NULL DEFAULT NULL,
  bs_uSaleOper INT NOT NULL DEFAULT 0,
  bs_tmLstEdit DATETIME NULL DEFAULT NULL,
  PRIMARY KEY (bs_uLibId, bs_uId),
  KEY (bs_uId),
  KEY (bs_uLibId, bs_strSaleDate),
  KEY (bs_uLibId, bs_uMemId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- ==== end circulation ====

-- ==== money: liushui, qiankuan, yajin, coupons; consultations and trial lessons: t_zixun, t_shiting ====
-- Cash-flow journal: one row per money movement; ls_uId is given by the server.
CREATE TABLE IF NOT EXISTS liushui (
  ls_uId INT NOT NULL AUTO_INCREMENT,
  ls_uCompId INT NOT NULL DEFAULT 0,
  ls_uLibId INT NOT NULL DEFAULT 0,
  ls_uMemId INT NOT NULL DEFAULT 0,
  ls_strMemCId VARCHAR(30) NOT NULL DEFAULT '',
  ls_strMemName VARCHAR(50) NOT NULL DEFAULT '',
  ls_strMemJianPin VARCHAR(50) NOT NULL DEFAULT '',
  ls_uAction INT NOT NULL DEFAULT 0,
  ls_fXianJin DECIMAL(12,2) NOT NULL DEFAULT 0,
  ls_fYuE DECIMAL(12,2) NOT NULL DEFAULT 0,
  ls_fDaiJinQuan DECIMAL(12,2) NOT NULL DEFAULT 0,
  ls_fZfb DECIMAL(12,2) NOT NULL DEFAULT 0,
  ls_fWx DECIMAL(12,2) NOT NULL DEFAULT 0,
  ls_fXyk DECIMAL(12,2) NOT NULL DEFAULT 0,
  ls_fJjk DECIMAL(12,2) NOT NULL DEFAULT 0,
  ls_strDaiJinId VARCHAR(50) NOT NULL DEFAULT '',
  ls_uOperId INT NOT NULL DEFAULT 0,
  ls_strOperName VARCHAR(50) NOT NULL DEFAULT '',
  ls_strMemo VARCHAR(500) NOT NULL DEFAULT '',
  ls_strDate DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (ls_uId),
  KEY (ls_uLibId, ls_strDate),
  KEY (ls_uLibId, ls_uMemId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Money still owed by a member; the arrears make-up reads and settles a row by its id.
CREATE TABLE IF NOT EXISTS qiankuan (
  id INT NOT NULL AUTO_INCREMENT,
  uCompId INT NOT NULL DEFAULT 0,
  uLibId INT NOT NULL DEFAULT 0,
  uMemId INT NOT NULL DEFAULT 0,
  strMemName VARCHAR(50) NOT NULL DEFAULT '',
  strMemPhone VARCHAR(30) NOT NULL DEFAULT '',
  fQianKuan DECIMAL(12,2) NOT NULL DEFAULT 0,
  uYwType INT NOT NULL DEFAULT 0,
  uYwId INT NOT NULL DEFAULT 0,
  strQianDate DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  strPreDate VARCHAR(30) NOT NULL DEFAULT '',
  strPayDate VARCHAR(30) NOT NULL DEFAULT '',
  uTeacher INT NOT NULL DEFAULT 0,
  uAllowTeacher INT NOT NULL DEFAULT 0,
  uPayTeacher INT NOT NULL DEFAULT 0,
  strRemark VARCHAR(500) NOT NULL DEFAULT '',
  PRIMARY KEY (id),
  KEY (uLibId, uMemId),
  KEY (uLibId, uYwType, uYwId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- A database made before the column had its name.
ALTER TABLE qiankuan CHANGE COLUMN IF EXISTS uId id INT NOT NULL AUTO_INCREMENT;

-- Deposits: yj_uId is a serial per branch. Dates not yet known are NULL.
CREATE TABLE IF NOT EXISTS yajin (
  yj_uId INT NOT NULL AUTO_INCREMENT,
  yj_uCompId INT NOT NULL DEFAULT 0,
  yj_uLibId INT NOT NULL DEFAULT 0,
  yj_uMemId INT NOT NULL DEFAULT 0,
  yj_strMemCid VARCHAR(30) NOT NULL DEFAULT '',
  yj_strMemName VARCHAR(50) NOT NULL DEFAULT '',
  yj_uYaJin INT NOT NULL DEFAULT 0,
  yj_uPayBack INT NOT NULL DEFAULT 0,
  yj_uStatu INT NOT NULL DEFAULT 0,
  yj_strGetDate DATE NULL DEFAULT NULL,
  yj_strPayBkDate DATETIME NULL DEFAULT NULL,
  yj_uGetOperId INT NOT NULL DEFAULT 0,
  yj_uPbkOperId INT NOT NULL DEFAULT 0,
  yj_strMemo VARCHAR(500) NOT NULL DEFAULT '',
  yj_tmLstEditDate DATETIME NULL DEFAULT NULL,
  PRIMARY KEY (yj_uLibId, yj_uId),
  KEY (yj_uId),
  KEY (yj_uLibId, yj_uMemId),
  KEY yajin_member (yj_uCompId, yj_uMemId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- A deposit names its company itself, from its branch as it is written: the company's deposits
-- stay its own when the branch is deleted.
ALTER TABLE yajin ADD COLUMN IF NOT EXISTS yj_uCompId INT NOT NULL DEFAULT 0 AFTER yj_uId;
ALTER TABLE yajin ADD KEY IF NOT EXISTS yajin_member (yj_uCompId, yj_uMemId);
CREATE TRIGGER IF NOT EXISTS yajin_company BEFORE INSERT ON yajin FOR EACH ROW
  SET NEW.yj_uCompId = IFNULL((SELECT lb_uCompId FROM librarys WHERE lb_uId = NEW.yj_uLibId), NEW.yj_uCompId);
UPDATE yajin y JOIN librarys l ON l.lb_uId = y.yj_uLibId SET y.yj_uCompId = l.lb_uCompId WHERE y.yj_uCompId = 0;

-- Vouchers: co_uId is a serial per company; a code is unique in the database (NULL while none).
CREATE TABLE IF NOT EXISTS coupons (
  co_uId INT NOT NULL AUTO_INCREMENT,
  co_uCompId INT NOT NULL DEFAULT 0,
  co_strSN VARCHAR(64) NULL DEFAULT NULL,
  co_strChk VARCHAR(64) NOT NULL DEFAULT '',
  co_uType INT NOT NULL DEFAULT 0,
  co_uValue INT NOT NULL DEFAULT 0,
  co_strValDate VARCHAR(50) NOT NULL DEFAULT '',
  co_uPubUsrId INT NOT NULL DEFAULT 0,
  co_strPubUsrName VARCHAR(50) NOT NULL DEFAULT '',
  co_strPubDate VARCHAR(30) NOT NULL DEFAULT '',
  co_uCostMemID INT NOT NULL DEFAULT 0,
  co_strCostMemName VARCHAR(50) NOT NULL DEFAULT '',
  co_strCostDate VARCHAR(30) NOT NULL DEFAULT '',
  co_strRemark VARCHAR(500) NOT NULL DEFAULT '',
  co_tmEditDate DATETIME NULL DEFAULT NULL,
  PRIMARY KEY (co_uCompId, co_uId),
  KEY (co_uId),
  UNIQUE KEY (co_strSN)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Consultations: uSeekId is given by the server.
CREATE TABLE IF NOT EXISTS t_zixun (
  uSeekId INT NOT NULL AUTO_INCREMENT,
  uCompId INT NOT NULL DEFAULT 0,
  uLibId INT NOT NULL DEFAULT 0,
  uMemId INT NOT NULL DEFAULT 0,
  strMemName VARCHAR(50) NOT NULL DEFAULT '',
  uSubId INT NOT NULL DEFAULT 0,
  strSubName VARCHAR(50) NOT NULL DEFAULT '',
  uTeacher INT NOT NULL DEFAULT 0,
  strTeacher VARCHAR(50) NOT NULL DEFAULT '',
  strSeekMode VARCHAR(50) NOT NULL DEFAULT '',
  strSkContent VARCHAR(1000) NOT NULL DEFAULT '',
  strMemo VARCHAR(500) NOT NULL DEFAULT '',
  strNextTime VARCHAR(50) NOT NULL DEFAULT '',
  uLevl INT NOT NULL DEFAULT 0,
  uStatu INT NOT NULL DEFAULT 0,
  seekDate DATE NULL DEFAULT NULL,
  uAddOper INT NOT NULL DEFAULT 0,
  strAddOper VARCHAR(50) NOT NULL DEFAULT '',
  addDate DATETIME NULL DEFAULT NULL,
  PRIMARY KEY (uSeekId),
  KEY (uLibId, uMemId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Trial lessons: uId is a serial per branch.
CREATE TABLE IF NOT EXISTS t_shiting (
  uId INT NOT NULL AUTO_INCREMENT,
  uCompId INT NOT NULL DEFAULT 0,
  uLibId INT NOT NULL DEFAULT 0,
  uSeekId INT NOT NULL DEFAULT 0,
  strShiTingId VARCHAR(30) NOT NULL DEFAULT '',
  uClsId INT NOT NULL DEFAULT 0,
  strClsName VARCHAR(50) NOT NULL DEFAULT '',
  uMemId INT NOT NULL DEFAULT 0,
  strMemName VARCHAR(50) NOT NULL DEFAULT '',
  testDate VARCHAR(30) NOT NULL DEFAULT '',
  uCuCheng INT NOT NULL DEFAULT 0,
  strCuCheng VARCHAR(50) NOT NULL DEFAULT '',
  uTeacher INT NOT NULL DEFAULT 0,
  strTeacher VARCHAR(50) NOT NULL DEFAULT '',
  fHours DOUBLE NOT NULL DEFAULT 0,
  uStatu INT NOT NULL DEFAULT 0,
  strRemark VARCHAR(500) NOT NULL DEFAULT '',
  uAddOper INT NOT NULL DEFAULT 0,
  strAddOper VARCHAR(50) NOT NULL DEFAULT '',
  addDate DATETIME NULL DEFAULT NULL,
  uEditOper INT NOT NULL DEFAULT 0,
  strEditOper VARCHAR(50) NOT NULL DEFAULT '',
  editDate DATETIME NULL DEFAULT NULL,
  PRIMARY KEY (uLibId, uId),
  KEY (uId),
  KEY (uLibId, uMemId),
  KEY (uLibId, uClsId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- The stand-alone import: which old id of a stand-alone file became which server id, for the
-- kinds that take new ids (cash flow, vouchers, dictionary values), so that a second run
-- finds the rows of the first instead of adding them again.
CREATE TABLE IF NOT EXISTS importmap (
  im_uLibId INT NOT NULL DEFAULT 0,
  im_strKind VARCHAR(16) NOT NULL DEFAULT '',
  im_uOldId INT NOT NULL DEFAULT 0,
  im_uNewId INT NOT NULL DEFAULT 0,
  PRIMARY KEY (im_uLibId, im_strKind, im_uOldId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- ==== end money ====

-- ==== school: t_subject, t_timeband, t_course, t_clsRoom, t_class, t_clstmband, t_clsmem, t_baobanhis, t_daka, t_arrive ====
-- Subjects of a company; uSubId is a serial per company.
CREATE TABLE IF NOT EXISTS t_subject (
  uSubId INT NOT NULL AUTO_INCREMENT,
  uCompId INT NOT NULL DEFAULT 0,
  strName VARCHAR(100) NOT NULL DEFAULT '',
  uStatu INT NOT NULL DEFAULT 0,
  editDate DATETIME NULL DEFAULT NULL,
  strEditOper VARCHAR(50) NOT NULL DEFAULT '',
  strMemo VARCHAR(500) NOT NULL DEFAULT '',
  PRIMARY KEY (uCompId, uSubId),
  KEY (uSubId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Time bands of a company; uBandId is a serial per company.
CREATE TABLE IF NOT EXISTS t_timeband (
  uBandId INT NOT NULL AUTO_INCREMENT,
  uCompId INT NOT NULL DEFAULT 0,
  tmFrom VARCHAR(20) NOT NULL DEFAULT '',
  tmTo VARCHAR(20) NOT NULL DEFAULT '',
  uStatu INT NOT NULL DEFAULT 0,
  uKeShi INT NOT NULL DEFAULT 0,
  lstEdit DATETIME NULL DEFAULT NULL,
  uOperId INT NOT NULL DEFAULT 0,
  strOperName VARCHAR(50) NOT NULL DEFAULT '',
  strMemo VARCHAR(500) NOT NULL DEFAULT '',
  PRIMARY KEY (uCompId, uBandId),
  KEY (uBandId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Courses of a company; the id comes from the server.
CREATE TABLE IF NOT EXISTS t_course (
  uCourseId INT NOT NULL AUTO_INCREMENT,
  uCompId INT NOT NULL DEFAULT 0,
  uSubId INT NOT NULL DEFAULT 0,
  strSubName VARCHAR(100) NOT NULL DEFAULT '',
  strKeChengName VARCHAR(100) NOT NULL DEFAULT '',
  strJianPin VARCHAR(100) NOT NULL DEFAULT '',
  uKeShi INT NOT NULL DEFAULT 0,
  uXueFei INT NOT NULL DEFAULT 0,
  uJiaoCaiFei INT NOT NULL DEFAULT 0,
  fHoursPerClass DOUBLE NOT NULL DEFAULT 0,
  uStatu INT NOT NULL DEFAULT 0,
  strMemo VARCHAR(500) NOT NULL DEFAULT '',
  editDate DATETIME NULL DEFAULT NULL,
  strEditOper VARCHAR(50) NOT NULL DEFAULT '',
  PRIMARY KEY (uCourseId),
  KEY (uCompId, uSubId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Classrooms of a branch; uRoomId is a serial per branch.
CREATE TABLE IF NOT EXISTS t_clsRoom (
  uRoomId INT NOT NULL AUTO_INCREMENT,
  uLibId INT NOT NULL DEFAULT 0,
  strName VARCHAR(100) NOT NULL DEFAULT '',
  strJianPin VARCHAR(100) NOT NULL DEFAULT '',
  uMianJi INT NOT NULL DEFAULT 0,
  uPNum INT NOT NULL DEFAULT 0,
  strLinker VARCHAR(50) NOT NULL DEFAULT '',
  strPhone VARCHAR(50) NOT NULL DEFAULT '',
  strAddr VARCHAR(200) NOT NULL DEFAULT '',
  strMemo VARCHAR(500) NOT NULL DEFAULT '',
  editDate DATETIME NULL DEFAULT NULL,
  strEditOper VARCHAR(50) NOT NULL DEFAULT '',
  PRIMARY KEY (uLibId, uRoomId),
  KEY (uRoomId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Classes of a branch; the id comes from the server. uActNum and uCurNum are only read.
CREATE TABLE IF NOT EXISTS t_class (
  uClassId INT NOT NULL AUTO_INCREMENT,
  uCompId INT NOT NULL DEFAULT 0,
  uLibId INT NOT NULL DEFAULT 0,
  uCourseId INT NOT NULL DEFAULT 0,
  strCourseName VARCHAR(100) NOT NULL DEFAULT '',
  strClsName VARCHAR(100) NOT NULL DEFAULT '',
  strClsJianPin VARCHAR(100) NOT NULL DEFAULT '',
  strTeacher VARCHAR(50) NOT NULL DEFAULT '',
  uTeacherId INT NOT NULL DEFAULT 0,
  uClassRoom INT NOT NULL DEFAULT 0,
  strClassRoom VARCHAR(100) NOT NULL DEFAULT '',
  startDate VARCHAR(20) NOT NULL DEFAULT '',
  endDate VARCHAR(20) NOT NULL DEFAULT '',
  uXueFei INT NOT NULL DEFAULT 0,
  uJiaoCaiFei INT NOT NULL DEFAULT 0,
  fHoursPerClass DOUBLE NOT NULL DEFAULT 0,
  uTotalKeShi INT NOT NULL DEFAULT 0,
  uPlanNum INT NOT NULL DEFAULT 0,
  uActNum INT NOT NULL DEFAULT 0,
  uCurNum INT NOT NULL DEFAULT 0,
  uStatu INT NOT NULL DEFAULT 0,
  strMemo VARCHAR(500) NOT NULL DEFAULT '',
  editDate DATETIME NULL DEFAULT NULL,
  uEditOperId INT NOT NULL DEFAULT 0,
  strEditOper VARCHAR(50) NOT NULL DEFAULT '',
  PRIMARY KEY (uClassId),
  KEY (uLibId, uStatu),
  KEY (uCompId, uCourseId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Weekly slots of a class; uClsBandId is a serial per branch (uLib).
CREATE TABLE IF NOT EXISTS t_clstmband (
  uClsBandId INT NOT NULL AUTO_INCREMENT,
  uLib INT NOT NULL DEFAULT 0,
  uClsId INT NOT NULL DEFAULT 0,
  uMode INT NOT NULL DEFAULT 0,
  uDay INT NOT NULL DEFAULT 0,
  strFrom VARCHAR(20) NOT NULL DEFAULT '',
  strTo VARCHAR(20) NOT NULL DEFAULT '',
  uOperId INT NOT NULL DEFAULT 0,
  strOper VARCHAR(50) NOT NULL DEFAULT '',
  lstEdit DATETIME NULL DEFAULT NULL,
  PRIMARY KEY (uLib, uClsBandId),
  KEY (uClsBandId),
  KEY (uLib, uClsId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- A student's standing in a class. Normally one row per student and class; the loads keep
-- one when there are more.
CREATE TABLE IF NOT EXISTS t_clsmem (
  uId INT NOT NULL AUTO_INCREMENT,
  uCompId INT NOT NULL DEFAULT 0,
  uLibId INT NOT NULL DEFAULT 0,
  uClsId INT NOT NULL DEFAULT 0,
  strClsName VARCHAR(100) NOT NULL DEFAULT '',
  uMemId INT NOT NULL DEFAULT 0,
  strMemCId VARCHAR(50) NOT NULL DEFAULT '',
  strMemName VARCHAR(50) NOT NULL DEFAULT '',
  uXueFei INT NOT NULL DEFAULT 0,
  uShuFei INT NOT NULL DEFAULT 0,
  uTuiFei INT NOT NULL DEFAULT 0,
  fHoursPerClass DOUBLE NOT NULL DEFAULT 0,
  uTotalKeShi INT NOT NULL DEFAULT 0,
  uCostTimes INT NOT NULL DEFAULT 0,
  uZengSongKeci INT NOT NULL DEFAULT 0,
  uStatu INT NOT NULL DEFAULT 0,
  strFromDate VARCHAR(20) NOT NULL DEFAULT '',
  strToDate VARCHAR(20) NOT NULL DEFAULT '',
  uTeacher INT NOT NULL DEFAULT 0,
  strTeacher VARCHAR(50) NOT NULL DEFAULT '',
  uAddOper INT NOT NULL DEFAULT 0,
  strAddOper VARCHAR(50) NOT NULL DEFAULT '',
  addDate DATETIME NULL DEFAULT NULL,
  uEditOper INT NOT NULL DEFAULT 0,
  strEditOper VARCHAR(50) NOT NULL DEFAULT '',
  editDate DATETIME NULL DEFAULT NULL,
  strRemark VARCHAR(500) NOT NULL DEFAULT '',
  PRIMARY KEY (uId),
  -- One membership per student and class: two desks enrolling at once add to the same row.
  UNIQUE KEY (uClsId, uMemId),
  KEY (uMemId),
  KEY clsmem_member (uCompId, uMemId),
  KEY (uLibId, uClsId, uStatu)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
ALTER TABLE t_clsmem ADD KEY IF NOT EXISTS clsmem_member (uCompId, uMemId);

-- One row per enrolment event; a type-5 row holds negated tuition and lessons.
CREATE TABLE IF NOT EXISTS t_baobanhis (
  uId INT NOT NULL AUTO_INCREMENT,
  uCompId INT NOT NULL DEFAULT 0,
  uLibId INT NOT NULL DEFAULT 0,
  uClsId INT NOT NULL DEFAULT 0,
  uMemId INT NOT NULL DEFAULT 0,
  strMemCId VARCHAR(50) NOT NULL DEFAULT '',
  strMemName VARCHAR(50) NOT NULL DEFAULT '',
  strClsName VARCHAR(100) NOT NULL DEFAULT '',
  uXueFei INT NOT NULL DEFAULT 0,
  uShuFei INT NOT NULL DEFAULT 0,
  fHoursPerClass DOUBLE NOT NULL DEFAULT 0,
  uTotalKeShi INT NOT NULL DEFAULT 0,
  uZengSongKeci INT NOT NULL DEFAULT 0,
  uTeacher INT NOT NULL DEFAULT 0,
  strTeacher VARCHAR(50) NOT NULL DEFAULT '',
  addDate DATETIME NULL DEFAULT NULL,
  uAddOper INT NOT NULL DEFAULT 0,
  strAddOper VARCHAR(50) NOT NULL DEFAULT '',
  strFromDate VARCHAR(20) NOT NULL DEFAULT '',
  strToDate VARCHAR(20) NOT NULL DEFAULT '',
  strRemark VARCHAR(500) NOT NULL DEFAULT '',
  uBaoBanType INT NOT NULL DEFAULT 0,
  uMode INT NOT NULL DEFAULT 0,
  uClsMonths INT NOT NULL DEFAULT 0,
  uFkId INT NOT NULL DEFAULT 0,
  uMonthBkCard INT NOT NULL DEFAULT 0,
  uYaJin INT NOT NULL DEFAULT 0,
  uTuiJHisId INT NOT NULL DEFAULT 0,
  uMaxShunYan INT NOT NULL DEFAULT 0,
  uCostTimes INT NOT NULL DEFAULT 0,
  uStatu INT NOT NULL DEFAULT 0,
  PRIMARY KEY (uId),
  KEY (uMemId, uClsId),
  KEY (uLibId, addDate)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Attendance (lessons consumed); uId is a serial per branch.
CREATE TABLE IF NOT EXISTS t_daka (
  uId INT NOT NULL AUTO_INCREMENT,
  uLibId INT NOT NULL DEFAULT 0,
  uClsId INT NOT NULL DEFAULT 0,
  strClsName VARCHAR(100) NOT NULL DEFAULT '',
  uMemId INT NOT NULL DEFAULT 0,
  strMemCId VARCHAR(50) NOT NULL DEFAULT '',
  strMemName VARCHAR(50) NOT NULL DEFAULT '',
  fHours DOUBLE NOT NULL DEFAULT 0,
  uTeacher INT NOT NULL DEFAULT 0,
  strTeacher VARCHAR(50) NOT NULL DEFAULT '',
  daKaDate VARCHAR(20) NOT NULL DEFAULT '',
  addDate DATETIME NULL DEFAULT NULL,
  uAddOper INT NOT NULL DEFAULT 0,
  strAddOper VARCHAR(50) NOT NULL DEFAULT '',
  strRemark VARCHAR(500) NOT NULL DEFAULT '',
  PRIMARY KEY (uLibId, uId),
  KEY (uId),
  KEY (uMemId, uClsId),
  KEY (uLibId, daKaDate)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- Today's arrivals per class, written by the roll-call side; the arrival list reads them by
-- branch and day and marks one student's row of one day.
CREATE TABLE IF NOT EXISTS t_arrive (
  uLibId INT NOT NULL DEFAULT 0,
  uClsId INT NOT NULL DEFAULT 0,
  strClsName VARCHAR(100) NOT NULL DEFAULT '',
  uMemId INT NOT NULL DEFAULT 0,
  strMemCId VARCHAR(50) NOT NULL DEFAULT '',
  strMemName VARCHAR(50) NOT NULL DEFAULT '',
  strTeacher VARCHAR(50) NOT NULL DEFAULT '',
  uStatu INT NOT NULL DEFAULT 0,
  addDate DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (uLibId, uClsId, uMemId, addDate),
  KEY (uLibId, addDate)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- The consumption report reads a branch's check-ins of a period from this index alone.
CREATE INDEX IF NOT EXISTS daka_report ON t_daka (uLibId, daKaDate, uClsId, strTeacher, strClsName);
-- The attendance query of a class reads its check-ins in id order from this key.
CREATE INDEX IF NOT EXISTS daka_class ON t_daka (uLibId, uClsId);
-- Staff performance reads each branch's rows of a period by these keys.
CREATE INDEX IF NOT EXISTS zixun_seek ON t_zixun (uLibId, seekDate);
CREATE INDEX IF NOT EXISTS shiting_added ON t_shiting (uLibId, addDate);
CREATE INDEX IF NOT EXISTS clsmem_added ON t_clsmem (uLibId, addDate);
-- The company-wide consumption report counts the current students of each class it reports.
CREATE INDEX IF NOT EXISTS clsmem_class ON t_clsmem (uCompId, uLibId, uClsId, uStatu);
DROP INDEX IF EXISTS clsmem_company ON t_clsmem;
-- The enrolment report reads the company's enrolments of a period and its attended trials.
-- The report reads them from its index alone: a company's rows lie together there, while the
-- table is in id order, all companies mixed.
CREATE INDEX IF NOT EXISTS baobanhis_report ON t_baobanhis (uCompId, addDate, uLibId, uMemId, uClsId, uXueFei,
  uTotalKeShi, uZengSongKeci, uBaoBanType, strMemName, strClsName, strTeacher, strRemark);
DROP INDEX IF EXISTS baobanhis_company ON t_baobanhis;
-- Staff performance counts each branch's enrolments and check-ins of a period from these alone.
CREATE INDEX IF NOT EXISTS baobanhis_staff ON t_baobanhis (uLibId, addDate, uStatu, uTeacher, uXueFei);
CREATE INDEX IF NOT EXISTS daka_staff ON t_daka (uLibId, daKaDate, uTeacher, fHours);
CREATE INDEX IF NOT EXISTS clsmem_staff ON t_clsmem (uLibId, addDate, uStatu, uTeacher, uTuiFei);
CREATE INDEX IF NOT EXISTS shiting_company ON t_shiting (uCompId, uStatu, editDate);
-- The enrolment report joins each enrolment of the period to its attended trials in its class.
CREATE INDEX IF NOT EXISTS shiting_enrolment ON t_shiting (uCompId, uStatu, uMemId, uClsId);
-- ==== end school ====

-- ==== one member of a company per id ====
-- An import that kept the old files' ids left a company with one id in several branches. Once,
-- before the key that refuses it: every such member but the one of the lowest branch takes a
-- new id, past every id the server gave or a row names, so that a deleted member's rows name
-- no one else. A row that names such an id goes to the member of the id whose name it carries,
-- the one of the row's own branch first (a student's enrolment lies in his class's branch,
-- which may be another); a copy's hold, which carries no name, to the member of its branch. A
-- row that none or several of them fit keeps its id, the lowest branch's member's, and is
-- listed in unplaced_member_rows for the administrator. The moved members' and cards' edit
-- times move so that the desks' caches fetch them again, and importmap remembers the new ids
-- for a second import of the same file.
-- The plan lies in real tables until the key stands and every step can run again: a load cut
-- anywhere and loaded again ends as one whole load.
SET @tessel_member_repeats = NOT EXISTS (SELECT 1 FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE()
  AND TABLE_NAME = 'member' AND INDEX_NAME = 'member_company_id');
-- The rows the renumbering could not place: which row (table and key), the column and the id
-- it still names, the name it carries and why.
CREATE TABLE IF NOT EXISTS unplaced_member_rows (
  up_strTable VARCHAR(30) NOT NULL,
  up_strRowKey VARCHAR(150) NOT NULL,
  up_strColumn VARCHAR(30) NOT NULL DEFAULT '',
  up_uCompId INT NOT NULL DEFAULT 0,
  up_uLibId INT NOT NULL DEFAULT 0,
  up_uMemId INT NOT NULL DEFAULT 0,
  up_strMemName VARCHAR(50) NULL DEFAULT NULL,
  up_strWhy VARCHAR(100) NOT NULL DEFAULT '',
  PRIMARY KEY (up_strTable, up_strRowKey),
  KEY (up_uCompId, up_uMemId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- The plan: every member of a repeated id, the one keeping it with its own id as the new one.
CREATE TABLE IF NOT EXISTS tessel_member_renumber (
  rn_uCompId INT NOT NULL, rn_uLibId INT NOT NULL, rn_uOldId INT NOT NULL, rn_uNewId INT NOT NULL,
  rn_strName VARCHAR(50) NOT NULL,
  PRIMARY KEY (rn_uLibId, rn_uOldId),
  KEY (rn_uCompId, rn_uOldId, rn_strName)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- The branches of those companies, a deleted one that still holds one of them too.
CREATE TABLE IF NOT EXISTS tessel_member_branch (
  br_uLibId INT NOT NULL, br_uCompId INT NOT NULL,
  PRIMARY KEY (br_uLibId),
  KEY (br_uCompId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- Every row that names a repeated id, and the member it goes to: the name's member of the
-- row's own branch, else the one member of the id that carries it (a row without a name: the
-- member of its branch); none when that is not one member.
CREATE TABLE IF NOT EXISTS tessel_member_placed (
  pl_strTable VARCHAR(16) NOT NULL, pl_uKey1 INT NOT NULL, pl_uKey2 INT NOT NULL,
  pl_strRowKey VARCHAR(150) NOT NULL, pl_strColumn VARCHAR(30) NOT NULL,
  pl_uCompId INT NOT NULL, pl_uLibId INT NOT NULL, pl_uOldId INT NOT NULL, pl_strMemName VARCHAR(50) NULL,
  pl_uOwnId INT NULL, pl_uNamed INT NULL, pl_uNamedId INT NULL,
  pl_uNewId INT AS (COALESCE(pl_uOwnId, IF(pl_uNamed = 1, pl_uNamedId, NULL))) VIRTUAL,
  PRIMARY KEY (pl_strTable, pl_strRowKey),
  KEY (pl_strTable, pl_uKey1, pl_uKey2)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- Made once: a plan found is the plan, whatever the rows say now.
SET @tessel_member_plan = @tessel_member_repeats AND NOT EXISTS (SELECT 1 FROM tessel_member_renumber);
SET @tessel_member_top = GREATEST(
  (SELECT IFNULL(MAX(AUTO_INCREMENT), 1) - 1 FROM information_schema.TABLES WHERE @tessel_member_plan
     AND TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'member'),
  (SELECT IFNULL(MAX(GREATEST(mem_uId, uReferrer)), 0) FROM member WHERE @tessel_member_plan),
  (SELECT IFNULL(MAX(uMemId), 0) FROM memBkCards WHERE @tessel_member_plan),
  (SELECT IFNULL(MAX(bkbor_uMemId), 0) FROM bkbrow WHERE @tessel_member_plan),
  (SELECT IFNULL(MAX(bs_uMemId), 0) FROM bkSale WHERE @tessel_member_plan),
  (SELECT IFNULL(MAX(ls_uMemId), 0) FROM liushui WHERE @tessel_member_plan),
  (SELECT IFNULL(MAX(yj_uMemId), 0) FROM yajin WHERE @tessel_member_plan),
  (SELECT IFNULL(MAX(uMemId), 0) FROM qiankuan WHERE @tessel_member_plan),
  (SELECT IFNULL(MAX(uMemId), 0) FROM bkHope WHERE @tessel_member_plan),
  (SELECT IFNULL(MAX(uMemId), 0) FROM bkFav WHERE @tessel_member_plan),
  (SELECT IFNULL(MAX(co_uCostMemID), 0) FROM coupons WHERE @tessel_member_plan),
  (SELECT IFNULL(MAX(lbk_uLockMemId), 0) FROM libBook WHERE @tessel_member_plan),
  (SELECT IFNULL(MAX(lbk_uLockMemId), 0) FROM bkRecycle WHERE @tessel_member_plan),
  (SELECT IFNULL(MAX(uMemId), 0) FROM t_clsmem WHERE @tessel_member_plan),
  (SELECT IFNULL(MAX(uMemId), 0) FROM t_baobanhis WHERE @tessel_member_plan),
  (SELECT IFNULL(MAX(uMemId), 0) FROM t_daka WHERE @tessel_member_plan),
  (SELECT IFNULL(MAX(uMemId), 0) FROM t_arrive WHERE @tessel_member_plan),
  (SELECT IFNULL(MAX(uMemId), 0) FROM t_shiting WHERE @tessel_member_plan),
  (SELECT IFNULL(MAX(uMemId), 0) FROM t_zixun WHERE @tessel_member_plan),
  (SELECT IFNULL(MAX(im_uNewId), 0) FROM importmap WHERE @tessel_member_plan AND im_strKind = 'member'));
INSERT INTO tessel_member_renumber (rn_uCompId, rn_uLibId, rn_uOldId, rn_uNewId, rn_strName)
  SELECT m.mem_uCompId, m.mem_uLibId, m.mem_uId, IF(m.mem_uLibId = r.lowest, m.mem_uId, @tessel_member_top +
      SUM(m.mem_uLibId <> r.lowest) OVER (ORDER BY m.mem_uLibId, m.mem_uId ROWS UNBOUNDED PRECEDING)), m.mem_strName
  FROM member m JOIN (SELECT mem_uCompId, mem_uId, MIN(mem_uLibId) AS lowest FROM member WHERE @tessel_member_plan
    GROUP BY mem_uCompId, mem_uId HAVING COUNT(*) > 1) r ON r.mem_uCompId = m.mem_uCompId AND r.mem_uId = m.mem_uId;
INSERT IGNORE INTO tessel_member_branch (br_uLibId, br_uCompId)
  SELECT l.lb_uId, l.lb_uCompId FROM librarys l WHERE l.lb_uCompId IN (SELECT rn_uCompId FROM tessel_member_renumber)
  UNION SELECT rn_uLibId, rn_uCompId FROM tessel_member_renumber;
UPDATE member m JOIN tessel_member_renumber r ON m.mem_uLibId = r.rn_uLibId AND m.mem_uId = r.rn_uOldId
  SET m.mem_uId = r.rn_uNewId, m.mem_strEditDate = NOW() WHERE r.rn_uNewId <> r.rn_uOldId;
-- Read committed: the rows are read without locking them against the desks. Each table is
-- read by the branches of the companies to renumber, whatever its statistics say.
SET @tessel_isolation = @@SESSION.tx_isolation;
SET SESSION tx_isolation = 'READ-COMMITTED';
INSERT IGNORE INTO tessel_member_placed (pl_strTable, pl_uKey1, pl_uKey2, pl_strRowKey, pl_strColumn, pl_uCompId,
    pl_uLibId, pl_uOldId, pl_strMemName, pl_uOwnId, pl_uNamed, pl_uNamedId)
  SELECT u.*,
    (SELECT o.rn_uNewId FROM tessel_member_renumber o WHERE o.rn_uLibId = u.lib AND o.rn_uOldId = u.old
      AND (u.name IS NULL OR o.rn_strName = u.name)),
    (SELECT COUNT(*) FROM tessel_member_renumber n WHERE n.rn_uCompId = u.comp AND n.rn_uOldId = u.old AND n.rn_strName = u.name),
    (SELECT MIN(n.rn_uNewId) FROM tessel_member_renumber n WHERE n.rn_uCompId = u.comp AND n.rn_uOldId = u.old
      AND n.rn_strName = u.name)
  FROM (
  SELECT STRAIGHT_JOIN 'member', t.mem_uLibId, t.mem_uId, CONCAT('mem_uLibId=', t.mem_uLibId, ' mem_uId=', t.mem_uId), 'uReferrer',
    k.rn_uCompId AS comp, t.mem_uLibId AS lib, k.rn_uOldId AS old, t.strReferrer AS name
  FROM tessel_member_branch b JOIN member t ON t.mem_uLibId = b.br_uLibId
    JOIN tessel_member_renumber k ON k.rn_uCompId = b.br_uCompId AND k.rn_uOldId = t.uReferrer AND k.rn_uNewId = k.rn_uOldId
  UNION ALL SELECT STRAIGHT_JOIN 'memBkCards', t.uLibId, t.uId, CONCAT('uLibId=', t.uLibId, ' uId=', t.uId), 'uMemId', k.rn_uCompId, t.uLibId, k.rn_uOldId, t.strMemName
  FROM tessel_member_branch b JOIN memBkCards t ON t.uLibId = b.br_uLibId
    JOIN tessel_member_renumber k ON k.rn_uCompId = b.br_uCompId AND k.rn_uOldId = t.uMemId AND k.rn_uNewId = k.rn_uOldId
  UNION ALL SELECT STRAIGHT_JOIN 'bkbrow', t.bkbor_uLibId, t.bkbor_uLsh, CONCAT('bkbor_uLibId=', t.bkbor_uLibId, ' bkbor_uLsh=', t.bkbor_uLsh), 'bkbor_uMemId', k.rn_uCompId, t.bkbor_uMemLibId, k.rn_uOldId, t.bkbor_strMemName
  FROM tessel_member_branch b JOIN bkbrow t ON t.bkbor_uMemLibId = b.br_uLibId
    JOIN tessel_member_renumber k ON k.rn_uCompId = b.br_uCompId AND k.rn_uOldId = t.bkbor_uMemId AND k.rn_uNewId = k.rn_uOldId
  UNION ALL SELECT STRAIGHT_JOIN 'bkSale', t.bs_uLibId, t.bs_uId, CONCAT('bs_uLibId=', t.bs_uLibId, ' bs_uId=', t.bs_uId), 'bs_uMemId', k.rn_uCompId, t.bs_uLibId, k.rn_uOldId, t.bs_strMemName
  FROM tessel_member_branch b JOIN bkSale t ON t.bs_uLibId = b.br_uLibId
    JOIN tessel_member_renumber k ON k.rn_uCompId = b.br_uCompId AND k.rn_uOldId = t.bs_uMemId AND k.rn_uNewId = k.rn_uOldId
  UNION ALL SELECT STRAIGHT_JOIN 'liushui', t.ls_uId, 0, CONCAT('ls_uId=', t.ls_uId), 'ls_uMemId', k.rn_uCompId, t.ls_uLibId, k.rn_uOldId, t.ls_strMemName
  FROM tessel_member_branch b JOIN liushui t ON t.ls_uLibId = b.br_uLibId
    JOIN tessel_member_renumber k ON k.rn_uCompId = b.br_uCompId AND k.rn_uOldId = t.ls_uMemId AND k.rn_uNewId = k.rn_uOldId
  UNION ALL SELECT STRAIGHT_JOIN 'yajin', t.yj_uLibId, t.yj_uId, CONCAT('yj_uLibId=', t.yj_uLibId, ' yj_uId=', t.yj_uId), 'yj_uMemId', k.rn_uCompId, t.yj_uLibId, k.rn_uOldId, t.yj_strMemName
  FROM tessel_member_branch b JOIN yajin t ON t.yj_uLibId = b.br_uLibId
    JOIN tessel_member_renumber k ON k.rn_uCompId = b.br_uCompId AND k.rn_uOldId = t.yj_uMemId AND k.rn_uNewId = k.rn_uOldId
  UNION ALL SELECT STRAIGHT_JOIN 'qiankuan', t.id, 0, CONCAT('id=', t.id), 'uMemId', k.rn_uCompId, t.uLibId, k.rn_uOldId, t.strMemName
  FROM tessel_member_branch b JOIN qiankuan t ON t.uLibId = b.br_uLibId
    JOIN tessel_member_renumber k ON k.rn_uCompId = b.br_uCompId AND k.rn_uOldId = t.uMemId AND k.rn_uNewId = k.rn_uOldId
  UNION ALL SELECT STRAIGHT_JOIN 'bkHope', t.uId, 0, CONCAT('uId=', t.uId), 'uMemId', k.rn_uCompId, t.uLib, k.rn_uOldId, t.strMemName
  FROM tessel_member_branch b JOIN bkHope t ON t.uLib = b.br_uLibId
    JOIN tessel_member_renumber k ON k.rn_uCompId = b.br_uCompId AND k.rn_uOldId = t.uMemId AND k.rn_uNewId = k.rn_uOldId
  UNION ALL SELECT STRAIGHT_JOIN 'bkFav', t.uId, 0, CONCAT('uId=', t.uId), 'uMemId', k.rn_uCompId, t.uLibId, k.rn_uOldId, t.strMemName
  FROM tessel_member_branch b JOIN bkFav t ON t.uLibId = b.br_uLibId
    JOIN tessel_member_renumber k ON k.rn_uCompId = b.br_uCompId AND k.rn_uOldId = t.uMemId AND k.rn_uNewId = k.rn_uOldId
  UNION ALL SELECT STRAIGHT_JOIN 'coupons', t.co_uCompId, t.co_uId, CONCAT('co_uCompId=', t.co_uCompId, ' co_uId=', t.co_uId), 'co_uCostMemID', k.rn_uCompId, 0, k.rn_uOldId, t.co_strCostMemName
  FROM (SELECT DISTINCT br_uCompId FROM tessel_member_branch) b JOIN coupons t ON t.co_uCompId = b.br_uCompId
    JOIN tessel_member_renumber k ON k.rn_uCompId = b.br_uCompId AND k.rn_uOldId = t.co_uCostMemID AND k.rn_uNewId = k.rn_uOldId
  UNION ALL SELECT STRAIGHT_JOIN 'libBook', t.lbk_uLibId, t.lbk_uId, CONCAT('lbk_uLibId=', t.lbk_uLibId, ' lbk_uId=', t.lbk_uId), 'lbk_uLockMemId', k.rn_uCompId, t.lbk_uLibId, k.rn_uOldId, NULL
  FROM tessel_member_branch b JOIN libBook t ON t.lbk_uLibId = b.br_uLibId
    JOIN tessel_member_renumber k ON k.rn_uCompId = b.br_uCompId AND k.rn_uOldId = t.lbk_uLockMemId AND k.rn_uNewId = k.rn_uOldId
  UNION ALL SELECT STRAIGHT_JOIN 'bkRecycle', t.rc_uId, 0, CONCAT('rc_uId=', t.rc_uId), 'lbk_uLockMemId', k.rn_uCompId, t.lbk_uLibId, k.rn_uOldId, NULL
  FROM tessel_member_branch b JOIN bkRecycle t ON t.lbk_uLibId = b.br_uLibId
    JOIN tessel_member_renumber k ON k.rn_uCompId = b.br_uCompId AND k.rn_uOldId = t.lbk_uLockMemId AND k.rn_uNewId = k.rn_uOldId
  UNION ALL SELECT STRAIGHT_JOIN 't_clsmem', t.uId, 0, CONCAT('uId=', t.uId), 'uMemId', k.rn_uCompId, t.uLibId, k.rn_uOldId, t.strMemName
  FROM tessel_member_branch b JOIN t_clsmem t ON t.uLibId = b.br_uLibId
    JOIN tessel_member_renumber k ON k.rn_uCompId = b.br_uCompId AND k.rn_uOldId = t.uMemId AND k.rn_uNewId = k.rn_uOldId
  UNION ALL SELECT STRAIGHT_JOIN 't_baobanhis', t.uId, 0, CONCAT('uId=', t.uId), 'uMemId', k.rn_uCompId, t.uLibId, k.rn_uOldId, t.strMemName
  FROM tessel_member_branch b JOIN t_baobanhis t ON t.uLibId = b.br_uLibId
    JOIN tessel_member_renumber k ON k.rn_uCompId = b.br_uCompId AND k.rn_uOldId = t.uMemId AND k.rn_uNewId = k.rn_uOldId
  UNION ALL SELECT STRAIGHT_JOIN 't_daka', t.uLibId, t.uId, CONCAT('uLibId=', t.uLibId, ' uId=', t.uId), 'uMemId', k.rn_uCompId, t.uLibId, k.rn_uOldId, t.strMemName
  FROM tessel_member_branch b JOIN t_daka t ON t.uLibId = b.br_uLibId
    JOIN tessel_member_renumber k ON k.rn_uCompId = b.br_uCompId AND k.rn_uOldId = t.uMemId AND k.rn_uNewId = k.rn_uOldId
  UNION ALL SELECT STRAIGHT_JOIN 't_arrive', t.uLibId, t.uClsId, CONCAT('uLibId=', t.uLibId, ' uClsId=', t.uClsId, ' uMemId=', t.uMemId, ' addDate=', t.addDate), 'uMemId', k.rn_uCompId, t.uLibId, k.rn_uOldId, t.strMemName
  FROM tessel_member_branch b JOIN t_arrive t ON t.uLibId = b.br_uLibId
    JOIN tessel_member_renumber k ON k.rn_uCompId = b.br_uCompId AND k.rn_uOldId = t.uMemId AND k.rn_uNewId = k.rn_uOldId
  UNION ALL SELECT STRAIGHT_JOIN 't_shiting', t.uLibId, t.uId, CONCAT('uLibId=', t.uLibId, ' uId=', t.uId), 'uMemId', k.rn_uCompId, t.uLibId, k.rn_uOldId, t.strMemName
  FROM tessel_member_branch b JOIN t_shiting t ON t.uLibId = b.br_uLibId
    JOIN tessel_member_renumber k ON k.rn_uCompId = b.br_uCompId AND k.rn_uOldId = t.uMemId AND k.rn_uNewId = k.rn_uOldId
  UNION ALL SELECT STRAIGHT_JOIN 't_zixun', t.uSeekId, 0, CONCAT('uSeekId=', t.uSeekId), 'uMemId', k.rn_uCompId, t.uLibId, k.rn_uOldId, t.strMemName
  FROM tessel_member_branch b JOIN t_zixun t ON t.uLibId = b.br_uLibId
    JOIN tessel_member_renumber k ON k.rn_uCompId = b.br_uCompId AND k.rn_uOldId = t.uMemId AND k.rn_uNewId = k.rn_uOldId) u;
SET SESSION tx_isolation = @tessel_isolation;
INSERT IGNORE INTO unplaced_member_rows (up_strTable, up_strRowKey, up_strColumn, up_uCompId, up_uLibId, up_uMemId,
    up_strMemName, up_strWhy)
  SELECT pl_strTable, pl_strRowKey, pl_strColumn, pl_uCompId, pl_uLibId, pl_uOldId, pl_strMemName,
    CASE WHEN pl_strMemName IS NULL THEN 'no member of the id in its branch'
      WHEN pl_uNamed = 0 THEN 'no member of the id carries its name'
      ELSE 'several members of the id carry its name' END
  FROM tessel_member_placed WHERE pl_uNewId IS NULL;
UPDATE tessel_member_placed p JOIN member t ON p.pl_strTable = 'member' AND t.mem_uLibId = p.pl_uKey1 AND t.mem_uId = p.pl_uKey2 AND t.uReferrer = p.pl_uOldId
  SET t.uReferrer = p.pl_uNewId WHERE p.pl_uNewId <> p.pl_uOldId;
UPDATE tessel_member_placed p JOIN memBkCards t ON p.pl_strTable = 'memBkCards' AND t.uLibId = p.pl_uKey1 AND t.uId = p.pl_uKey2 AND t.uMemId = p.pl_uOldId
  SET t.uMemId = p.pl_uNewId, t.strEditDate = NOW() WHERE p.pl_uNewId <> p.pl_uOldId;
UPDATE tessel_member_placed p JOIN bkbrow t ON p.pl_strTable = 'bkbrow' AND t.bkbor_uLibId = p.pl_uKey1 AND t.bkbor_uLsh = p.pl_uKey2 AND t.bkbor_uMemId = p.pl_uOldId
  SET t.bkbor_uMemId = p.pl_uNewId WHERE p.pl_uNewId <> p.pl_uOldId;
UPDATE tessel_member_placed p JOIN bkSale t ON p.pl_strTable = 'bkSale' AND t.bs_uLibId = p.pl_uKey1 AND t.bs_uId = p.pl_uKey2 AND t.bs_uMemId = p.pl_uOldId
  SET t.bs_uMemId = p.pl_uNewId WHERE p.pl_uNewId <> p.pl_uOldId;
UPDATE tessel_member_placed p JOIN liushui t ON p.pl_strTable = 'liushui' AND t.ls_uId = p.pl_uKey1 AND t.ls_uMemId = p.pl_uOldId
  SET t.ls_uMemId = p.pl_uNewId WHERE p.pl_uNewId <> p.pl_uOldId;
UPDATE tessel_member_placed p JOIN yajin t ON p.pl_strTable = 'yajin' AND t.yj_uLibId = p.pl_uKey1 AND t.yj_uId = p.pl_uKey2 AND t.yj_uMemId = p.pl_uOldId
  SET t.yj_uMemId = p.pl_uNewId WHERE p.pl_uNewId <> p.pl_uOldId;
UPDATE tessel_member_placed p JOIN qiankuan t ON p.pl_strTable = 'qiankuan' AND t.id = p.pl_uKey1 AND t.uMemId = p.pl_uOldId
  SET t.uMemId = p.pl_uNewId WHERE p.pl_uNewId <> p.pl_uOldId;
UPDATE tessel_member_placed p JOIN bkHope t ON p.pl_strTable = 'bkHope' AND t.uId = p.pl_uKey1 AND t.uMemId = p.pl_uOldId
  SET t.uMemId = p.pl_uNewId WHERE p.pl_uNewId <> p.pl_uOldId;
UPDATE tessel_member_placed p JOIN bkFav t ON p.pl_strTable = 'bkFav' AND t.uId = p.pl_uKey1 AND t.uMemId = p.pl_uOldId
  SET t.uMemId = p.pl_uNewId WHERE p.pl_uNewId <> p.pl_uOldId;
UPDATE tessel_member_placed p JOIN coupons t ON p.pl_strTable = 'coupons' AND t.co_uCompId = p.pl_uKey1 AND t.co_uId = p.pl_uKey2 AND t.co_uCostMemID = p.pl_uOldId
  SET t.co_uCostMemID = p.pl_uNewId WHERE p.pl_uNewId <> p.pl_uOldId;
UPDATE tessel_member_placed p JOIN libBook t ON p.pl_strTable = 'libBook' AND t.lbk_uLibId = p.pl_uKey1 AND t.lbk_uId = p.pl_uKey2 AND t.lbk_uLockMemId = p.pl_uOldId
  SET t.lbk_uLockMemId = p.pl_uNewId WHERE p.pl_uNewId <> p.pl_uOldId;
UPDATE tessel_member_placed p JOIN bkRecycle t ON p.pl_strTable = 'bkRecycle' AND t.rc_uId = p.pl_uKey1 AND t.lbk_uLockMemId = p.pl_uOldId
  SET t.lbk_uLockMemId = p.pl_uNewId WHERE p.pl_uNewId <> p.pl_uOldId;
UPDATE tessel_member_placed p JOIN t_clsmem t ON p.pl_strTable = 't_clsmem' AND t.uId = p.pl_uKey1 AND t.uMemId = p.pl_uOldId
  SET t.uMemId = p.pl_uNewId WHERE p.pl_uNewId <> p.pl_uOldId;
UPDATE tessel_member_placed p JOIN t_baobanhis t ON p.pl_strTable = 't_baobanhis' AND t.uId = p.pl_uKey1 AND t.uMemId = p.pl_uOldId
  SET t.uMemId = p.pl_uNewId WHERE p.pl_uNewId <> p.pl_uOldId;
UPDATE tessel_member_placed p JOIN t_daka t ON p.pl_strTable = 't_daka' AND t.uLibId = p.pl_uKey1 AND t.uId = p.pl_uKey2 AND t.uMemId = p.pl_uOldId
  SET t.uMemId = p.pl_uNewId WHERE p.pl_uNewId <> p.pl_uOldId;
UPDATE tessel_member_placed p JOIN t_arrive t ON p.pl_strTable = 't_arrive' AND t.uLibId = p.pl_uKey1 AND t.uClsId = p.pl_uKey2 AND p.pl_strRowKey = CONCAT('uLibId=', t.uLibId, ' uClsId=', t.uClsId, ' uMemId=', t.uMemId, ' addDate=', t.addDate) AND t.uMemId = p.pl_uOldId
  SET t.uMemId = p.pl_uNewId WHERE p.pl_uNewId <> p.pl_uOldId;
UPDATE tessel_member_placed p JOIN t_shiting t ON p.pl_strTable = 't_shiting' AND t.uLibId = p.pl_uKey1 AND t.uId = p.pl_uKey2 AND t.uMemId = p.pl_uOldId
  SET t.uMemId = p.pl_uNewId WHERE p.pl_uNewId <> p.pl_uOldId;
UPDATE tessel_member_placed p JOIN t_zixun t ON p.pl_strTable = 't_zixun' AND t.uSeekId = p.pl_uKey1 AND t.uMemId = p.pl_uOldId
  SET t.uMemId = p.pl_uNewId WHERE p.pl_uNewId <> p.pl_uOldId;
INSERT INTO importmap (im_uLibId, im_strKind, im_uOldId, im_uNewId)
  SELECT rn_uLibId, 'member', rn_uOldId, rn_uNewId FROM tessel_member_renumber WHERE rn_uNewId <> rn_uOldId
  ON DUPLICATE KEY UPDATE im_uNewId = VALUES(im_uNewId);
-- The server's next member id lies past the new ones.
SET @tessel_member_next = IF(EXISTS (SELECT 1 FROM tessel_member_renumber WHERE rn_uNewId <> rn_uOldId),
  CONCAT('ALTER TABLE member AUTO_INCREMENT=', (SELECT MAX(mem_uId) + 1 FROM member)), 'DO 0');
PREPARE tessel_member_next FROM @tessel_member_next;
EXECUTE tessel_member_next;
DEALLOCATE PREPARE tessel_member_next;
-- The client that loads the file shows this line to the administrator, when there are such rows.
SELECT CONCAT(COUNT(*), ' rows name a member id whose member the renumbering could not tell: see unplaced_member_rows')
  AS renumbering FROM unplaced_member_rows WHERE @tessel_member_repeats HAVING COUNT(*) > 0;
ALTER TABLE member ADD UNIQUE KEY IF NOT EXISTS member_company_id (mem_uCompId, mem_uId);
DROP TABLE tessel_member_placed, tessel_member_branch, tessel_member_renumber;
-- ==== end one member per id ====

-- ==== home and items: objCls, objs, ophis ====
-- Item classes and items: uId a serial per company.
CREATE TABLE IF NOT EXISTS objCls (
  uId INT NOT NULL AUTO_INCREMENT,
  uCompId INT NOT NULL DEFAULT 0,
  clsName VARCHAR(100) NOT NULL DEFAULT '',
  PRIMARY KEY (uCompId, uId),
  KEY (uId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS objs (
  uId INT NOT NULL AUTO_INCREMENT,
  uCompId INT NOT NULL DEFAULT 0,
  uLibId INT NOT NULL DEFAULT 0,
  clsId INT NOT NULL DEFAULT 0,
  strId VARCHAR(50) NOT NULL DEFAULT '',
  strLib VARCHAR(100) NOT NULL DEFAULT '',
  strClsName VARCHAR(100) NOT NULL DEFAULT '',
  objName VARCHAR(200) NOT NULL DEFAULT '',
  modal VARCHAR(100) NOT NULL DEFAULT '',
  price DECIMAL(12,2) NOT NULL DEFAULT 0,
  color VARCHAR(50) NOT NULL DEFAULT '',
  productor VARCHAR(100) NOT NULL DEFAULT '',
  buyDate VARCHAR(30) NOT NULL DEFAULT '',
  inDate VARCHAR(30) NOT NULL DEFAULT '',
  strRemark VARCHAR(500) NOT NULL DEFAULT '',
  PRIMARY KEY (uCompId, uId),
  KEY (uId),
  KEY (uCompId, clsId),
  KEY (uCompId, uLibId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- The operation log of the school pages.
CREATE TABLE IF NOT EXISTS ophis (
  uId INT NOT NULL AUTO_INCREMENT,
  uCompId INT NOT NULL DEFAULT 0,
  uLibId INT NOT NULL DEFAULT 0,
  uOperId INT NOT NULL DEFAULT 0,
  strOper VARCHAR(50) NOT NULL DEFAULT '',
  strOperDate DATETIME NULL DEFAULT NULL,
  uOperType INT NOT NULL DEFAULT 0,
  strOperCon TEXT NULL,
  PRIMARY KEY (uId),
  KEY (uCompId, uLibId, strOperDate)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- ==== end home ====

-- ==== member columns: keys that start with the branch or company a member statement names ====
-- Member ids repeat across companies (the stand-alone import keeps the old file's ids), so a
-- statement that names a member also names its branch (or company), and reads and locks by a
-- key that starts with it: only the acting company's rows.
CREATE INDEX IF NOT EXISTS member_company ON member (mem_uCompId, mem_uId);
CREATE INDEX IF NOT EXISTS member_referrer ON member (mem_uLibId, uReferrer);
CREATE INDEX IF NOT EXISTS member_cardno ON member (mem_uLibId, mem_strCardId);
-- The enrolment import looks for (and locks) a company's student by phone and name.
CREATE INDEX IF NOT EXISTS member_company_phone ON member (mem_uCompId, mem_strPhone, mem_strName);
CREATE INDEX IF NOT EXISTS clsmem_member ON t_clsmem (uLibId, uMemId);
CREATE INDEX IF NOT EXISTS clsmem_company_member ON t_clsmem (uCompId, uMemId);
CREATE INDEX IF NOT EXISTS baobanhis_member ON t_baobanhis (uLibId, uMemId);
CREATE INDEX IF NOT EXISTS daka_member ON t_daka (uLibId, uMemId);
CREATE INDEX IF NOT EXISTS coupon_spender ON coupons (co_uCompId, co_uCostMemID);
CREATE INDEX IF NOT EXISTS lbk_holder ON libBook (lbk_uLibId, lbk_uLockMemId);
CREATE INDEX IF NOT EXISTS recycle_holder ON bkRecycle (lbk_uLibId, lbk_uLockMemId);
-- A merge moves the merged member's rows by their own company: a deleted branch's rows too.
CREATE INDEX IF NOT EXISTS member_company_referrer ON member (mem_uCompId, uReferrer);
CREATE INDEX IF NOT EXISTS sale_company_member ON bkSale (bs_uCompId, bs_uMemId);
CREATE INDEX IF NOT EXISTS liushui_company_member ON liushui (ls_uCompId, ls_uMemId);
CREATE INDEX IF NOT EXISTS qiankuan_company_member ON qiankuan (uCompId, uMemId);
CREATE INDEX IF NOT EXISTS baobanhis_company_member ON t_baobanhis (uCompId, uMemId);
CREATE INDEX IF NOT EXISTS shiting_company_member ON t_shiting (uCompId, uMemId);
CREATE INDEX IF NOT EXISTS zixun_company_member ON t_zixun (uCompId, uMemId);
CREATE INDEX IF NOT EXISTS lbk_company_holder ON libBook (lbk_uCompId, lbk_uLockMemId);
CREATE INDEX IF NOT EXISTS recycle_company_holder ON bkRecycle (lbk_uCompId, lbk_uLockMemId);
-- ==== end member columns ====

-- ==== school books: t_baobanfx ====
-- What each move on class memberships did, line by line, beside the history row whose undo
-- reverses it (uHisId 0: a move no undo reverses, a withdrawal or a class-hour correction).
-- uKind: 1 a membership's lessons, gift lessons and status (iCut: lessons left that an earlier
-- refund or transfer had settled, taken off when the membership reopened), 2 a journal row,
-- 3 an arrears row opened, 4 an arrears row paid, 5 the balance moved outside a journal row's
-- balance part, 6 a gift card, 7 a deposit. uRefId names the row; fMoney its amount.
CREATE TABLE IF NOT EXISTS t_baobanfx (
  uId INT NOT NULL AUTO_INCREMENT,
  uCompId INT NOT NULL DEFAULT 0,
  uLibId INT NOT NULL DEFAULT 0,
  uHisId INT NOT NULL DEFAULT 0,
  uAct INT NOT NULL DEFAULT 0,
  uKind INT NOT NULL DEFAULT 0,
  uMemId INT NOT NULL DEFAULT 0,
  uClsId INT NOT NULL DEFAULT 0,
  uClsMemId INT NOT NULL DEFAULT 0,
  iLessons INT NOT NULL DEFAULT 0,
  iGift INT NOT NULL DEFAULT 0,
  iCut INT NOT NULL DEFAULT 0,
  iStatuFrom INT NOT NULL DEFAULT -1,
  iStatuTo INT NOT NULL DEFAULT -1,
  uCreated INT NOT NULL DEFAULT 0,
  uRefId INT NOT NULL DEFAULT 0,
  fMoney DECIMAL(12,2) NOT NULL DEFAULT 0,
  addDate DATETIME NULL DEFAULT NULL,
  PRIMARY KEY (uId),
  KEY baobanfx_history (uCompId, uHisId),
  KEY baobanfx_membership (uCompId, uClsMemId, uId),
  KEY baobanfx_member (uCompId, uMemId),
  KEY baobanfx_row (uCompId, uKind, uRefId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- ==== end school books ====
