# Helpers that keep every folder's build description to one line.

# Values of the program's version resource, compiled in.
set(KESTRELON_PRODUCT_NAME "Kestrelon")
set(KESTRELON_PRODUCT_VERSION "5.0")
set(KESTRELON_FILE_VERSION "${PROJECT_VERSION}")
set(KESTRELON_LEGAL_COPYRIGHT "Copyright (C) 2026 Ferrovane")
set(KESTRELON_COMMENTS "Axle weighing for truck scales")
include(GNUInstallDirs)
set(KESTRELON_MODULE_INSTALL_DIR "${CMAKE_INSTALL_LIBDIR}/kestrelon")
file(RELATIVE_PATH KESTRELON_MODULE_DIR_FROM_PROGRAM "/prefix/${CMAKE_INSTALL_BINDIR}" "/prefix/${KESTRELON_MODULE_INSTALL_DIR}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/BuildInfo.h.in ${CMAKE_BINARY_DIR}/generated/BuildInfo.h @ONLY)

# One set of warnings for the libraries, the tests, the tools and the benchmarks; CI makes them errors.
option(KESTRELON_WERROR "Treat compiler warnings as errors" OFF)
add_library(kestrelon_warnings INTERFACE)
# Designated initialisers that leave members at their defaults are meant: no warning for them.
target_compile_options(kestrelon_warnings INTERFACE -Wall -Wextra -Wno-missing-field-initializers
  $<$<BOOL:${KESTRELON_WERROR}>:-Werror>)

# AddressSanitizer and UndefinedBehaviorSanitizer over everything built (make sanitize).
option(KESTRELON_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(KESTRELON_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# kestrelon_library(<target> <folder> [EXCLUDE <files...>] LINKS <libs...>)
# A static library of every source in <folder> and its sub-folders (a screen may have several files
# in a folder of its own) but the EXCLUDE ones (paths from the source root), which another library
# holds; .qrc files are compiled in. A folder without sources yet gives an interface library.
function(kestrelon_library target folder)
  cmake_parse_arguments(ARG "" "" "LINKS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.h ${CMAKE_SOURCE_DIR}/${folder}/*.qrc)
  foreach(excluded ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_SOURCE_DIR}/${excluded})
    list(REMOVE_ITEM headers ${CMAKE_SOURCE_DIR}/${excluded})
  endforeach()
  if(sources)
    add_library(${target} STATIC ${sources} ${headers})
    set_target_properties(${target} PROPERTIES AUTORCC ON)
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${target} PUBLIC ${ARG_LINKS})
    target_link_libraries(${target} PRIVATE kestrelon_warnings)
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${target} INTERFACE ${ARG_LINKS})
  endif()
endfunction()

# kestrelon_module(<name> SOURCES <files...> ARCHIVES <static libraries...> LINKS <libs...>)
# A shared module <name>.so beside the program (installed in KESTRELON_MODULE_INSTALL_DIR) that the
# program maps in at first use (platform::LoadableModule) instead of at every start: its SOURCES, every
# object of the ARCHIVES (built position-independent), and the shared LINKS those need that the program
# does not. The archives' own dependencies on the program's libraries are left out: the module binds them
# to the program's copies (the program exports its symbols), so process-wide objects stay single.
function(kestrelon_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;ARCHIVES;LINKS" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  set(archives "")
  foreach(archive ${ARG_ARCHIVES})
    set_target_properties(${archive} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    list(APPEND archives $<TARGET_FILE:${archive}>)
    target_include_directories(${name} PRIVATE $<TARGET_PROPERTY:${archive},INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions(${name} PRIVATE $<TARGET_PROPERTY:${archive},INTERFACE_COMPILE_DEFINITIONS>)
    add_dependencies(${name} ${archive})
  endforeach()
  target_link_libraries(${name} PRIVATE -Wl,--whole-archive ${archives} -Wl,--no-whole-archive ${ARG_LINKS}
    kestrelon_warnings)
  install(TARGETS ${name} LIBRARY DESTINATION ${KESTRELON_MODULE_INSTALL_DIR})
endfunction()

# Test sources that drive real processes, ptys, sockets or browsers are end-to-end tests; the rest are
# unit tests. A file can also say so itself with a comment naming KESTRELON_E2E.
set(KESTRELON_E2E_PATTERN
  "KESTRELON_E2E|PtyPair|QProcess|QTcp|QUdp|QLocalSocket|QLocalServer|Indicator\\(|indicator-sim|scale-probe|chromium|socat|aiosmtpd|curl|::socket\\(")

# kestrelon_tests(<name> <folder> LINKS <libs...>)
# One GoogleTest executable of every test source in tests/<folder>, each test its own ctest entry,
# labelled "unit" or "e2e" by the file that defines its suite.
function(kestrelon_tests name folder)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE kestrelon_test_support kestrelon_warnings ${ARG_LINKS})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})

  set(e2e_filter "")
  foreach(source ${sources})
    # A file that starts or stops using a real process or socket changes its label at the next build.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    file(READ ${source} content)
    if(content MATCHES "${KESTRELON_E2E_PATTERN}")
      string(REGEX MATCHALL "(TYPED_)?TEST(_F|_P)?\\([ \t\n]*[A-Za-z0-9_]+" suites "${content}")
      foreach(suite ${suites})
        string(REGEX REPLACE ".*\\([ \t\n]*" "" suite "${suite}")
        list(APPEND e2e_filter "${suite}.*" "*/${suite}.*" "${suite}/*")
      endforeach()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES e2e_filter)
  list(JOIN e2e_filter ":" e2e_filter)
  if(e2e_filter)
    gtest_discover_tests(${name} TEST_FILTER "${e2e_filter}" TEST_LIST ${name}_E2E
      DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120 LABELS e2e)
    gtest_discover_tests(${name} TEST_FILTER "-${e2e_filter}" TEST_LIST ${name}_UNIT
      DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120 LABELS unit)
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120 LABELS unit)
  endif()
endfunction()
