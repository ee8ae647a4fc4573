-- Tessarin sample directory: a small, hand-written ASN directory used to build
-- asn.db for local testing and demos.  Run it with the sqlite3 shell:
--     sqlite3 asn.db < sample_directory.sql
--
-- The asn column deliberately has no declared type, so each row keeps the form
-- it was written in: some ASNs are stored as bare integers (13335) and some as
-- "AS"-prefixed text ('AS15169'), mixed throughout, the way real directories
-- assembled from several sources end up.  Code reading this table must accept
-- both forms.
--
-- name is the registered network name: the "as-name" handle from the RIRs'
-- whois / AS-name lists, with the organisation description only where that is
-- how the entry is registered (several LACNIC and APNIC entries).  type is one
-- of NSP, Content, Cable/DSL/ISP, Enterprise, Educational/Research,
-- Non-Profit, Route Server, Government; location is the ISO 3166-1 alpha-2
-- code of the country of registration.  A few rows keep awkward values real
-- directories contain: commas, an apostrophe, accented letters (UTF-8) and
-- NULL type or location.

BEGIN;
CREATE TABLE asn (asn, name TEXT, type TEXT, location TEXT);

-- Large transit networks
INSERT INTO asn VALUES (174, 'COGENT-174', 'NSP', 'US');
INSERT INTO asn VALUES (1, 'LVLT-1', 'NSP', 'US');
INSERT INTO asn VALUES ('AS3356', 'LEVEL3', 'NSP', 'US');
INSERT INTO asn VALUES ('AS3549', 'LVLT-3549', 'NSP', 'US');
INSERT INTO asn VALUES (209, 'CENTURYLINK-US-LEGACY-QWEST', 'NSP', 'US');
INSERT INTO asn VALUES (701, 'UUNET', 'NSP', 'US');
INSERT INTO asn VALUES ('AS1239', 'SPRINTLINK', 'NSP', 'US');
INSERT INTO asn VALUES ('AS2828', 'XO-AS15', 'NSP', 'US');
INSERT INTO asn VALUES (2914, 'NTT-LTD-2914', 'NSP', 'US');
INSERT INTO asn VALUES (3257, 'GTT-BACKBONE', 'NSP', 'US');
INSERT INTO asn VALUES ('AS3491', 'BTN-ASN', 'NSP', 'US');
INSERT INTO asn VALUES ('AS6461', 'ZAYO-6461', 'NSP', 'US');
INSERT INTO asn VALUES ('AS6939', 'HURRICANE', 'NSP', 'US');
INSERT INTO asn VALUES ('AS7018', 'ATT-INTERNET4', 'NSP', 'US');
INSERT INTO asn VALUES (1299, 'TWELVE99', 'NSP', 'SE');
INSERT INTO asn VALUES ('AS3320', 'DTAG', 'NSP', 'DE');
INSERT INTO asn VALUES ('AS5511', 'OPENTRANSIT', 'NSP', 'FR');
INSERT INTO asn VALUES ('AS6762', 'SEABONE-NET', 'NSP', 'IT');
INSERT INTO asn VALUES ('AS12956', 'TELXIUS', 'NSP', 'ES');
INSERT INTO asn VALUES ('AS1273', 'CW', 'NSP', 'GB');
INSERT INTO asn VALUES ('AS5400', 'BT', 'NSP', 'GB');
INSERT INTO asn VALUES ('AS8220', 'COLT', 'NSP', 'GB');
INSERT INTO asn VALUES (9002, 'RETN-AS', 'NSP', 'GB');
INSERT INTO asn VALUES (13030, 'INIT7', 'NSP', 'CH');
INSERT INTO asn VALUES (12389, 'ROSTELECOM-AS', 'NSP', 'RU');
INSERT INTO asn VALUES ('AS20485', 'TRANSTELECOM', 'NSP', 'RU');
INSERT INTO asn VALUES (20764, 'RASCOM-AS', 'NSP', 'RU');
INSERT INTO asn VALUES (4755, 'TATACOMM-AS', 'NSP', 'IN');
INSERT INTO asn VALUES ('AS4134', 'CHINANET-BACKBONE No.31,Jin-rong Street', 'NSP', 'CN');
INSERT INTO asn VALUES (4837, 'CHINA169-BACKBONE', 'NSP', 'CN');
INSERT INTO asn VALUES (58453, 'CMI-INT-HK', 'NSP', 'HK');
INSERT INTO asn VALUES (23520, 'COLUMBUS-NETWORKS', 'NSP', 'US');
INSERT INTO asn VALUES ('AS37100', 'SEACOM-AS', 'NSP', 'MU');
INSERT INTO asn VALUES ('AS30844', 'LIQUID-AS', 'NSP', 'GB');
INSERT INTO asn VALUES (4826, 'VOCUS-BACKBONE-AS', 'NSP', 'AU');

-- Content, cloud, hosting and CDN networks
INSERT INTO asn VALUES (13335, 'CLOUDFLARENET', 'Content', 'US');
INSERT INTO asn VALUES (15169, 'GOOGLE', 'Content', 'US');
INSERT INTO asn VALUES (19527, 'GOOGLE-2', 'Content', 'US');
INSERT INTO asn VALUES (36040, 'YOUTUBE', 'Content', 'US');
INSERT INTO asn VALUES (396982, 'GOOGLE-CLOUD-PLATFORM', 'Content', 'US');
INSERT INTO asn VALUES ('AS16509', 'AMAZON-02', 'Content', 'US');
INSERT INTO asn VALUES ('AS14618', 'AMAZON-AES', 'Content', 'US');
INSERT INTO asn VALUES (8075, 'MICROSOFT-CORP-MSN-AS-BLOCK', 'Content', 'US');
INSERT INTO asn VALUES (32934, 'FACEBOOK', 'Content', 'US');
INSERT INTO asn VALUES ('AS714', 'APPLE-ENGINEERING', 'Content', 'US');
INSERT INTO asn VALUES ('AS2906', 'AS-SSI', 'Content', 'US');
INSERT INTO asn VALUES ('AS40027', 'NETFLIX-ASN', 'Content', 'US');
INSERT INTO asn VALUES (16625, 'AKAMAI-AS', 'Content', 'US');
INSERT INTO asn VALUES ('AS20940', 'AKAMAI-ASN1', 'Content', 'NL');
INSERT INTO asn VALUES (54113, 'FASTLY', 'Content', 'US');
INSERT INTO asn VALUES ('AS15133', 'EDGECAST', 'Content', 'US');
INSERT INTO asn VALUES (22822, 'LLNW', 'Content', 'US');
INSERT INTO asn VALUES (60068, 'CDN77', 'Content', 'GB');
INSERT INTO asn VALUES ('AS13414', 'TWITTER', 'Content', 'US');
INSERT INTO asn VALUES (10310, 'YAHOO-1', 'Content', 'US');
INSERT INTO asn VALUES (2635, 'AUTOMATTIC', 'Content', 'US');
INSERT INTO asn VALUES (19679, 'DROPBOX', 'Content', 'US');
INSERT INTO asn VALUES (36459, 'GITHUB', 'Content', 'US');
INSERT INTO asn VALUES (46489, 'TWITCH', 'Content', 'US');
INSERT INTO asn VALUES (32590, 'VALVE-CORPORATION', 'Content', 'US');
INSERT INTO asn VALUES (6507, 'RIOT-GAMES', 'Content', 'US');
INSERT INTO asn VALUES ('AS14340', 'SALESFORCE', 'Content', 'US');
INSERT INTO asn VALUES (30103, 'ZOOM-VIDEO-COMM-AS', 'Content', 'US');
INSERT INTO asn VALUES (62041, 'TELEGRAM', 'Content', 'GB');
INSERT INTO asn VALUES ('AS32787', 'PROLEXIC-TECHNOLOGIES-DDOS-MITIGATION-NETWORK', 'Content', 'US');
INSERT INTO asn VALUES ('AS19551', 'INCAPSULA', 'Content', 'US');
INSERT INTO asn VALUES (36692, 'OPENDNS', 'Content', 'US');
INSERT INTO asn VALUES (33517, 'DYNDNS', 'Content', 'US');
INSERT INTO asn VALUES ('AS62597', 'NSONE', 'Content', 'US');
INSERT INTO asn VALUES ('AS14061', 'DIGITALOCEAN-ASN', 'Content', 'US');
INSERT INTO asn VALUES (20473, 'AS-CHOOPA', 'Content', 'US');
INSERT INTO asn VALUES (31898, 'ORACLE-BMC-31898', 'Content', 'US');
INSERT INTO asn VALUES (36351, 'SOFTLAYER', 'Content', 'US');
INSERT INTO asn VALUES (46606, 'UNIFIEDLAYER-AS-1', 'Content', 'US');
INSERT INTO asn VALUES (26496, 'AS-26496-GO-DADDY-COM-LLC', 'Content', 'US');
INSERT INTO asn VALUES (8100, 'ASN-QUADRANET-GLOBAL', 'Content', 'US');
INSERT INTO asn VALUES ('AS53667', 'PONYNET', 'Content', 'US');
INSERT INTO asn VALUES (16276, 'OVH', 'Content', 'FR');
INSERT INTO asn VALUES ('AS24940', 'HETZNER-AS', 'Content', 'DE');
INSERT INTO asn VALUES (8560, 'IONOS-AS', 'Content', 'DE');
INSERT INTO asn VALUES (51167, 'CONTABO', 'Content', 'DE');
INSERT INTO asn VALUES ('AS6724', 'STRATO', 'Content', 'DE');
INSERT INTO asn VALUES (60781, 'LEASEWEB-NL-AMS-01', 'Content', 'NL');
INSERT INTO asn VALUES ('AS13238', 'YANDEX', 'Content', 'RU');
INSERT INTO asn VALUES ('AS47541', 'VKONTAKTE-SPB-AS', 'Content', 'RU');
INSERT INTO asn VALUES ('AS47764', 'MAILRU-AS', 'Content', 'RU');
INSERT INTO asn VALUES ('AS45102', 'ALIBABA-CN-NET', 'Content', 'CN');
INSERT INTO asn VALUES ('AS45090', 'TENCENT-NET-AP', 'Content', 'CN');
INSERT INTO asn VALUES ('AS55967', 'CNNIC-BAIDU-AP Beijing Baidu Netcom Science and Technology Co., Ltd.', 'Content', 'CN');
INSERT INTO asn VALUES (23724, 'CHINANET-IDC-BJ-AP', 'Content', 'CN');
INSERT INTO asn VALUES (9370, 'SAKURA-B', 'Content', 'JP');

-- Access, cable and mobile networks: North America
INSERT INTO asn VALUES ('AS7922', 'COMCAST-7922', 'Cable/DSL/ISP', 'US');
INSERT INTO asn VALUES ('AS20115', 'CHARTER-20115', 'Cable/DSL/ISP', 'US');
INSERT INTO asn VALUES ('AS22773', 'ASN-CXA-ALL-CCI-22773-RDC', 'Cable/DSL/ISP', 'US');
INSERT INTO asn VALUES (11351, 'TWC-11351-NORTHEAST', 'Cable/DSL/ISP', 'US');
INSERT INTO asn VALUES (20001, 'TWC-20001-PACWEST', 'Cable/DSL/ISP', 'US');
INSERT INTO asn VALUES (11427, 'TWC-11427-TEXAS', 'Cable/DSL/ISP', 'US');
INSERT INTO asn VALUES ('AS12271', 'TWC-12271-NYC', 'Cable/DSL/ISP', 'US');
INSERT INTO asn VALUES ('AS10796', 'TWC-10796-MIDWEST', 'Cable/DSL/ISP', 'US');
INSERT INTO asn VALUES (33363, 'BHN-33363', 'Cable/DSL/ISP', 'US');
INSERT INTO asn VALUES (6128, 'CABLE-NET-1', 'Cable/DSL/ISP', 'US');
INSERT INTO asn VALUES (19108, 'SUDDENLINK-COMMUNICATIONS', 'Cable/DSL/ISP', 'US');
INSERT INTO asn VALUES (11492, 'CABLEONE', 'Cable/DSL/ISP', 'US');
INSERT INTO asn VALUES ('AS5650', 'FRONTIER-FRTR', 'Cable/DSL/ISP', 'US');
INSERT INTO asn VALUES (7029, 'WINDSTREAM', 'Cable/DSL/ISP', 'US');
INSERT INTO asn VALUES ('AS6167', 'CELLCO-PART', 'Cable/DSL/ISP', 'US');
INSERT INTO asn VALUES (21928, 'T-MOBILE-AS21928', 'Cable/DSL/ISP', 'US');
INSERT INTO asn VALUES ('AS20057', 'ATT-MOBILITY-LLC-AS20057', 'Cable/DSL/ISP', 'US');
INSERT INTO asn VALUES (14593, 'SPACEX-STARLINK', 'Cable/DSL/ISP', 'US');
INSERT INTO asn VALUES ('AS16591', 'GOOGLE-FIBER', 'Cable/DSL/ISP', 'US');
INSERT INTO asn VALUES ('AS812', 'ROGERS-COMMUNICATIONS', 'Cable/DSL/ISP', 'CA');
INSERT INTO asn VALUES (577, 'BACOM', 'Cable/DSL/ISP', 'CA');
INSERT INTO asn VALUES ('AS6327', 'SHAW', 'Cable/DSL/ISP', 'CA');
INSERT INTO asn VALUES (852, 'ASN852', 'Cable/DSL/ISP', 'CA');
INSERT INTO asn VALUES (5769, 'VIDEOTRON', 'Cable/DSL/ISP', 'CA');
INSERT INTO asn VALUES ('AS5645', 'TEKSAVVY', 'Cable/DSL/ISP', 'CA');
INSERT INTO asn VALUES (8151, 'Uninet S.A. de C.V.', 'Cable/DSL/ISP', 'MX');
INSERT INTO asn VALUES ('AS13999', 'Mega Cable, S.A. de C.V.', 'Cable/DSL/ISP', 'MX');
INSERT INTO asn VALUES (17072, 'TOTAL PLAY TELECOMUNICACIONES SA DE CV', 'Cable/DSL/ISP', 'MX');

-- Access, cable and mobile networks: Central and South America, Caribbean
INSERT INTO asn VALUES ('AS28573', 'CLARO S.A.', 'Cable/DSL/ISP', 'BR');
INSERT INTO asn VALUES (4230, 'CLARO S.A.', 'NSP', 'BR');
INSERT INTO asn VALUES ('AS18881', 'TELEFÔNICA BRASIL S.A', 'Cable/DSL/ISP', 'BR');
INSERT INTO asn VALUES ('AS16735', 'ALGAR TELECOM SA', 'Cable/DSL/ISP', 'BR');
INSERT INTO asn VALUES (7303, 'Telecom Argentina S.A.', 'Cable/DSL/ISP', 'AR');
INSERT INTO asn VALUES ('AS22927', 'Telefonica de Argentina', 'Cable/DSL/ISP', 'AR');
INSERT INTO asn VALUES (27747, 'Telecentro S.A.', 'Cable/DSL/ISP', 'AR');
INSERT INTO asn VALUES ('AS7418', 'TELEFÓNICA CHILE S.A.', 'Cable/DSL/ISP', 'CL');
INSERT INTO asn VALUES (22047, 'VTR BANDA ANCHA S.A.', 'Cable/DSL/ISP', 'CL');
INSERT INTO asn VALUES (27651, 'ENTEL CHILE S.A.', 'Cable/DSL/ISP', 'CL');
INSERT INTO asn VALUES ('AS3816', 'COLOMBIA TELECOMUNICACIONES S.A. ESP', 'Cable/DSL/ISP', 'CO');
INSERT INTO asn VALUES ('AS10620', 'Telmex Colombia S.A.', 'Cable/DSL/ISP', 'CO');
INSERT INTO asn VALUES ('AS13489', 'EPM Telecomunicaciones S.A. E.S.P.', 'Cable/DSL/ISP', 'CO');
INSERT INTO asn VALUES ('AS6147', 'Telefonica del Peru S.A.A.', 'Cable/DSL/ISP', 'PE');
INSERT INTO asn VALUES (12252, 'America Movil Peru S.A.C.', 'Cable/DSL/ISP', 'PE');
INSERT INTO asn VALUES ('AS8048', 'CANTV Servicios, Venezuela', 'Cable/DSL/ISP', 'VE');
INSERT INTO asn VALUES (14420, 'CORPORACION NACIONAL DE TELECOMUNICACIONES - CNT EP', 'Cable/DSL/ISP', 'EC');
INSERT INTO asn VALUES (27947, 'Telconet S.A', 'Cable/DSL/ISP', 'EC');
INSERT INTO asn VALUES ('AS6057', 'Administracion Nacional de Telecomunicaciones', 'Cable/DSL/ISP', 'UY');
INSERT INTO asn VALUES (23201, 'Telecel S.A.', 'Cable/DSL/ISP', 'PY');
INSERT INTO asn VALUES ('AS6568', 'Entel S.A. - EntelNet', 'Cable/DSL/ISP', 'BO');
INSERT INTO asn VALUES ('AS11830', 'Instituto Costarricense de Electricidad y Telecom.', 'Cable/DSL/ISP', 'CR');
INSERT INTO asn VALUES ('AS18809', 'Cable Onda', 'Cable/DSL/ISP', 'PA');
INSERT INTO asn VALUES (14754, 'Telecomunicaciones de Guatemala, Sociedad Anónima', 'Cable/DSL/ISP', 'GT');
INSERT INTO asn VALUES ('AS6400', 'Compañía Dominicana de Teléfonos S. A.', 'Cable/DSL/ISP', 'DO');
INSERT INTO asn VALUES (27725, 'Empresa de Telecomunicaciones de Cuba, SA', 'Cable/DSL/ISP', 'CU');

-- Access, cable and mobile networks: Europe
INSERT INTO asn VALUES ('AS3209', 'VODANET', 'Cable/DSL/ISP', 'DE');
INSERT INTO asn VALUES ('AS6805', 'TDDE-ASN1', 'Cable/DSL/ISP', 'DE');
INSERT INTO asn VALUES (8881, 'VERSATEL', 'Cable/DSL/ISP', 'DE');
INSERT INTO asn VALUES (8422, 'NETCOLOGNE', 'Cable/DSL/ISP', 'DE');
INSERT INTO asn VALUES (2856, 'BT-UK-AS', 'Cable/DSL/ISP', 'GB');
INSERT INTO asn VALUES (5089, 'NTL', 'Cable/DSL/ISP', 'GB');
INSERT INTO asn VALUES (5607, 'BSKYB-BROADBAND-AS', 'Cable/DSL/ISP', 'GB');
INSERT INTO asn VALUES (13285, 'OPALTELECOM-AS', 'Cable/DSL/ISP', 'GB');
INSERT INTO asn VALUES (20712, 'ANDREWS-ARNOLD', 'Cable/DSL/ISP', 'GB');
INSERT INTO asn VALUES (12322, 'PROXAD', 'Cable/DSL/ISP', 'FR');
INSERT INTO asn VALUES (15557, 'LDCOMNET', 'Cable/DSL/ISP', 'FR');
INSERT INTO asn VALUES ('AS5410', 'BOUYGTEL-ISP', 'Cable/DSL/ISP', 'FR');
INSERT INTO asn VALUES (1136, 'KPN', 'Cable/DSL/ISP', 'NL');
INSERT INTO asn VALUES ('AS33915', 'TNF-AS', 'Cable/DSL/ISP', 'NL');
INSERT INTO asn VALUES (9143, 'ZIGGO', 'Cable/DSL/ISP', 'NL');
INSERT INTO asn VALUES ('AS3265', 'XS4ALL-NL', 'Cable/DSL/ISP', 'NL');
INSERT INTO asn VALUES ('AS3352', 'TELEFONICA_DE_ESPANA', 'Cable/DSL/ISP', 'ES');
INSERT INTO asn VALUES ('AS12479', 'UNI2-AS', 'Cable/DSL/ISP', 'ES');
INSERT INTO asn VALUES (12430, 'VODAFONE_ES', 'Cable/DSL/ISP', 'ES');
INSERT INTO asn VALUES (3269, 'ASN-IBSNAZ', 'Cable/DSL/ISP', 'IT');
INSERT INTO asn VALUES (30722, 'VODAFONE-IT-ASN', 'Cable/DSL/ISP', 'IT');
INSERT INTO asn VALUES ('AS1267', 'ASN-WIND', 'Cable/DSL/ISP', 'IT');
INSERT INTO asn VALUES ('AS12874', 'FASTWEB', 'Cable/DSL/ISP', 'IT');
INSERT INTO asn VALUES ('AS5432', 'PROXIMUS-ISP-AS', 'Cable/DSL/ISP', 'BE');
INSERT INTO asn VALUES (6848, 'TELENET-AS', 'Cable/DSL/ISP', 'BE');
INSERT INTO asn VALUES ('AS8447', 'A1TELEKOM-AT', 'Cable/DSL/ISP', 'AT');
INSERT INTO asn VALUES (3303, 'SWISSCOM', 'Cable/DSL/ISP', 'CH');
INSERT INTO asn VALUES (6730, 'SUNRISE', 'Cable/DSL/ISP', 'CH');
INSERT INTO asn VALUES ('AS3301', 'TELIANET-SWEDEN', 'Cable/DSL/ISP', 'SE');
INSERT INTO asn VALUES (8473, 'BAHNHOF', 'Cable/DSL/ISP', 'SE');
INSERT INTO asn VALUES (3292, 'TDC', 'Cable/DSL/ISP', 'DK');
INSERT INTO asn VALUES ('AS2119', 'TELENOR-NEXTEL', 'Cable/DSL/ISP', 'NO');
INSERT INTO asn VALUES ('AS719', 'ELISA-AS', 'Cable/DSL/ISP', 'FI');
INSERT INTO asn VALUES (1759, 'TSF-IP-CORE', 'Cable/DSL/ISP', 'FI');
INSERT INTO asn VALUES ('AS6677', 'ICENET-AS1', 'Cable/DSL/ISP', 'IS');
INSERT INTO asn VALUES ('AS3249', 'ESTPAK', 'Cable/DSL/ISP', 'EE');
INSERT INTO asn VALUES (5466, 'EIRCOM', 'Cable/DSL/ISP', 'IE');
INSERT INTO asn VALUES (3243, 'MEO-RESIDENCIAL', 'Cable/DSL/ISP', 'PT');
INSERT INTO asn VALUES ('AS2860', 'NOS_COMUNICACOES', 'Cable/DSL/ISP', 'PT');
INSERT INTO asn VALUES ('AS5617', 'TPNET', 'Cable/DSL/ISP', 'PL');
INSERT INTO asn VALUES ('AS12741', 'AS-NETIA', 'Cable/DSL/ISP', 'PL');
INSERT INTO asn VALUES (5610, 'O2-CZECH-REPUBLIC', 'Cable/DSL/ISP', 'CZ');
INSERT INTO asn VALUES (5483, 'MAGYAR-TELEKOM-MAIN-AS', 'Cable/DSL/ISP', 'HU');
INSERT INTO asn VALUES (8708, 'RCS-RDS', 'Cable/DSL/ISP', 'RO');
INSERT INTO asn VALUES (8866, 'BTC-AS', 'Cable/DSL/ISP', 'BG');
INSERT INTO asn VALUES ('AS8400', 'TELEKOM-AS', 'Cable/DSL/ISP', 'RS');
INSERT INTO asn VALUES (1241, 'FORTHNET-GR', 'Cable/DSL/ISP', 'GR');
INSERT INTO asn VALUES ('AS6799', 'OTENET-GR', 'Cable/DSL/ISP', 'GR');
INSERT INTO asn VALUES ('AS6849', 'UKRTELNET', 'Cable/DSL/ISP', 'UA');
INSERT INTO asn VALUES (15895, 'KSNET-AS', 'Cable/DSL/ISP', 'UA');
INSERT INTO asn VALUES ('AS6697', 'BELPAK-AS', 'Cable/DSL/ISP', 'BY');
INSERT INTO asn VALUES (8359, 'MTS', 'Cable/DSL/ISP', 'RU');
INSERT INTO asn VALUES (31133, 'MF-MGSM-AS', 'Cable/DSL/ISP', 'RU');
INSERT INTO asn VALUES (3216, 'SOVAM-AS', 'Cable/DSL/ISP', 'RU');
INSERT INTO asn VALUES (8402, 'CORBINA-AS', 'Cable/DSL/ISP', 'RU');
INSERT INTO asn VALUES ('AS25513', 'ASN-MGTS-USPD', 'Cable/DSL/ISP', 'RU');
INSERT INTO asn VALUES ('AS9121', 'TTNET', 'Cable/DSL/ISP', 'TR');
INSERT INTO asn VALUES (15897, 'VODAFONETURKEY', 'Cable/DSL/ISP', 'TR');

-- Access, cable and mobile networks: Asia and the Middle East
INSERT INTO asn VALUES ('AS55836', 'RELIANCEJIO-IN', 'Cable/DSL/ISP', 'IN');
INSERT INTO asn VALUES (9498, 'BBIL-AP', 'NSP', 'IN');
INSERT INTO asn VALUES (24560, 'AIRTELBROADBAND-AS-AP', 'Cable/DSL/ISP', 'IN');
INSERT INTO asn VALUES ('AS45609', 'BHARTI-MOBILITY-AS-AP', 'Cable/DSL/ISP', 'IN');
INSERT INTO asn VALUES (9829, 'BSNL-NIB', 'Cable/DSL/ISP', 'IN');
INSERT INTO asn VALUES (17813, 'MTNL-AP', 'Cable/DSL/ISP', 'IN');
INSERT INTO asn VALUES (45271, 'ICLNET-AS-AP', 'Cable/DSL/ISP', 'IN');
INSERT INTO asn VALUES ('AS38266', 'VODAFONE-IN', 'Cable/DSL/ISP', 'IN');
INSERT INTO asn VALUES (17557, 'PKTELECOM-AS-PK', 'Cable/DSL/ISP', 'PK');
INSERT INTO asn VALUES ('AS24389', 'GRAMEENPHONE-AS-AP', 'Cable/DSL/ISP', 'BD');
INSERT INTO asn VALUES (17494, 'BTTB-AS-AP', 'Cable/DSL/ISP', 'BD');
INSERT INTO asn VALUES ('AS4812', 'CHINANET-SH-AP', 'Cable/DSL/ISP', 'CN');
INSERT INTO asn VALUES (9808, 'CMNET-GD Guangdong Mobile Communication Co.Ltd.', 'Cable/DSL/ISP', 'CN');
INSERT INTO asn VALUES (2497, 'IIJ', 'NSP', 'JP');
INSERT INTO asn VALUES (2516, 'KDDI', 'NSP', 'JP');
INSERT INTO asn VALUES (4713, 'OCN', 'Cable/DSL/ISP', 'JP');
INSERT INTO asn VALUES (17676, 'GIGAINFRA', 'Cable/DSL/ISP', 'JP');
INSERT INTO asn VALUES (9605, 'DOCOMO', 'Cable/DSL/ISP', 'JP');
INSERT INTO asn VALUES (18126, 'CTCX', 'Cable/DSL/ISP', 'JP');
INSERT INTO asn VALUES (17511, 'OPTAGE', 'Cable/DSL/ISP', 'JP');
INSERT INTO asn VALUES (10013, 'FBDC FreeBit Co.,Ltd.', 'Cable/DSL/ISP', 'JP');
INSERT INTO asn VALUES (4766, 'KIXS-AS-KR', 'Cable/DSL/ISP', 'KR');
INSERT INTO asn VALUES ('AS9318', 'SKB-AS', 'Cable/DSL/ISP', 'KR');
INSERT INTO asn VALUES ('AS3786', 'LGDACOM', 'Cable/DSL/ISP', 'KR');
INSERT INTO asn VALUES ('AS3462', 'HINET', 'Cable/DSL/ISP', 'TW');
INSERT INTO asn VALUES (4780, 'SEEDNET', 'Cable/DSL/ISP', 'TW');
INSERT INTO asn VALUES (4760, 'HKTIMS-AP', 'Cable/DSL/ISP', 'HK');
INSERT INTO asn VALUES ('AS9304', 'HUTCHISON-AS-AP', 'Cable/DSL/ISP', 'HK');
INSERT INTO asn VALUES (9269, 'HKBN-AS-AP', 'Cable/DSL/ISP', 'HK');
INSERT INTO asn VALUES ('AS7473', 'SINGTEL-AS-AP', 'NSP', 'SG');
INSERT INTO asn VALUES (4657, 'STARHUB-INTERNET', 'Cable/DSL/ISP', 'SG');
INSERT INTO asn VALUES ('AS4788', 'TMNET-AS-AP', 'Cable/DSL/ISP', 'MY');
INSERT INTO asn VALUES (9534, 'MAXIS-AS1-AP', 'Cable/DSL/ISP', 'MY');
INSERT INTO asn VALUES (7713, 'TELKOMNET-AS-AP', 'Cable/DSL/ISP', 'ID');
INSERT INTO asn VALUES (4761, 'INDOSAT-INP-AP', 'Cable/DSL/ISP', 'ID');
INSERT INTO asn VALUES ('AS23693', 'TELKOMSEL-ASN-ID', 'Cable/DSL/ISP', 'ID');
INSERT INTO asn VALUES ('AS9299', 'IPG-AS-AP', 'Cable/DSL/ISP', 'PH');
INSERT INTO asn VALUES ('AS4775', 'GLOBE-TELECOM-AS', 'Cable/DSL/ISP', 'PH');
INSERT INTO asn VALUES ('AS7552', 'VIETEL-AS-AP', 'Cable/DSL/ISP', 'VN');
INSERT INTO asn VALUES (45899, 'VNPT-AS-VN', 'Cable/DSL/ISP', 'VN');
INSERT INTO asn VALUES (18403, 'FPT-AS-AP', 'Cable/DSL/ISP', 'VN');
INSERT INTO asn VALUES (23969, 'TOT-NET', 'Cable/DSL/ISP', 'TH');
INSERT INTO asn VALUES ('AS7470', 'TRUEINTERNET-AS-AP', 'Cable/DSL/ISP', 'TH');
INSERT INTO asn VALUES (45758, 'TRIPLETNET-AS-AP', 'Cable/DSL/ISP', 'TH');
INSERT INTO asn VALUES (9198, 'KAZTELECOM-AS', 'Cable/DSL/ISP', 'KZ');
INSERT INTO asn VALUES ('AS8551', 'BEZEQ-INTERNATIONAL-AS', 'Cable/DSL/ISP', 'IL');
INSERT INTO asn VALUES ('AS1680', 'NV-ASN', 'Cable/DSL/ISP', 'IL');
INSERT INTO asn VALUES ('AS12849', 'HOTNET-IL', 'Cable/DSL/ISP', 'IL');
INSERT INTO asn VALUES ('AS25019', 'SAUDINETSTC-AS', 'Cable/DSL/ISP', 'SA');
INSERT INTO asn VALUES ('AS5384', 'EMIRATES-INTERNET', 'Cable/DSL/ISP', 'AE');
INSERT INTO asn VALUES (15802, 'DU-AS1', 'Cable/DSL/ISP', 'AE');
INSERT INTO asn VALUES (8781, 'QA-ISP', 'Cable/DSL/ISP', 'QA');
INSERT INTO asn VALUES (58224, 'TCI', 'Cable/DSL/ISP', 'IR');
INSERT INTO asn VALUES ('AS12880', 'DCI-AS', 'NSP', 'IR');
INSERT INTO asn VALUES (197207, 'MCCI-AS', 'Cable/DSL/ISP', 'IR');

-- Access, cable and mobile networks: Africa
INSERT INTO asn VALUES ('AS5713', 'SAIX-NET', 'Cable/DSL/ISP', 'ZA');
INSERT INTO asn VALUES (3741, 'IS', 'NSP', 'ZA');
INSERT INTO asn VALUES ('AS37457', 'Telkom-Internet', 'Cable/DSL/ISP', 'ZA');
INSERT INTO asn VALUES (16637, 'MTNNS-AS', 'Cable/DSL/ISP', 'ZA');
INSERT INTO asn VALUES (36994, 'Vodacom-VB', 'Cable/DSL/ISP', 'ZA');
INSERT INTO asn VALUES ('AS37611', 'Afrihost', 'Cable/DSL/ISP', 'ZA');
INSERT INTO asn VALUES (37680, 'COOL-IDEAS', 'Cable/DSL/ISP', 'ZA');
INSERT INTO asn VALUES ('AS33771', 'SAFARICOM-LIMITED', 'Cable/DSL/ISP', 'KE');
INSERT INTO asn VALUES (29465, 'VCG-AS', 'Cable/DSL/ISP', 'NG');
INSERT INTO asn VALUES (36873, 'VNL1-AS', 'Cable/DSL/ISP', 'NG');
INSERT INTO asn VALUES (37282, 'MAINONE', 'NSP', 'NG');
INSERT INTO asn VALUES ('AS30986', 'SCANCOM', 'Cable/DSL/ISP', 'GH');
INSERT INTO asn VALUES ('AS8346', 'SONATEL-AS Autonomous System', 'Cable/DSL/ISP', 'SN');
INSERT INTO asn VALUES (15964, 'CAMNET-AS', 'Cable/DSL/ISP', 'CM');
INSERT INTO asn VALUES (21491, 'UGANDA-TELECOM', 'Cable/DSL/ISP', 'UG');
INSERT INTO asn VALUES ('AS33765', 'TTCLDATA', 'Cable/DSL/ISP', 'TZ');
INSERT INTO asn VALUES ('AS24757', 'EthioNet-AS', 'Cable/DSL/ISP', 'ET');
INSERT INTO asn VALUES (11259, 'ANGOLATELECOM', 'Cable/DSL/ISP', 'AO');
INSERT INTO asn VALUES (23889, 'MauritiusTelecom', 'Cable/DSL/ISP', 'MU');
INSERT INTO asn VALUES ('AS8452', 'TE-AS', 'Cable/DSL/ISP', 'EG');
INSERT INTO asn VALUES (24863, 'LINKdotNET-AS', 'Cable/DSL/ISP', 'EG');
INSERT INTO asn VALUES (24835, 'RAYA-AS', 'Cable/DSL/ISP', 'EG');
INSERT INTO asn VALUES (36935, 'Vodafone-EG', 'Cable/DSL/ISP', 'EG');
INSERT INTO asn VALUES (6713, 'IAM-AS', 'Cable/DSL/ISP', 'MA');
INSERT INTO asn VALUES (36903, 'MT-MPLS', 'Cable/DSL/ISP', 'MA');
INSERT INTO asn VALUES ('AS2609', 'TN-BB-AS', 'Cable/DSL/ISP', 'TN');
INSERT INTO asn VALUES ('AS37705', 'TOPNET', 'Cable/DSL/ISP', 'TN');
INSERT INTO asn VALUES (36947, 'ALGTEL-AS', 'Cable/DSL/ISP', 'DZ');
INSERT INTO asn VALUES ('AS21003', 'GPTC-AS', 'Cable/DSL/ISP', 'LY');

-- Access, cable and mobile networks: Oceania
INSERT INTO asn VALUES (1221, 'ASN-TELSTRA', 'Cable/DSL/ISP', 'AU');
INSERT INTO asn VALUES (4804, 'MPX-AS', 'Cable/DSL/ISP', 'AU');
INSERT INTO asn VALUES (7545, 'TPG-INTERNET-AP', 'Cable/DSL/ISP', 'AU');
INSERT INTO asn VALUES ('AS4764', 'WIDEBAND-AS-AP', 'Cable/DSL/ISP', 'AU');
INSERT INTO asn VALUES ('AS38195', 'SUPERLOOP-AS-AP', 'Cable/DSL/ISP', 'AU');
INSERT INTO asn VALUES ('AS10143', 'EXETEL-AS-AP', 'Cable/DSL/ISP', 'AU');
INSERT INTO asn VALUES (4771, 'NZTELECOM', 'Cable/DSL/ISP', 'NZ');
INSERT INTO asn VALUES ('AS9790', 'CALLPLUS-NZ-AP', 'Cable/DSL/ISP', 'NZ');
INSERT INTO asn VALUES ('AS17746', 'ORCONINTERNET-NZ-AP', 'Cable/DSL/ISP', 'NZ');

-- Research and education networks
INSERT INTO asn VALUES (20965, 'GEANT', 'Educational/Research', NULL);
INSERT INTO asn VALUES ('AS11537', 'INTERNET2-RESEARCH-EDU', 'Educational/Research', 'US');
INSERT INTO asn VALUES (293, 'ESNET', 'Educational/Research', 'US');
INSERT INTO asn VALUES ('AS786', 'JANET', 'Educational/Research', 'GB');
INSERT INTO asn VALUES ('AS680', 'DFN', 'Educational/Research', 'DE');
INSERT INTO asn VALUES (2200, 'FR-RENATER', 'Educational/Research', 'FR');
INSERT INTO asn VALUES ('AS1103', 'SURFNET-NL', 'Educational/Research', 'NL');
INSERT INTO asn VALUES (2603, 'NORDUNET', 'Educational/Research', 'DK');
INSERT INTO asn VALUES ('AS1653', 'SUNET', 'Educational/Research', 'SE');
INSERT INTO asn VALUES ('AS224', 'UNINETT', 'Educational/Research', 'NO');
INSERT INTO asn VALUES ('AS1741', 'FUNETAS', 'Educational/Research', 'FI');
INSERT INTO asn VALUES (559, 'SWITCH', 'Educational/Research', 'CH');
INSERT INTO asn VALUES (137, 'ASGARR', 'Educational/Research', 'IT');
INSERT INTO asn VALUES ('AS766', 'REDIRIS', 'Educational/Research', 'ES');
INSERT INTO asn VALUES (2852, 'CESNET2', 'Educational/Research', 'CZ');
INSERT INTO asn VALUES (1853, 'ACONET', 'Educational/Research', 'AT');
INSERT INTO asn VALUES (2611, 'BELNET', 'Educational/Research', 'BE');
INSERT INTO asn VALUES ('AS1213', 'HEANET', 'Educational/Research', 'IE');
INSERT INTO asn VALUES (2602, 'RESTENA', 'Educational/Research', 'LU');
INSERT INTO asn VALUES ('AS5408', 'GR-NET', 'Educational/Research', 'GR');
INSERT INTO asn VALUES ('AS2614', 'ROEDUNET', 'Educational/Research', 'RO');
INSERT INTO asn VALUES (2107, 'ARNES-NET', 'Educational/Research', 'SI');
INSERT INTO asn VALUES (2108, 'CARNET-AS', 'Educational/Research', 'HR');
INSERT INTO asn VALUES (8517, 'ULAKNET', 'Educational/Research', 'TR');
INSERT INTO asn VALUES (378, 'ILAN', 'Educational/Research', 'IL');
INSERT INTO asn VALUES (6509, 'CANARIE-NTN', 'Educational/Research', 'CA');
INSERT INTO asn VALUES (376, 'RISQ-AS - Reseau d''Informations Scientifiques du Quebec (RISQ)', 'Educational/Research', 'CA');
INSERT INTO asn VALUES ('AS1916', 'Associação Rede Nacional de Ensino e Pesquisa', 'Educational/Research', 'BR');
INSERT INTO asn VALUES ('AS2018', 'TENET-1', 'Educational/Research', 'ZA');
INSERT INTO asn VALUES ('AS36914', 'KENET', 'Educational/Research', 'KE');
INSERT INTO asn VALUES ('AS7575', 'AARNET-AS-AP', 'Educational/Research', 'AU');
INSERT INTO asn VALUES ('AS38022', 'REANNZ-AS-AP', 'Educational/Research', 'NZ');
INSERT INTO asn VALUES ('AS4538', 'ERX-CERNET-BKB', 'Educational/Research', 'CN');
INSERT INTO asn VALUES ('AS7497', 'CSTNET-AS-AP', 'Educational/Research', 'CN');
INSERT INTO asn VALUES (2907, 'SINET-AS', 'Educational/Research', 'JP');
INSERT INTO asn VALUES ('AS2500', 'WIDE-BB', 'Educational/Research', 'JP');
INSERT INTO asn VALUES (1237, 'KREONET-AS-KR', 'Educational/Research', 'KR');
INSERT INTO asn VALUES ('AS1659', 'ERX-TANET-ASN1', 'Educational/Research', 'TW');
INSERT INTO asn VALUES ('AS2697', 'ERNET-AS-AP', 'Educational/Research', 'IN');
INSERT INTO asn VALUES ('AS55824', 'NKN-CORE-NW', 'Educational/Research', 'IN');
INSERT INTO asn VALUES (3, 'MIT-GATEWAYS', 'Educational/Research', 'US');
INSERT INTO asn VALUES (9, 'CMU-ROUTER', 'Educational/Research', 'US');
INSERT INTO asn VALUES ('AS11', 'HARVARD', 'Educational/Research', 'US');
INSERT INTO asn VALUES (17, 'PURDUE', 'Educational/Research', 'US');
INSERT INTO asn VALUES (18, 'UTEXAS', 'Educational/Research', 'US');
INSERT INTO asn VALUES (25, 'UCB', 'Educational/Research', 'US');
INSERT INTO asn VALUES (32, 'STANFORD', 'Educational/Research', 'US');
INSERT INTO asn VALUES (52, 'UCLA', 'Educational/Research', 'US');
INSERT INTO asn VALUES (237, 'MERIT-AS-14', 'Educational/Research', 'US');
INSERT INTO asn VALUES (2152, 'CSUNET-SW', 'Educational/Research', 'US');

-- Internet exchange route servers
INSERT INTO asn VALUES ('AS6695', 'DECIX-AS', 'Route Server', 'DE');
INSERT INTO asn VALUES ('AS6777', 'AMS-IX-RS', 'Route Server', 'NL');
INSERT INTO asn VALUES ('AS8714', 'LINX-ROUTESRV', 'Route Server', 'GB');
INSERT INTO asn VALUES (43760, 'INEX-RS', 'Route Server', 'IE');
INSERT INTO asn VALUES ('AS24115', 'EQUINIX-AP', 'Route Server', 'SG');
INSERT INTO asn VALUES ('AS7527', 'JPNAP', 'Route Server', 'JP');
INSERT INTO asn VALUES ('AS4635', 'HKIX-RS1', 'Route Server', 'HK');
INSERT INTO asn VALUES (37195, 'NAPAFRICA-RS', 'Route Server', 'ZA');
INSERT INTO asn VALUES ('AS26162', 'Núcleo de Inf. e Coord. do Ponto BR - NIC.BR', 'Route Server', 'BR');

-- Registries, root server and DNS operators, exchanges and other non-profits
INSERT INTO asn VALUES (3333, 'RIPE-NCC-AS', 'Non-Profit', 'NL');
INSERT INTO asn VALUES (10745, 'ARIN-ASH-CHA', 'Non-Profit', 'US');
INSERT INTO asn VALUES (4608, 'APNIC-SERVICES', 'Non-Profit', 'AU');
INSERT INTO asn VALUES (28000, 'LACNIC - Latin American and Caribbean IP address', 'Non-Profit', 'UY');
INSERT INTO asn VALUES ('AS33764', 'AFRINIC-ZA-JNB-AS', 'Non-Profit', 'MU');
INSERT INTO asn VALUES ('AS42', 'WOODYNET-1', 'Non-Profit', 'US');
INSERT INTO asn VALUES ('AS3557', 'ISC-AS', 'Non-Profit', 'US');
INSERT INTO asn VALUES ('AS7500', 'M-ROOT-DNS-SERVER', 'Non-Profit', 'JP');
INSERT INTO asn VALUES ('AS26415', 'VERISIGN-INC', 'Content', 'US');
INSERT INTO asn VALUES ('AS19281', 'QUAD9-AS-1', 'Non-Profit', 'US');
INSERT INTO asn VALUES (25192, 'CZNIC-AS', 'Non-Profit', 'CZ');
INSERT INTO asn VALUES (8674, 'NETNOD-IX', 'Non-Profit', 'SE');
INSERT INTO asn VALUES ('AS1200', 'AMS-IX1', 'Non-Profit', 'NL');
INSERT INTO asn VALUES (5459, 'LINX-AS', 'Non-Profit', 'GB');
INSERT INTO asn VALUES (14907, 'WIKIMEDIA', 'Non-Profit', 'US');
INSERT INTO asn VALUES ('AS43821', 'WIKIMEDIA-EU', 'Non-Profit', 'NL');
INSERT INTO asn VALUES ('AS7941', 'INTERNET-ARCHIVE', 'Non-Profit', 'US');

-- Enterprise and government networks
INSERT INTO asn VALUES ('AS109', 'CISCOSYSTEMS', 'Enterprise', 'US');
INSERT INTO asn VALUES (71, 'HP-INTERNET-AS', 'Enterprise', 'US');
INSERT INTO asn VALUES ('AS4983', 'INTEL-SC', 'Enterprise', 'US');
INSERT INTO asn VALUES ('AS6185', 'APPLE-AUSTIN', 'Enterprise', 'US');
INSERT INTO asn VALUES ('AS10794', 'BANKAMERICA', 'Enterprise', 'US');
INSERT INTO asn VALUES ('AS721', 'DNIC-ASBLK-00721-00726', 'Government', 'US');
INSERT INTO asn VALUES ('AS8003', 'GRS-DOD', NULL, 'US');

COMMIT;
