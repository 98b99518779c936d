-- The host's database for the embedded backend (SQLite).
--
-- A database is a folder holding one file per schema (ORBEX.db, ORBEX_FIN.db,
-- ORBEX_MAT.db, ORBEX_GER.db, ORBEX_FIS.db, ORBEX_RH.db), each attached under
-- the schema's name. This script runs once, when the database is created, on
-- a connection that has every schema attached: every name is qualified with
-- its schema, so each table lands in its schema's file. It is plain SQLite
-- SQL (it is not translated), but for the declarations of session-private
-- tables (DB_TEMPORARY_TABLE below); dates are text 'YYYY-MM-DD HH:MM:SS'.
--
-- Column types are written as Oracle declares them, because the engine reads
-- field types from them: NUMBER(p,0) with p <= 9 is an integer field, any
-- other NUMBER a float field, DATE a date-time, VARCHAR2(n) a string of n
-- characters, BLOB and CLOB binary and text large objects. Columns beyond
-- those the system's statements name are nullable or have a default.
--
-- What Oracle keeps in its dictionary is kept here as data, in the ORBEX schema:
--
--   DB_SEQUENCE (SEQUENCE_OWNER, SEQUENCE_NAME, LAST_NUMBER, INCREMENT_BY)
--       Sequences. OWNER.NAME.NEXTVAL adds INCREMENT_BY to LAST_NUMBER and
--       returns the new LAST_NUMBER; CURRVAL returns the session's last value.
--       An unqualified NAME.NEXTVAL takes the session user's sequence.
--
--   DB_ROLE (ROLE_NAME, PASSWORD_HASH)
--       Roles for SET ROLE name [IDENTIFIED BY password]. PASSWORD_HASH is a
--       salted, slow hash of the password that names how it was made:
--         pbkdf2-sha256$<iterations>$<salt, base64>$<hash, base64>
--       (db::HashPassword); NULL means the role needs no password. A role
--       without a row does not exist. The statement is translated into a call
--       that is given the password as a bound value (never in the statement's
--       text) and checks it against the stored hash inside the session; the
--       stored value never comes from the caller. A stored value of another
--       form (the unsalted digest of earlier versions) never matches: such a
--       database is made again with `orbex-host init`, or its role given a new
--       hash.
--
--   DB_CLOCK (OFFSET_SECONDS)
--       The database server's clock: SYSDATE is the local clock plus this
--       offset (one row; 0 in a new database).
--
--   DB_SESSION_INIT (SEQ, STATEMENT_TEXT)
--       Statements run, in SEQ order, on every new connection after the
--       schemas are attached: the per-session state of the packages lives in
--       temporary tables created here (a temporary table belongs to its
--       connection, as an Oracle package variable belongs to its session).
--       Plain SQLite SQL.
--
--   DB_ROUTINE (OWNER, PACKAGE_NAME, ROUTINE_NAME, ROUTINE_KIND, PARAMETER_NAMES, BODY)
--       The host's package routines, called by the system as
--       OWNER.PACKAGE.ROUTINE[(arguments)] (PACKAGE_NAME NULL: OWNER.ROUTINE).
--       Names are upper case. PARAMETER_NAMES lists the argument names,
--       comma-separated, in call order. BODY is written in the dialect the
--       system writes (Oracle SQL: NVL, DECODE, USER, SYSDATE, seq.NEXTVAL,
--       '' is NULL ...) and is translated like the system's own statements;
--       :NAME in it stands for the argument of that name.
--         ROUTINE_KIND 'FUNCTION': BODY is one expression (a SELECT counts as
--           a scalar sub-query). A call in a statement is replaced by the body,
--           in brackets, with each :NAME replaced by the caller's argument
--           expression (evaluated where it is referenced).
--         ROUTINE_KIND 'PROCEDURE': BODY is a list of statements separated by
--           ';' (INSERT, UPDATE, DELETE, calls of other procedures, NULL). A
--           call in an anonymous block becomes one step per statement, run in
--           order on the caller's connection, with the arguments bound.
--       A session reads the catalog when it first needs a routine; changes
--       are seen by sessions opened afterwards.
--
--   DB_TEMPORARY_TABLE (OWNER, TABLE_NAME, DEFINITION)
--       Tables private to each session, declared in this script as Oracle
--       declares them:
--         CREATE GLOBAL TEMPORARY TABLE OWNER.NAME (columns) ON COMMIT PRESERVE ROWS;
--       Creating the database records such a statement here (DEFINITION is
--       its column list, brackets included) instead of creating a table in
--       OWNER's file. Every connection creates its own copy, TEMP.NAME, when
--       it opens, with the same checks of length and precision as the other
--       tables, and its statements' OWNER.NAME means that copy. So the rows
--       belong to the connection that wrote them: no other connection sees,
--       changes or locks them, a rollback undoes them, a commit keeps them,
--       and they are gone when the connection closes. A NAME is used by one
--       OWNER only. A database created before a table was declared this way
--       keeps its shared table until it is created anew.

-- ---------------------------------------------------------------- ORBEX -----

CREATE TABLE ORBEX.DUAL (
    DUMMY VARCHAR2(1) DEFAULT 'X'
);
INSERT INTO ORBEX.DUAL (DUMMY) VALUES ('X');
CREATE TRIGGER ORBEX.DUAL_ONE_ROW_INSERT BEFORE INSERT ON DUAL
BEGIN SELECT RAISE(ABORT, 'ORA-01031: insufficient privileges (DUAL holds exactly one row)'); END;
CREATE TRIGGER ORBEX.DUAL_ONE_ROW_DELETE BEFORE DELETE ON DUAL
BEGIN SELECT RAISE(ABORT, 'ORA-01031: insufficient privileges (DUAL holds exactly one row)'); END;

CREATE TABLE ORBEX.ALL_USERS (
    USERNAME  VARCHAR2(30) NOT NULL PRIMARY KEY,
    USER_ID   NUMBER(9,0),
    CREATED   DATE
);


-- Rights of a database user: 1 withholds the right.
CREATE TABLE ORBEX.USUARIO_DIREITO (
    USUARIO    VARCHAR2(30) NOT NULL PRIMARY KEY,
    NO_INSERT  NUMBER(1,0) DEFAULT 0,
    NO_UPDATE  NUMBER(1,0) DEFAULT 0,
    NO_DELETE  NUMBER(1,0) DEFAULT 0
);

-- The company's wording of raw error messages: the first PADRAO (a LIKE
-- pattern, case-sensitive) that the raw message matches, in PRIORIDADE order.
CREATE TABLE ORBEX.MENSAGEM_ERRO (
    ID_MENSAGEM_ERRO  NUMBER(9,0) NOT NULL PRIMARY KEY,
    PADRAO            VARCHAR2(400) NOT NULL,
    MENSAGEM          VARCHAR2(2000) NOT NULL,
    PRIORIDADE        NUMBER(4,0) DEFAULT 100
);

CREATE TABLE ORBEX.DB_SEQUENCE (
    SEQUENCE_OWNER  VARCHAR2(30) NOT NULL,
    SEQUENCE_NAME   VARCHAR2(30) NOT NULL,
    LAST_NUMBER     NUMBER(18,0) DEFAULT 0 NOT NULL,
    INCREMENT_BY    NUMBER(9,0) DEFAULT 1 NOT NULL,
    PRIMARY KEY (SEQUENCE_OWNER, SEQUENCE_NAME)
);

CREATE TABLE ORBEX.DB_ROLE (
    ROLE_NAME      VARCHAR2(30) NOT NULL PRIMARY KEY,
    PASSWORD_HASH  VARCHAR2(200)
);

CREATE TABLE ORBEX.DB_CLOCK (
    OFFSET_SECONDS NUMBER(12,3) DEFAULT 0
);
INSERT INTO ORBEX.DB_CLOCK (OFFSET_SECONDS) VALUES (0);

CREATE TABLE ORBEX.DB_SESSION_INIT (
    SEQ             NUMBER(9,0) NOT NULL PRIMARY KEY,
    STATEMENT_TEXT  CLOB NOT NULL
);

CREATE TABLE ORBEX.DB_ROUTINE (
    OWNER            VARCHAR2(30) NOT NULL,
    PACKAGE_NAME     VARCHAR2(30),
    ROUTINE_NAME     VARCHAR2(30) NOT NULL,
    ROUTINE_KIND     VARCHAR2(9) NOT NULL CHECK (ROUTINE_KIND IN ('FUNCTION', 'PROCEDURE')),
    PARAMETER_NAMES  VARCHAR2(400),
    BODY             CLOB NOT NULL
);
CREATE UNIQUE INDEX ORBEX.DB_ROUTINE_NAME ON DB_ROUTINE (OWNER, IFNULL(PACKAGE_NAME, ''), ROUTINE_NAME);

CREATE TABLE ORBEX.DB_TEMPORARY_TABLE (
    OWNER       VARCHAR2(30) NOT NULL,
    TABLE_NAME  VARCHAR2(30) NOT NULL UNIQUE,
    DEFINITION  CLOB NOT NULL,
    PRIMARY KEY (OWNER, TABLE_NAME)
);

-- Session parameters the host leaves for the plug-in (rows named '*BDE*...'),
-- private to the session that wrote them.
CREATE GLOBAL TEMPORARY TABLE ORBEX.ORBEX_SESSION (
    NAME     VARCHAR2(100) NOT NULL,
    C_VALUE  VARCHAR2(4000),
    N_VALUE  NUMBER(15,0),
    D_VALUE  DATE
) ON COMMIT PRESERVE ROWS;

INSERT INTO ORBEX.DB_ROLE (ROLE_NAME, PASSWORD_HASH) VALUES ('ORBEX_USER', NULL);

-- Per-session state of ORBEX.PKG_ORBEX: the session's current company.
INSERT INTO ORBEX.DB_SESSION_INIT (SEQ, STATEMENT_TEXT) VALUES
  (1, 'CREATE TEMP TABLE IF NOT EXISTS ORBEX_SESSAO_EMPRESA (CODIGO_EMPRESA NUMBER(4,0))');

-- Foreign keys between tables of two schema files. SQLite declares a key only
-- within one file (a trigger of one file cannot see another), so these keys
-- are temporary triggers that every connection creates for itself when it
-- starts: a temporary trigger may watch and read tables of any attached file.
-- They refuse what Oracle's declared key refuses, with its errors; a raw
-- SQLite connection that does not run these statements is not checked.
--   ORBEX_FIN.ESPECIE_TITULO.ID_TIPO_ALCADA    -> ORBEX_GER.TIPO_ALCADA
--   ORBEX_FIN.ESPECIE_TITULO.CODIGO_FORNECEDOR -> ORBEX_MAT.FORNECEDOR
INSERT INTO ORBEX.DB_SESSION_INIT (SEQ, STATEMENT_TEXT) VALUES
  (10, 'CREATE TEMP TRIGGER ESPECIE_TITULO_ID_TIPO_ALCADA_FK_INSERT BEFORE INSERT ON ORBEX_FIN.ESPECIE_TITULO
        WHEN NEW.ID_TIPO_ALCADA IS NOT NULL AND NOT EXISTS (SELECT 1 FROM ORBEX_GER.TIPO_ALCADA P WHERE P.ID_TIPO_ALCADA = NEW.ID_TIPO_ALCADA)
        BEGIN SELECT RAISE(ABORT, ''ORA-02291: integrity constraint (ORBEX_FIN.ESPECIE_TITULO_ID_TIPO_ALCADA_FK) violated - parent key not found''); END'),
  (11, 'CREATE TEMP TRIGGER ESPECIE_TITULO_ID_TIPO_ALCADA_FK_UPDATE BEFORE UPDATE OF ID_TIPO_ALCADA ON ORBEX_FIN.ESPECIE_TITULO
        WHEN NEW.ID_TIPO_ALCADA IS NOT NULL AND NOT EXISTS (SELECT 1 FROM ORBEX_GER.TIPO_ALCADA P WHERE P.ID_TIPO_ALCADA = NEW.ID_TIPO_ALCADA)
        BEGIN SELECT RAISE(ABORT, ''ORA-02291: integrity constraint (ORBEX_FIN.ESPECIE_TITULO_ID_TIPO_ALCADA_FK) violated - parent key not found''); END'),
  (12, 'CREATE TEMP TRIGGER ESPECIE_TITULO_ID_TIPO_ALCADA_FK_PARENT_DELETE BEFORE DELETE ON ORBEX_GER.TIPO_ALCADA
        WHEN EXISTS (SELECT 1 FROM ORBEX_FIN.ESPECIE_TITULO C WHERE C.ID_TIPO_ALCADA = OLD.ID_TIPO_ALCADA)
        BEGIN SELECT RAISE(ABORT, ''ORA-02292: integrity constraint (ORBEX_FIN.ESPECIE_TITULO_ID_TIPO_ALCADA_FK) violated - child record found''); END'),
  (13, 'CREATE TEMP TRIGGER ESPECIE_TITULO_ID_TIPO_ALCADA_FK_PARENT_UPDATE BEFORE UPDATE OF ID_TIPO_ALCADA ON ORBEX_GER.TIPO_ALCADA
        WHEN NEW.ID_TIPO_ALCADA IS NOT OLD.ID_TIPO_ALCADA AND EXISTS (SELECT 1 FROM ORBEX_FIN.ESPECIE_TITULO C WHERE C.ID_TIPO_ALCADA = OLD.ID_TIPO_ALCADA)
        BEGIN SELECT RAISE(ABORT, ''ORA-02292: integrity constraint (ORBEX_FIN.ESPECIE_TITULO_ID_TIPO_ALCADA_FK) violated - child record found''); END'),
  (14, 'CREATE TEMP TRIGGER ESPECIE_TITULO_CODIGO_FORNECEDOR_FK_INSERT BEFORE INSERT ON ORBEX_FIN.ESPECIE_TITULO
        WHEN NEW.CODIGO_FORNECEDOR IS NOT NULL AND NOT EXISTS (SELECT 1 FROM ORBEX_MAT.FORNECEDOR P WHERE P.CODIGO_FORNECEDOR = NEW.CODIGO_FORNECEDOR)
        BEGIN SELECT RAISE(ABORT, ''ORA-02291: integrity constraint (ORBEX_FIN.ESPECIE_TITULO_CODIGO_FORNECEDOR_FK) violated - parent key not found''); END'),
  (15, 'CREATE TEMP TRIGGER ESPECIE_TITULO_CODIGO_FORNECEDOR_FK_UPDATE BEFORE UPDATE OF CODIGO_FORNECEDOR ON ORBEX_FIN.ESPECIE_TITULO
        WHEN NEW.CODIGO_FORNECEDOR IS NOT NULL AND NOT EXISTS (SELECT 1 FROM ORBEX_MAT.FORNECEDOR P WHERE P.CODIGO_FORNECEDOR = NEW.CODIGO_FORNECEDOR)
        BEGIN SELECT RAISE(ABORT, ''ORA-02291: integrity constraint (ORBEX_FIN.ESPECIE_TITULO_CODIGO_FORNECEDOR_FK) violated - parent key not found''); END'),
  (16, 'CREATE TEMP TRIGGER ESPECIE_TITULO_CODIGO_FORNECEDOR_FK_PARENT_DELETE BEFORE DELETE ON ORBEX_MAT.FORNECEDOR
        WHEN EXISTS (SELECT 1 FROM ORBEX_FIN.ESPECIE_TITULO C WHERE C.CODIGO_FORNECEDOR = OLD.CODIGO_FORNECEDOR)
        BEGIN SELECT RAISE(ABORT, ''ORA-02292: integrity constraint (ORBEX_FIN.ESPECIE_TITULO_CODIGO_FORNECEDOR_FK) violated - child record found''); END'),
  (17, 'CREATE TEMP TRIGGER ESPECIE_TITULO_CODIGO_FORNECEDOR_FK_PARENT_UPDATE BEFORE UPDATE OF CODIGO_FORNECEDOR ON ORBEX_MAT.FORNECEDOR
        WHEN NEW.CODIGO_FORNECEDOR IS NOT OLD.CODIGO_FORNECEDOR AND EXISTS (SELECT 1 FROM ORBEX_FIN.ESPECIE_TITULO C WHERE C.CODIGO_FORNECEDOR = OLD.CODIGO_FORNECEDOR)
        BEGIN SELECT RAISE(ABORT, ''ORA-02292: integrity constraint (ORBEX_FIN.ESPECIE_TITULO_CODIGO_FORNECEDOR_FK) violated - child record found''); END');

INSERT INTO ORBEX.DB_ROUTINE (OWNER, PACKAGE_NAME, ROUTINE_NAME, ROUTINE_KIND, PARAMETER_NAMES, BODY) VALUES
  -- The session's NLS settings: the dialect's functions use fixed formats, so nothing is left to set.
  ('ORBEX', NULL, 'SET_NLS_PARAMETERS', 'PROCEDURE', NULL, 'NULL'),
  ('ORBEX', 'PKG_ORBEX', 'SET_EMPRESA', 'PROCEDURE', 'CODIGO_EMPRESA',
   'DELETE FROM TEMP.ORBEX_SESSAO_EMPRESA;
    INSERT INTO TEMP.ORBEX_SESSAO_EMPRESA (CODIGO_EMPRESA) VALUES (:CODIGO_EMPRESA)'),
  ('ORBEX', 'PKG_ORBEX', 'GET_EMPRESA', 'FUNCTION', NULL,
   'SELECT MAX(CODIGO_EMPRESA) FROM TEMP.ORBEX_SESSAO_EMPRESA'),
  ('ORBEX', 'PKG_ORBEX', 'GET_NO_INSERT', 'FUNCTION', NULL,
   'SELECT MAX(D.NO_INSERT) FROM ORBEX.USUARIO_DIREITO D WHERE D.USUARIO = USER'),
  ('ORBEX', 'PKG_ORBEX', 'GET_NO_UPDATE', 'FUNCTION', NULL,
   'SELECT MAX(D.NO_UPDATE) FROM ORBEX.USUARIO_DIREITO D WHERE D.USUARIO = USER'),
  ('ORBEX', 'PKG_ORBEX', 'GET_NO_DELETE', 'FUNCTION', NULL,
   'SELECT MAX(D.NO_DELETE) FROM ORBEX.USUARIO_DIREITO D WHERE D.USUARIO = USER'),
  ('ORBEX', 'PKG_ERRO', 'MENSAGEM_ERRO', 'FUNCTION', 'MENSAGEM',
   'NVL((SELECT M.MENSAGEM FROM ORBEX.MENSAGEM_ERRO M
          WHERE :MENSAGEM LIKE M.PADRAO
          ORDER BY M.PRIORIDADE, M.ID_MENSAGEM_ERRO LIMIT 1), :MENSAGEM)'),
  ('ORBEX_FIS', 'PKG_INCONSISTENCIA_CONTABIL', 'GRAVA_INCONSISTENCIA', 'PROCEDURE', NULL,
   'INSERT INTO ORBEX_FIS.INCONSISTENCIA_CONTABILIZACAO
           (CODIGO_EMPRESA, DATA, CHAVE, ESPECIE, DOCUMENTO, DESCRICAO_ERRO)
    SELECT P.CODIGO_EMPRESA, P.DATA, P.CHAVE, P.ESPECIE, P.DOCUMENTO, P.DESCRICAO_ERRO
      FROM ORBEX_FIS.INCONSISTENCIA_PENDENTE P
     WHERE P.USUARIO = USER
     ORDER BY P.ID_INCONSISTENCIA_PENDENTE;
    DELETE FROM ORBEX_FIS.INCONSISTENCIA_PENDENTE WHERE USUARIO = USER'),
  ('ORBEX_FIS', 'PKG_INCONSISTENCIA_CONTABIL', 'ZERA_INCONSISTENCIA', 'PROCEDURE', NULL,
   'DELETE FROM ORBEX_FIS.INCONSISTENCIA_PENDENTE WHERE USUARIO = USER');

-- ------------------------------------------------------------ ORBEX_FIS -----

CREATE TABLE ORBEX_FIS.EMPRESA (
    CODIGO_EMPRESA  NUMBER(4,0) NOT NULL PRIMARY KEY,
    RAZAO_SOCIAL    VARCHAR2(60) NOT NULL,
    NOME_FANTASIA   VARCHAR2(40),
    CGC             VARCHAR2(14),
    CIDADE          VARCHAR2(40),
    UF              VARCHAR2(2),
    LOGOTIPO        BLOB
);

-- The work table the accounting inconsistency report lists: private to the
-- session that filled it.
CREATE GLOBAL TEMPORARY TABLE ORBEX_FIS.INCONSISTENCIA_CONTABILIZACAO (
    CODIGO_EMPRESA  NUMBER(4,0),
    DATA            DATE,
    CHAVE           NUMBER(9,0),
    ESPECIE         VARCHAR2(30),
    DOCUMENTO       VARCHAR2(30),
    DESCRICAO_ERRO  VARCHAR2(4000)
) ON COMMIT PRESERVE ROWS;

-- Inconsistencies found by an online accounting posting that failed, in the
-- session that posted, until ORBEX_FIS.PKG_INCONSISTENCIA_CONTABIL moves them
-- to the work table (grava_inconsistencia) or drops them (zera_inconsistencia).
CREATE GLOBAL TEMPORARY TABLE ORBEX_FIS.INCONSISTENCIA_PENDENTE (
    ID_INCONSISTENCIA_PENDENTE  NUMBER(9,0) NOT NULL PRIMARY KEY,
    USUARIO                     VARCHAR2(30) NOT NULL,
    CODIGO_EMPRESA              NUMBER(4,0),
    DATA                        DATE,
    CHAVE                       NUMBER(9,0),
    ESPECIE                     VARCHAR2(30),
    DOCUMENTO                   VARCHAR2(30),
    DESCRICAO_ERRO              VARCHAR2(4000)
) ON COMMIT PRESERVE ROWS;

-- ------------------------------------------------------------ ORBEX_FIN -----

CREATE TABLE ORBEX_FIN.ESPECIE_TITULO (
    SEQUENCIAL_ESPECIE_TITULO       NUMBER(9,0) NOT NULL PRIMARY KEY,
    CODIGO_ESPECIE                  VARCHAR2(5) NOT NULL,
    DESCRICAO                       VARCHAR2(60),
    CONTABILIZAR                    VARCHAR2(1) DEFAULT '1' CHECK (CONTABILIZAR IN ('0', '1')),
    OBRIGATORIO_RATEIO_CUSTO_PAGAR  VARCHAR2(1) DEFAULT '0' CHECK (OBRIGATORIO_RATEIO_CUSTO_PAGAR IN ('0', '1')),
    REMESSA_BANCARIA                VARCHAR2(1) DEFAULT '0' CHECK (REMESSA_BANCARIA IN ('0', '1')),
    NECESSITA_APROVACAO             VARCHAR2(1) DEFAULT '0' CHECK (NECESSITA_APRO