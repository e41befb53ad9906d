# Helpers that keep every folder's build description to one line.

# Values of the program's version resource, compiled in.
set(KESTRELON_PRODUCT_NAME "Kestrelon")
set(KESTRELON_PRODUCT_VERSION "5.0")
set(KESTRELON_FILE_VERSION "${PROJECT_VERSION}")
set(KESTRELON_LEGAL_COPYRIGHT "Copyright (C) 2026 Ferrovane")
set(KESTRELON_COMMENTS "Axle weighing for truck scales")
configure_file(${CMAKE_CURRENT_LIST_DIR}/BuildInfo.h.in ${CMAKE_BINARY_DIR}/generated/BuildInfo.h @ONLY)

# kestrelon_library(<target> <folder> LINKS <libs...>)
# A static library of every source in <folder> and its sub-folders (a screen may have several files
# in a folder of its own); .qrc files are compiled in. A folder without sources yet gives an
# interface library.
function(kestrelon_library target folder)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  if(sources)
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.h ${CMAKE_SOURCE_DIR}/${folder}/*.qrc)
    add_library(${target} STATIC ${sources} ${headers})
    set_target_properties(${target} PROPERTIES AUTORCC ON)
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${target} PUBLIC ${ARG_LINKS})
    target_compile_options(${target} PRIVATE -Wall -Wextra)
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${target} INTERFACE ${ARG_LINKS})
  endif()
endfunction()

# kestrelon_tests(<name> <folder> LINKS <libs...>)
# One GoogleTest executable of every test source in tests/<folder>, each test its own ctest entry.
function(kestrelon_tests name folder)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE kestrelon_test_support ${ARG_LINKS})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()
