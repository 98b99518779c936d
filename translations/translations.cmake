# The screens' texts in Spanish and English. Each Qt Linguist file here is
# compiled by lrelease at build time and the compiled catalogues are embedded
# in the system library as the resource "orbexfin_translations", under
# :/i18n/ (orbexfin_es.qm, orbexfin_en.qm). Included by system/CMakeLists.txt;
# appends the generated resource source to ORBEX_SYSTEM_SOURCES.
find_program(ORBEX_LRELEASE NAMES lrelease lrelease-qt6 PATHS /usr/lib/qt6/bin /usr/lib/qt6/libexec NO_DEFAULT_PATH)
find_program(ORBEX_LRELEASE NAMES lrelease lrelease-qt6)
if(NOT ORBEX_LRELEASE)
  message(FATAL_ERROR "lrelease (package qt6-l10n-tools) is needed to compile the translations")
endif()

set(_orbex_tr_dir ${CMAKE_SOURCE_DIR}/translations)
set(_orbex_tr_out ${CMAKE_BINARY_DIR}/translations)
file(MAKE_DIRECTORY ${_orbex_tr_out})
set(_orbex_qm_files)
set(_orbex_qrc_entries)
foreach(lang es en)
  set(_ts ${_orbex_tr_dir}/orbexfin_${lang}.ts)
  set(_qm ${_orbex_tr_out}/orbexfin_${lang}.qm)
  add_custom_command(OUTPUT ${_qm}
    COMMAND ${ORBEX_LRELEASE} -silent ${_ts} -qm ${_qm}
    DEPENDS ${_ts}
    COMMENT "lrelease orbexfin_${lang}.ts"
    VERBATIM)
  list(APPEND _orbex_qm_files ${_qm})
  string(APPEND _orbex_qrc_entries "    <file>orbexfin_${lang}.qm</file>\n")
endforeach()

set(_orbex_qrc ${_orbex_tr_out}/orbexfin_translations.qrc)
file(WRITE ${_orbex_qrc}.in "<RCC>\n  <qresource prefix=\"/i18n\">\n${_orbex_qrc_entries}  </qresource>\n</RCC>\n")
configure_file(${_orbex_qrc}.in ${_orbex_qrc} COPYONLY)
set(_orbex_qrc_cpp ${_orbex_tr_out}/qrc_orbexfin_translations.cpp)
add_custom_command(OUTPUT ${_orbex_qrc_cpp}
  COMMAND Qt6::rcc --name orbexfin_translations --output ${_orbex_qrc_cpp} ${_orbex_qrc}
  DEPENDS ${_orbex_qrc} ${_orbex_qm_files}
  WORKING_DIRECTORY ${_orbex_tr_out}
  COMMENT "rcc orbexfin_translations"
  VERBATIM)
set_source_files_properties(${_orbex_qrc_cpp} PROPERTIES GENERATED TRUE SKIP_AUTOMOC ON SKIP_AUTOUIC ON)
list(APPEND ORBEX_SYSTEM_SOURCES ${_orbex_qrc_cpp})
