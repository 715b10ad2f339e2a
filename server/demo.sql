-- A demo company for trying the program. Loaded once into a new database after schema.sql.
-- The settings start-up needs: the oldest client version the server accepts.
DELETE FROM sysconfig WHERE name = 'minVer';
INSERT INTO sysconfig (name, value) VALUES ('minVer', '2.97N');

-- ==== demo organisation ====
-- The demo company (id 1) and its two branches: a library and a school campus.
INSERT INTO companys (cmp_uCompId, cmp_strCompName, cmp_linker, cmp_phone, cmp_prov, cmp_city, cmp_area, cmp_strAddr,
                      cmp_memo)
  VALUES (1, 'Pellam演示公司', '陈静', '0571-88886666', '浙江省', '杭州市', '西湖区', '文三路259号昌地火炬大厦6楼',
          '演示用公司，数据可随意修改');
INSERT INTO librarys (lb_uId, lb_uCompId, lb_strNo, lb_strCompName, lb_strName, lb_strShortName, lb_strLinker,
                      lb_strPhone, lb_strWeiXin, lb_strQQ, lb_strOther, lb_strAddr, lb_strMemo) VALUES
  (1, 1, '001', 'Pellam演示公司', '城东分馆', '城东', '林晓燕', '13757100001', 'pellam_east', '285710001',
   '周一闭馆', '杭州市上城区解放路88号', '少儿借阅为主'),
  (2, 1, '002', 'Pellam演示公司', '城西校区', '城西', '周明', '13757100002', 'pellam_west', '285710002',
   '周末全天开放', '杭州市西湖区古墩路666号', '培训与阅读');
-- ==== end demo organisation ====

-- ==== demo staff ====
-- The demo administrator "admin" (password tessel123) holds the super user's role; the two
-- branch contacts log in with their phone numbers as passwords. Passwords are bcrypt hashes.
-- The clerks' role "馆员" grants the desk work and leaves out the administration: roles (78-80),
-- user and role settings (81, 82), system settings (84), branches (88), staff performance (89),
-- the whole company's consumption report (95), the login log (97) and the teachers page (99).
INSERT INTO t_teacher (uTeacherId, uCompId, strCardId, strName, strJianPin, uSex, bTeacher, strPhone, strPwd,
                       uStatu, addDate, uAddOper, strAddOper, bAllowLogin, strLibId, uDefaultLibId, uRoleId,
                       strRoleName, strRoleValue) VALUES
  (1, 1, 'JG001', '林晓燕', 'LXY', 1, 1, '13900000001',
   '$2b$12$usswwLdPXRZvvsxT3rRcNOgOeXFzZW8TIW6fW2GXCn8S5/B3JAdIm', 0, NOW(), 3, 'admin', 1, ',1,', 1, 2,
   '馆员',
   '111111111111111111111111111111111111111111111111111111111111111111111111111111000001011100111110101011111111111111111111'),
  (2, 1, 'JG002', '周明', 'ZM', 0, 1, '13900000002',
   '$2b$12$a3bwOynoT7GG23nN3ujjDO2/6Oehrp1KZ26kcjRx5XrO6.ik78ZLi', 0, NOW(), 3, 'admin', 1, ',2,', 2, 2,
   '馆员',
   '111111111111111111111111111111111111111111111111111111111111111111111111111111000001011100111110101011111111111111111111'),
  (3, 1, 'JG003', 'admin', 'ADMIN', 0, 0, '13900000003',
   '$2b$12$BjJIz7yvEelQ926aDzgjPuq.QwNr3J09CbViMR3O6DxRxYulQgm8W', 0, NOW(), 0, '系统', 1, '', 1, 1,
   '超级用户', REPEAT('1', 200));
INSERT INTO roles (uId, uCompId, strName, strValue, strAddOper, strAddDate, uStatu, strRemark)
  VALUES (2, 1, '馆员',
   '111111111111111111111111111111111111111111111111111111111111111111111111111111000001011100111110101011111111111111111111', 'admin', NOW(), 0, '前台借还、会员与课务');
-- ==== end demo staff ====

-- ==== demo catalogue ====
-- Each branch: its root category "-" with a few categories of the Chinese Library Classification.
INSERT INTO bkCls (bkCls_strId, bkCls_strName, bkCls_strPId, bkCls_dZuJin, bkCls_dChaoQiZuJin, bkCls_uLibId,
                   bkCls_tmLstEditDate) VALUES
  ('-', '所有分类', '', 0, 0, 1, NOW()),
  ('G', '文化、科学、教育、体育', '-', 0.5, 0.2, 1, NOW()),
  ('H', '语言、文字', '-', 0.5, 0.2, 1, NOW()),
  ('I', '文学', '-', 0.5, 0.2, 1, NOW()),
  ('I2', '中国文学', 'I', 0.5, 0.2, 1, NOW()),
  ('I28', '儿童文学', 'I2', 0.5, 0.2, 1, NOW()),
  ('I3/7', '各国文学', 'I', 0.5, 0.2, 1, NOW()),
  ('J', '艺术', '-', 0.5, 0.2, 1, NOW()),
  ('J2', '绘画', 'J', 0.5, 0.2, 1, NOW()),
  ('K', '历史、地理', '-', 0.5, 0.2, 1, NOW()),
  ('N', '自然科学总论', '-', 0.5, 0.2, 1, NOW()),
  ('Z', '综合性图书', '-', 1, 0.5, 1, NOW()),
  ('-', '所有分类', '', 0, 0, 2, NOW()),
  ('G', '文化、科学、教育、体育', '-', 0, 0.3, 2, NOW()),
  ('G6', '各级教育', 'G', 0, 0.3, 2, NOW()),
  ('H', '语言、文字', '-', 0, 0.3, 2, NOW()),
  ('H3', '常用外国语', 'H', 0, 0.3, 2, NOW()),
  ('I', '文学', '-', 0, 0.3, 2, NOW()),
  ('I2', '中国文学', 'I', 0, 0.3, 2, NOW()),
  ('I28', '儿童文学', 'I2', 0, 0.3, 2, NOW()),
  ('O', '数理科学和化学', '-', 0, 0.3, 2, NOW());

-- Shelves (ids per branch; uPId 0 = top level).
INSERT INTO bkShelf (uId, uLibId, uCompId, strName, uPId, strDesc, tmLstEditDate) VALUES
  (1, 1, 1, '一楼少儿区', 0, '一楼东侧', NOW()),
  (2, 1, 1, 'A1 绘本架', 1, '低幼绘本', NOW()),
  (3, 1, 1, 'A2 儿童文学架', 1, '桥梁书与儿童小说', NOW()),
  (4, 1, 1, '二楼成人区', 0, '二楼阅览室', NOW()),
  (5, 1, 1, 'B1 文学架', 4, '中外文学', NOW()),
  (6, 1, 1, 'B2 历史地理架', 4, '', NOW()),
  (7, 1, 1, 'B3 科普架', 4, '', NOW()),
  (8, 1, 1, '新书展示架', 0, '入口处', NOW()),
  (1, 2, 1, '教学楼一层', 0, '前台旁', NOW()),
  (2, 2, 1, '英语读物架', 1, '分级读物', NOW()),
  (3, 2, 1, '绘本架', 1, '', NOW()),
  (4, 2, 1, '教辅资料架', 0, '二层教师办公室', NOW());

-- The six book dictionaries (class 0 馆藏类型 .. 5 出版版次); ids run over all classes of a branch.
INSERT INTO variants (var_uId, var_uLibId, var_strName, var_uClsId, var_tmLstEdit) VALUES
  (1, 1, '普通图书', 0, NOW()), (2, 1, '期刊', 0, NOW()), (3, 1, '绘本', 0, NOW()), (4, 1, '工具书', 0, NOW()),
  (5, 1, '不定期', 1, NOW()), (6, 1, '周刊', 1, NOW()), (7, 1, '月刊', 1, NOW()), (8, 1, '季刊', 1, NOW()),
  (9, 1, '中文', 2, NOW()), (10, 1, '英文', 2, NOW()), (11, 1, '中英双语', 2, NOW()), (12, 1, '日文', 2, NOW()),
  (13, 1, '无', 3, NOW()), (14, 1, '光盘', 3, NOW()), (15, 1, '点读卡', 3, NOW()), (16, 1, '地图', 3, NOW()),
  (17, 1, '16开', 4, NOW()), (18, 1, '32开', 4, NOW()), (19, 1, '大16开', 4, NOW()), (20, 1, '精装', 4, NOW()),
  (21, 1, '第1版', 5, NOW()), (22, 1, '第2版', 5, NOW()), (23, 1, '第3版', 5, NOW()), (24, 1, '修订版', 5, NOW()),
  (1, 2, '普通图书', 0, NOW()), (2, 2, '绘本', 0, NOW()), (3, 2, '教辅', 0, NOW()),
  (4, 2, '不定期', 1, NOW()), (5, 2, '月刊', 1, NOW()),
  (6, 2, '中文', 2, NOW()), (7, 2, '英文', 2, NOW()), (8, 2, '中英双语', 2, NOW()),
  (9, 2, '无', 3, NOW()), (10, 2, '光盘', 3, NOW()), (11, 2, '音频二维码', 3, NOW()),
  (12, 2, '16开', 4, NOW()), (13, 2, '32开', 4, NOW()), (14, 2, '大16开', 4, NOW()),
  (15, 2, '第1版', 5, NOW()), (16, 2, '第2版', 5, NOW()), (17, 2, '修订版', 5, NOW());

-- Publishers, shared by every company; the initials are what PinyinInitials gives.
INSERT INTO press (ps_strName, ps_strJianPin, ps_strIsbn, ps_strCity, ps_tmLstEdit) VALUES
  ('人民文学出版社', 'RMWXCBS', '7-02', '北京', NOW()),
  ('商务印书馆', 'SWYSG', '7-100', '北京', NOW()),
  ('中华书局', 'ZHSJ', '7-101', '北京', NOW()),
  ('生活·读书·新知三联书店', 'SH·DS·XZSLSD', '7-108', '北京', NOW()),
  ('人民教育出版社', 'RMJYCBS', '7-107', '北京', NOW()),
  ('上海译文出版社', 'SHYWCBS', '7-5327', '上海', NOW()),
  ('译林出版社', 'YLCBS', '7-5447', '南京', NOW()),
  ('浙江少年儿童出版社', 'ZJSNETCBS', '7-5342', '杭州', NOW()),
  ('接力出版社', 'JLCBS', '7-5448', '南宁', NOW()),
  ('二十一世纪出版社', 'ESYSJCBS', '7-5391', '南昌', NOW()),
  ('中信出版社', 'ZXCBS', '7-5086', '北京', NOW()),
  ('北京大学出版社', 'BJDXCBS', '7-301', '北京', NOW()),
  ('清华大学出版社', 'QHDXCBS', '7-302', '北京', NOW()),
  ('长江文艺出版社', 'ZJWYCBS', '7-5354', '武汉', NOW()),
  ('南海出版公司', 'NHCBGS', '7-5442', '海口', NOW()),
  ('外语教学与研究出版社', 'WYJXYYJCBS', '7-5600', '北京', NOW());
-- ==== end demo catalogue ====

-- ==== demo members and cards ====
-- Members of the two branches; numbers are "HY" and the id in 8 digits, initials what
-- PinyinInitials gives, and each password is the bcrypt hash of the member's phone.
INSERT INTO member (mem_uId, mem_uCompId, mem_uLibId, mem_strCardId, mem_strName, mem_strJianPin, mem_strBirth,
                    mem_uSex, mem_strPhone, mem_strEmail, mem_uStatu, mem_dYuE, mem_strPwd, mem_strAddDate,
                    mem_uAddOper, mem_strAddOper, mem_strEditDate, strAddr, strInfoFrom, strSchool, strFather,
                    strTelDad, strMother, strTelMom, mem_strRemark) VALUES
  (1, 1, 1, 'HY00000001', '王梓涵', 'WZH', '2016-04-12', 0, '13857101231', '', 0, 50.00, '$2b$10$I1GnIUCQk.jB.txZJWFucODA/f.Udv7AfMHiSMVs/0TBWReC5CvKK', NOW(), 1, '林晓燕', NOW(), '杭州市上城区望江路17号', '路过看到', '胜利小学', '王建国', '13957100037', '周敏', '13757100053', ''),
  (2, 1, 1, 'HY00000002', '李子轩', 'LZX', '2015-09-03', 0, '13857101232', '', 0, 0.00, '$2b$10$5wVSdVGAcYdk49Nn9/ZCa.26IoznCM9PQJE8eCXfsK/zmgkcK/rXq', NOW(), 1, '林晓燕', NOW(), '杭州市上城区清泰街24号', '微信公众号', '采荷一小', '李志强', '13957100074', '吴静', '13757100106', ''),
  (3, 1, 1, 'HY00000003', '张雨桐', 'ZYT', '2017-01-22', 1, '13857101233', 'wx_zyt3', 0, 120.00, '$2b$10$dkXWfArLnIzn8/gxhigLd.XgQ3wO02j/5hi3NF4oEr5/ix1rufn4i', NOW(), 1, '林晓燕', NOW(), '杭州市上城区解放路31号', '学校推荐', '钱塘外语学校', '张伟', '13957100111', '孙红', '', ''),
  (4, 1, 1, 'HY00000004', '刘浩然', 'LHR', '2014-11-08', 0, '13857101234', '', 0, 0.00, '$2b$10$S3oFX0b35EHBkJJP/SIvjOoiMln6CUTxKbUTMN4apM4kc9l1OhE62', NOW(), 1, '林晓燕', NOW(), '杭州市上城区望江路38号', '朋友介绍', '解放路小学', '刘军', '13957100148', '钱芳', '13757100212', ''),
  (5, 1, 1, 'HY00000005', '陈思远', 'CSY', '1986-06-15', 0, '13957102211', '', 0, 0.00, '$2b$10$PH/UoSyGAiCHhRJGcZhaaeaNlZN.QRR5ay5HLnrFAWtTq.6SjXVRm', NOW(), 1, '林晓燕', NOW(), '杭州市上城区清泰街45号', '路过看到', '', '', '', '', '', '为孩子办卡的家长'),
  (6, 1, 1, 'HY00000006', '杨欣怡', 'YXY', '2016-07-30', 1, '13957102212', 'wx_yxy6', 0, 30.00, '$2b$10$r3G1Zh5hsZ6wibKrtZ6H/.dM9qEkjx1ugVIWYZTcDpGKXH99y.5DC', NOW(), 1, '林晓燕', NOW(), '杭州市上城区解放路52号', '微信公众号', '采荷一小', '杨波', '13957100222', '王霞', '', ''),
  (7, 1, 1, 'HY00000007', '赵一鸣', 'ZYM', '2013-03-19', 0, '13957102213', '', 0, 0.00, '$2b$10$EQvWuyqAcEZP/8qHjwNoHOmHTe/gXsJMlqC16TiW6vGQkdEXC7af6', NOW(), 1, '林晓燕', NOW(), '杭州市上城区望江路59号', '学校推荐', '钱塘外语学校', '赵磊', '13957100259', '冯琳', '13757100371', ''),
  (8, 1, 1, 'HY00000008', '黄诗琪', 'HSQ', '2015-12-01', 1, '13957102214', '', 0, 200.00, '$2b$10$EFvOA8HdhRdtXVOxEsCluuyQf9XuVSRjrzhrlrONyU2svvHY3956e', NOW(), 1, '林晓燕', NOW(), '杭州市上城区清泰街66号', '朋友介绍', '解放路小学', '黄勇', '13957100296', '陈丽', '13757100424', ''),
  (9, 1, 1, 'HY00000009', '周子墨', 'ZZM', '2017-05-27', 0, '15857103301', 'wx_zzm9', 0, 0.00, '$2b$10$XWuwh3nk5xkkrG8OIPZOaeGOttbcHjf42.BwdIhfhNg08uj3EmS6S', NOW(), 1, '林晓燕', NOW(), '杭州市上城区解放路73号', '路过看到', '胜利小学', '周杰', '13957100333', '周敏', '', ''),
  (10, 1, 1, 'HY00000010', '吴佳琪', 'WJQ', '1990-02-14', 1, '15857103302', '', 0, 0.00, '$2b$10$aVDvF0Iq9M7FJ7sQmU6rbeR9t6PhDjhfrfnRumd03b.s7bv9MCDBa', NOW(), 1, '林晓燕', NOW(), '杭州市上城区望江路80号', '微信公众号', '', '', '', '', '', ''),
  (11, 1, 1, 'HY00000011', '徐明轩', 'XMX', '2014-08-09', 0, '15857103303', '', 0, 80.00, '$2b$10$O9ovi28rh085XeT2/eNO9e/HWZ0VPhdxJqYfBQrXe9t9w31i7FbRy', NOW(), 1, '林晓燕', NOW(), '杭州市上城区清泰街87号', '学校推荐', '钱塘外语学校', '徐涛', '13957100407', '孙红', '13757100583', ''),
  (12, 1, 1, 'HY00000012', '孙雨萱', 'SYX', '2016-10-18', 1, '15857103304', 'wx_syx12', 0, 0.00, '$2b$10$a.9VRGzGWTgN9ZPRS9VEKO/Gg1mmaxu49iiFPpA42XGv.PrHQAAui', NOW(), 1, '林晓燕', NOW(), '杭州市上城区解放路94号', '朋友介绍', '解放路小学', '孙斌', '13957100444', '钱芳', '', ''),
  (13, 1, 1, 'HY00000013', '胡晨阳', 'HCY', '2015-06-06', 0, '18657104401', '', 0, 50.00, '$2b$10$RBvahNuy0IhvUcdDBD7DrOUcfUCvHthSXyNtuJ0v8ZJ3208sYmX.6', NOW(), 1, '林晓燕', NOW(), '杭州市上城区望江路101号', '路过看到', '胜利小学', '胡刚', '13957100481', '郑燕', '13757100689', ''),
  (14, 1, 1, 'HY00000014', '朱梦琪', 'ZMQ', '2013-09-25', 1, '18657104402', '', 0, 0.00, '$2b$10$N6rk/yRI02AS7Jt/GqZ.EOfgjV7Yey2g8mUdJS0CoPvQsawQKONi.', NOW(), 1, '林晓燕', NOW(), '杭州市上城区清泰街108号', '微信公众号', '采荷一小', '朱华', '13957100518', '王霞', '13757100742', ''),
  (15, 1, 1, 'HY00000015', '高天宇', 'GTY', '1982-12-03', 0, '18657104403', 'wx_gty15', 0, 120.00, '$2b$10$.LWh5GOhZvBycrYfl0lJVu//ljuDwxoIIg3MI2lIhpdbXWx6yAFs6', NOW(), 1, '林晓燕', NOW(), '杭州市上城区解放路115号', '学校推荐', '', '', '', '', '', ''),
  (16, 1, 1, 'HY00000016', '林可欣', 'LKX', '2017-03-11', 1, '18657104404', '', 0, 0.00, '$2b$10$T7qsEfgvvuHO22u7vtB4ZucALcDKpYRt/yqTl.qtbCGc4EHsLKFy2', NOW(), 1, '林晓燕', NOW(), '杭州市上城区望江路122号', '朋友介绍', '解放路小学', '林峰', '13957100592', '陈丽', '13757100848', ''),
  (17, 1, 1, 'HY00000017', '何俊杰', 'HJJ', '2014-01-29', 0, '13605715501', '', 0, 0.00, '$2b$10$UEw8tjt6rK04Q504rh8b.eYd2XNtMtB.ilACsFPml4va91y5gFt9q', NOW(), 1, '林晓燕', NOW(), '杭州市上城区清泰街129号', '路过看到', '胜利小学', '何平', '13957100629', '周敏', '13757100901', ''),
  (18, 1, 1, 'HY00000018', '郭思彤', 'GST', '2016-02-17', 1, '13605715502', 'wx_gst18', 0, 30.00, '$2b$10$D5D3PqRQPLbHPZDCGlNAm.QrJ.mZvGgoKmYbKq8eIzjC6k9eFtBQW', NOW(), 1, '林晓燕', NOW(), '杭州市上城区解放路136号', '微信公众号', '采荷一小', '郭亮', '13957100666', '吴静', '', ''),
  (19, 1, 1, 'HY00000019', '马嘉怡', 'MJY', '1993-08-21', 1, '13605715503', '', 0, 0.00, '$2b$10$1ceJwEo1wiys6ggKICYZy.CJHto/cj5rHBFQQ9ONiQzBx8q1BRqGu', NOW(), 1, '林晓燕', NOW(), '杭州市上城区望江路143号', '学校推荐', '', '', '', '', '', ''),
  (20, 1, 1, 'HY00000020', '罗文博', 'LWB', '2015-04-04', 0, '13605715504', '', 0, 200.00, '$2b$10$FruoCyEFN98EwzvprgYX6.Q5aZmZsE.o66HBU0sSLCVirTH79I0Ji', NOW(), 1, '林晓燕', NOW(), '杭州市上城区清泰街150号', '朋友介绍', '解放路小学', '罗斌', '13957100740', '钱芳', '13757101060', ''),
  (21, 1, 2, 'HY00000021', '梁子豪', 'LZH', '2012-05-16', 0, '13758106601', 'wx_lzh21', 0, 0.00, '$2b$10$PRFG34FakfePnQ1I5Wq3Cu7uOGEHX7rGWTAoPPd3sxGs3s25oJC02', NOW(), 2, '周明', NOW(), '杭州市西湖区文三路157号', '路过看到', '文三街小学', '梁晨', '13957100777', '郑燕', '', ''),
  (22, 1, 2, 'HY00000022', '宋雅琪', 'SYQ', '2013-07-07', 1, '13758106602', '', 0, 0.00, '$2b$10$ER5CmX4Jadd9d5dWMnlm3OyOCUI0C.FW2elMuTV1ZZj/RMFFfTqqW', NOW(), 2, '周明', NOW(), '杭州市西湖区古墩路164号', '微信公众号', '保俶塔实验学校', '宋健', '13957100814', '王霞', '13757101166', ''),
  (23, 1, 2, 'HY00000023', '郑宇航', 'ZYH', '2011-10-10', 0, '13758106603', '', 0, 80.00, '$2b$10$qNC4ZthZxk58ABV38ivPaOTXwq/zAjfomIiNeHePigKfRVjyAPmNW', NOW(), 2, '周明', NOW(), '杭州市西湖区教工路171号', '学校推荐', '求是小学', '郑凯', '13957100851', '冯琳', '13757101219', ''),
  (24, 1, 2, 'HY00000024', '谢欣妍', 'XXY', '2014-03-28', 1, '13758106604', 'wx_xxy24', 0, 0.00, '$2b$10$WvQ8Hi1tpIn6L1UbUi7aZ.74mMtXiVbvkxsEag4DdR0pfoM7k4UGG', NOW(), 2, '周明', NOW(), '杭州市西湖区文三路178号', '朋友介绍', '学军小学', '谢文', '13957100888', '陈丽', '', ''),
  (25, 1, 2, 'HY00000025', '韩博文', 'HBW', '2012-12-12', 0, '15968107701', '', 0, 50.00, '$2b$10$Bx4M3WJEpYk4UDHghxyuw.0R5rkOXOQj/jY9JzWiLMM5fXhRsYdTG', NOW(), 2, '周明', NOW(), '杭州市西湖区古墩路185号', '路过看到', '文三街小学', '韩冰', '13957100925', '周敏', '13757101325', ''),
  (26, 1, 2, 'HY00000026', '唐诗雨', 'TSY', '2013-02-05', 1, '15968107702', '', 0, 0.00, '$2b$10$zGCvVa8DE82iz160RoSBZejxSVN41KwDtI2Mw0yW8aT8ahjEX5zzy', NOW(), 2, '周明', NOW(), '杭州市西湖区教工路192号', '微信公众号', '保俶塔实验学校', '唐明', '13957100962', '吴静', '13757101378', ''),
  (27, 1, 2, 'HY00000027', '冯一凡', 'FYF', '2011-08-19', 0, '15968107703', 'wx_fyf27', 0, 120.00, '$2b$10$AMAoGRe1zzFW2ktkv5CkSO6Ron6BctvAbDOQ652Qxz48T/Y9eGlWq', NOW(), 2, '周明', NOW(), '杭州市西湖区文三路199号', '学校推荐', '求是小学', '冯磊', '13957100999', '孙红', '', ''),
  (28, 1, 2, 'HY00000028', '于晓彤', 'YXT', '1988-11-30', 1, '15968107704', '', 0, 0.00, '$2b$10$lmFcqpXokhl0tKkkfh.KrO2uXF8nZKEqfmoaytAeW7ftPBgm7WhzK', NOW(), 2, '周明', NOW(), '杭州市西湖区古墩路206号', '朋友介绍', '', '', '', '', '', '校区家长志愿者'),
  (29, 1, 2, 'HY00000029', '董浩宇', 'DHY', '2012-09-09', 0, '18867108801', '', 0, 0.00, '$2b$10$QbPokA.M9kmzpd2ZzAkupeAKbj8S.8Q0r/5scMqmVc4XRPzhIs8C.', NOW(), 2, '周明', NOW(), '杭州市西湖区教工路213号', '路过看到', '文三街小学', '董卫', '13957101073', '郑燕', '13757101537', ''),
  (30, 1, 2, 'HY00000030', '萧雨涵', 'XYH', '2014-06-01', 1, '18867108802', 'wx_xyh30', 0, 30.00, '$2b$10$kJMHcLyZ4gr68iDdGRnGgeauDhHGB7B2yie/NxZX42hYNGKb2cdiG', NOW(), 2, '周明', NOW(), '杭州市西湖区文三路220号', '微信公众号', '保俶塔实验学校', '萧山', '13957101110', '王霞', '', ''),
  (31, 1, 2, 'HY00000031', '程子睿', 'CZR', '2013-04-23', 0, '18867108803', '', 0, 0.00, '$2b$10$VdZwNn36JzLu.YELUwkSXODt6OvyW8RyG3BQ1/Q7Hh5Ld9lTyJY.y', NOW(), 2, '周明', NOW(), '杭州市西湖区古墩路227号', '学校推荐', '求是小学', '程远', '13957101147', '冯琳', '13757101643', ''),
  (32, 1, 2, 'HY00000032', '曹若曦', 'CRX', '2012-01-15', 1, '18867108804', '', 0, 200.00, '$2b$10$mFXKfyg39RdSsXXZF6U3DutHRTH/ggp4hk4uqsKe6ydRhk4LoCqVS', NOW(), 2, '周明', NOW(), '杭州市西湖区教工路234号', '朋友介绍', '学军小学', '曹阳', '13957101184', '陈丽', '13757101696', ''),
  (33, 1, 2, 'HY00000033', '袁铭泽', 'YMZ', '2011-05-05', 0, '13067109901', 'wx_ymz33', 0, 0.00, '$2b$10$C3Gn6r.nTYjqb.NBWHR4Xu.3X9ZKO9pSir5jZ/Er0DipMR2HmWILy', NOW(), 2, '周明', NOW(), '杭州市西湖区文三路241号', '路过看到', '文三街小学', '袁飞', '13957101221', '周敏', '', ''),
  (34, 1, 2, 'HY00000034', '邓佳怡', 'DJY', '2014-10-26', 1, '13067109902', '', 0, 0.00, '$2b$10$iJWX6yT7COMobFOKftas5uEjb5CrNRiL7U/dOX.gEZaT/JgHpglCa', NOW(), 2, '周明', NOW(), '杭州市西湖区古墩路248号', '微信公众号', '保俶塔实验学校', '邓辉', '13957101258', '吴静', '13757101802', ''),
  (35, 1, 2, 'HY00000035', '许嘉豪', 'XJH', '1985-07-19', 0, '13067109903', '', 0, 80.00, '$2b$10$gMazdtPPoY9rit04NZaqM.UMDEeWynP0zfTV6J6HGhmxM1s1il1xe', NOW(), 2, '周明', NOW(), '杭州市西湖区教工路255号', '学校推荐', '', '', '', '', '', ''),
  (36, 1, 2, 'HY00000036', '傅雨欣', 'FYX', '2013-11-11', 1, '13067109904', 'wx_fyx36', 0, 0.00, '$2b$10$rGJcoqg5iyZaeeH4KFflHuH0OzVeiYE4ck9.uAOIRcf/BvYr55Mqe', NOW(), 2, '周明', NOW(), '杭州市西湖区文三路262号', '朋友介绍', '学军小学', '傅强', '13957101332', '钱芳', '', '');

-- Card types of each lending mode (0 包月, 1 次卡, 2 馆内阅读, 3 赠送卡); ids per branch.
INSERT INTO MemType (mt_uId, mt_uLibId, mt_uCompId, mt_strName, mt_uShouFeiMode, mt_uYouXiaoQi, mt_uYajin,
                     mt_uHuifei, mt_dFeiYong, mt_uTimes, mt_dChaoQiJs, mt_uChiShuXz, mt_uChiShuCount,
                     mt_uRenewTimes, mt_uChiShuDay, mt_dLostBei, mt_fZheKou, mt_uHoliday, mt_tmEditDate) VALUES
  (1, 1, 1, '包月卡', 0, 12, 100, 360, 0.00, 0, 0.50, 0, 3, 1, 30, 2, 0.90, 1, NOW()),
  (2, 1, 1, '半年包月卡', 0, 6, 100, 200, 0.00, 0, 0.50, 0, 3, 1, 30, 2, 0.90, 1, NOW()),
  (3, 1, 1, '次卡', 1, 12, 100, 150, 0.00, 50, 0.50, 0, 2, 1, 21, 2, 0.95, 0, NOW()),
  (4, 1, 1, '馆内阅读卡', 2, 6, 0, 60, 0.00, 0, 0.00, 0, 5, 0, 1, 1, 0.00, 0, NOW()),
  (5, 1, 1, '赠送卡', 3, 3, 0, 0, 0.00, 0, 0.50, 0, 1, 0, 14, 2, 0.00, 0, NOW()),
  (1, 2, 1, '学员包月卡', 0, 12, 100, 300, 0.00, 0, 0.30, 0, 2, 1, 30, 2, 0.90, 1, NOW()),
  (2, 2, 1, '学员次卡', 1, 6, 50, 100, 0.00, 30, 0.30, 0, 2, 1, 14, 2, 0.95, 0, NOW()),
  (3, 2, 1, '馆内阅读卡', 2, 3, 0, 30, 0.00, 0, 0.00, 0, 3, 0, 1, 1, 0.00, 0, NOW()),
  (4, 2, 1, '报班赠送卡', 3, 3, 0, 0, 0.00, 0, 0.30, 0, 1, 0, 14, 2, 0.00, 0, NOW());

-- Cards of several statuses (0 正常, 1 已挂失, 2 已停用, 3 已注销, 4 未缴纳押金, 9 注销不再列出); expiry days
-- are counted from the day the demo is loaded, so some normal cards are already expired.
INSERT INTO memBkCards (uId, uCompId, uLibId, uMemId, strMemCId, strMemName, strJianPin, uMemSex, strMemPhone,
                        uTypeId, strTpName, uStatu, uLeftTimes, strExpDate, strAddDate, strEditDate, uAddOper,
                        strAddOper, uEditOper, strEditOper, strRemark, uSaleTeacher) VALUES
  (1, 1, 1, 1, 'HY00000001', '王梓涵', 'WZH', 0, '13857101231', 1, '包月卡', 0, 0, DATE_ADD(CURDATE(), INTERVAL 200 DAY), DATE_SUB(DATE_ADD(CURDATE(), INTERVAL 200 DAY), INTERVAL 12 MONTH), NOW(), 1, '林晓燕', 1, '林晓燕', '', 1),
  (2, 1, 1, 2, 'HY00000002', '李子轩', 'LZX', 0, '13857101232', 3, '次卡', 0, 32, DATE_ADD(CURDATE(), INTERVAL 150 DAY), DATE_SUB(DATE_ADD(CURDATE(), INTERVAL 150 DAY), INTERVAL 12 MONTH), NOW(), 1, '林晓燕', 1, '林晓燕', '', 1),
  (3, 1, 1, 3, 'HY00000003', '张雨桐', 'ZYT', 1, '13857101233', 1, '包月卡', 0, 0, DATE_ADD(CURDATE(), INTERVAL 20 DAY), DATE_SUB(DATE_ADD(CURDATE(), INTERVAL 20 DAY), INTERVAL 12 MONTH), NOW(), 1, '林晓燕', 1, '林晓燕', '', 1),
  (4, 1, 1, 4, 'HY00000004', '刘浩然', 'LHR', 0, '13857101234', 2, '半年包月卡', 0, 0, DATE_ADD(CURDATE(), INTERVAL -10 DAY), DATE_SUB(DATE_ADD(CURDATE(), INTERVAL -10 DAY), INTERVAL 6 MONTH), NOW(), 1, '林晓燕', 1, '林晓燕', '', 1),
  (5, 1, 1, 5, 'HY00000005', '陈思远', 'CSY', 0, '13957102211', 1, '包月卡', 1, 0, DATE_ADD(CURDATE(), INTERVAL 100 DAY), DATE_SUB(DATE_ADD(CURDATE(), INTERVAL 100 DAY), INTERVAL 12 MONTH), NOW(), 1, '林晓燕', 1, '林晓燕', '家长来电挂失', 1),
  (6, 1, 1, 6, 'HY00000006', '杨欣怡', 'YXY', 1, '13957102212', 3, '次卡', 0, 5, DATE_ADD(CURDATE(), INTERVAL 60 DAY), DATE_SUB(DATE_ADD(CURDATE(), INTERVAL 60 DAY), INTERVAL 12 MONTH), NOW(), 1, '林晓燕', 1, '林晓燕', '', 1),
  (7, 1, 1, 7, 'HY00000007', '赵一鸣', 'ZYM', 0, '13957102213', 4, '馆内阅读卡', 0, 0, DATE_ADD(CURDATE(), INTERVAL 90 DAY), DATE_SUB(DATE_ADD(CURDATE(), INTERVAL 90 DAY), INTERVAL 6 MONTH), NOW(), 1, '林晓燕', 1, '林晓燕', '', 1),
  (8, 1, 1, 8, 'HY00000008', '黄诗琪', 'HSQ', 1, '13957102214', 5, '赠送卡', 0, 0, DATE_ADD(CURDATE(), INTERVAL 40 DAY), DATE_SUB(DATE_ADD(CURDATE(), INTERVAL 40 DAY), INTERVAL 3 MONTH), NOW(), 1, '林晓燕', 1, '林晓燕', '暑期活动赠送', 1),
  (9, 1, 1, 9, 'HY00000009', '周子墨', 'ZZM', 0, '15857103301', 1, '包月卡', 2, 0, DATE_ADD(CURDATE(), INTERVAL 120 DAY), DATE_SUB(DATE_ADD(CURDATE(), INTERVAL 120 DAY), INTERVAL 12 MONTH), NOW(), 1, '林晓燕', 1, '林晓燕', '出国旅行暂停', 1),
  (10, 1, 1, 10, 'HY00000010', '吴佳琪', 'WJQ', 1, '15857103302', 2, '半年包月卡', 0, 0, DATE_ADD(CURDATE(), INTERVAL 170 DAY), DATE_SUB(DATE_ADD(CURDATE(), INTERVAL 170 DAY), INTERVAL 6 MONTH), NOW(), 1, '林晓燕', 1, '林晓燕', '', 1),
  (11, 1, 1, 11, 'HY00000011', '徐明轩', 'XMX', 0, '15857103303', 3, '次卡', 0, 12, DATE_ADD(CURDATE(), INTERVAL -30 DAY), DATE_SUB(DATE_ADD(CURDATE(), INTERVAL -30 DAY), INTERVAL 12 MONTH), NOW(), 1, '林晓燕', 1, '林晓燕', '', 1),
  (12, 1, 1, 12, 'HY00000012', '孙雨萱', 'SYX', 1, '15857103304', 1, '包月卡', 4, 0, DATE_ADD(CURDATE(), INTERVAL 365 DAY), DATE_SUB(DATE_ADD(CURDATE(), INTERVAL 365 DAY), INTERVAL 12 MONTH), NOW(), 1, '林晓燕', 1, '林晓燕', '押金待补交', 1),
  (13, 1, 1, 13, 'HY00000013', '胡晨阳', 'HCY', 0, '18657104401', 1, '包月卡', 9, 0, DATE_ADD(CURDATE(), INTERVAL -200 DAY), DATE_SUB(DATE_ADD(CURDATE(), INTERVAL -200 DAY), INTERVAL 12 MONTH), NOW(), 1, '林晓燕', 1, '林晓燕', '旧卡已注销', 1),
  (14, 1, 1, 13, 'HY00000013', '胡晨阳', 'HCY', 0, '18657104401', 1, '包月卡', 0, 0, DATE_ADD(CURDATE(), INTERVAL 300 DAY), DATE_SUB(DATE_ADD(CURDATE(), INTERVAL 300 DAY), INTERVAL 12 MONTH), NOW(), 1, '林晓燕', 1, '林晓燕', '补办新卡', 1),
  (15, 1, 1, 14, 'HY00000014', '朱梦琪', 'ZMQ', 1, '18657104402', 1, '包月卡', 3, 0, DATE_ADD(CURDATE(), INTERVAL 50 DAY), DATE_SUB(DATE_ADD(CURDATE(), INTERVAL 50 DAY), INTERVAL 12 MONTH), NOW(), 1, '林晓燕', 1, '林晓燕', '退卡退押金', 1),
  (16, 1, 1, 15, 'HY00000015', '高天宇', 'GTY', 0, '18657104403', 4, '馆内阅读卡', 0, 0, DATE_ADD(CURDATE(), INTERVAL 5 DAY), DATE_SUB(DATE_ADD(CURDATE(), INTERVAL 5 DAY), INTERVAL 6 MONTH), NOW(), 1, '林晓燕', 1, '林晓燕', '', 1),
  (17, 1, 1, 16, 'HY00000016', '林可欣', 'LKX', 1, '18657104404', 1, '包月卡', 0, 0, DATE_ADD(CURDATE(), INTERVAL 330 DAY), DATE_SUB(DATE_ADD(CURDATE(), INTERVAL 330 DAY), INTERVAL 12 MONTH), NOW(), 1, '林晓燕', 1, '林晓燕', '', 1),
  (18, 1, 1, 17, 'HY00000017', '何俊杰', 'HJJ', 0, '13605715501', 3, '次卡', 0, 45, DATE_ADD(CURDATE(), INTERVAL 250 DAY), DATE_SUB(DATE_ADD(CURDATE(), INTERVAL 250 DAY), INTERVAL 12 MONTH), NOW(), 1, '林晓燕', 1, '林晓燕', '', 1),
  (19, 1, 1, 18, 'HY00000018', '郭思彤', 'GST', 1, '13605715502', 2, '半年包月卡', 0, 0, DATE_ADD(CURDATE(), INTERVAL 25 DAY), DATE_SUB(DATE_ADD(CURDATE(), INTERVAL 25 DAY), INTERVAL 6 MONTH), NOW(), 1, '林晓燕', 1, '林晓燕', '', 1),
  (20, 1, 1, 19, 'HY00000019', '马嘉怡', 'MJY', 1, '13605715503', 5, '赠送卡', 0, 0, DATE_ADD(CURDATE(), INTERVAL -3 DAY), DATE_SUB(DATE_ADD(CURDATE(), INTERVAL -3 DAY), INTERVAL 3 MONTH), NOW(), 1, '林晓燕', 1, '林晓燕', '', 1),
  (21, 1, 1, 20, 'HY00000020', '罗文博', 'LWB', 0, '13605715504', 1, '包月卡', 0, 0, DATE_ADD(CURDATE(), INTERVAL 180 DAY), DATE_SUB(DATE_ADD(CURDATE(), INTERVAL 180 DAY), INTERVAL 12 MONTH), NOW(), 1, '林晓燕', 1, '林晓燕', '', 1),
  (1, 1, 2, 21, 'HY00000021', '梁子豪', 'LZH', 0, '13758106601', 1, '学员包月卡', 0, 0, DATE_ADD(CURDATE(), INTERVAL 200 DAY), DATE_SUB(DATE_ADD(CURDATE(), INTERVAL 200 DAY), INTERVAL 12 MONTH), NOW(), 2, '周明', 2, '周明', '', 2),
  (2, 1, 2, 22, 'HY00000022', '宋雅琪', 'SYQ', 1, '13758106602', 2, '学员次卡', 0, 18, DATE_ADD(CURDATE(), INTERVAL 100 DAY), DATE_SUB(DATE_ADD(CURDATE(), INTERVAL 100 DAY), INTERVAL 6 MONTH), NOW(), 2, '周明', 2, '周明', '', 2),
  (3, 1, 2, 23, 'HY00000023', '郑宇航', 'ZYH', 0, '13758106603', 1, '学员包月卡', 0, 0, DATE_ADD(CURDATE(), INTERVAL -15 DAY), DATE_SUB(DATE_ADD(CURDATE(), INTERVAL -15 DAY), INTERVAL 12 MONTH), NOW(), 2, '周明', 2, '周明', '', 2),
  (4, 1, 2, 24, 'HY00000024', '谢欣妍', 'XXY', 1, '13758106604', 4, '报班赠送卡', 0, 0, DATE_ADD(CURDATE(), INTERVAL 60 DAY), DATE_SUB(DATE_ADD(CURDATE(), INTERVAL 60 DAY), INTERVAL 3 MONTH), NOW(), 2, '周明', 2, '周明', '报班赠送', 2),
  (5, 1, 2, 25, 'HY00000025', '韩博文', 'HBW', 0, '15968107701', 3, '馆内阅读卡', 0, 0, DATE_ADD(CURDATE(), INTERVAL 45 DAY), DATE_SUB(DATE_ADD(CURDATE(), INTERVAL 45 DAY), INTERVAL 3 MONTH), NOW(), 2, '周明', 2, '周明', '', 2),
  (6, 1, 2, 26, 'HY00000026', '唐诗雨', 'TSY', 1, '15968107702', 1, '学员包月卡', 1, 0, DATE_ADD(CURDATE(), INTERVAL 150 DAY), DATE_SUB(DATE_ADD(CURDATE(), INTERVAL 150 DAY), INTERVAL 12 MONTH), NOW(), 2, '周明', 2, '周明', '学员本人挂失', 2),
  (7, 1, 2, 27, 'HY00000027', '冯一凡', 'FYF', 0, '15968107703', 2, '学员次卡', 2, 7, DATE_ADD(CURDATE(), INTERVAL 80 DAY), DATE_SUB(DATE_ADD(CURDATE(), INTERVAL 80 DAY), INTERVAL 6 MONTH), NOW(), 2, '周明', 2, '周明', '休学暂停', 2),
  (8, 1, 2, 28, 'HY00000028', '于晓彤', 'YXT', 1, '15968107704', 1, '学员包月卡', 0, 0, DATE_ADD(CURDATE(), INTERVAL 12 DAY), DATE_SUB(DATE_ADD(CURDATE(), INTERVAL 12 DAY), INTERVAL 12 MONTH), NOW(), 2, '周明', 2, '周明', '', 2),
  (9, 1, 2, 29, 'HY00000029', '董浩宇', 'DHY', 0, '18867108801', 4, '报班赠送卡', 0, 0, DATE_ADD(CURDATE(), INTERVAL -1 DAY), DATE_SUB(DATE_ADD(CURDATE(), INTERVAL -1 DAY), INTERVAL 3 MONTH), NOW(), 2, '周明', 2, '周明', '', 2),
  (10, 1, 2, 30, 'HY00000030', '萧雨涵', 'XYH', 1, '18867108802', 1, '学员包月卡', 4, 0, DATE_ADD(CURDATE(), INTERVAL 365 DAY), DATE_SUB(DATE_ADD(CURDATE(), INTERVAL 365 DAY), INTERVAL 12 MONTH), NOW(), 2, '周明', 2, '周明', '', 2),
  (11, 1, 2, 31, 'HY00000031', '程子睿', 'CZR', 0, '18867108803', 2, '学员次卡', 0, 26, DATE_ADD(CURDATE(), INTERVAL 160 DAY), DATE_SUB(DATE_ADD(CURDATE(), INTERVAL 160 DAY), INTERVAL 6 MONTH), NOW(), 2, '周明', 2, '周明', '', 2),
  (12, 1, 2, 32, 'HY00000032', '曹若曦', 'CRX', 1, '18867108804', 1, '学员包月卡', 9, 0, DATE_ADD(CURDATE(), INTERVAL -100 DAY), DATE_SUB(DATE_ADD(CURDATE(), INTERVAL -100 DAY), INTERVAL 12 MONTH), NOW(), 2, '周明', 2, '周明', '换卡', 2),
  (13, 1, 2, 32, 'HY00000032', '曹若曦', 'CRX', 1, '18867108804', 1, '学员包月卡', 0, 0, DATE_ADD(CURDATE(), INTERVAL 265 DAY), DATE_SUB(DATE_ADD(CURDATE(), INTERVAL 265 DAY), INTERVAL 12 MONTH), NOW(), 2, '周明', 2, '周明', '', 2),
  (14, 1, 2, 33, 'HY00000033', '袁铭泽', 'YMZ', 0, '13067109901', 3, '馆内阅读卡', 0, 0, DATE_ADD(CURDATE(), INTERVAL 30 DAY), DATE_SUB(DATE_ADD(CURDATE(), INTERVAL 30 DAY), INTERVAL 3 MONTH), NOW(), 2, '周明', 2, '周明', '', 2),
  (15, 1, 2, 34, 'HY00000034', '邓佳怡', 'DJY', 1, '13067109902', 1, '学员包月卡', 0, 0, DATE_ADD(CURDATE(), INTERVAL 300 DAY), DATE_SUB(DATE_ADD(CURDATE(), INTERVAL 300 DAY), INTERVAL 12 MONTH), NOW(), 2, '周明', 2, '周明', '', 2),
  (16, 1, 2, 35, 'HY00000035', '许嘉豪', 'XJH', 0, '13067109903', 2, '学员次卡', 3, 0, DATE_ADD(CURDATE(), INTERVAL 20 DAY), DATE_SUB(DATE_ADD(CURDATE(), INTERVAL 20 DAY), INTERVAL 6 MONTH), NOW(), 2, '周明', 2, '周明', '转校注销', 2),
  (17, 1, 2, 36, 'HY00000036', '傅雨欣', 'FYX', 1, '13067109904', 1, '学员包月卡', 0, 0, DATE_ADD(CURDATE(), INTERVAL 340 DAY), DATE_SUB(DATE_ADD(CURDATE(), INTERVAL 340 DAY), INTERVAL 12 MONTH), NOW(), 2, '周明', 2, '周明', '', 2);

-- A member joined on the day of the first card.
UPDATE member m JOIN (SELECT uLibId, uMemId, MIN(strAddDate) AS d FROM memBkCards GROUP BY uLibId, uMemId) c
  ON c.uLibId = m.mem_uLibId AND c.uMemId = m.mem_uId
  SET m.mem_strAddDate = TIMESTAMP(c.d, '10:00:00'), m.mem_strEditDate = TIMESTAMP(c.d, '10:00:00');
-- ==== end demo members and cards ====

-- ==== demo books and loans ====
-- Shared titles of real Chinese books (public, every company links to them).
INSERT INTO pubBook (bk_uId, bk_strName, bk_strJianPin, bk_strAuthor, bk_dPrice, bk_uPublishId, bk_strPubDate,
                     bk_strISBN, bk_strJianJie, bk_uBkStatu, bk_strAddDate) VALUES
  (1, '红楼梦', 'HLM', '曹雪芹 高鹗', 59.70, 1, '2008-07', '9787020024759', '中国古典长篇小说，以贾、史、王、薛四大家族的兴衰为背景。', 1, NOW()),
  (2, '西游记', 'XYJ', '吴承恩', 47.20, 1, '2010-01', '9787020084524', '唐僧师徒西天取经、历经八十一难的神魔故事。', 1, NOW()),
  (3, '水浒传', 'SHZ', '施耐庵 罗贯中', 50.60, 1, '2010-01', '9787020084609', '', 1, NOW()),
  (4, '三国演义', 'SGYY', '罗贯中', 49.70, 1, '2010-01', '9787020084494', '', 1, NOW()),
  (5, '朝花夕拾', 'ZHXS', '鲁迅', 18.00, 1, '2017-04', '9787020130290', '鲁迅回忆童年与青年时代的散文集。', 1, NOW()),
  (6, '骆驼祥子', 'LTXZ', '老舍', 25.00, 1, '2016-11', '9787020120086', '', 1, NOW()),
  (7, '边城', 'BC', '沈从文', 22.00, 1, '2016-03', '9787020114214', '', 1, NOW()),
  (8, '现代汉语词典（第7版）', 'XDHYCD（D7B）', '中国社会科学院语言研究所词典编辑室', 109.90, 2, '2016-09', '9787100124508', '规范型中型汉语词典。', 1, NOW()),
  (9, '新华字典（第12版）', 'XHZD（D12B）', '中国社会科学院语言研究所', 29.90, 2, '2020-08', '9787100177566', '', 1, NOW()),
  (10, '史记（全本全注全译）', 'SJ（QBQZQY）', '司马迁', 320.00, 3, '2016-12', '9787101116380', '', 1, NOW()),
  (11, '论语译注', 'LYYZ', '杨伯峻', 26.00, 3, '2009-12', '9787101070910', '', 1, NOW()),
  (12, '万历十五年', 'WLSWN', '黄仁宇', 18.00, 4, '2006-05', '9787108001511', '以万历十五年为切面的明代历史叙述。', 1, NOW()),
  (13, '小王子', 'XWZ', '圣埃克苏佩里', 22.00, 6, '2016-05', '9787532707126', '飞行员在沙漠遇见来自B612小行星的小王子。', 1, NOW()),
  (14, '老人与海', 'LRYH', '海明威', 25.00, 6, '2012-09', '9787532705863', '', 1, NOW()),
  (15, '简·爱', 'J·A', '夏洛蒂·勃朗特', 32.00, 7, '2016-01', '9787544705882', '', 1, NOW()),
  (16, '傲慢与偏见', 'AMYPJ', '简·奥斯丁', 28.00, 7, '2017-03', '9787544706520', '', 1, NOW()),
  (17, '男生贾里全传', 'NSJLQZ', '秦文君', 26.00, 8, '2014-06', '9787534203145', '', 1, NOW()),
  (18, '草房子', 'CFZ', '曹文轩', 25.00, 8, '2015-08', '9787534203688', '油麻地小学男孩桑桑六年小学生活的故事。', 1, NOW()),
  (19, '我是一只小虫子', 'WSYZXCZ', '王一梅', 36.00, 9, '2016-07', '9787544804417', '', 1, NOW()),
  (20, '猜猜我有多爱你', 'CCWYDAN', '山姆·麦克布雷尼', 39.80, 9, '2013-01', '9787544805322', '大兔子和小兔子比赛谁的爱更多的绘本。', 1, NOW()),
  (21, '窗边的小豆豆', 'CBDXDD', '黑柳彻子', 25.00, 15, '2011-01', '9787544204279', '', 1, NOW()),
  (22, '百年孤独', 'BNGD', '加西亚·马尔克斯', 55.00, 15, '2011-06', '9787544204545', '布恩迪亚家族七代人的传奇故事。', 1, NOW()),
  (23, '解忧杂货店', 'JYZHD', '东野圭吾', 39.50, 15, '2014-05', '9787544207010', '', 1, NOW()),
  (24, '人类简史：从动物到上帝', 'RLJS：CDWDSD', '尤瓦尔·赫拉利', 68.00, 11, '2014-11', '9787508605449', '', 1, NOW()),
  (25, '时间简史（插图版）', 'SJJS（CTB）', '史蒂芬·霍金', 45.00, 11, '2016-03', '9787508606378', '', 1, NOW()),
  (26, '十万个为什么（第六版）', 'SWGWSM（DLB）', '韩启德 主编', 25.00, 10, '2013-08', '9787539107264', '', 1, NOW()),
  (27, '昆虫记', 'KCJ', '法布尔', 32.00, 14, '2015-06', '9787535408051', '', 1, NOW()),
  (28, '平凡的世界', 'PFDSJ', '路遥', 108.00, 1, '2012-03', '9787020100194', '孙少安、孙少平兄弟在时代变迁中的奋斗。', 1, NOW()),
  (29, '书虫·牛津英汉双语读物：小妇人', 'SC·NJYHSYDW：XFR', '奥尔科特', 8.90, 16, '2010-04', '9787560009384', '', 1, NOW()),
  (30, '新概念英语1', 'XGNYY1', 'L.G.亚历山大 何其莘', 32.90, 16, '2018-01', '9787560008028', '', 1, NOW()),
  (31, '小学生必背古诗词75+80首', 'XXSBBGSC75+80S', '人民教育出版社小学语文室', 19.80, 5, '2019-06', '9787107310539', '', 1, NOW()),
  (32, '数学分析（上册）', 'SXFX（SC）', '陈纪修', 42.10, 12, '2014-04', '9787301126455', '', 1, NOW());
-- Copies of the demo company's two branches; ids are a serial per branch. A second copy of a
-- title was added without a barcode and carries "BK%06d" of its id.
INSERT INTO libBook (lbk_uId, lbk_uPubBkId, lbk_uCompId, lbk_uLibId, lbk_strTiaoma, lbk_uShuJiaId, lbk_uBkStatu,
                     bk_strISBN, bk_strName, bk_strJianPin, lbk_strBkClsId, bk_strAuthor, bk_dPrice, bk_uPressId,
                     bk_strPubDate, bk_strJianJie, lbk_hasPic, lbk_uTuiJian, lbk_strTuiJianReason, lbk_strAddDate,
                     lbk_uAddOperId, lbk_strEditDate, lbk_uEditOperId) VALUES
  (1, 1, 1, 1, '1000001', 5, 0, '9787020024759', '红楼梦', 'HLM', 'I2', '曹雪芹 高鹗', 59.70, 1, '2008-07', '中国古典长篇小说，以贾、史、王、薛四大家族的兴衰为背景。', 0, 1, '馆员推荐', NOW() - INTERVAL 7 DAY, 3, NOW(), 3),
  (2, 2, 1, 1, '1000002', 5, 0, '9787020084524', '西游记', 'XYJ', 'I2', '吴承恩', 47.20, 1, '2010-01', '唐僧师徒西天取经、历经八十一难的神魔故事。', 0, 0, '', NOW() - INTERVAL 14 DAY, 3, NOW(), 3),
  (1, 2, 1, 2, '2000001', 3, 0, '9787020084524', '西游记', 'XYJ', 'I2', '吴承恩', 47.20, 1, '2010-01', '唐僧师徒西天取经、历经八十一难的神魔故事。', 0, 0, '', NOW() - INTERVAL 14 DAY, 3, NOW(), 3),
  (3, 3, 1, 1, '1000003', 5, 0, '9787020084609', '水浒传', 'SHZ', 'I2', '施耐庵 罗贯中', 50.60, 1, '2010-01', '', 0, 0, '', NOW() - INTERVAL 21 DAY, 3, NOW(), 3),
  (4, 3, 1, 1, 'BK000004', 5, 0, '9787020084609', '水浒传', 'SHZ', 'I2', '施耐庵 罗贯中', 50.60, 1, '2010-01', '', 0, 0, '', NOW() - INTERVAL 22 DAY, 3, NOW(), 3),
  (5, 4, 1, 1, '1000005', 5, 0, '9787020084494', '三国演义', 'SGYY', 'I2', '罗贯中', 49.70, 1, '2010-01', '', 1, 0, '', NOW() - INTERVAL 28 DAY, 3, NOW(), 3),
  (6, 5, 1, 1, '1000006', 5, 0, '9787020130290', '朝花夕拾', 'ZHXS', 'I2', '鲁迅', 18.00, 1, '2017-04', '鲁迅回忆童年与青年时代的散文集。', 0, 0, '', NOW() - INTERVAL 35 DAY, 3, NOW(), 3),
  (2, 5, 1, 2, '2000002', 3, 0, '9787020130290', '朝花夕拾', 'ZHXS', 'I2', '鲁迅', 18.00, 1, '2017-04', '鲁迅回忆童年与青年时代的散文集。', 0, 0, '', NOW() - INTERVAL 35 DAY, 3, NOW(), 3),
  (7, 6, 1, 1, '1000007', 5, 0, '9787020120086', '骆驼祥子', 'LTXZ', 'I2', '老舍', 25.00, 1, '2016-11', '', 0, 0, '', NOW() - INTERVAL 42 DAY, 3, NOW(), 3),
  (8, 6, 1, 1, 'BK000008', 5, 0, '9787020120086', '骆驼祥子', 'LTXZ', 'I2', '老舍', 25.00, 1, '2016-11', '', 0, 0, '', NOW() - INTERVAL 43 DAY, 3, NOW(), 3),
  (3, 6, 1, 2, '2000003', 3, 0, '9787020120086', '骆驼祥子', 'LTXZ', 'I2', '老舍', 25.00, 1, '2016-11', '', 0, 0, '', NOW() - INTERVAL 42 DAY, 3, NOW(), 3),
  (9, 7, 1, 1, '1000009', 5, 0, '9787020114214', '边城', 'BC', 'I2', '沈从文', 22.00, 1, '2016-03', '', 0, 0, '', NOW() - INTERVAL 49 DAY, 3, NOW(), 3),
  (10, 8, 1, 1, '1000010', 4, 0, '9787100124508', '现代汉语词典（第7版）', 'XDHYCD（D7B）', 'H', '中国社会科学院语言研究所词典编辑室', 109.90, 2, '2016-09', '规范型中型汉语词典。', 1, 0, '', NOW() - INTERVAL 56 DAY, 3, NOW(), 3),
  (4, 8, 1, 2, '2000004', 4, 0, '9787100124508', '现代汉语词典（第7版）', 'XDHYCD（D7B）', 'H', '中国社会科学院语言研究所词典编辑室', 109.90, 2, '2016-09', '规范型中型汉语词典。', 1, 0, '', NOW() - INTERVAL 56 DAY, 3, NOW(), 3),
  (11, 9, 1, 1, '1000011', 4, 0, '9787100177566', '新华字典（第12版）', 'XHZD（D12B）', 'H', '中国社会科学院语言研究所', 29.90, 2, '2020-08', '', 0, 0, '', NOW() - INTERVAL 3 DAY, 3, NOW(), 3),
  (12, 9, 1, 1, 'BK000012', 4, 0, '9787100177566', '新华字典（第12版）', 'XHZD（D12B）', 'H', '中国社会科学院语言研究所', 29.90, 2, '2020-08', '', 0, 0, '', NOW() - INTERVAL 4 DAY, 3, NOW(), 3),
  (5, 9, 1, 2, '2000005', 4, 0, '9787100177566', '新华字典（第12版）', 'XHZD（D12B）', 'H', '中国社会科学院语言研究所', 29.90, 2, '2020-08', '', 0, 0, '', NOW() - INTERVAL 3 DAY, 3, NOW(), 3),
  (13, 10, 1, 1, '1000013', 6, 0, '9787101116380', '史记（全本全注全译）', 'SJ（QBQZQY）', 'K', '司马迁', 320.00, 3, '2016-12', '', 0, 0, '', NOW() - INTERVAL 10 DAY, 3, NOW(), 3),
  (14, 11, 1, 1, '1000014', 6, 0, '9787101070910', '论语译注', 'LYYZ', 'K', '杨伯峻', 26.00, 3, '2009-12', '', 0, 0, '', NOW() - INTERVAL 17 DAY, 3, NOW(), 3),
  (6, 11, 1, 2, '2000006', 4, 0, '9787101070910', '论语译注', 'LYYZ', 'G', '杨伯峻', 26.00, 3, '2009-12', '', 0, 0, '', NOW() - INTERVAL 17 DAY, 3, NOW(), 3),
  (15, 12, 1, 1, '1000015', 6, 0, '9787108001511', '万历十五年', 'WLSWN', 'K', '黄仁宇', 18.00, 4, '2006-05', '以万历十五年为切面的明代历史叙述。', 1, 0, '', NOW() - INTERVAL 24 DAY, 3, NOW(), 3),
  (16, 12, 1, 1, 'BK000016', 6, 0, '9787108001511', '万历十五年', 'WLSWN', 'K', '黄仁宇', 18.00, 4, '2006-05', '以万历十五年为切面的明代历史叙述。', 1, 0, '', NOW() - INTERVAL 25 DAY, 3, NOW(), 3),
  (17, 13, 1, 1, '1000017', 3, 0, '9787532707126', '小王子', 'XWZ', 'I3/7', '圣埃克苏佩里', 22.00, 6, '2016-05', '飞行员在沙漠遇见来自B612小行星的小王子。', 0, 1, '馆员推荐', NOW() - INTERVAL 31 DAY, 3, NOW(), 3),
  (7, 13, 1, 2, '2000007', 3, 0, '9787532707126', '小王子', 'XWZ', 'I28', '圣埃克苏佩里', 22.00, 6, '2016-05', '飞行员在沙漠遇见来自B612小行星的小王子。', 0, 0, '', NOW() - INTERVAL 31 DAY, 3, NOW(), 3),
  (18, 14, 1, 1, '1000018', 5, 0, '9787532705863', '老人与海', 'LRYH', 'I3/7', '海明威', 25.00, 6, '2012-09', '', 0, 0, '', NOW() - INTERVAL 38 DAY, 3, NOW(), 3),
  (19, 15, 1, 1, '1000019', 5, 0, '9787544705882', '简·爱', 'J·A', 'I3/7', '夏洛蒂·勃朗特', 32.00, 7, '2016-01', '', 0, 0, '', NOW() - INTERVAL 45 DAY, 3, NOW(), 3),
  (20, 15, 1, 1, 'BK000020', 5, 0, '9787544705882', '简·爱', 'J·A', 'I3/7', '夏洛蒂·勃朗特', 32.00, 7, '2016-01', '', 0, 0, '', NOW() - INTERVAL 46 DAY, 3, NOW(), 3),
  (21, 16, 1, 1, '1000021', 5, 0, '9787544706520', '傲慢与偏见', 'AMYPJ', 'I3/7', '简·奥斯丁', 28.00, 7, '2017-03', '', 1, 0, '', NOW() - INTERVAL 52 DAY, 3, NOW(), 3),
  (22, 17, 1, 1, '1000022', 3, 0, '9787534203145', '男生贾里全传', 'NSJLQZ', 'I28', '秦文君', 26.00, 8, '2014-06', '', 0, 0, '', NOW() - INTERVAL 59 DAY, 3, NOW(), 3),
  (8, 17, 1, 2, '2000008', 3, 0, '9787534203145', '男生贾里全传', 'NSJLQZ', 'I28', '秦文君', 26.00, 8, '2014-06', '', 0, 0, '', NOW() - INTERVAL 59 DAY, 3, NOW(), 3),
  (23, 18, 1, 1, '1000023', 3, 0, '9787534203688', '草房子', 'CFZ', 'I28', '曹文轩', 25.00, 8, '2015-08', '油麻地小学男孩桑桑六年小学生活的故事。', 0, 1, '馆员推荐', NOW() - INTERVAL 6 DAY, 3, NOW(), 3),
  (24, 18, 1, 1, 'BK000024', 3, 0, '9787534203688', '草房子', 'CFZ', 'I28', '曹文轩', 25.00, 8, '2015-08', '油麻地小学男孩桑桑六年小学生活的故事。', 0, 1, '馆员推荐', NOW() - INTERVAL 7 DAY, 3, NOW(), 3),
  (9, 18, 1, 2, '2000009', 3, 0, '9787534203688', '草房子', 'CFZ', 'I28', '曹文轩', 25.00, 8, '2015-08', '油麻地小学男孩桑桑六年小学生活的故事。', 0, 0, '', NOW() - INTERVAL 6 DAY, 3, NOW(), 3),
  (25, 19, 1, 1, '1000025', 2, 0, '9787544804417', '我是一只小虫子', 'WSYZXCZ', 'I28', '王一梅', 36.00, 9, '2016-07', '', 0, 0, '', NOW() - INTERVAL 13 DAY, 3, NOW(), 3),
  (10, 19, 1, 2, '2000010', 3, 0, '9787544804417', '我是一只小虫子', 'WSYZXCZ', 'I28', '王一梅', 36.00, 9, '2016-07', '', 0, 0, '', NOW() - INTERVAL 13 DAY, 3, NOW(), 3),
  (26, 20, 1, 1, '1000026', 2, 0, '9787544805322', '猜猜我有多爱你', 'CCWYDAN', 'I28', '山姆·麦克布雷尼', 39.80, 9, '2013-01', '大兔子和小兔子比赛谁的爱更多的绘本。', 1, 0, '', NOW() - INTERVAL 20 DAY, 3, NOW(), 3),
  (11, 20, 1, 2, '2000011', 3, 0, '9787544805322', '猜猜我有多爱你', 'CCWYDAN', 'I28', '山姆·麦克布雷尼', 39.80, 9, '2013-01', '大兔子和小兔子比赛谁的爱更多的绘本。', 1, 0, '', NOW() - INTERVAL 20 DAY, 3, NOW(), 3),
  (27, 21, 1, 1, '1000027', 3, 0, '9787544204279', '窗边的小豆豆', 'CBDXDD', 'I3/7', '黑柳彻子', 25.00, 15, '2011-01', '', 0, 0, '', NOW() - INTERVAL 27 DAY, 3, NOW(), 3),
  (28, 21, 1, 1, 'BK000028', 3, 0, '9787544204279', '窗边的小豆豆', 'CBDXDD', 'I3/7', '黑柳彻子', 25.00, 15, '2011-01', '', 0, 0, '', NOW() - INTERVAL 28 DAY, 3, NOW(), 3),
  (12, 21, 1, 2, '2000012', 3, 0, '9787544204279', '窗边的小豆豆', 'CBDXDD', 'I28', '黑柳彻子', 25.00, 15, '2011-01', '', 0, 0, '', NOW() - INTERVAL 27 DAY, 3, NOW(), 3),
  (29, 22, 1, 1, '1000029', 5, 0, '9787544204545', '百年孤独', 'BNGD', 'I3/7', '加西亚·马尔克斯', 55.00, 15, '2011-06', '布恩迪亚家族七代人的传奇故事。', 0, 1, '馆员推荐', NOW() - INTERVAL 34 DAY, 3, NOW(), 3),
  (30, 23, 1, 1, '1000030', 5, 0, '9787544207010', '解忧杂货店', 'JYZHD', 'I3/7', '东野圭吾', 39.50, 15, '2014-05', '', 0, 0, '', NOW() - INTERVAL 41 DAY, 3, NOW(), 3),
  (31, 24, 1, 1, '1000031', 6, 0, '9787508605449', '人类简史：从动物到上帝', 'RLJS：CDWDSD', 'K', '尤瓦尔·赫拉利', 68.00, 11, '2014-11', '', 1, 0, '', NOW() - INTERVAL 48 DAY, 3, NOW(), 3),
  (32, 24, 1, 1, 'BK000032', 6, 0, '9787508605449', '人类简史：从动物到上帝', 'RLJS：CDWDSD', 'K', '尤瓦尔·赫拉利', 68.00, 11, '2014-11', '', 1, 0, '', NOW() - INTERVAL 49 DAY, 3, NOW(), 3),
  (33, 25, 1, 1, '1000033', 7, 0, '9787508606378', '时间简史（插图版）', 'SJJS（CTB）', 'N', '史蒂芬·霍金', 45.00, 11, '2016-03', '', 0, 0, '', NOW() - INTERVAL 55 DAY, 3, NOW(), 3),
  (13, 25, 1, 2, '2000013', 4, 0, '9787508606378', '时间简史（插图版）', 'SJJS（CTB）', 'O', '史蒂芬·霍金', 45.00, 11, '2016-03', '', 0, 0, '', NOW() - INTERVAL 55 DAY, 3, NOW(), 3),
  (34, 26, 1, 1, '1000034', 7, 0, '9787539107264', '十万个为什么（第六版）', 'SWGWSM（DLB）', 'N', '韩启德 主编', 25.00, 10, '2013-08', '', 0, 0, '', NOW() - INTERVAL 2 DAY, 3, NOW(), 3),
  (35, 27, 1, 1, '1000035', 7, 0, '9787535408051', '昆虫记', 'KCJ', 'N', '法布尔', 32.00, 14, '2015-06', '', 0, 0, '', NOW() - INTERVAL 9 DAY, 3, NOW(), 3),
  (36, 27, 1, 1, 'BK000036', 7, 0, '9787535408051', '昆虫记', 'KCJ', 'N', '法布尔', 32.00, 14, '2015-06', '', 0, 0, '', NOW() - INTERVAL 10 DAY, 3, NOW(), 3),
  (14, 27, 1, 2, '2000014', 3, 0, '9787535408051', '昆虫记', 'KCJ', 'I28', '法布尔', 32.00, 14, '2015-06', '', 0, 0, '', NOW() - INTERVAL 9 DAY, 3, NOW(), 3),
  (37, 28, 1, 1, '1000037', 5, 0, '9787020100194', '平凡的世界', 'PFDSJ', 'I2', '路遥', 108.00, 1, '2012-03', '孙少安、孙少平兄弟在时代变迁中的奋斗。', 1, 0, '', NOW() - INTERVAL 16 DAY, 3, NOW(), 3),
  (15, 29, 1, 2, '2000015', 2, 0, '9787560009384', '书虫·牛津英汉双语读物：小妇人', 'SC·NJYHSYDW：XFR', 'H3', '奥尔科特', 8.90, 16, '2010-04', '', 0, 0, '', NOW() - INTERVAL 23 DAY, 3, NOW(), 3),
  (16, 30, 1, 2, '2000016', 2, 0, '9787560008028', '新概念英语1', 'XGNYY1', 'H3', 'L.G.亚历山大 何其莘', 32.90, 16, '2018-01', '', 0, 0, '', NOW() - INTERVAL 30 DAY, 3, NOW(), 3),
  (38, 31, 1, 1, '1000038', 1, 0, '9787107310539', '小学生必背古诗词75+80首', 'XXSBBGSC75+80S', 'G', '人民教育出版社小学语文室', 19.80, 5, '2019-06', '', 0, 0, '', NOW() - INTERVAL 37 DAY, 3, NOW(), 3),
  (17, 31, 1, 2, '2000017', 4, 0, '9787107310539', '小学生必背古诗词75+80首', 'XXSBBGSC75+80S', 'G6', '人民教育出版社小学语文室', 19.80, 5, '2019-06', '', 0, 0, '', NOW() - INTERVAL 37 DAY, 3, NOW(), 3),
  (18, 32, 1, 2, '2000018', 4, 0, '9787301126455', '数学分析（上册）', 'SXFX（SC）', 'O', '陈纪修', 42.10, 12, '2014-04', '', 1, 0, '', NOW() - INTERVAL 44 DAY, 3, NOW(), 3);
-- ==== end demo books and loans ====

-- ==== demo money ====
-- Deposits of cards whose type asks for one; 朱梦琪 cancelled her card and was paid back.
INSERT INTO yajin (yj_uId, yj_uLibId, yj_uMemId, yj_strMemCid, yj_strMemName, yj_uYaJin, yj_uPayBack, yj_uStatu,
                   yj_strGetDate, yj_strPayBkDate, yj_uGetOperId, yj_uPbkOperId, yj_strMemo, yj_tmLstEditDate) VALUES
  (1, 1, 1, 'HY00000001', '王梓涵', 100, 0, 0, DATE_SUB(CURDATE(), INTERVAL 165 DAY), NULL, 1, 0, '办卡押金', NOW()),
  (2, 1, 2, 'HY00000002', '李子轩', 100, 0, 0, DATE_SUB(CURDATE(), INTERVAL 215 DAY), NULL, 1, 0, '办卡押金', NOW()),
  (3, 1, 3, 'HY00000003', '张雨桐', 100, 0, 0, DATE_SUB(CURDATE(), INTERVAL 345 DAY), NULL, 1, 0, '办卡押金', NOW()),
  (4, 1, 14, 'HY00000014', '朱梦琪', 100, 100, 1, DATE_SUB(CURDATE(), INTERVAL 315 DAY),
   DATE_SUB(NOW(), INTERVAL 3 DAY), 1, 1, '退卡退押金', NOW()),
  (1, 2, 21, 'HY00000021', '梁子豪', 100, 0, 0, DATE_SUB(CURDATE(), INTERVAL 165 DAY), NULL, 2, 0, '办卡押金', NOW()),
  (2, 2, 22, 'HY00000022', '宋雅琪', 50, 0, 0, DATE_SUB(CURDATE(), INTERVAL 80 DAY), NULL, 2, 0, '办卡押金', NOW());

-- Cash flow of the last days: card fees, recharges (the home page counts "充值"), a deposit refund.
INSERT INTO liushui (ls_uCompId, ls_uLibId, ls_uMemId, ls_strMemCId, ls_strMemName, ls_strMemJianPin, ls_uAction,
                     ls_fXianJin, ls_fYuE, ls_fDaiJinQuan, ls_fZfb, ls_fWx, ls_fXyk, ls_fJjk, ls_strDaiJinId,
                     ls_uOperId, ls_strOperName, ls_strMemo, ls_strDate) VALUES
  (1, 1, 1, 'HY00000001', '王梓涵', 'WZH', 1, 50.00, 0, 0, 0, 0, 0, 0, '', 1, '林晓燕', '会员充值50.00 ',
   DATE_SUB(NOW(), INTERVAL 10 DAY)),
  (1, 1, 3, 'HY00000003', '张雨桐', 'ZYT', 1, 100.00, 0, 0, 0, 0, 0, 0, '', 1, '林晓燕', '会员充值100.00  赠送20.00',
   DATE_SUB(NOW(), INTERVAL 6 DAY)),
  (1, 1, 10, 'HY00000010', '吴佳琪', 'WJQ', 0, 0, 0, 0, 0, 300.00, 0, 0, '', 1, '林晓燕', '办理书卡',
   DATE_SUB(NOW(), INTERVAL 5 DAY)),
  (1, 1, 14, 'HY00000014', '朱梦琪', 'ZMQ', 3, -100.00, 0, 0, 0, 0, 0, 0, '', 1, '林晓燕', '注销书卡退押金',
   DATE_SUB(NOW(), INTERVAL 3 DAY)),
  (1, 1, 8, 'HY00000008', '黄诗琪', 'HSQ', 0, 10.00, 20.00, 0, 0, 0, 0, 0, '', 1, '林晓燕', '购书',
   DATE_SUB(NOW(), INTERVAL 1 HOUR)),
  (1, 2, 22, 'HY00000022', '宋雅琪', 'SYQ', 0, 0, 0, 20.00, 130.00, 0, 0, 0, '', 2, '周明', '办理书卡',
   DATE_SUB(NOW(), INTERVAL 80 DAY)),
  (1, 2, 23, 'HY00000023', '郑宇航', 'ZYH', 1, 0, 0, 0, 0, 80.00, 0, 0, '', 2, '周明', '会员充值80.00 ',
   DATE_SUB(NOW(), INTERVAL 2 DAY));

-- Vouchers of the company: two unspent, one spent by 宋雅琪 on her card. Valid "first~last",
-- from their issue until a year from the load.
SET @voucherDays = CONCAT(DATE_FORMAT(DATE_SUB(CURDATE(), INTERVAL 90 DAY), '%Y-%m-%d'), '~',
                          DATE_FORMAT(DATE_ADD(CURDATE(), INTERVAL 1 YEAR), '%Y-%m-%d'));
INSERT INTO coupons (co_uId, co_uCompId, co_strSN, co_strChk, co_uType, co_uValue, co_strValDate, co_uPubUsrId,
                     co_strPubUsrName, co_strPubDate, co_uCostMemID, co_strCostMemName, co_strCostDate, co_strRemark,
                     co_tmEditDate) VALUES
  (1, 1, 'DJQ20260001', '3817', 0, 20, @voucherDays, 3, 'admin', DATE_FORMAT(DATE_SUB(CURDATE(), INTERVAL 90 DAY), '%Y-%m-%d'),
   22, '宋雅琪', DATE_FORMAT(DATE_SUB(CURDATE(), INTERVAL 80 DAY), '%Y-%m-%d'), '开业活动', NOW()),
  (2, 1, 'DJQ20260002', '5294', 0, 20, @voucherDays, 3, 'admin', DATE_FORMAT(DATE_SUB(CURDATE(), INTERVAL 90 DAY), '%Y-%m-%d'),
   0, '', '', '开业活动', NOW()),
  (3, 1, 'DJQ20260003', '7046', 0, 50, @voucherDays, 3, 'admin', DATE_FORMAT(CURDATE(), '%Y-%m-%d'),
   0, '', '', '暑期报班', NOW());

-- An arrears row: 梁子豪 still owes part of his card fee.
INSERT INTO qiankuan (uCompId, uLibId, uMemId, strMemName, strMemPhone, fQianKuan, uYwType, uYwId, strQianDate,
                      uTeacher, strRemark) VALUES
  (1, 2, 21, '梁子豪', '', 50.00, 2, 1, DATE_SUB(NOW(), INTERVAL 165 DAY), 2, '梁子豪 办理书卡欠费');

-- Consultations at the school campus.
INSERT INTO t_zixun (uCompId, uLibId, uMemId, strMemName, uSubId, strSubName, uTeacher, strTeacher, strSeekMode,
                     strSkContent, strMemo, strNextTime, uLevl, uStatu, seekDate, uAddOper, strAddOper, addDate) VALUES
  (1, 2, 29, '董浩宇', 0, '', 2, '周明', '电话', '家长想了解周末阅读写作课', '', '下周三回电', 3, 0,
   DATE_SUB(CURDATE(), INTERVAL 2 DAY), 2, '周明', DATE_SUB(NOW(), INTERVAL 2 DAY)),
  (1, 2, 31, '程子睿', 0, '', 2, '周明', '到店', '孩子对绘本课感兴趣', '带孩子来过', '周六上午', 4, 0,
   DATE_SUB(CURDATE(), INTERVAL 1 DAY), 2, '周明', DATE_SUB(NOW(), INTERVAL 1 DAY));
-- ==== end demo money ====

-- ==== demo school ====
-- Subjects, time bands and courses of the company; classrooms and classes of both branches,
-- with weekly slots and a few enrolled students (each with its history row). The teachers are
-- the branch contacts: 林晓燕 (1) for 城东, 周明 (2) for 城西.
INSERT INTO t_subject (uSubId, uCompId, strName, uStatu, editDate, strEditOper, strMemo) VALUES
  (1, 1, '美术', 0, NOW(), 'admin', '素描、水彩、国画'),
  (2, 1, '围棋', 0, NOW(), 'admin', ''),
  (3, 1, '英语', 0, NOW(), 'admin', '少儿英语口语');
INSERT INTO t_timeband (uBandId, uCompId, tmFrom, tmTo, uStatu, uKeShi, lstEdit, uOperId, strOperName, strMemo) VALUES
  (1, 1, '08:30', '10:00', 0, 2, NOW(), 3, 'admin', '上午第一节'),
  (2, 1, '10:30', '12:00', 0, 2, NOW(), 3, 'admin', '上午第二节'),
  (3, 1, '14:00', '15:30', 0, 2, NOW(), 3, 'admin', '下午'),
  (4, 1, '18:30', '19:30', 0, 1, NOW(), 3, 'admin', '晚间');
INSERT INTO t_course (uCourseId, uCompId, uSubId, strSubName, strKeChengName, strJianPin, uKeShi, uXueFei, uJiaoCaiFei,
                      fHoursPerClass, uStatu, strMemo, editDate, strEditOper) VALUES
  (1, 1, 1, '美术', '少儿素描基础', 'SESMJC', 24, 1920, 120, 1.5, 0, '6-10岁', NOW(), 'admin'),
  (2, 1, 2, '围棋', '围棋启蒙', 'WQQM', 20, 1600, 60, 1.5, 0, '零基础', NOW(), 'admin'),
  (3, 1, 3, '英语', '少儿英语口语', 'SEYYKY', 30, 2700, 200, 1, 0, '', NOW(), 'admin');
INSERT INTO t_clsRoom (uRoomId, uLibId, strName, strJianPin, uMianJi, uPNum, strLinker, strPhone, strAddr, strMemo, editDate,
                       strEditOper) VALUES
  (1, 1, '美术教室', 'MSJS', 60, 16, '林晓燕', '13757100001', '二楼201', '', NOW(), 'admin'),
  (2, 1, '多功能厅', 'DGNT', 120, 40, '林晓燕', '13757100001', '一楼', '讲座与活动', NOW(), 'admin'),
  (1, 2, '围棋教室', 'WQJS', 50, 20, '周明', '13757100002', '三楼302', '', NOW(), 'admin'),
  (2, 2, '英语教室', 'YYJS', 45, 15, '周明', '13757100002', '三楼305', '', NOW(), 'admin');
INSERT INTO t_class (uClassId, uCompId, uLibId, uCourseId, strCourseName, strClsName, strClsJianPin, strTeacher, uTeacherId,
                     uClassRoom, strClassRoom, startDate, endDate, uXueFei, uJiaoCaiFei, fHoursPerClass, uTotalKeShi,
                     uPlanNum, uStatu, strMemo, editDate, uEditOperId, strEditOper) VALUES
  (1, 1, 1, 1, '少儿素描基础', '周六素描班', 'ZLSMB', '林晓燕', 1, 1, '美术教室', '2026-03-07', '2026-08-29', 1920, 120,
   1.5, 24, 12, 0, '', NOW(), 3, 'admin'),
  (2, 1, 1, 3, '少儿英语口语', '周日英语班', 'ZRYYB', '林晓燕', 1, 2, '多功能厅', '2026-03-08', '2026-10-25', 2700, 200,
   1, 30, 15, 0, '', NOW(), 3, 'admin'),
  (3, 1, 2, 2, '围棋启蒙', '围棋启蒙班', 'WQQMB', '周明', 2, 1, '围棋教室', '2026-03-07', '2026-07-25', 1600, 60,
   1.5, 20, 16, 0, '', NOW(), 3, 'admin'),
  (4, 1, 2, 3, '少儿英语口语', '英语口语A班', 'YYKYAB', '周明', 2, 2, '英语教室', '2026-03-10', '2026-11-10', 2700, 200,
   1, 30, 12, 0, '周二、周四晚间', NOW(), 3, 'admin');
-- uMode 1 weekly, uDay 0..6 = Monday..Sunday, as the class page sets them.
INSERT INTO t_clstmband (uClsBandId, uLib, uClsId, uMode, uDay, strFrom, strTo, uOperId, strOper, lstEdit) VALUES
  (1, 1, 1, 1, 5, '08:30', '10:00', 3, 'admin', NOW()),
  (2, 1, 2, 1, 6, '10:30', '12:00', 3, 'admin', NOW()),
  (1, 2, 3, 1, 5, '14:00', '15:30', 3, 'admin', NOW()),
  (2, 2, 4, 1, 1, '18:30', '19:30', 3, 'admin', NOW()),
  (3, 2, 4, 1, 3, '18:30', '19:30', 3, 'admin', NOW());
INSERT INTO t_clsmem (uId, uCompId, uLibId, uClsId, strClsName, uMemId, strMemCId, strMemName, fHoursPerClass, uTotalKeShi,
                      uCostTimes, uZengSongKeci, uStatu, strFromDate, strToDate, uTeacher, strTeacher, uAddOper,
                      strAddOper, addDate, editDate, strRemark) VALUES
  (1, 1, 1, 1, '周六素描班', 1, 'HY00000001', '王梓涵', 1.5, 26, 3, 2, 0, '2026-03-07', '2026-08-29', 1, '林晓燕', 1,
   '林晓燕', NOW(), NOW(), ''),
  (2, 1, 1, 1, '周六素描班', 3, 'HY00000003', '张雨桐', 1.5, 24, 22, 0, 0, '2026-03-07', '2026-08-29', 1, '林晓燕', 1,
   '林晓燕', NOW(), NOW(), '快上完了'),
  (3, 1, 1, 2, '周日英语班', 7, 'HY00000007', '赵一鸣', 1, 30, 0, 0, 1, '2026-03-08', '2026-10-25', 1, '林晓燕', 1,
   '林晓燕', NOW(), NOW(), '尾款未付'),
  (4, 1, 2, 3, '围棋启蒙班', 21, 'HY00000021', '梁子豪', 1.5, 20, 2, 0, 0, '2026-03-07', '2026-07-25', 2, '周明', 2,
   '周明', NOW(), NOW(), ''),
  (5, 1, 2, 4, '英语口语A班', 24, 'HY00000024', '谢欣妍', 1, 30, 0, 0, 2, '2026-03-10', '2026-11-10', 2, '周明', 2,
   '周明', NOW(), NOW(), '暑期暂停');
INSERT INTO t_baobanhis (uId, uCompId, uLibId, uClsId, uMemId, strMemCId, strMemName, strClsName, uXueFei, uShuFei,
                         fHoursPerClass, uTotalKeShi, uZengSongKeci, uTeacher, strTeacher, addDate, uAddOper,
                         strAddOper, strFromDate, strToDate, strRemark, uBaoBanType, uCostTimes, uStatu) VALUES
  (1, 1, 1, 1, 1, 'HY00000001', '王梓涵', '周六素描班', 1920, 120, 1.5, 24, 2, 1, '林晓燕', NOW(), 1, '林晓燕',
   '2026-03-07', '2026-08-29', '', 0, 3, 0),
  (2, 1, 1, 1, 3, 'HY00000003', '张雨桐', '周六素描班', 1920, 120, 1.5, 24, 0, 1, '林晓燕', NOW(), 1, '林晓燕',
   '2026-03-07', '2026-08-29', '', 0, 22, 0),
  (3, 1, 1, 2, 7, 'HY00000007', '赵一鸣', '周日英语班', 2700, 200, 1, 30, 0, 1, '林晓燕', NOW(), 1, '林晓燕',
   '2026-03-08', '2026-10-25', '尾款未付', 0, 0, 0),
  (4, 1, 2, 3, 21, 'HY00000021', '梁子豪', '围棋启蒙班', 1600, 60, 1.5, 20, 0, 2, '周明', NOW(), 2, '周明',
   '2026-03-07', '2026-07-25', '', 0, 2, 0),
  (5, 1, 2, 4, 24, 'HY00000024', '谢欣妍', '英语口语A班', 2700, 200, 1, 30, 0, 2, '周明', NOW(), 2, '周明',
   '2026-03-10', '2026-11-10', '', 0, 0, 0);
INSERT INTO t_daka (uId, uLibId, uClsId, strClsName, uMemId, strMemCId, strMemName, fHours, uTeacher, strTeacher, daKaDate,
                    addDate, uAddOper, strAddOper, strRemark) VALUES
  (1, 1, 1, '周六素描班', 1, 'HY00000001', '王梓涵', 1.5, 1, '林晓燕', '2026-03-07', NOW(), 1, '林晓燕', ''),
  (2, 1, 1, '周六素描班', 1, 'HY00000001', '王梓涵', 1.5, 1, '林晓燕', '2026-03-14', NOW(), 1, '林晓燕', ''),
  (3, 1, 1, '周六素描班', 1, 'HY00000001', '王梓涵', 1.5, 1, '林晓燕', '2026-03-21', NOW(), 1, '林晓燕', ''),
  (1, 2, 3, '围棋启蒙班', 21, 'HY00000021', '梁子豪', 1.5, 2, '周明', '2026-03-07', NOW(), 2, '周明', ''),
  (2, 2, 3, '围棋启蒙班', 21, 'HY00000021', '梁子豪', 1.5, 2, '周明', '2026-03-14', NOW(), 2, '周明', '');
-- ==== end demo school ====
