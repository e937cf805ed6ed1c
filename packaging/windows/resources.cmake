# Every program of the Windows build, tests included, runs without a DLL beside it: the C and C++
# runtimes and the thread library are linked in (Qt is static already).
add_link_options(-static -static-libgcc -static-libstdc++)

# Gives a program the project's icon and version in its resources, and makes a window program
# start without a console window.
#   tqm_windows_program(TARGET DESCRIPTION [GUI])
function(tqm_windows_program target description)
  cmake_parse_arguments(P "GUI" "" "" ${ARGN})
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
