# SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Every program of the Windows build, tests included, runs without a DLL beside it: the C and C++
# runtimes and the thread library are linked in (Qt is static already).
add_link_options(-static -static-libgcc -static-libstdc++)

# Two builds of one commit give the same programs, wherever and whenever they are built: no link
# time in the PE header, and no folder of the build machine in what the compiler writes (debug
# information of the unstripped programs, __FILE__).
add_link_options(-Wl,--no-insert-timestamp)
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)

# Gives a program the project's icon (or its own) and version in its resources, and makes a window
# program start without a console window.
#   tqm_windows_program(TARGET DESCRIPTION [GUI] [ICON file.ico])
function(tqm_windows_program target description)
  cmake_parse_arguments(P "GUI" "ICON" "" ${ARGN})
  set(TQM_PROGRAM_ICON ${TQM_PROGRAM_ICON})
  if(P_ICON)
    set(TQM_PROGRAM_ICON ${P_ICON})
  endif()
  set(TQM_RC_NAME ${target})
  set(TQM_RC_FILE ${target}.exe)
  set(TQM_RC_DESCRIPTION "${description}")
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${TQM_PROGRAM_ICON})
  add_dependencies(${target} tqm_program_icon)
  if(P_GUI)
    set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
  endif()
endfunction()

# A static Qt finds no translations at run time: a program carries Qt's Korean texts (standard
# buttons, the file dialog, the command-line help's headings) inside, under ":/i18n", from the build
# machine's qt6-translations-l10n.
#   tqm_embed_qt_translations(TARGET)
set(TQM_QT_TRANSLATIONS "${QT_HOST_PATH}/share/qt6/translations" CACHE PATH
    "Folder with Qt's .qm translations on the build machine")
function(tqm_embed_qt_translations target)
  set(qm "${TQM_QT_TRANSLATIONS}/qtbase_ko.qm")
  if(NOT EXISTS "${qm}")
    message(FATAL_ERROR "${qm} is missing: install qt6-translations-l10n")
  endif()
  set_source_files_properties("${qm}" PROPERTIES QT_RESOURCE_ALIAS qtbase_ko.qm)
  qt_add_resources(${target} "${target}_translations" PREFIX "/i18n" FILES "${qm}")
endfunction()
