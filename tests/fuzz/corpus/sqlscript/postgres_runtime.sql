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
-- Whole numbers exactly (without these they would pass through DOUBLE PRECISION).
CREATE FUNCTION ORBEX_RT.ORBEX_NUMBER(x INTEGER) RETURNS NUMERIC
LANGUAGE sql IMMUTABLE AS $$ SELECT CAST(x AS NUMERIC) $$;
CREATE FUNCTION ORBEX_RT.ORBEX_NUMBER(x BIGINT) RETURNS NUMERIC
LANGUAGE sql IMMUTABLE AS $$ SELECT CAST(x AS NUMERIC) $$;
CREATE FUNCTION ORBEX_RT.ORBEX_NUMBER(x TIMESTAMP) RETURNS NUMERIC
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
    RAISE EXCEPTION 'ORA-00932: inconsistent datatypes: expected NUMBER got DATE' USING ERRCODE = '42804';
END $$;

-- Arithmetic with text operands: the text is read as a number, as Oracle
-- reads it (ORA-01722 when it is not one). The emitter writes number
-- literals as NUMERIC and text literals through ORBEX_NUMBER; these cover
-- text columns.
CREATE FUNCTION ORBEX_RT.ORBEX_TEXT_ADD(a TEXT, b NUMERIC) RETURNS NUMERIC
LANGUAGE sql IMMUTABLE AS $$ SELECT ORBEX_RT.ORBEX_NUMBER(a) + b $$;
CREATE FUNCTION ORBEX_RT.ORBEX_TEXT_ADD(a NUMERIC, b TEXT) RETURNS NUMERIC
LANGUAGE sql IMMUTABLE AS $$ SELECT a + ORBEX_RT.ORBEX_NUMBER(b) $$;
CREATE FUNCTION ORBEX_RT.ORBEX_TEXT_ADD(a TEXT, b TEXT) RETURNS NUMERIC
LANGUAGE sql IMMUTABLE AS $$ SELECT ORBEX_RT.ORBEX_NUMBER(a) + ORBEX_RT.ORBEX_NUMBER(b) $$;
CREATE FUNCTION ORBEX_RT.ORBEX_TEXT_SUB(a TEXT, b NUMERIC) RETURNS NUMERIC
LANGUAGE sql IMMUTABLE AS $$ SELECT ORBEX_RT.ORBEX_NUMBER(a) - b $$;
CREATE FUNCTION ORBEX_RT.ORBEX_TEXT_SUB(a NUMERIC, b TEXT) RETURNS NUMERIC
LANGUAGE sql IMMUTABLE AS $$ SELECT a - ORBEX_RT.ORBEX_NUMBER(b) $$;
CREATE FUNCTION ORBEX_RT.ORBEX_TEXT_SUB(a TEXT, b TEXT) RETURNS NUMERIC
LANGUAGE sql IMMUTABLE AS $$ SELECT ORBEX_RT.ORBEX_NUMBER(a) - ORBEX_RT.ORBEX_NUMBER(b) $$;
CREATE FUNCTION ORBEX_RT.ORBEX_TEXT_MUL(a TEXT, b NUMERIC) RETURNS NUMERIC
LANGUAGE sql IMMUTABLE AS $$ SELECT ORBEX_RT.ORBEX_NUMBER(a) * b $$;
CREATE FUNCTION ORBEX_RT.ORBEX_TEXT_MUL(a NUMERIC, b TEXT) RETURNS NUMERIC
LANGUAGE sql IMMUTABLE AS $$ SELECT a * ORBEX_RT.ORBEX_NUMBER(b) $$;
CREATE FUNCTION ORBEX_RT.ORBEX_TEXT_MUL(a TEXT, b TEXT) RETURNS NUMERIC
LANGUAGE sql IMMUTABLE AS $$ SELECT ORBEX_RT.ORBEX_NUMBER(a) * ORBEX_RT.ORBEX_NUMBER(b) $$;
CREATE FUNCTION ORBEX_RT.ORBEX_TEXT_DIV(a TEXT, b NUMERIC) RETURNS NUMERIC
LANGUAGE sql IMMUTABLE AS $$ SELECT ORBEX_RT.ORBEX_NUMBER(a) / b $$;
CREATE FUNCTION ORBEX_RT.ORBEX_TEXT_DIV(a NUMERIC, b TEXT) RETURNS NUMERIC
LANGUAGE sql IMMUTABLE AS $$ SELECT a / ORBEX_RT.ORBEX_NUMBER(b) $$;
CREATE FUNCTION ORBEX_RT.ORBEX_TEXT_DIV(a TEXT, b TEXT) RETURNS NUMERIC
LANGUAGE sql IMMUTABLE AS $$ SELECT ORBEX_RT.ORBEX_NUMBER(a) / ORBEX_RT.ORBEX_NUMBER(b) $$;
CREATE OPERATOR ORBEX_RT.+ (LEFTARG = TEXT, RIGHTARG = NUMERIC, FUNCTION = ORBEX_RT.ORBEX_TEXT_ADD);
CREATE OPERATOR ORBEX_RT.+ (LEFTARG = NUMERIC, RIGHTARG = TEXT, FUNCTION = ORBEX_RT.ORBEX_TEXT_ADD);
CREATE OPERATOR ORBEX_RT.+ (LEFTARG = TEXT, RIGHTARG = TEXT, FUNCTION = ORBEX_RT.ORBEX_TEXT_ADD);
CREATE OPERATOR ORBEX_RT.- (LEFTARG = TEXT, RIGHTARG = NUMERIC, FUNCTION = ORBEX_RT.ORBEX_TEXT_SUB);
CREATE OPERATOR ORBEX_RT.- (LEFTARG = NUMERIC, RIGHTARG = TEXT, FUNCTION = ORBEX_RT.ORBEX_TEXT_SUB);
CREATE OPERATOR ORBEX_RT.- (LEFTARG = TEXT, RIGHTARG = TEXT, FUNCTION = ORBEX_RT.ORBEX_TEXT_SUB);
CREATE OPERATOR ORBEX_RT.* (LEFTARG = TEXT, RIGHTARG = NUMERIC, FUNCTION = ORBEX_RT.ORBEX_TEXT_MUL);
CREATE OPERATOR ORBEX_RT.* (LEFTARG = NUMERIC, RIGHTARG = TEXT, FUNCTION = ORBEX_RT.ORBEX_TEXT_MUL);
CREATE OPERATOR ORBEX_RT.* (LEFTARG = TEXT, RIGHTARG = TEXT, FUNCTION = ORBEX_RT.ORBEX_TEXT_MUL);
CREATE OPERATOR ORBEX_RT./ (LEFTARG = TEXT, RIGHTARG = NUMERIC, FUNCTION = ORBEX_RT.ORBEX_TEXT_DIV);
CREATE OPERATOR ORBEX_RT./ (LEFTARG = NUMERIC, RIGHTARG = TEXT, FUNCTION = ORBEX_RT.ORBEX_TEXT_DIV);
CREATE OPERATOR ORBEX_RT./ (LEFTARG = TEXT, RIGHTARG = TEXT, FUNCTION = ORBEX_RT.ORBEX_TEXT_DIV);

-- SUM of a text column adds its values as numbers.
CREATE FUNCTION ORBEX_RT.ORBEX_SUM_TEXT(total NUMERIC, x TEXT) RETURNS NUMERIC
LANGUAGE sql IMMUTABLE AS $$
    SELECT CASE WHEN x IS NULL THEN total ELSE COALESCE(total, 0) + ORBEX_RT.ORBEX_NUMBER(x) END
$$;
CREATE AGGREGATE ORBEX_RT.SUM(TEXT) (SFUNC = ORBEX_RT.ORBEX_SUM_TEXT, STYPE = NUMERIC);

-- CAST(x AS CHAR(n)): x blank-padded to n characters; ORA-25137 when longer.
CREATE FUNCTION ORBEX_RT.ORBEX_CAST_CHAR(x TEXT, n NUMERIC) RETURNS TEXT
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
    IF x IS NULL THEN RETURN NULL; END IF;
    IF length(x) > n THEN RAISE EXCEPTION 'ORA-25137: Data value out of range' USING ERRCODE = '22001'; END IF;
    RETURN x || repeat(' ', CAST(n AS INTEGER) - length(x));
END $$;
CREATE FUNCTION ORBEX_RT.ORBEX_CAST_CHAR(x NUMERIC, n NUMERIC) RETURNS TEXT
LANGUAGE sql IMMUTABLE AS $$ SELECT ORBEX_RT.ORBEX_CAST_CHAR(ORBEX_RT.ORBEX_TEXT(x), n) $$;
CREATE FUNCTION ORBEX_RT.ORBEX_CAST_CHAR(x TIMESTAMP, n NUMERIC) RETURNS TEXT
LANGUAGE sql IMMUTABLE AS $$ SELECT ORBEX_RT.ORBEX_CAST_CHAR(ORBEX_RT.ORBEX_TEXT(x), n) $$;

-- CAST(x AS INTEGER) and CAST(x AS NUMBER(p, s)): rounded half away from
-- zero to the scale; text that is not a number fails with ORA-01722.
CREATE FUNCTION ORBEX_RT.ORBEX_CAST_NUMBER(x NUMERIC, s NUMERIC) RETURNS NUMERIC
LANGUAGE sql IMMUTABLE AS $$ SELECT round(x, CAST(s AS INTEGER)) $$;
CREATE FUNCTION ORBEX_RT.ORBEX_CAST_NUMBER(x DOUBLE PRECISION, s NUMERIC) RETURNS NUMERIC
LANGUAGE sql IMMUTABLE AS $$ SELECT round(CAST(x AS NUMERIC), CAST(s AS INTEGER)) $$;
CREATE FUNCTION ORBEX_RT.ORBEX_CAST_NUMBER(x TEXT, s NUMERIC) RETURNS NUMERIC
LANGUAGE sql IMMUTABLE AS $$ SELECT round(ORBEX_RT.ORBEX_NUMBER(x), CAST(s AS INTEGER)) $$;

-- CAST(x AS VARCHAR2(n)): x as text; ORA-25137 when longer than n.
CREATE FUNCTION ORBEX_RT.ORBEX_CAST_VARCHAR(x TEXT, n NUMERIC) RETURNS TEXT
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
    IF length(x) > n THEN RAISE EXCEPTION 'ORA-25137: Data value out of range' USING ERRCODE = '22001'; END IF;
    RETURN NULLIF(x, '');
END $$;
CREATE FUNCTION ORBEX_RT.ORBEX_CAST_VARCHAR(x NUMERIC, n NUMERIC) RETURNS TEXT
LANGUAGE sql IMMUTABLE AS $$ SELECT ORBEX_RT.ORBEX_CAST_VARCHAR(ORBEX_RT.ORBEX_TEXT(x), n) $$;
CREATE FUNCTION ORBEX_RT.ORBEX_CAST_VARCHAR(x TIMESTAMP, n NUMERIC) RETURNS TEXT
LANGUAGE sql IMMUTABLE AS $$ SELECT ORBEX_RT.ORBEX_CAST_VARCHAR(ORBEX_RT.ORBEX_TEXT(x), n) $$;

-- GREATEST and LEAST: null when any argument is null.
CREATE FUNCTION ORBEX_RT.ORBEX_GREATEST(VARIADIC a ANYCOMPATIBLEARRAY) RETURNS ANYCOMPATIBLE
LANGUAGE sql IMMUTABLE AS $$
    SELECT CASE WHEN array_position(a, NULL) IS NULL THEN (SELECT max(v) FROM unnest(a) v) END
$$;
CREATE FUNCTION ORBEX_RT.ORBEX_LEAST(VARIADIC a ANYCOMPATIBLEARRAY) RETURNS ANYCOMPATIBLE
LANGUAGE sql IMMUTABLE AS $$
    SELECT CASE WHEN array_position(a, NULL) IS NULL THEN (SELECT min(v) FROM unnest(a) v) END
$$;

-- A constant divisor, checked while the rows are read: VOLATILE, so that the
-- planner does not compute it ahead (a query that reads no row divides
-- nothing, as in Oracle).
CREATE FUNCTION ORBEX_RT.ORBEX_DIVISOR(x NUMERIC) RETURNS NUMERIC
LANGUAGE plpgsql VOLATILE AS $$
BEGIN
    IF x = 0 THEN RAISE EXCEPTION 'ORA-01476: divisor is equal to zero' USING ERRCODE = '22012'; END IF;
    RETURN x;
END $$;

-- A row of a hierarchical query that is already among its ancestors
-- (`seen`: ",rank,rank,...,") is a loop.
CREATE FUNCTION ORBEX_RT.ORBEX_CONNECT_CHECK(seen TEXT, id BIGINT) RETURNS BOOLEAN
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
    IF position(',' || id || ',' IN seen) > 0 THEN
        RAISE EXCEPTION 'ORA-01436: CONNECT BY loop in user data';
    END IF;
    RETURN TRUE;
END $$;

CREATE FUNCTION ORBEX_RT.ORBEX_TO_CHAR(x NUMERIC) RETURNS TEXT
LANGUAGE sql IMMUTABLE AS $$ SELECT ORBEX_RT.ORBEX_TEXT(x) $$;
CREATE FUNCTION ORBEX_RT.ORBEX_TO_CHAR(x TEXT) RETURNS TEXT
LANGUAGE sql IMMUTABLE AS $$ SELECT x $$;
CREATE FUNCTION ORBEX_RT.ORBEX_TO_CHAR(x TIMESTAMP) RETURNS TEXT
LANGUAGE sql IMMUTABLE AS $$ SELECT ORBEX_RT.ORBEX_TEXT(x) $$;
-- A number in an Oracle format model: 9 0 , . G D V S B $ L, FM and MI;
-- anything else fails with ORA-01481. V (digits after it are decimals
-- shifted into the integer part) is done here: the value is multiplied and
-- formatted with the V removed. A number too wide for the model shows as one
-- '#' more than the model has positions, as Oracle shows it.
CREATE FUNCTION ORBEX_RT.ORBEX_TO_CHAR(x NUMERIC, fmt TEXT) RETURNS TEXT
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    elements TEXT := regexp_replace(upper(fmt), 'FM|MI', '', 'g');
    r TEXT;
BEGIN
    IF x IS NULL OR fmt IS NULL THEN RETURN NULL; END IF;
    IF elements !~ '^[SB$L90,G.DV]*$' OR elements !~ '[90]' THEN
        RAISE EXCEPTION 'ORA-01481: invalid number format model ''%''', fmt USING ERRCODE = '22023';
    END IF;
    IF position('V' IN upper(fmt)) > 0 THEN
        r := to_char(round(x * power(10::NUMERIC, length(fmt) - position('V' IN upper(fmt)))),
                     regexp_replace(fmt, '[Vv]', ''));
    ELSE
        r := to_char(x, fmt);
    END IF;
    IF position('#' IN r) > 0 THEN
        RETURN repeat('#', length(regexp_replace(elements, '[^90,G.DV]', '', 'g')) + 1);
    END IF;
    RETURN r;
END $$;
-- The decimal and group characters of an NLS parameter string
-- ("NLS_NUMERIC_CHARACTERS = ',.'"); ORA-12702 when it is malformed.
CREATE FUNCTION ORBEX_RT.ORBEX_NUMERIC_CHARACTERS(nls TEXT) RETURNS TEXT[]
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    k INTEGER := position('NLS_NUMERIC_CHARACTERS' IN upper(nls));
    rest TEXT;
    q INTEGER;
    d TEXT;
    g TEXT;
BEGIN
    IF nls IS NULL OR k = 0 THEN RETURN ARRAY['.', ',']; END IF;
    rest := substr(nls, k + length('NLS_NUMERIC_CHARACTERS'));
    IF position('=' IN rest) = 0 THEN
        RAISE EXCEPTION 'ORA-12702: invalid NLS parameter string used in SQL function' USING ERRCODE = '22023';
    END IF;
    rest := substr(rest, position('=' IN rest));
    q := position('''' IN rest);
    IF q = 0 OR substr(rest, q + 3, 1) <> '''' THEN
        RAISE EXCEPTION 'ORA-12702: invalid NLS parameter string used in SQL function' USING ERRCODE = '22023';
    END IF;
    d := substr(rest, q + 1, 1);
    g := substr(rest, q + 2, 1);
    IF d = g OR d ~ '[0-9+<>-]' OR g ~ '[0-9]' THEN
        RAISE EXCEPTION 'ORA-12702: invalid NLS parameter string used in SQL function' USING ERRCODE = '22023';
    END IF;
    RETURN ARRAY[d, g];
END $$;
-- With an NLS parameter string: D and G are its characters; a '.' or ','
-- written in the model stays as written.
CREATE FUNCTION ORBEX_RT.ORBEX_TO_CHAR(x NUMERIC, fmt TEXT, nls TEXT) RETURNS TEXT
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    chars TEXT[] := ORBEX_RT.ORBEX_NUMERIC_CHARACTERS(nls);
    r TEXT := ORBEX_RT.ORBEX_TO_CHAR(x, fmt);
    up TEXT := upper(fmt);
BEGIN
    IF position('D' IN up) > 0 AND position('G' IN up) > 0 THEN
        RETURN translate(r, '.,', chars[1] || chars[2]);
    ELSIF position('D' IN up) > 0 THEN
        RETURN translate(r, '.', chars[1]);
    ELSIF position('G' IN up) > 0 THEN
        RETURN translate(r, ',', chars[2]);
    END IF;
    RETURN r;
END $$;

-- Dates in an Oracle format model, with Portuguese month and day names
-- (MONTH, MON, DAY, DY in the letter case written), FM switching the padding
-- off and on, and ORA-01821 for letters that are no element. A model of
-- numeric elements only goes to to_char as it is.
CREATE FUNCTION ORBEX_RT.ORBEX_DIGITS(v BIGINT, width INTEGER, fm BOOLEAN) RETURNS TEXT
LANGUAGE sql IMMUTABLE AS $$
    SELECT CASE WHEN fm OR length(CAST(v AS TEXT)) >= width THEN CAST(v AS TEXT)
                ELSE lpad(CAST(v AS TEXT), width, '0') END
$$;
CREATE FUNCTION ORBEX_RT.ORBEX_IN_CASE(name TEXT, element TEXT) RETURNS TEXT
LANGUAGE sql IMMUTABLE AS $$
    SELECT CASE WHEN substr(element, 1, 1) ~ '[A-Z]' AND substr(element, 2, 1) ~ '[A-Z]' THEN name
                WHEN substr(element, 1, 1) !~ '[A-Z]' THEN lower(name)
                ELSE upper(substr(name, 1, 1)) || lower(substr(name, 2)) END
$$;
CREATE FUNCTION ORBEX_RT.ORBEX_FORMAT_DATE(x TIMESTAMP, fmt TEXT) RETURNS TEXT
LANGUAGE plpgsql IMMUTABLE STRICT AS $$
DECLARE
    months CONSTANT TEXT[] := ARRAY['JANEIRO', 'FEVEREIRO', 'MARÇO', 'ABRIL', 'MAIO', 'JUNHO', 'JULHO', 'AGOSTO',
                                    'SETEMBRO', 'OUTUBRO', 'NOVEMBRO', 'DEZEMBRO'];
    months_short CONSTANT TEXT[] := ARRAY['JAN', 'FEV', 'MAR', 'ABR', 'MAI', 'JUN', 'JUL', 'AGO', 'SET', 'OUT',
                                          'NOV', 'DEZ'];
    days CONSTANT TEXT[] := ARRAY['DOMINGO', 'SEGUNDA-FEIRA', 'TERÇA-FEIRA', 'QUARTA-FEIRA', 'QUINTA-FEIRA',
                                  'SEXTA-FEIRA', 'SÁBADO'];
    days_short CONSTANT TEXT[] := ARRAY['DOM', 'SEG', 'TER', 'QUA', 'QUI', 'SEX', 'SÁB'];
    elements CO