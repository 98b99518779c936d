-- The runtime of the server backend (PostgreSQL): the functions and operators
-- through which the engine's translation of the system's Oracle SQL runs, in
-- the schema ORBEX_RT. Run first when a database is created (schema.sql and
-- demo.sql follow in the same transaction).
--
-- The PostgreSQL emitter writes Oracle's built-ins either as PostgreSQL's own
-- functions or as the ORBEX_... functions below; the session puts ORBEX_RT on
-- its search path before pg_catalog, so that the operators below (date plus
-- days, date minus date in days, LIKE on numbers) take the place of
-- PostgreSQL's own for the same operand types, as Oracle reads them.

-- Bodies refer to tables that schema.sql creates next.
SET LOCAL check_function_bodies = off;

CREATE SCHEMA ORBEX_RT;

-- Started on every new connection by the engine: names the session's Oracle
-- user (USER), sets the search path (the user's schema first, as Oracle
-- resolves unqualified names) and creates the connection's own tables.
CREATE FUNCTION ORBEX_RT.ORBEX_SESSION_START(p_user TEXT) RETURNS INTEGER
LANGUAGE plpgsql AS $$
DECLARE
    path TEXT := 'orbex, orbex_fin, orbex_fis, orbex_mat, orbex_ger, orbex_rh, orbex_rt, pg_catalog';
BEGIN
    PERFORM set_config('orbex.user', upper(p_user), false);
    IF lower(p_user) NOT IN ('orbex', 'orbex_fin', 'orbex_fis', 'orbex_mat', 'orbex_ger', 'orbex_rh')
       AND EXISTS (SELECT 1 FROM pg_namespace WHERE nspname = lower(p_user)) THEN
        path := quote_ident(lower(p_user)) || ', ' || path;
    END IF;
    PERFORM set_config('search_path', path, false);
    -- The session's current company (ORBEX.PKG_ORBEX).
    CREATE TEMP TABLE IF NOT EXISTS ORBEX_SESSAO_EMPRESA (CODIGO_EMPRESA NUMERIC(4,0));
    -- Rows left by a connection that ended without cleaning up.
    DELETE FROM ORBEX.ORBEX_SESSION_DATA D
     WHERE D.PID = pg_backend_pid() OR NOT EXISTS (SELECT 1 FROM pg_stat_activity A WHERE A.PID = D.PID);
    DELETE FROM ORBEX_FIS.INCONSISTENCIA_CONTABILIZACAO_DATA D
     WHERE D.PID = pg_backend_pid() OR NOT EXISTS (SELECT 1 FROM pg_stat_activity A WHERE A.PID = D.PID);
    RETURN 1;
END $$;

CREATE FUNCTION ORBEX_RT.ORBEX_USER() RETURNS TEXT
LANGUAGE sql STABLE AS $$ SELECT COALESCE(current_setting('orbex.user', true), 'ORBEX') $$;

CREATE FUNCTION ORBEX_RT.ORBEX_SYSDATE() RETURNS TIMESTAMP(0)
LANGUAGE sql STABLE AS $$
    SELECT CAST(LOCALTIMESTAMP + COALESCE((SELECT MAX(OFFSET_SECONDS) FROM ORBEX.DB_CLOCK), 0) * INTERVAL '1 second'
                AS TIMESTAMP(0))
$$;

-- Values as text as Oracle shows them: numbers without trailing zeros, dates
-- "DD/MM/YYYY" (with the time when it is not midnight).
CREATE FUNCTION ORBEX_RT.ORBEX_TEXT(x NUMERIC) RETURNS TEXT
LANGUAGE sql IMMUTABLE AS $$ SELECT regexp_replace(CAST(trim_scale(x) AS TEXT), '^(-?)0\.', '\1.') $$;
CREATE FUNCTION ORBEX_RT.ORBEX_TEXT(x DOUBLE PRECISION) RETURNS TEXT
LANGUAGE sql IMMUTABLE AS $$ SELECT CAST(x AS TEXT) $$;
CREATE FUNCTION ORBEX_RT.ORBEX_TEXT(x TEXT) RETURNS TEXT
LANGUAGE sql IMMUTABLE AS $$ SELECT x $$;
CREATE FUNCTION ORBEX_RT.ORBEX_TEXT(x TIMESTAMP) RETURNS TEXT
LANGUAGE sql IMMUTABLE AS $$
    SELECT to_char(x, CASE WHEN x = date_trunc('day', x) THEN 'DD/MM/YYYY' ELSE 'DD/MM/YYYY HH24:MI:SS' END)
$$;

CREATE FUNCTION ORBEX_RT.ORBEX_NUMBER(x TEXT) RETURNS NUMERIC
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
    RETURN CAST(btrim(x) AS NUMERIC);
EXCEPTION WHEN invalid_text_representation THEN
    RAISE EXCEPTION 'ORA-01722: invalid number' USING ERRCODE = '22018';
END $$;
CREATE FUNCTION ORBEX_RT.ORBEX_NUMBER(x NUMERIC) RETURNS NUMERIC
LANGUAGE sql IMMUTABLE AS $$ SELECT x $$;
CREATE FUNCTION ORBEX_RT.ORBEX_NUMBER(x DOUBLE PRECISION) RETURNS NUMERIC
LANGUAGE sql IMMUTABLE AS $$ SELECT CAST(x AS NUMERIC) $$;

CREATE FUNCTION ORBEX_RT.ORBEX_TO_CHAR(x NUMERIC) RETURNS TEXT
LANGUAGE sql IMMUTABLE AS $$ SELECT ORBEX_RT.ORBEX_TEXT(x) $$;
CREATE FUNCTION ORBEX_RT.ORBEX_TO_CHAR(x TEXT) RETURNS TEXT
LANGUAGE sql IMMUTABLE AS $$ SELECT x $$;
CREATE FUNCTION ORBEX_RT.ORBEX_TO_CHAR(x TIMESTAMP) RETURNS TEXT
LANGUAGE sql IMMUTABLE AS $$ SELECT ORBEX_RT.ORBEX_TEXT(x) $$;
-- A number in an Oracle format model. V (digits after it are decimals
-- shifted into the integer part) is done here: the value is multiplied and
-- formatted with the V removed.
CREATE FUNCTION ORBEX_RT.ORBEX_TO_CHAR(x NUMERIC, fmt TEXT) RETURNS TEXT
LANGUAGE sql IMMUTABLE AS $$
    SELECT CASE WHEN position('V' IN upper(fmt)) > 0
                THEN to_char(round(x * power(10::NUMERIC, length(fmt) - position('V' IN upper(fmt)))),
                             regexp_replace(fmt, '[Vv]', ''))
                ELSE to_char(x, fmt) END
$$;
CREATE FUNCTION ORBEX_RT.ORBEX_TO_CHAR(x TIMESTAMP, fmt TEXT) RETURNS TEXT
LANGUAGE sql IMMUTABLE AS $$ SELECT to_char(x, fmt) $$;
CREATE FUNCTION ORBEX_RT.ORBEX_TO_CHAR(x NUMERIC, fmt TEXT, nls TEXT) RETURNS TEXT
LANGUAGE sql IMMUTABLE AS $$ SELECT ORBEX_RT.ORBEX_TO_CHAR(x, fmt) $$;
CREATE FUNCTION ORBEX_RT.ORBEX_TO_CHAR(x TIMESTAMP, fmt TEXT, nls TEXT) RETURNS TEXT
LANGUAGE sql IMMUTABLE AS $$ SELECT to_char(x, fmt) $$;

CREATE FUNCTION ORBEX_RT.ORBEX_TO_DATE(x TEXT) RETURNS TIMESTAMP(0)
LANGUAGE sql STABLE AS $$ SELECT CAST(CAST(x AS TIMESTAMP) AS TIMESTAMP(0)) $$;
CREATE FUNCTION ORBEX_RT.ORBEX_TO_DATE(x TEXT, fmt TEXT) RETURNS TIMESTAMP(0)
LANGUAGE sql STABLE AS $$ SELECT CAST(to_timestamp(x, fmt) AS TIMESTAMP(0)) $$;
CREATE FUNCTION ORBEX_RT.ORBEX_TO_DATE(x TIMESTAMP) RETURNS TIMESTAMP(0)
LANGUAGE sql STABLE AS $$ SELECT CAST(x AS TIMESTAMP(0)) $$;
CREATE FUNCTION ORBEX_RT.ORBEX_TO_DATE(x TIMESTAMP, fmt TEXT) RETURNS TIMESTAMP(0)
LANGUAGE sql STABLE AS $$ SELECT CAST(x AS TIMESTAMP(0)) $$;

-- SUBSTR as Oracle: position 0 is 1, a negative position counts from the end.
CREATE FUNCTION ORBEX_RT.ORBEX_SUBSTR(s TEXT, p NUMERIC, n NUMERIC DEFAULT NULL) RETURNS TEXT
LANGUAGE sql IMMUTABLE AS $$
    SELECT NULLIF(CASE
        WHEN s IS NULL OR p IS NULL THEN NULL
        WHEN n IS NOT NULL AND n < 1 THEN NULL
        WHEN p >= 0 THEN substr(s, GREATEST(CAST(trunc(p) AS INTEGER), 1),
                                COALESCE(CAST(trunc(n) AS INTEGER), 2147483647 - GREATEST(CAST(trunc(p) AS INTEGER), 1)))
        WHEN -p > length(s) THEN NULL
        ELSE substr(s, length(s) + CAST(trunc(p) AS INTEGER) + 1,
                    COALESCE(CAST(trunc(n) AS INTEGER), 2147483647 - length(s)))
    END, '')
$$;

CREATE FUNCTION ORBEX_RT.ORBEX_INSTR(s TEXT, t TEXT, p NUMERIC DEFAULT 1, occurrence NUMERIC DEFAULT 1) RETURNS NUMERIC
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    pos INTEGER := CAST(p AS INTEGER);
    found INTEGER := 0;
    k INTEGER;
BEGIN
    IF s IS NULL OR t IS NULL OR p IS NULL THEN RETURN NULL; END IF;
    IF pos > 0 THEN
        FOR k IN pos .. length(s) - length(t) + 1 LOOP
            IF substr(s, k, length(t)) = t THEN
                found := found + 1;
                IF found = occurrence THEN RETURN k; END IF;
            END IF;
        END LOOP;
    ELSIF pos < 0 THEN
        FOR k IN REVERSE length(s) + pos + 1 .. 1 LOOP
            IF substr(s, k, length(t)) = t THEN
                found := found + 1;
                IF found = occurrence THEN RETURN k; END IF;
            END IF;
        END LOOP;
    END IF;
    RETURN 0;
END $$;

-- MOD(x, 0) is x.
CREATE FUNCTION ORBEX_RT.ORBEX_MOD(a NUMERIC, b NUMERIC) RETURNS NUMERIC
LANGUAGE sql IMMUTABLE AS $$ SELECT CASE WHEN b = 0 THEN a ELSE mod(a, b) END $$;

CREATE FUNCTION ORBEX_RT.ORBEX_TRUNC(x NUMERIC, n NUMERIC DEFAULT 0) RETURNS NUMERIC
LANGUAGE sql IMMUTABLE AS $$ SELECT trunc(x, CAST(n AS INTEGER)) $$;
CREATE FUNCTION ORBEX_RT.ORBEX_TRUNC(x TIMESTAMP) RETURNS TIMESTAMP(0)
LANGUAGE sql IMMUTABLE AS $$ SELECT date_trunc('day', x) $$;
CREATE FUNCTION ORBEX_RT.ORBEX_TRUNC(x TIMESTAMP, fmt TEXT) RETURNS TIMESTAMP(0)
LANGUAGE sql IMMUTABLE AS $$
    SELECT date_trunc(CASE upper(fmt) WHEN 'MM' THEN 'month' WHEN 'MON' THEN 'month' WHEN 'MONTH' THEN 'month'
                                      WHEN 'YYYY' THEN 'year' WHEN 'YEAR' THEN 'year' WHEN 'Y' THEN 'year'
                                      WHEN 'HH' THEN 'hour' WHEN 'HH24' THEN 'hour' WHEN 'MI' THEN 'minute'
                                      ELSE 'day' END, x)
$$;
CREATE FUNCTION ORBEX_RT.ORBEX_ROUND(x NUMERIC, n NUMERIC DEFAULT 0) RETURNS NUMERIC
LANGUAGE sql IMMUTABLE AS $$ SELECT round(x, CAST(n AS INTEGER)) $$;
CREATE FUNCTION ORBEX_RT.ORBEX_ROUND(x TIMESTAMP) RETURNS TIMESTAMP(0)
LANGUAGE sql IMMUTABLE AS $$ SELECT date_trunc('day', x + INTERVAL '12 hours') $$;

CREATE FUNCTION ORBEX_RT.ORBEX_ADD_MONTHS(d TIMESTAMP, n NUMERIC) RETURNS TIMESTAMP(0)
LANGUAGE sql IMMUTABLE AS $$
    SELECT CASE WHEN d + INTERVAL '1 day' >= date_trunc('month', d) + INTERVAL '1 month' -- the month's last day
                THEN date_trunc('month', d) + CAST(trunc(n) + 1 AS INTEGER) * INTERVAL '1 month' - INTERVAL '1 day'
                     + (d OPERATOR(pg_catalog.-) date_trunc('day', d))
                ELSE d + CAST(trunc(n) AS INTEGER) * INTERVAL '1 month' END
$$;
CREATE FUNCTION ORBEX_RT.ORBEX_LAST_DAY(d TIMESTAMP) RETURNS TIMESTAMP(0)
LANGUAGE sql IMMUTABLE AS $$
    SELECT date_trunc('month', d) + INTERVAL '1 month' - INTERVAL '1 day' + (d OPERATOR(pg_catalog.-) date_trunc('day', d))
$$;
CREATE FUNCTION ORBEX_RT.ORBEX_MONTHS_BETWEEN(a TIMESTAMP, b TIMESTAMP) RETURNS NUMERIC
LANGUAGE sql IMMUTABLE AS $$
    SELECT CASE WHEN extract(day FROM a) = extract(day FROM b)
                  OR (a + INTERVAL '1 day' >= date_trunc('month', a) + INTERVAL '1 month'
                      AND b + INTERVAL '1 day' >= date_trunc('month', b) + INTERVAL '1 month')
                THEN CAST((extract(year FROM a) - extract(year FROM b)) * 12 + extract(month FROM a) - extract(month FROM b) AS NUMERIC)
                ELSE CAST((extract(year FROM a) - extract(year FROM b)) * 12 + extract(month FROM a) - extract(month FROM b)
                     + (extract(epoch FROM (a OPERATOR(pg_catalog.-) date_trunc('month', a))) - extract(epoch FROM (b OPERATOR(pg_catalog.-) date_trunc('month', b)))) / (31 * 86400.0) AS NUMERIC)
           END
$$;

-- Date arithmetic in days, as Oracle counts it.
CREATE FUNCTION ORBEX_RT.ORBEX_DATE_PLUS(d TIMESTAMP, n NUMERIC) RETURNS TIMESTAMP(0)
LANGUAGE sql IMMUTABLE AS $$ SELECT CAST(d + n * INTERVAL '1 day' AS TIMESTAMP(0)) $$;
CREATE FUNCTION ORBEX_RT.ORBEX_DATE_PLUS(n NUMERIC, d TIMESTAMP) RETURNS TIMESTAMP(0)
LANGUAGE sql IMMUTABLE AS $$ SELECT CAST(d + n * INTERVAL '1 day' AS TIMESTAMP(0)) $$;
CREATE FUNCTION ORBEX_RT.ORBEX_DATE_PLUS(a NUMERIC, b NUMERIC) RETURNS NUMERIC
LANGUAGE sql IMMUTABLE AS $$ SELECT a + b $$;
CREATE FUNCTION ORBEX_RT.ORBEX_DATE_MINUS(d TIMESTAMP, n NUMERIC) RETURNS TIMESTAMP(0)
LANGUAGE sql IMMUTABLE AS $$ SELECT CAST(d - n * INTERVAL '1 day' AS TIMESTAMP(0)) $$;
CREATE FUNCTION ORBEX_RT.ORBEX_DATE_MINUS(a TIMESTAMP, b TIMESTAMP) RETURNS NUMERIC
LANGUAGE sql IMMUTABLE AS $$ SELECT CAST(extract(epoch FROM (a OPERATOR(pg_catalog.-) b)) / 86400 AS NUMERIC) $$;
CREATE FUNCTION ORBEX_RT.ORBEX_DATE_MINUS(a NUMERIC, b NUMERIC) RETURNS NUMERIC
LANGUAGE sql IMMUTABLE AS $$ SELECT a - b $$;

CREATE OPERATOR ORBEX_RT.+ (LEFTARG = TIMESTAMP, RIGHTARG = NUMERIC, FUNCTION = ORBEX_RT.ORBEX_DATE_PLUS);
CREATE OPERATOR ORBEX_RT.+ (LEFTARG = NUMERIC, RIGHTARG = TIMESTAMP, FUNCTION = ORBEX_RT.ORBEX_DATE_PLUS);
CREATE OPERATOR ORBEX_RT.- (LEFTARG = TIMESTAMP, RIGHTARG = NUMERIC, FUNCTION = ORBEX_RT.ORBEX_DATE_MINUS);
CREATE OPERATOR ORBEX_RT.- (LEFTARG = TIMESTAMP, RIGHTARG = TIMESTAMP, FUNCTION = ORBEX_RT.ORBEX_DATE_MINUS);

-- LIKE on a number compares its text, as Oracle converts it.
CREATE FUNCTION ORBEX_RT.ORBEX_LIKE(x NUMERIC, p TEXT) RETURNS BOOLEAN
LANGUAGE sql IMMUTABLE AS $$ SELECT ORBEX_RT.ORBEX_TEXT(x) LIKE p $$;
CREATE FUNCTION ORBEX_RT.ORBEX_NOT_LIKE(x NUMERIC, p TEXT) RETURNS BOOLEAN
LANGUAGE sql IMMUTABLE AS $$ SELECT ORBEX_RT.ORBEX_TEXT(x) NOT LIKE p $$;
CREATE OPERATOR ORBEX_RT.~~ (LEFTARG = NUMERIC, RIGHTARG = TEXT, FUNCTION = ORBEX_RT.ORBEX_LIKE);
CREATE OPERATOR ORBEX_RT.!~~ (LEFTARG = NUMERIC, RIGHTARG = TEXT, FUNCTION = ORBEX_RT.ORBEX_NOT_LIKE);

-- SET ROLE name [IDENTIFIED BY password]: the role must exist (ORBEX.DB_ROLE)
-- and the digest of the password given must match the stored one.
CREATE FUNCTION ORBEX_RT.ORBEX_SET_ROLE(p_role TEXT, p_hash TEXT) RETURNS INTEGER
LANGUAGE plpgsql AS $$
DECLARE
    stored TEXT;
    found BOOLEAN;
BEGIN
    SELECT R.PASSWORD_HASH, TRUE INTO stored, found FROM ORBEX.DB_ROLE R WHERE R.ROLE_NAME = upper(p_role);
    IF found IS NULL THEN
        RAISE EXCEPTION 'ORA-01919: role ''%'' does not exist', upper(p_role);
    END IF;
    IF stored IS NOT NULL AND stored IS DISTINCT FROM p_hash THEN
        RAISE EXCEPTION 'ORA-01979: missing or invalid password for role ''%''', upper(p_role);
    END IF;
    PERFORM set_config('orbex.role', upper(p_role), false);
    RETURN 1;
END $$;
