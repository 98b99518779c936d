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

-- A constant argument of a call that may fail, handed over while the rows
-- are read: VOLATILE, so that the planner does not compute the call ahead (a
-- query that reads no row computes nothing, as in Oracle).
CREATE FUNCTION ORBEX_RT.ORBEX_LATE(x TEXT) RETURNS TEXT
LANGUAGE plpgsql VOLATILE AS $$ BEGIN RETURN x; END $$;
CREATE FUNCTION ORBEX_RT.ORBEX_LATE(x NUMERIC) RETURNS NUMERIC
LANGUAGE plpgsql VOLATILE AS $$ BEGIN RETURN x; END $$;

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
    elements CONSTANT TEXT[] := ARRAY['SYYYY', 'SSSSS', 'MONTH', 'A.M.', 'P.M.', 'YYYY', 'IYYY', 'RRRR', 'HH24',
                                      'HH12', 'YYY', 'DDD', 'DAY', 'MON', 'YY', 'RR', 'MM', 'DD', 'DY', 'HH', 'MI',
                                      'SS', 'AM', 'PM', 'FM', 'FX', 'CC', 'WW', 'Y', 'D', 'Q', 'W', 'J'];
    up TEXT := upper(fmt);
    n INTEGER := length(fmt);
    i INTEGER := 1;
    out TEXT := '';
    fm BOOLEAN := FALSE;
    e TEXT;
    cand TEXT;
    w TEXT;
    c TEXT;
    q INTEGER;
    yr INTEGER := CAST(extract(year FROM x) AS INTEGER);
    mo INTEGER := CAST(extract(month FROM x) AS INTEGER);
    dd INTEGER := CAST(extract(day FROM x) AS INTEGER);
    hh INTEGER := CAST(extract(hour FROM x) AS INTEGER);
    mi INTEGER := CAST(extract(minute FROM x) AS INTEGER);
    ss INTEGER := CAST(floor(extract(second FROM x)) AS INTEGER);
    dow INTEGER := CAST(extract(dow FROM x) AS INTEGER);
    doy INTEGER := CAST(extract(doy FROM x) AS INTEGER);
    name TEXT;
BEGIN
    IF fmt ~ '^(YYYY|MM|DD|HH24|MI|SS|[-/:.,; ])*$' THEN RETURN to_char(x, fmt); END IF;
    WHILE i <= n LOOP
        c := substr(fmt, i, 1);
        IF c = '"' THEN
            q := position('"' IN substr(fmt, i + 1));
            IF q = 0 THEN RAISE EXCEPTION 'ORA-01821: date format not recognized' USING ERRCODE = '22007'; END IF;
            out := out || substr(fmt, i + 1, q - 1);
            i := i + q + 1;
            CONTINUE;
        END IF;
        e := NULL;
        FOREACH cand IN ARRAY elements LOOP
            IF substr(up, i, length(cand)) = cand THEN
                e := cand;
                EXIT;
            END IF;
        END LOOP;
        IF e IS NULL THEN
            IF c ~ '[A-Za-z]' THEN
                RAISE EXCEPTION 'ORA-01821: date format not recognized: ''%''', fmt USING ERRCODE = '22007';
            END IF;
            out := out || c;
            i := i + 1;
            CONTINUE;
        END IF;
        w := substr(fmt, i, length(e));
        i := i + length(e);
        CASE e
        WHEN 'FM' THEN fm := NOT fm;
        WHEN 'FX' THEN NULL;
        WHEN 'YYYY', 'SYYYY', 'IYYY', 'RRRR' THEN out := out || ORBEX_RT.ORBEX_DIGITS(yr, 4, fm);
        WHEN 'YYY' THEN out := out || ORBEX_RT.ORBEX_DIGITS(yr % 1000, 3, fm);
        WHEN 'YY', 'RR' THEN out := out || ORBEX_RT.ORBEX_DIGITS(yr % 100, 2, fm);
        WHEN 'Y' THEN out := out || ORBEX_RT.ORBEX_DIGITS(yr % 10, 1, fm);
        WHEN 'CC' THEN out := out || ORBEX_RT.ORBEX_DIGITS((yr + 99) / 100, 2, fm);
        WHEN 'Q' THEN out := out || ORBEX_RT.ORBEX_DIGITS((mo + 2) / 3, 1, fm);
        WHEN 'MM' THEN out := out || ORBEX_RT.ORBEX_DIGITS(mo, 2, fm);
        WHEN 'MON' THEN out := out || ORBEX_RT.ORBEX_IN_CASE(months_short[mo], w);
        WHEN 'MONTH' THEN
            name := ORBEX_RT.ORBEX_IN_CASE(months[mo], w);
            IF NOT fm THEN name := name || repeat(' ', GREATEST(0, 9 - length(name))); END IF;
            out := out || name;
        WHEN 'DD' THEN out := out || ORBEX_RT.ORBEX_DIGITS(dd, 2, fm);
        WHEN 'DDD' THEN out := out || ORBEX_RT.ORBEX_DIGITS(doy, 3, fm);
        WHEN 'D' THEN out := out || ORBEX_RT.ORBEX_DIGITS(dow + 1, 1, fm);
        WHEN 'DY' THEN out := out || ORBEX_RT.ORBEX_IN_CASE(days_short[dow + 1], w);
        WHEN 'DAY' THEN
            name := ORBEX_RT.ORBEX_IN_CASE(days[dow + 1], w);
            IF NOT fm THEN name := name || repeat(' ', GREATEST(0, 13 - length(name))); END IF;
            out := out || name;
        WHEN 'WW' THEN out := out || ORBEX_RT.ORBEX_DIGITS((doy - 1) / 7 + 1, 2, fm);
        WHEN 'W' THEN out := out || ORBEX_RT.ORBEX_DIGITS((dd - 1) / 7 + 1, 1, fm);
        WHEN 'J' THEN out := out || ORBEX_RT.ORBEX_DIGITS(CAST(to_char(x, 'J') AS BIGINT), 7, fm);
        WHEN 'HH24' THEN out := out || ORBEX_RT.ORBEX_DIGITS(hh, 2, fm);
        WHEN 'HH', 'HH12' THEN
            out := out || ORBEX_RT.ORBEX_DIGITS(CASE WHEN hh % 12 = 0 THEN 12 ELSE hh % 12 END, 2, fm);
        WHEN 'MI' THEN out := out || ORBEX_RT.ORBEX_DIGITS(mi, 2, fm);
        WHEN 'SS' THEN out := out || ORBEX_RT.ORBEX_DIGITS(ss, 2, fm);
        WHEN 'SSSSS' THEN out := out || ORBEX_RT.ORBEX_DIGITS(hh * 3600 + mi * 60 + ss, 5, fm);
        WHEN 'AM', 'PM' THEN out := out || ORBEX_RT.ORBEX_IN_CASE(CASE WHEN hh < 12 THEN 'AM' ELSE 'PM' END, w);
        ELSE out := out || ORBEX_RT.ORBEX_IN_CASE(CASE WHEN hh < 12 THEN 'A.M.' ELSE 'P.M.' END, w);
        END CASE;
    END LOOP;
    RETURN out;
END $$;
CREATE FUNCTION ORBEX_RT.ORBEX_TO_CHAR(x TIMESTAMP, fmt TEXT) RETURNS TEXT
LANGUAGE sql IMMUTABLE AS $$ SELECT ORBEX_RT.ORBEX_FORMAT_DATE(x, fmt) $$;
CREATE FUNCTION ORBEX_RT.ORBEX_TO_CHAR(x TIMESTAMP, fmt TEXT, nls TEXT) RETURNS TEXT
LANGUAGE sql IMMUTABLE AS $$ SELECT ORBEX_RT.ORBEX_FORMAT_DATE(x, fmt) $$;

CREATE FUNCTION ORBEX_RT.ORBEX_TO_DATE(x TEXT) RETURNS TIMESTAMP(0)
LANGUAGE sql STABLE AS $$ SELECT CAST(CAST(x AS TIMESTAMP) AS TIMESTAMP(0)) $$;
-- Text to a date by an Oracle format model, as strict as Oracle: separators
-- in the text match any separators of the model, month names in Portuguese
-- (or English abbreviations), and Oracle's errors for text the model does not
-- read (ORA-01858, ORA-01830, ORA-01843, ORA-01847, ...).
CREATE FUNCTION ORBEX_RT.ORBEX_PARSE_DATE(x TEXT, fmt TEXT) RETURNS TIMESTAMP(0)
LANGUAGE plpgsql STABLE STRICT AS $$
DECLARE
    months CONSTANT TEXT[] := ARRAY['JANEIRO', 'FEVEREIRO', 'MARÇO', 'ABRIL', 'MAIO', 'JUNHO', 'JULHO', 'AGOSTO',
                                    'SETEMBRO', 'OUTUBRO', 'NOVEMBRO', 'DEZEMBRO'];
    months_short CONSTANT TEXT[] := ARRAY['JAN', 'FEV', 'MAR', 'ABR', 'MAI', 'JUN', 'JUL', 'AGO', 'SET', 'OUT',
                                          'NOV', 'DEZ'];
    months_english CONSTANT TEXT[] := ARRAY['JAN', 'FEB', 'MAR', 'APR', 'MAY', 'JUN', 'JUL', 'AUG', 'SEP', 'OCT',
                                            'NOV', 'DEC'];
    days CONSTANT TEXT[] := ARRAY['DOMINGO', 'SEGUNDA-FEIRA', 'TERÇA-FEIRA', 'QUARTA-FEIRA', 'QUINTA-FEIRA',
                                  'SEXTA-FEIRA', 'SÁBADO', 'DOM', 'SEG', 'TER', 'QUA', 'QUI', 'SEX', 'SÁB'];
    elements CONSTANT TEXT[] := ARRAY['SYYYY', 'SSSSS', 'MONTH', 'A.M.', 'P.M.', 'YYYY', 'IYYY', 'RRRR', 'HH24',
                                      'HH12', 'YYY', 'DDD', 'DAY', 'MON', 'YY', 'RR', 'MM', 'DD', 'DY', 'HH', 'MI',
                                      'SS', 'AM', 'PM', 'FM', 'FX', 'CC', 'WW', 'Y', 'D', 'Q', 'W', 'J'];
    up TEXT := upper(fmt);
    inp TEXT := upper(x);
    n INTEGER := length(fmt);
    len INTEGER := length(inp);
    i INTEGER := 1;
    p INTEGER := 1;
    nowyear INTEGER := CAST(extract(year FROM ORBEX_RT.ORBEX_SYSDATE()) AS INTEGER);
    yr INTEGER := nowyear;
    mo INTEGER := CAST(extract(month FROM ORBEX_RT.ORBEX_SYSDATE()) AS INTEGER);
    dd INTEGER := 1;
    hh INTEGER := 0;
    mi INTEGER := 0;
    ss INTEGER := 0;
    doy INTEGER;
    pm BOOLEAN := FALSE;
    twelve BOOLEAN := FALSE;
    e TEXT;
    cand TEXT;
    lit TEXT;
    q INTEGER;
    b INTEGER;
    v BIGINT;
    k INTEGER;
    best INTEGER;
    bestlen INTEGER;
BEGIN
    WHILE i <= n LOOP
        IF substr(up, i, 1) = '"' THEN
            q := position('"' IN substr(up, i + 1));
            IF q = 0 THEN RAISE EXCEPTION 'ORA-01821: date format not recognized' USING ERRCODE = '22007'; END IF;
            lit := substr(up, i + 1, q - 1);
            WHILE p <= len AND substr(inp, p, 1) !~ '[0-9A-Z]' AND ascii(substr(inp, p, 1)) < 128 LOOP p := p + 1; END LOOP;
            IF substr(inp, p, length(lit)) = lit THEN p := p + length(lit); END IF;
            i := i + q + 1;
            CONTINUE;
        END IF;
        e := NULL;
        FOREACH cand IN ARRAY elements LOOP
            IF substr(up, i, length(cand)) = cand THEN
                e := cand;
                EXIT;
            END IF;
        END LOOP;
        IF e IS NULL THEN
            IF substr(up, i, 1) ~ '[A-Z]' THEN
                RAISE EXCEPTION 'ORA-01821: date format not recognized: ''%''', fmt USING ERRCODE = '22007';
            END IF;
            i := i + 1;
            CONTINUE;
        END IF;
        i := i + length(e);
        CONTINUE WHEN e IN ('FM', 'FX');
        -- Separators in the text before the element.
        WHILE p <= len AND substr(inp, p, 1) !~ '[0-9A-Z]' AND ascii(substr(inp, p, 1)) < 128 LOOP p := p + 1; END LOOP;
        IF e IN ('MON', 'MONTH', 'DY', 'DAY') THEN
            best := 0;
            bestlen := 0;
            FOR k IN 1 .. 12 LOOP
                FOREACH cand IN ARRAY CASE WHEN e IN ('DY', 'DAY') THEN ARRAY[]::TEXT[]
                                           ELSE ARRAY[months[k], months_short[k], months_english[k]] END LOOP
                    IF substr(inp, p, length(cand)) = cand AND length(cand) > bestlen THEN
                        best := k;
                        bestlen := length(cand);
                    END IF;
                END LOOP;
            END LOOP;
            IF e IN ('DY', 'DAY') THEN
                FOREACH cand IN ARRAY days LOOP
                    IF substr(inp, p, length(cand)) = cand AND length(cand) > bestlen THEN
                        best := 1;
                        bestlen := length(cand);
                    END IF;
                END LOOP;
                IF best = 0 THEN
                    RAISE EXCEPTION 'ORA-01846: not a valid day of the week' USING ERRCODE = '22007';
                END IF;
            ELSE
                IF best = 0 THEN RAISE EXCEPTION 'ORA-01843: not a valid month' USING ERRCODE = '22007'; END IF;
                mo := best;
            END IF;
            p := p + bestlen;
            CONTINUE;
        END IF;
        IF e IN ('AM', 'PM', 'A.M.', 'P.M.') THEN
            IF substr(inp, p, 2) = 'PM' OR substr(inp, p, 4) = 'P.M.' THEN pm := TRUE; END IF;
            WHILE p <= len AND substr(inp, p, 1) IN ('A', 'P', 'M', '.') LOOP p := p + 1; END LOOP;
            CONTINUE;
        END IF;
        IF e NOT IN ('SYYYY', 'YYYY', 'IYYY', 'RRRR', 'RR', 'YY', 'YYY', 'Y', 'MM', 'DD', 'DDD', 'D', 'HH24', 'HH',
                     'HH12', 'MI', 'SS', 'SSSSS') THEN
            RAISE EXCEPTION 'ORA-01821: date format not recognized: ''%''', fmt USING ERRCODE = '22007';
        END IF;
        -- A number of at most so many digits.
        k := CASE WHEN e IN ('SYYYY', 'YYYY', 'IYYY', 'RRRR', 'RR') THEN 4 WHEN e IN ('YYY', 'DDD') THEN 3
                  WHEN e IN ('Y', 'D') THEN 1 WHEN e = 'SSSSS' THEN 5 ELSE 2 END;
        b := p;
        WHILE p <= len AND p - b < k AND substr(inp, p, 1) ~ '[0-9]' LOOP p := p + 1; END LOOP;
        IF p = b THEN
            RAISE EXCEPTION 'ORA-01858: a non-numeric character was found where a numeric was expected'
                USING ERRCODE = '22007';
        END IF;
        v := CAST(substr(inp, b, p - b) AS BIGINT);
        CASE
        WHEN e IN ('SYYYY', 'YYYY', 'IYYY') THEN yr := v;
        WHEN e IN ('RRRR', 'RR') THEN yr := CASE WHEN p - b <= 2 THEN v + CASE WHEN v < 50 THEN 2000 ELSE 1900 END ELSE v END;
        WHEN e = 'YY' THEN yr := nowyear / 100 * 100 + v;
        WHEN e = 'YYY' THEN yr := nowyear / 1000 * 1000 + v;
        WHEN e = 'Y' THEN yr := nowyear / 10 * 10 + v;
        WHEN e = 'MM' THEN mo := v;
        WHEN e = 'DD' THEN dd := v;
        WHEN e = 'DDD' THEN doy := v;
        WHEN e = 'D' THEN NULL;
        WHEN e = 'HH24' THEN hh := v;
        WHEN e IN ('HH', 'HH12') THEN hh := v; twelve := TRUE;
        WHEN e = 'MI' THEN mi := v;
        WHEN e = 'SS' THEN ss := v;
        ELSE hh := v / 3600; mi := v / 60 % 60; ss := v % 60;
        END CASE;
    END LOOP;
    WHILE p <= len AND ascii(substr(inp, p, 1)) <= 32 LOOP p := p + 1; END LOOP;
    IF p <= len THEN
        RAISE EXCEPTION 'ORA-01830: date format picture ends before converting entire input string'
            USING ERRCODE = '22007';
    END IF;
    IF twelve THEN
        IF hh < 1 OR hh > 12 THEN RAISE EXCEPTION 'ORA-01849: hour must be between 1 and 12' USING ERRCODE = '22007'; END IF;
        hh := hh % 12 + CASE WHEN pm THEN 12 ELSE 0 END;
    END IF;
    IF yr < 1 OR yr > 9999 THEN
        RAISE EXCEPTION 'ORA-01841: (full) year must be between -4713 and +9999, and not be 0' USING ERRCODE = '22007';
    END IF;
    IF doy IS NOT NULL THEN
        RETURN make_timestamp(yr, 1, 1, hh, mi, ss) + (doy - 1) * INTERVAL '1 day';
    END IF;
    IF mo < 1 OR mo > 12 THEN RAISE EXCEPTION 'ORA-01843: not a valid month' USING ERRCODE = '22007'; END IF;
    IF dd < 1 OR dd > extract(day FROM make_date(yr, mo, 1) + INTERVAL '1 month' - INTERVAL '1 day') THEN
        RAISE EXCEPTION 'ORA-01847: day of month must be between 1 and last day of month' USING ERRCODE = '22007';
    END IF;
    IF hh > 23 THEN RAISE EXCEPTION 'ORA-01850: hour must be between 0 and 23' USING ERRCODE = '22007'; END IF;
    IF mi > 59 THEN RAISE EXCEPTION 'ORA-01851: minutes must be between 0 and 59' USING ERRCODE = '22007'; END IF;
    IF ss > 59 THEN RAISE EXCEPTION 'ORA-01852: seconds must be between 0 and 59' USING ERRCODE = '22007'; END IF;
    RETURN make_timestamp(yr, mo, dd, hh, mi, ss);
END $$;
CREATE FUNCTION ORBEX_RT.ORBEX_TO_DATE(x TEXT, fmt TEXT) RETURNS TIMESTAMP(0)
LANGUAGE sql STABLE AS $$ SELECT ORBEX_RT.ORBEX_PARSE_DATE(x, fmt) $$;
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
-- TRUNC and ROUND of a date by Oracle's format models: each names a period
-- (century, year, ISO year, quarter, month, week, day, hour, minute); TRUNC
-- gives its first moment and ROUND the first moment of the nearest one by
-- Oracle's rules (a century from its year 50, a year from July 1st, a
-- quarter from the 16th of its second month, a month from its 16th, a week
-- from half its seven days, a day from noon, an hour from its 30th minute, a
-- minute from its 30th second). The weeks of DAY/DY/D start on Sunday, as in
-- the Brazilian territory.
CREATE FUNCTION ORBEX_RT.ORBEX_DATE_PERIOD(x TIMESTAMP, fmt TEXT, rounding BOOLEAN) RETURNS TIMESTAMP(0)
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    f TEXT := upper(btrim(fmt));
    d DATE := CAST(x AS DATE);
    y INTEGER := CAST(extract(year FROM x) AS INTEGER);
    m INTEGER := CAST(extract(month FROM x) AS INTEGER);
    dd INTEGER := CAST(extract(day FROM x) AS INTEGER);
    part NUMERIC := CAST(extract(epoch FROM x OPERATOR(pg_catalog.-) date_trunc('day', x)) AS NUMERIC) / 86400;
    s TIMESTAMP;
    n TIMESTAMP;
    up BOOLEAN := FALSE;
    iy INTEGER;
    w DATE;
BEGIN
    IF x IS NULL OR fmt IS NULL THEN RETURN NULL; END IF;
    IF f IN ('CC', 'SCC') THEN
        s := make_date((y - 1) / 100 * 100 + 1, 1, 1);
        n := make_date((y - 1) / 100 * 100 + 101, 1, 1);
        up := y % 100 >= 50 OR y % 100 = 0;
    ELSIF f IN ('SYYYY', 'YYYY', 'YEAR', 'SYEAR', 'YYY', 'YY', 'Y', 'RRRR', 'RR') THEN
        s := make_date(y, 1, 1);
        n := make_date(y + 1, 1, 1);
        up := m >= 7;
    ELSIF f IN ('IYYY', 'IYY', 'IY', 'I') THEN
        iy := CAST(extract(isoyear FROM x) AS INTEGER);
        w := make_date(iy, 1, 4);
        s := w - CAST(extract(isodow FROM w) AS INTEGER) + 1;
        w := make_date(iy + 1, 1, 4);
        n := w - CAST(extract(isodow FROM w) AS INTEGER) + 1;
        up := d >= make_date(iy, 7, 1);
    ELSIF f = 'Q' THEN
        s := date_trunc('quarter', x);
        n := s + INTERVAL '3 months';
        up := m - CAST(extract(month FROM s) AS INTEGER) = 2 OR (m - CAST(extract(month FROM s) AS INTEGER) = 1 AND dd >= 16);
    ELSIF f IN ('MONTH', 'MON', 'MM', 'RM') THEN
        s := date_trunc('month', x);
        n := s + INTERVAL '1 month';
        up := dd >= 16;
    ELSIF f IN ('WW', 'IW', 'W', 'DAY', 'DY', 'D') THEN
        w := CASE f WHEN 'WW' THEN make_date(y, 1, 1) + (d - make_date(y, 1, 1)) / 7 * 7
                    WHEN 'IW' THEN d - CAST(extract(isodow FROM d) AS INTEGER) + 1
                    WHEN 'W' THEN make_date(y, m, 1) + (dd - 1) / 7 * 7
                    ELSE d - CAST(extract(dow FROM d) AS INTEGER) END;
        s := w;
        n := w + 7;
        up := (d - w) + part >= 3.5;
    ELSIF f IN ('DDD', 'DD', 'J') THEN
        s := d;
        n := d + 1;
        up := part >= 0.5;
    ELSIF f IN ('HH', 'HH12', 'HH24') THEN
        s := date_trunc('hour', x);
        n := s + INTERVAL '1 hour';
        up := extract(minute FROM x) >= 30;
    ELSIF f = 'MI' THEN
        s := date_trunc('minute', x);
        n := s + INTERVAL '1 minute';
        up := extract(second FROM x) >= 30;
    ELSE
        RAISE EXCEPTION 'ORA-01898: too many precision specifiers (''%'')', fmt;
    END IF;
    RETURN CASE WHEN rounding AND up THEN n ELSE s END;
END $$;
CREATE FUNCTION ORBEX_RT.ORBEX_TRUNC(x TIMESTAMP, fmt TEXT) RETURNS TIMESTAMP(0)
LANGUAGE sql IMMUTABLE AS $$ SELECT ORBEX_RT.ORBEX_DATE_PERIOD(x, fmt, FALSE) $$;
CREATE FUNCTION ORBEX_RT.ORBEX_ROUND(x TIMESTAMP, fmt TEXT) RETURNS TIMESTAMP(0)
LANGUAGE sql IMMUTABLE AS $$ SELECT ORBEX_RT.ORBEX_DATE_PERIOD(x, fmt, TRUE) $$;
-- BINARY_DOUBLE rounds to the nearest even digit, as Oracle's does.
CREATE FUNCTION ORBEX_RT.ORBEX_ROUND(x DOUBLE PRECISION, n NUMERIC DEFAULT 0) RETURNS DOUBLE PRECISION
LANGUAGE sql IMMUTABLE AS $$ SELECT round(x * power(10, CAST(trunc(n) AS DOUBLE PRECISION))) / power(10, CAST(trunc(n) AS DOUBLE PRECISION)) $$;
CREATE FUNCTION ORBEX_RT.ORBEX_TRUNC(x DOUBLE PRECISION, n NUMERIC DEFAULT 0) RETURNS DOUBLE PRECISION
LANGUAGE sql IMMUTABLE AS $$ SELECT trunc(x * power(10, CAST(trunc(n) AS DOUBLE PRECISION))) / power(10, CAST(trunc(n) AS DOUBLE PRECISION)) $$;
-- Whole numbers (LENGTH, COUNT) round as NUMBER.
CREATE FUNCTION ORBEX_RT.ORBEX_ROUND(x BIGINT, n NUMERIC DEFAULT 0) RETURNS NUMERIC
LANGUAGE sql IMMUTABLE AS $$ SELECT round(CAST(x AS NUMERIC), CAST(n AS INTEGER)) $$;
CREATE FUNCTION ORBEX_RT.ORBEX_TRUNC(x BIGINT, n NUMERIC DEFAULT 0) RETURNS NUMERIC
LANGUAGE sql IMMUTABLE AS $$ SELECT trunc(CAST(x AS NUMERIC), CAST(n AS INTEGER)) $$;
CREATE FUNCTION ORBEX_RT.ORBEX_ROUND(x INTEGER, n NUMERIC DEFAULT 0) RETURNS NUMERIC
LANGUAGE sql IMMUTABLE AS $$ SELECT round(CAST(x AS NUMERIC), CAST(n AS INTEGER)) $$;
CREATE FUNCTION ORBEX_RT.ORBEX_TRUNC(x INTEGER, n NUMERIC DEFAULT 0) RETURNS NUMERIC
LANGUAGE sql IMMUTABLE AS $$ SELECT trunc(CAST(x AS NUMERIC), CAST(n AS INTEGER)) $$;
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

-- PBKDF2-HMAC-SHA256 of p_password with p_salt and p_iterations rounds, one
-- block of 32 bytes (as bits, for the comparison). HMAC is made of the
-- server's own sha256(): no extension is needed.
CREATE FUNCTION ORBEX_RT.ORBEX_PBKDF2_SHA256(p_password BYTEA, p_salt BYTEA, p_iterations INTEGER)
RETURNS BIT(256)
LANGUAGE plpgsql IMMUTABLE STRICT AS $$
DECLARE
    k BYTEA := p_password;
    ikey BYTEA;
    okey BYTEA;
    u BYTEA;
    acc BIT(256);
BEGIN
    IF length(k) > 64 THEN k := sha256(k); END IF;
    k := k || decode(repeat('00', 64 - length(k)), 'hex');
    ikey := k;
    okey := k;
    FOR i IN 0..63 LOOP
        ikey := set_byte(ikey, i, get_byte(k, i) # 54); -- 0x36
        okey := set_byte(okey, i, get_byte(k, i) # 92); -- 0x5c
    END LOOP;
    u := sha256(okey || sha256(ikey || p_salt || '\x00000001'::BYTEA));
    acc := ('x' || encode(u, 'hex'))::BIT(256);
    FOR i IN 2..p_iterations LOOP
        u := sha256(okey || sha256(ikey || u));
        acc := acc # ('x' || encode(u, 'hex'))::BIT(256);
    END LOOP;
    RETURN acc;
END $$;

-- SET ROLE name [IDENTIFIED BY password]: the role must exist (ORBEX.DB_ROLE)
-- and the password given (bound, never in the statement's text) must be the
-- one the stored hash was made from:
--   pbkdf2-sha256$<iterations>$<salt, base64>$<hash, base64>
-- A stored value of another form (an old unsalted digest) never matches. The
-- stored value is read here and never leaves the server.
CREATE FUNCTION ORBEX_RT.ORBEX_SET_ROLE(p_role TEXT, p_password TEXT) RETURNS INTEGER
LANGUAGE plpgsql AS $$
DECLARE
    stored TEXT;
    found BOOLEAN;
    iterations INTEGER;
    salt BYTEA;
    hash BYTEA;
BEGIN
    SELECT R.PASSWORD_HASH, TRUE INTO stored, found FROM ORBEX.DB_ROLE R WHERE R.ROLE_NAME = upper(p_role);
    IF found IS NULL THEN
        RAISE EXCEPTION 'ORA-01919: role ''%'' does not exist', upper(p_role);
    END IF;
    IF stored IS NOT NULL THEN
        IF stored !~ '^pbkdf2-sha256\$[0-9]{1,8}\$[A-Za-z0-9+/]+=*\$[A-Za-z0-9+/]+=*$' THEN
            RAISE EXCEPTION 'ORA-01979: missing or invalid password for role ''%''', upper(p_role);
        END IF;
        iterations := split_part(stored, '$', 2)::INTEGER;
        salt := decode(split_part(stored, '$', 3), 'base64');
        hash := decode(split_part(stored, '$', 4), 'base64');
        IF iterations < 1 OR iterations > 10000000 OR length(hash) <> 32 OR p_password IS NULL
           OR ORBEX_RT.ORBEX_PBKDF2_SHA256(convert_to(p_password, 'UTF8'), salt, iterations)
              <> ('x' || encode(hash, 'hex'))::BIT(256) THEN
            RAISE EXCEPTION 'ORA-01979: missing or invalid password for role ''%''', upper(p_role);
        END IF;
    END IF;
    PERFORM set_config('orbex.role', upper(p_role), false);
    RETURN 1;
END $$;

-- NEXT_DAY(d, day): the first date after d (same time of day) on the week day
-- named in Portuguese, by its name or its three-letter abbreviation (what
-- follows the abbreviation is not read); ORA-01846 for a name it does not know.
CREATE FUNCTION ORBEX_RT.ORBEX_NEXT_DAY(d TIMESTAMP, day TEXT) RETURNS TIMESTAMP(0)
LANGUAGE plpgsql IMMUTABLE STRICT AS $$
DECLARE
    target INTEGER := array_position(ARRAY['DOM', 'SEG', 'TER', 'QUA', 'QUI', 'SEX', 'SAB'],
                                     left(upper(translate(btrim(day), 'áàâãÁÀÂÃ', 'aaaaAAAA')), 3)) - 1;
    ahead INTEGER;
BEGIN
    IF target IS NULL THEN
        RAISE EXCEPTION 'ORA-01846: not a valid day of the week (''%'')', day;
    END IF;
    ahead := (target - CAST(extract(dow FROM d) AS INTEGER) + 7) % 7;
    IF ahead = 0 THEN ahead := 7; END IF;
    RETURN d + ahead * INTERVAL '1 day';
END $$;

-- BITAND(a, b): the bits both integers have (two's complement).
CREATE FUNCTION ORBEX_RT.ORBEX_BITAND(a NUMERIC, b NUMERIC) RETURNS NUMERIC
LANGUAGE sql IMMUTABLE AS $$ SELECT CAST(CAST(trunc(a) AS BIGINT) & CAST(trunc(b) AS BIGINT) AS NUMERIC) $$;

-- NANVL(x, y): y when x is not a number (NaN), x otherwise.
CREATE FUNCTION ORBEX_RT.ORBEX_NANVL(x NUMERIC, y NUMERIC) RETURNS NUMERIC
LANGUAGE sql IMMUTABLE AS $$ SELECT CASE WHEN x = 'NaN' THEN y ELSE x END $$;
CREATE FUNCTION ORBEX_RT.ORBEX_NANVL(x DOUBLE PRECISION, y DOUBLE PRECISION) RETURNS DOUBLE PRECISION
LANGUAGE sql IMMUTABLE AS $$ SELECT CASE WHEN x = 'NaN' THEN y ELSE x END $$;

-- REMAINDER(a, b): a - b * N, N the integer nearest a / b (the even one for a
-- half); ORA-01476 when b is zero.
CREATE FUNCTION ORBEX_RT.ORBEX_REMAINDER(a NUMERIC, b NUMERIC) RETURNS NUMERIC
LANGUAGE plpgsql IMMUTABLE STRICT AS $$
DECLARE
    q NUMERIC;
    n NUMERIC;
BEGIN
    IF b = 0 THEN RAISE EXCEPTION 'ORA-01476: divisor is equal to zero' USING ERRCODE = '22012'; END IF;
    q := a / b;
    n := round(q);
    IF abs(q - trunc(q)) = 0.5 AND n % 2 <> 0 THEN n := n - sign(q); END IF;
    RETURN trim_scale(a - b * n);
END $$;

-- SUBSTRB(s, start[, length]): SUBSTR counted in the bytes of the database
-- character set, UTF-8; a character the cut splits is left out.
CREATE FUNCTION ORBEX_RT.ORBEX_SUBSTRB(s TEXT, p NUMERIC, n NUMERIC) RETURNS TEXT
LANGUAGE plpgsql IMMUTABLE STRICT AS $$
DECLARE
    size INTEGER := octet_length(s);
    b INTEGER := CAST(trunc(p) AS INTEGER);
    e INTEGER;
    at INTEGER := 0;
    c TEXT;
    out TEXT := '';
BEGIN
    IF b = 0 THEN b := 1; END IF;
    IF b < 0 THEN b := b + size + 1; END IF;
    IF b < 1 OR b > size OR n < 1 THEN RETURN NULL; END IF;
    e := LEAST(size, b - 1 + CAST(LEAST(trunc(n), size) AS INTEGER)); -- the last byte taken
    FOREACH c IN ARRAY regexp_split_to_array(s, '') LOOP
        IF at + 1 >= b AND at + octet_length(c) <= e THEN out := out || c; END IF;
        at := at + octet_length(c);
        EXIT WHEN at >= e;
    END LOOP;
    RETURN NULLIF(out, '');
END $$;
CREATE FUNCTION ORBEX_RT.ORBEX_SUBSTRB(s TEXT, p NUMERIC) RETURNS TEXT
LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT ORBEX_RT.ORBEX_SUBSTRB(s, p, octet_length(s)) $$;

-- Regular expressions: Oracle's POSIX syntax runs as PostgreSQL's own (the
-- same ERE with Perl's \d \w \s and lazy quantifiers); Oracle's match
-- parameter becomes PostgreSQL's flags: '.' matches no newline and ^ $ only
-- the ends unless n or m say otherwise (p, s, n, w), i and c as they are (the
-- last wins), x as it is. ORA-01760 for a letter Oracle does not know; a
-- pattern that cannot be read fails with Oracle's ORA-127xx.
CREATE FUNCTION ORBEX_RT.ORBEX_REGEXP_FLAGS(m TEXT) RETURNS TEXT
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    dot BOOLEAN := FALSE;
    lines BOOLEAN := FALSE;
    kase TEXT := '';
    ext TEXT := '';
    c TEXT;
BEGIN
    FOR i IN 1 .. COALESCE(length(m), 0) LOOP
        c := substr(m, i, 1);
        CASE c
            WHEN 'i', 'c' THEN kase := c;
            WHEN 'n' THEN dot := TRUE;
            WHEN 'm' THEN lines := TRUE;
            WHEN 'x' THEN ext := 'x';
            ELSE RAISE EXCEPTION 'ORA-01760: illegal argument for function (match parameter ''%'')', m;
        END CASE;
    END LOOP;
    RETURN CASE WHEN dot AND lines THEN 'w' WHEN lines THEN 'n' WHEN dot THEN 's' ELSE 'p' END || kase || ext;
END $$;
CREATE FUNCTION ORBEX_RT.ORBEX_REGEXP_ERROR(message TEXT, pattern TEXT) RETURNS VOID
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
    RAISE EXCEPTION '% (''%'': %)',
        CASE WHEN message LIKE '%parenthes%' THEN 'ORA-12725: unmatched parentheses in regular expression'
             WHEN message LIKE '%bracket%' THEN 'ORA-12726: unmatched bracket in regular expression'
             WHEN message LIKE '%backreference%' THEN 'ORA-12727: invalid back reference in regular expression'
             WHEN message LIKE '%range%' THEN 'ORA-12728: invalid range in regular expression'
             WHEN message LIKE '%character class%' THEN 'ORA-12729: invalid character class in regular expression'
             ELSE 'ORA-12722: regular expression internal error' END, pattern, message;
END $$;
CREATE FUNCTION ORBEX_RT.ORBEX_REGEXP_CHECK(pos NUMERIC, occ NUMERIC) RETURNS VOID
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
    IF pos < 1 THEN RAISE EXCEPTION 'ORA-01428: argument ''%'' is out of range (position)', pos; END IF;
    IF occ < 1 THEN RAISE EXCEPTION 'ORA-01428: argument ''%'' is out of range (occurrence)', occ; END IF;
END $$;
CREATE FUNCTION ORBEX_RT.ORBEX_REGEXP_LIKE(s TEXT, p TEXT, m TEXT DEFAULT NULL) RETURNS BOOLEAN
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
    IF s IS NULL OR p IS NULL THEN RETURN NULL; END IF;
    RETURN regexp_like(s, p, ORBEX_RT.ORBEX_REGEXP_FLAGS(m));
EXCEPTION WHEN invalid_regular_expression THEN
    PERFORM ORBEX_RT.ORBEX_REGEXP_ERROR(SQLERRM, p);
END $$;
CREATE FUNCTION ORBEX_RT.ORBEX_REGEXP_SUBSTR(s TEXT, p TEXT, pos NUMERIC DEFAULT 1, occ NUMERIC DEFAULT 1,
                                             m TEXT DEFAULT NULL, sub NUMERIC DEFAULT 0) RETURNS TEXT
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
    IF s IS NULL OR p IS NULL OR pos IS NULL OR occ IS NULL OR sub IS NULL THEN RETURN NULL; END IF;
    PERFORM ORBEX_RT.ORBEX_REGEXP_CHECK(pos, occ);
    RETURN NULLIF(regexp_substr(s, p, CAST(trunc(pos) AS INTEGER), CAST(trunc(occ) AS INTEGER),
                                ORBEX_RT.ORBEX_REGEXP_FLAGS(m), CAST(trunc(sub) AS INTEGER)), '');
EXCEPTION WHEN invalid_regular_expression THEN
    PERFORM ORBEX_RT.ORBEX_REGEXP_ERROR(SQLERRM, p);
END $$;
CREATE FUNCTION ORBEX_RT.ORBEX_REGEXP_INSTR(s TEXT, p TEXT, pos NUMERIC DEFAULT 1, occ NUMERIC DEFAULT 1,
                                            opt NUMERIC DEFAULT 0, m TEXT DEFAULT NULL, sub NUMERIC DEFAULT 0)
RETURNS NUMERIC
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
    IF s IS NULL OR p IS NULL OR pos IS NULL OR occ IS NULL OR opt IS NULL OR sub IS NULL THEN RETURN NULL; END IF;
    PERFORM ORBEX_RT.ORBEX_REGEXP_CHECK(pos, occ);
    IF opt NOT IN (0, 1) THEN RAISE EXCEPTION 'ORA-01428: argument ''%'' is out of range (return option)', opt; END IF;
    RETURN regexp_instr(s, p, CAST(trunc(pos) AS INTEGER), CAST(trunc(occ) AS INTEGER), CAST(opt AS INTEGER),
                        ORBEX_RT.ORBEX_REGEXP_FLAGS(m), CAST(trunc(sub) AS INTEGER));
EXCEPTION WHEN invalid_regular_expression THEN
    PERFORM ORBEX_RT.ORBEX_REGEXP_ERROR(SQLERRM, p);
END $$;
CREATE FUNCTION ORBEX_RT.ORBEX_REGEXP_REPLACE(s TEXT, p TEXT, r TEXT DEFAULT NULL, pos NUMERIC DEFAULT 1,
                                              occ NUMERIC DEFAULT 0, m TEXT DEFAULT NULL) RETURNS TEXT
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
    IF s IS NULL OR pos IS NULL OR occ IS NULL THEN RETURN NULL; END IF;
    IF p IS NULL THEN RETURN s; END IF;
    IF pos < 1 THEN RAISE EXCEPTION 'ORA-01428: argument ''%'' is out of range (position)', pos; END IF;
    IF occ < 0 THEN RAISE EXCEPTION 'ORA-01428: argument ''%'' is out of range (occurrence)', occ; END IF;
    RETURN NULLIF(regexp_replace(s, p, COALESCE(r, ''), CAST(trunc(pos) AS INTEGER), CAST(trunc(occ) AS INTEGER),
                                 ORBEX_RT.ORBEX_REGEXP_FLAGS(m)), '');
EXCEPTION WHEN invalid_regular_expression THEN
    PERFORM ORBEX_RT.ORBEX_REGEXP_ERROR(SQLERRM, p);
END $$;
CREATE FUNCTION ORBEX_RT.ORBEX_REGEXP_COUNT(s TEXT, p TEXT, pos NUMERIC DEFAULT 1, m TEXT DEFAULT NULL)
RETURNS NUMERIC
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
    IF s IS NULL OR p IS NULL OR pos IS NULL THEN RETURN NULL; END IF;
    PERFORM ORBEX_RT.ORBEX_REGEXP_CHECK(pos, 1);
    RETURN regexp_count(s, p, CAST(trunc(pos) AS INTEGER), ORBEX_RT.ORBEX_REGEXP_FLAGS(m));
EXCEPTION WHEN invalid_regular_expression THEN
    PERFORM ORBEX_RT.ORBEX_REGEXP_ERROR(SQLERRM, p);
END $$;
