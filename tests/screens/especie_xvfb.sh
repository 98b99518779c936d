#!/usr/bin/env bash
# The document species screen worked the way a clerk works it, in a real X
# window: a private Xvfb server, `orbex-host gui` on a fresh demo database,
# and real key presses sent to the X server with xdotool (not Qt events).
#
#   especie_xvfb.sh ORBEX_HOST [--shots DIR]
#
# Alt+C and N open "Espécie de Documento (não modal)" from the main window's
# menu; Ins opens the editor; a code and a description are typed in lower
# case (the boxes turn them into capitals); F3 in the supplier box opens the
# supplier look-up, Enter searches every active supplier and Enter takes the
# first; Ctrl+S saves. Alt+Enter alters the new row, Ctrl+Del deletes it
# (Enter answers the question). After each step the rows are read back
# through `orbex-host sql`.
#
# Then Ctrl+F opens the filter dialog and Esc closes it; Ctrl+Home, Down and
# Alt+Enter open the editor on the second row, whose edit Ctrl+S saves to that
# row alone (and which is then put back); Ctrl+P opens the print preview over
# the whole screen and Esc closes it. Every window must take the X keyboard
# focus by itself - there is no window manager - and the window below must
# get it back when one closes.
#
# With --shots DIR it also takes screenshots of the browse screen and of the
# editor in Portuguese, Spanish and English (--language 1, 2, 3), of the
# filter dialog and of the print preview into DIR.
#
# Under scripts/pg-server (ORBEX_TEST_DB set) the demo database is a new
# database on that server instead of a folder.
#
# Exit status: 0 passed, 1 failed, 77 skipped (no Xvfb or xdotool).
set -u

HOST=${1:?usage: especie_xvfb.sh ORBEX_HOST [--shots DIR]}
SHOTS=""
if [ "${2:-}" = "--shots" ]; then SHOTS=${3:?--shots DIR}; fi

for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/orbex-xvfb.XXXXXX")
XVFB_PID=""
GUI_PID=""
cleanup() {
  [ -n "$GUI_PID" ] && kill "$GUI_PID" 2>/dev/null && wait "$GUI_PID" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  if [ -n "${DISPLAY:-}" ] && command -v import >/dev/null 2>&1; then
    import -window root -display "$DISPLAY" "${TMPDIR:-/tmp}/orbex-xvfb-failure.png" 2>/dev/null &&
      echo "screenshot: ${TMPDIR:-/tmp}/orbex-xvfb-failure.png"
  fi
  [ -s "$WORK/gui.err" ] && sed 's/^/gui: /' "$WORK/gui.err" | tail -20
  exit 1
}

# A display number of its own: Xvfb picks a free one and writes it to fd 3.
exec 3>"$WORK/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
exec 3>&-
for _ in $(seq 100); do
  [ -s "$WORK/display" ] && break
  sleep 0.1
done
[ -s "$WORK/display" ] || { echo "SKIP: Xvfb did not start"; cat "$WORK/xvfb.log"; exit 77; }
export DISPLAY=":$(head -n1 "$WORK/display")"
export QT_QPA_PLATFORM=xcb
unset QT_QPA_PLATFORMTHEME

# Waits until a window whose title matches $1 is shown; prints its id.
wait_window() {
  local id=""
  for _ in $(seq 150); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -n1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

# Waits until no window titled $1 is shown.
wait_gone() {
  for _ in $(seq 150); do
    xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  return 1
}

# Waits until the window with the X keyboard focus is the one titled $1.
# There is no window manager and nothing here gives the focus: the window must
# take it by itself (when shown, or when the modal window above it closes).
wait_focus() {
  local want f
  for _ in $(seq 100); do
    want=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -n1)
    if [ -n "$want" ]; then
      f=$(xdotool getwindowfocus 2>/dev/null)
      [ "$f" = "$want" ] && return 0
    fi
    sleep 0.1
  done
  f=$(xdotool getwindowfocus 2>/dev/null)
  echo "the X focus is on window $f \"$(xdotool getwindowname "$f" 2>/dev/null)\""
  return 1
}

keys() { xdotool key --delay 80 "$@"; sleep 0.4; }
type_text() { xdotool type --delay 80 "$1"; sleep 0.4; }

# One query through the host's sql command; prints the rows without the header.
sql() { printf '%s\n' "$1" | "$HOST" sql "$DB" | tail -n +2; }

start_gui() {
  DB="$WORK/db$1"
  rm -rf "$DB"
  if [ -n "${ORBEX_TEST_DB:-}" ]; then
    # On a server (scripts/pg-server): a new database of its own there.
    local name="orbex_xvfb_$$_$1"
    PGOPTIONS="-c client_min_messages=warning" psql -q -v ON_ERROR_STOP=1 "$ORBEX_TEST_DB" -c "DROP DATABASE IF EXISTS $name WITH (FORCE)" \
      -c "CREATE DATABASE $name TEMPLATE template0 ENCODING 'UTF8'" >/dev/null || fail "no database on the server"
    DB=${ORBEX_TEST_DB/\/postgres\?/\/$name?}
  fi
  "$HOST" init "$DB" --demo >/dev/null || fail "init of the demo database"
  "$HOST" gui "$DB" --language "$1" >"$WORK/gui.out" 2>"$WORK/gui.err" &
  GUI_PID=$!
  wait_window "^ORBEX" >/dev/null || fail "the main window did not show"
  wait_focus "^ORBEX" || fail "the main window did not take the focus"
}

stop_gui() {
  kill "$GUI_PID" 2>/dev/null
  wait "$GUI_PID" 2>/dev/null
  GUI_PID=""
}

open_species() {
  keys alt+c
  keys n
  wait_window "^Especie de Documento" >/dev/null || fail "the species screen did not open from the menu"
  wait_focus "^Especie de Documento" || fail "the species screen did not take the focus"
}

shot() { import -window root -display "$DISPLAY" "$1" || fail "screenshot $1"; }

if [ -n "$SHOTS" ]; then
  mkdir -p "$SHOTS"
  for lang in 1 2 3; do
    start_gui "$lang"
    open_species
    shot "$SHOTS/especie-browse-$lang.png"
    keys Down
    keys alt+Return
    wait_window "Detal|Detail" >/dev/null || fail "the editor did not open (language $lang)"
    sleep 0.5
    shot "$SHOTS/especie-editor-$lang.png"
    keys Escape
    stop_gui
  done
  echo "screenshots in $SHOTS (and of the filter dialog and the preview below)"
fi

start_gui 1
open_species

# A new species: Ins, code and description typed in lower case, F3 for the supplier.
keys Insert
wait_window "^Detalhe de Especie Documento" >/dev/null || fail "Ins did not open the editor"
wait_focus "^Detalhe de Especie Documento" || fail "the editor did not take the focus"
type_text "tx"
keys Tab
type_text "taxa de teste"
keys Tab
keys F3
wait_window "^Pesquisa" >/dev/null || fail "F3 did not open the supplier look-up"
wait_focus "^Pesquisa" || fail "the look-up did not take the focus"
keys Return # search every active supplier, focus to the grid
keys Return # take the first
wait_gone "^Pesquisa" || fail "Enter in the look-up's grid did not accept"
wait_focus "^Detalhe de Especie Documento" || fail "the focus did not come back to the editor"
keys ctrl+s
wait_gone "^Detalhe de Especie Documento" || fail "Ctrl+S did not save and close the editor"

cols="CODIGO_ESPECIE, DESCRICAO, CODIGO_FORNECEDOR, CONTABILIZAR, OBRIGATORIO_RATEIO_CUSTO_PAGAR, REMESSA_BANCARIA, NECESSITA_APROVACAO"
row=$(sql "select $cols from ORBEX_FIN.ESPECIE_TITULO where CODIGO_ESPECIE = 'TX';")
expected=$(printf 'TX\tTAXA DE TESTE\t1\t1\t0\t0\t0')
[ "$row" = "$expected" ] || fail "saved row: got [$row], expected [$expected]"
key=$(sql "select SEQUENCIAL_ESPECIE_TITULO from ORBEX_FIN.ESPECIE_TITULO where CODIGO_ESPECIE = 'TX';")
[ "$key" = "6" ] || fail "the new species' key: got [$key], expected the sequence's next value 6"
echo "ok: Ins, typing, F3 and Ctrl+S saved TX (key $key, supplier 1)"

# Alter it: Alt+Enter opens the editor in the description box.
keys alt+Return
wait_window "^Detalhe de Especie Documento" >/dev/null || fail "Alt+Enter did not open the editor"
wait_focus "^Detalhe de Especie Documento" || fail "the editor did not take the focus (alter)"
keys End
type_text " b"
keys ctrl+s
wait_gone "^Detalhe de Especie Documento" || fail "Ctrl+S did not save the altered row"
row=$(sql "select DESCRICAO from ORBEX_FIN.ESPECIE_TITULO where CODIGO_ESPECIE = 'TX';")
[ "$row" = "TAXA DE TESTE B" ] || fail "altered description: got [$row]"
echo "ok: Alt+Enter and Ctrl+S altered the description"

# Delete it: Ctrl+Del, Enter on the question.
keys ctrl+Delete
sleep 0.5
keys Return
n=""
for _ in $(seq 50); do
  n=$(sql "select count(*) from ORBEX_FIN.ESPECIE_TITULO where CODIGO_ESPECIE = 'TX';")
  [ "$n" = "0" ] && break
  sleep 0.1
done
[ "$n" = "0" ] || fail "Ctrl+Del with Enter did not delete the row"
n=$(sql "select count(*) from ORBEX_FIN.ESPECIE_TITULO;")
[ "$n" = "5" ] || fail "the other species: got $n rows, expected the 5 of the demo"
echo "ok: Ctrl+Del and Enter deleted TX, the demo rows are untouched"
wait_focus "^Especie de Documento" || fail "the species screen did not get the keyboard back after the question"

# Ctrl+F: the filter dialog takes the keyboard; Esc closes it and gives it back.
keys ctrl+f
wait_window "^Filtro$" >/dev/null || fail "Ctrl+F did not open the filter dialog"
wait_focus "^Filtro$" || fail "the filter dialog did not take the focus"
[ -n "$SHOTS" ] && shot "$SHOTS/filtro.png"
keys Escape
wait_gone "^Filtro$" || fail "Esc did not close the filter dialog"
wait_focus "^Especie de Documento" || fail "the species screen did not get the keyboard back from the filter dialog"
echo "ok: Ctrl+F opened the filter dialog with the keyboard, Esc gave it back"

# The second row of the screen: its query read back in key order, the order a
# fresh demo database lists them in (and which an update does not change, where
# the server's own order does).
rows_sql="select E.SEQUENCIAL_ESPECIE_TITULO, E.CODIGO_ESPECIE, E.DESCRICAO from ORBEX_FIN.ESPECIE_TITULO E, ORBEX_MAT.FORNECEDOR F, ORBEX_GER.TIPO_ALCADA ET where E.CODIGO_FORNECEDOR = F.CODIGO_FORNECEDOR(+) and ET.ID_TIPO_ALCADA(+) = E.ID_TIPO_ALCADA order by E.SEQUENCIAL_ESPECIE_TITULO;"
before=$(sql "$rows_sql")
[ "$(printf '%s\n' "$before" | wc -l)" = "5" ] || fail "the screen's rows: got [$before]"
second=$(printf '%s\n' "$before" | sed -n 2p)
second_desc=$(printf '%s' "$second" | cut -f3)
expected=$(printf '%s\n' "$before" | awk -F'\t' -v OFS='\t' 'NR == 2 { $3 = $3 " X" } { print }')

# Ctrl+Home, Down, Alt+Enter: the editor on the second row; an edit and Ctrl+S change that row only.
keys ctrl+Home
keys Down
keys alt+Return
wait_window "^Detalhe de Especie Documento" >/dev/null || fail "Alt+Enter on the second row did not open the editor"
wait_focus "^Detalhe de Especie Documento" || fail "the editor did not take the focus (second row)"
keys End
type_text " x"
keys ctrl+s
wait_gone "^Detalhe de Especie Documento" || fail "Ctrl+S did not save the second row"
wait_focus "^Especie de Documento" || fail "the species screen did not get the keyboard back from the editor"
after=$(sql "$rows_sql")
[ "$after" = "$expected" ] || fail "after editing the second row ($second_desc): got [$after], expected [$expected]"
echo "ok: Down, Alt+Enter and Ctrl+S changed only the second row ($second_desc X)"

# Put it back.
keys alt+Return
wait_window "^Detalhe de Especie Documento" >/dev/null || fail "Alt+Enter did not open the editor again"
wait_focus "^Detalhe de Especie Documento" || fail "the editor did not take the focus (putting back)"
keys End BackSpace BackSpace
keys ctrl+s
wait_gone "^Detalhe de Especie Documento" || fail "Ctrl+S did not save the row put back"
wait_focus "^Especie de Documento" || fail "the species screen did not get the keyboard back (putting back)"
after=$(sql "$rows_sql")
[ "$after" = "$before" ] || fail "putting the second row back: got [$after], expected [$before]"
echo "ok: the second row is back as it was"

# Esc with the typed text still in the box (never left): the question comes
# up, and Enter (Yes) stores what was typed.
keys ctrl+Home
keys Down
keys alt+Return
wait_window "^Detalhe de Especie Documento" >/dev/null || fail "Alt+Enter did not open the editor (Esc)"
wait_focus "^Detalhe de Especie Documento" || fail "the editor did not take the focus (Esc)"
keys End
type_text " q"
keys Escape
wait_window "^Confirmação" >/dev/null || fail "Esc with a typed change closed without the question"
wait_focus "^Confirmação" || fail "the question did not take the focus"
keys Return
wait_gone "^Detalhe de Especie Documento" || fail "Yes to the question did not close the editor"
expected_q=$(printf '%s\n' "$before" | awk -F'\t' -v OFS='\t' 'NR == 2 { $3 = $3 " Q" } { print }')
after=$(sql "$rows_sql")
[ "$after" = "$expected_q" ] || fail "Esc and Yes: got [$after], expected [$expected_q]"
keys alt+Return
wait_window "^Detalhe de Especie Documento" >/dev/null || fail "Alt+Enter did not open the editor (Esc, back)"
wait_focus "^Detalhe de Especie Documento" || fail "the editor did not take the focus (Esc, back)"
keys End BackSpace BackSpace
keys ctrl+s
wait_gone "^Detalhe de Especie Documento" || fail "Ctrl+S did not save the row put back (Esc)"
wait_focus "^Especie de Documento" || fail "the species screen did not get the keyboard back (Esc)"
[ "$(sql "$rows_sql")" = "$before" ] || fail "putting the row back after Esc"
echo "ok: Esc with ' q' still in the box asked, and Yes stored it"

# A clerk's fast run, a quarter second between keys: an inactive supplier is
# refused with its message, Enter, the supplier emptied, Ctrl+S. When the
# editor is gone its row is in the database, for every other program too.
keys Insert
wait_window "^Detalhe de Especie Documento" >/dev/null || fail "Ins did not open the editor (fast run)"
wait_focus "^Detalhe de Especie Documento" || fail "the editor did not take the focus (fast run)"
type_text "zz"
keys Tab
type_text "rapida"
keys Tab
type_text "3"
keys Tab
xdotool key --delay 250 ctrl+s Return shift+Tab ctrl+a BackSpace Tab ctrl+s
gone=no
for _ in $(seq 100); do
  xdotool search --onlyvisible --name "^Detalhe de Especie Documento" >/dev/null 2>&1 || { gone=yes; break; }
  sleep 0.05
done
[ "$gone" = yes ] || fail "the fast run did not save and close the editor"
n=$(sql "select count(*) from ORBEX_FIN.ESPECIE_TITULO where CODIGO_ESPECIE = 'ZZ' and CODIGO_FORNECEDOR is null;")
[ "$n" = "1" ] || fail "the editor is gone but its row is not in the database (count $n)"
wait_focus "^Especie de Documento" || fail "the species screen did not get the keyboard back (fast run)"
echo "ok: the fast run's row was in the database when the editor was gone"

# Ctrl+P: the print preview fills the screen and takes the keyboard; Esc closes it and gives it back.
keys ctrl+p
preview=$(wait_window "^Visualiza") || fail "Ctrl+P did not open the print preview"
wait_focus "^Visualiza" || fail "the print preview did not take the focus"
sleep 0.5
size=$(xdotool getwindowgeometry "$preview" | sed -n 's/^ *Geometry: //p')
[ "$size" = "1280x1024" ] || fail "the print preview is $size, expected the whole screen 1280x1024"
[ -n "$SHOTS" ] && shot "$SHOTS/preview.png"
keys Escape
wait_gone "^Visualiza" || fail "Esc did not close the print preview"
wait_focus "^Especie de Documento" || fail "the species screen did not get the keyboard back from the print preview"
echo "ok: Ctrl+P opened the preview over the whole screen with the keyboard, Esc gave it back"

# Two screens not modal: the clerk goes back to the main window (no window
# manager: the X focus is put there, as a click would) and opens a second one;
# Alt+F4 closes it and the first gets the keyboard back, so Alt+F4 closes it too.
first=$(xdotool search --onlyvisible --name "^Especie de Documento" | tail -n1)
main=$(xdotool search --onlyvisible --name "^ORBEX" | tail -n1)
xdotool windowfocus --sync "$main" 2>/dev/null
sleep 0.5
keys alt+c
keys n
second=""
for _ in $(seq 100); do
  for id in $(xdotool search --onlyvisible --name "^Especie de Documento" 2>/dev/null); do
    [ "$id" != "$first" ] && second=$id
  done
  [ -n "$second" ] && break
  sleep 0.1
done
[ -n "$second" ] || fail "the second species screen did not open"
keys alt+F4
for _ in $(seq 100); do
  xdotool search --onlyvisible --name "^Especie de Documento" 2>/dev/null | grep -qx "$second" || break
  sleep 0.1
done
f=""
for _ in $(seq 100); do
  f=$(xdotool getwindowfocus 2>/dev/null)
  [ "$f" = "$first" ] && break
  sleep 0.1
done
[ "$f" = "$first" ] || fail "closing the second screen left the keyboard on window $f \"$(xdotool getwindowname "$f" 2>/dev/null)\", not the first screen"
keys alt+F4
wait_gone "^Especie de Documento" || fail "Alt+F4 did not close the first screen after the second closed"
echo "ok: closing the second screen gave the keyboard to the first, whose Alt+F4 closed it"
echo "PASS"
