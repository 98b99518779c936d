#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (tests/fuzz/corpus/<target>/):
return files of the three checks of the retorno target's database and their
usual faults, the remittance writer's values, the statements the system sends
(string literals of the sources that begin a statement), filter and lookup
values, and the host's SQL scripts. Run it again after changing the sources
it reads; inputs kept from findings (named crash-*, finding-*) stay."""
import os, re, glob

root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
corpus = os.path.join(root, 'tests', 'fuzz', 'corpus')
SEP = '\x1f'


def write(target, name, data):
    d = os.path.join(corpus, target)
    os.makedirs(d, exist_ok=True)
    if isinstance(data, str):
        data = data.encode('utf-8')
    with open(os.path.join(d, name), 'wb') as f:
        f.write(data)


def place(line, pos, width, text, numeric=False):
    text = text[-width:] if numeric else text[:width]
    text = text.rjust(width, '0') if numeric else text.ljust(width)
    return line[:pos - 1] + text + line[pos - 1 + width:]


# ---- return files: the checks of retorno_fuzz.cpp's database
CHEQUES = [  # bank, agency, c2, clearing, number, type, c1, account, c3, item
    ('237', '1234', '5', '018', '000123', '5', '6', '0000098765', '7', 4711),
    ('341', '0042', '1', '001', '654321', '2', '3', '1234567890', '9', 4712),
    ('001', '3210', '8', '237', '000777', '5', '0', '0000012345', '2', 4713),
]


def header(agencia='0012', conta='0000098765', compe='COMPE'):
    l = ' ' * 250
    l = place(l, 1, 1, '0')
    l = place(l, 2, 7, 'RETORNO')
    l = place(l, 10, 8, '20240305')
    l = place(l, 48, 4, agencia)
    l = place(l, 56, 10, conta)
    l = place(l, 78, 5, compe)
    l = place(l, 181, 10, '0000000001')
    return l


def check(c, key=None, n=2):
    banco, agencia, c2, compe, numero, tipo, c1, conta, c3, item = c
    l = ' ' * 250
    l = place(l, 1, 3, compe)
    l = place(l, 4, 3, banco)
    l = place(l, 7, 4, agencia)
    l = place(l, 11, 1, c2)
    l = place(l, 12, 12, conta, True)
    l = place(l, 24, 1, c1)
    l = place(l, 25, 6, numero)
    l = place(l, 31, 1, c3)
    l = place(l, 32, 19, '100', True)
    l = place(l, 51, 1, tipo)
    l = place(l, 54, 8, '15042024')
    if key is None:
        key = str(item).rjust(13, '0')
    l = place(l, 132, 13, key)
    l = place(l, 181, 10, str(n), True)
    return l


def trailer(n):
    l = place(' ' * 250, 1, 47, '9' * 47)
    return place(l, 181, 10, str(n), True)


def crlf(lines, end='\r\n'):
    return ''.join(x + end for x in lines)


three = [header()] + [check(c, n=i + 2) for i, c in enumerate(CHEQUES)] + [trailer(5)]
write('retorno', 'tres_cheques', crlf(three))
write('retorno', 'so_lf', crlf(three, '\n'))
write('retorno', 'sem_chave', crlf([header(), check(CHEQUES[0], key=' ' * 13), trailer(3)]))
write('retorno', 'um_cheque_sem_trailer', crlf([header(), check(CHEQUES[1])]))
write('retorno', 'so_cabecalho', crlf([header(), trailer(2)]))
write('retorno', 'outra_conta', crlf([header(conta='0000011111'), check(CHEQUES[0]), trailer(3)]))
write('retorno', 'sem_compe', crlf([header(compe='XXXXX'), check(CHEQUES[0]), trailer(3)]))
write('retorno', 'chave_desconhecida', crlf([header(), check(CHEQUES[0], key='0000000009999'), trailer(3)]))
write('retorno', 'chave_repetida', crlf([header(), check(CHEQUES[0]), check(CHEQUES[0], n=3), trailer(4)]))
write('retorno', 'chave_nao_numerica', crlf([header(), check(CHEQUES[2], key='00000000047A3'), trailer(3)]))
write('retorno', 'vazio', '')
write('retorno', 'linha_curta', crlf([header(), check(CHEQUES[0])[:100], trailer(3)]))
write('retorno', 'latin1', crlf([header(), check(CHEQUES[0]).replace(' ' * 10, 'AÇÃO\xe9     ', 1)]).encode('latin-1'))
for f in glob.glob(os.path.join(root, 'tests', 'custody', 'fixtures', '*')):
    write('retorno', 'remessa_' + os.path.basename(f), open(f, 'rb').read())

# ---- remittance values: DATA_ENVIO, then the 18 columns of remessa_fuzz.cpp,
# each a kind byte (0 null, 1 text / a date, 2 number / any double, 3 integer)
# and its text.
def remessa(data_envio, cols):
    out = data_envio
    for kind, text in cols:
        out += bytes([kind]) + text.encode('utf-8') + b'\x1f'
    return out

import struct
dia = struct.pack('<d', 45356.5883)  # 2024-03-05 14:07
usual = [(2, '4321'), (2, '12'), (2, '98765'), (1, '4'), (2, '7'),
         (1, '237123450180001235600000987657'), (2, '1234.56'), (1, struct.pack('<d', 45332.0).decode('latin-1')),
         (1, struct.pack('<d', 45397.0).decode('latin-1')), (2, '10'), (1, '12345678000190'), (1, 'J'),
         (2, '815'), (2, '4711'), (2, '2'), (2, '1'), (2, '1234.56'), (2, '3')]
write('remessa', 'usual', b'\x01' + dia + b'\x1f' + remessa(b'', usual)[0:0] + remessa(b'', usual))
write('remessa', 'pessoa', b'\x01' + dia + b'\x1f' + remessa(b'', usual[:11] + [(1, 'F')] + usual[12:]))
write('remessa', 'nulos', b'\x00\x1f' + remessa(b'', [(0, '')] * 18))
write('remessa', 'longos', b'\x01' + dia + b'\x1f' + remessa(b'', [(1, 'Ç' * 300)] * 18))
write('remessa', 'controle', b'\x01' + dia + b'\x1f' + remessa(b'', [(1, ' \t12\r\n34 ')] * 18))
write('remessa', 'enormes', b'\x02' + struct.pack('<d', 1e300) + b'\x1f' + remessa(b'', [(2, '1e300')] * 18))
write('remessa', 'negativos', b'\x03-700000\x1f' + remessa(b'', [(3, '-99999999999')] * 18))

# ---- statements the system sends: string literals of the sources that begin one
stmt = re.compile(r'^\s*(SELECT|INSERT|UPDATE|DELETE|MERGE|BEGIN|DECLARE|WITH|CALL)\b', re.I)
lit = re.compile(r'"((?:[^"\\]|\\.)*)"')
seen = set()
sources = []
for d in ('library', 'screens', 'framework', 'lookup', 'host', 'custody', 'errors', 'tests/platform/db',
          'tests/library', 'tests/host', 'tests/screens'):
    sources += sorted(glob.glob(os.path.join(root, d, '*.cpp')) + glob.glob(os.path.join(root, d, '*.h')))
n = 0
for path in sources:
    text = open(path, encoding='utf-8', errors='replace').read()
    # adjacent literals are one string
    for m in re.finditer(r'((?:"(?:[^"\\]|\\.)*"\s*)+)', text):
        s = ''.join(lit.findall(m.group(1)))
        s = s.replace('\\n', '\n').replace('\\r', '\r').replace('\\t', '\t').replace('\\"', '"').replace('\\\\', '\\')
        if len(s) < 12 or not stmt.match(s) or s in seen:
            continue
        seen.add(s)
        n += 1
        write('translator', 'stmt%04d' % n, s)
# the host's own query texts, one line per element
hq = open(os.path.join(root, 'host', 'custody_queries.h'), encoding='utf-8').read()
for i, block in enumerate(re.findall(r'= \{(.*?)\};', hq, re.S)):
    write('translator', 'host_query%d' % i, '\r\n'.join(lit.findall(block)).replace('\\"', '"'))

# ---- filter and lookup values: choice byte, column, value, second value, order column
for i, (col, v1, v2, ordem) in enumerate([
        ('NOME', "O'Brien", 'ação', 'CODIGO'), ('VALOR', '12.5', '-3', 'NOME'), ('DATA', '05/03/2024', '1/1', 'DATA'),
        ('CODIGO', '1 OR 1=1', "x' OR 'a'='a", 'CODIGO desc'), ('NO"ME', '/* Clausula WHERE */', '--', 'A"B'),
        ('NOME', '  espaços  ', '%_', 'NOME')]):
    write('filtro', 'valores%d' % i, bytes([i * 37 % 256]) + SEP.join([col, v1, v2, ordem]).encode('utf-8'))

# ---- the host's SQL scripts
for f in glob.glob(os.path.join(root, 'db', '*', '*.sql')):
    write('sqlscript', os.path.basename(os.path.dirname(f)) + '_' + os.path.basename(f), open(f, 'rb').read()[:16384])
write('sqlscript', 'blocos', "SELECT 1 FROM DUAL;\nBEGIN\n  X := 'a;/';\nEND;\n/\n/* ; */ SELECT ';' FROM DUAL\n/\n-- só\n")
write('sqlscript', 'aspas_abertas', "SELECT 'abc;\n/\nSELECT 2 FROM DUAL;\n")
print('seeds written')
