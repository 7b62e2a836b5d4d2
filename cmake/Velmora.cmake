# Build conventions shared by every folder: one static library per folder under src/,
# tests labelled with their folder, database tests run once per engine.

set(VELMORA_PCH ${CMAKE_SOURCE_DIR}/cmake/velmora_pch.h)

# Every Qt library, test program and benchmark shares one precompiled header (velmora_pch):
# generating a header per target cost more than compiling most folders.
# GCC takes a precompiled header only when the macros it saw and the position-independence
# flags match, so the libraries that reuse it link at least the Qt modules it was made with.
function(velmora_shared_pch)
  add_library(velmora_pch STATIC ${CMAKE_SOURCE_DIR}/cmake/velmora_pch.cpp)
  target_link_libraries(velmora_pch PUBLIC Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Sql)
  target_precompile_headers(velmora_pch PRIVATE ${VELMORA_PCH})
endfunction()

# Test programs and benchmarks reuse the libraries' header too. They compile like the static
# libraries (-fPIC rather than the executables' -fPIE), which GCC requires of a reused header. A
# header of their own per folder, with QtTest in it, cost more to make than it saved.
function(velmora_reuse_library_pch target)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(${target} PRIVATE -fPIC)
  # GCC takes the header only with the macros of the Qt modules it was made with.
  target_link_libraries(${target} PRIVATE Qt6::Gui Qt6::Widgets Qt6::Sql)
  target_precompile_headers(${target} REUSE_FROM velmora_pch)
  # A program that includes its own moc output leaves the target's moc file empty: loading the
  # header would be all the work of compiling it.
  get_target_property(binary_dir ${target} BINARY_DIR)
  set_source_files_properties(${binary_dir}/${target}_autogen/mocs_compilation.cpp TARGET_DIRECTORY ${target}
                              PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

function(velmora_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter -Winvalid-pch)
endfunction()

# velmora_library(<folder> [QT <Qt components>] [LINK <targets>] [SOURCES <files>])
# Collects the folder's *.cpp/*.h (unless SOURCES is given) into the static library
# velmora_<folder>, with the folder's parent on the include path so that code includes
# "<folder>/<File>.h".
function(velmora_library folder)
  cmake_parse_arguments(ARG "" "" "QT;LINK;SOURCES" ${ARGN})
  if(ARG_SOURCES)
    set(sources ${ARG_SOURCES})
  else()
    file(GLOB sources CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
         ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  endif()
  set(compiled ${sources})
  list(FILTER compiled INCLUDE REGEX "\\.(c|cpp)$")
  if(NOT compiled)
    return()  # a folder whose code is still to come
  endif()
  set(target velmora_${folder})
  add_library(${target} STATIC ${sources})
  add_library(Velmora::${folder} ALIAS ${target})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  foreach(component IN LISTS ARG_QT)
    target_link_libraries(${target} PUBLIC Qt6::${component})
  endforeach()
  target_link_libraries(${target} PUBLIC ${ARG_LINK})
  if("Widgets" IN_LIST ARG_QT)
    target_link_libraries(${target} PUBLIC Qt6::Gui Qt6::Widgets Qt6::Sql)
    target_precompile_headers(${target} REUSE_FROM velmora_pch)
  elseif(ARG_QT)
    target_precompile_headers(${target} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/velmora_pch_core.h)
  endif()
  # Several files per compile: the Qt headers are loaded once per batch, not once per file.
  set_target_properties(${target} PROPERTIES UNITY_BUILD ${VELMORA_UNITY_BUILD} UNITY_BUILD_BATCH_SIZE 8)
  velmora_warnings(${target})
endfunction()

set(VELMORA_TEST_ENGINES sqlite postgres)

# Each test run keeps the workstation's Config.ini in a folder of its own instead of the
# program folder, which the program itself uses.
function(velmora_test_config_dir test out)
  set(folder ${CMAKE_BINARY_DIR}/test-config/${test})
  file(MAKE_DIRECTORY ${folder})
  set(${out} ${folder} PARENT_SCOPE)
endfunction()

# velmora_test(<name> SOURCES <files> [LINK <targets>] [DATABASE] [GUI] [TIMEOUT <s>])
# Registers a Qt Test executable labelled with the current folder's name. DATABASE tests
# run twice, once per engine (VELMORA_TEST_ENGINE), the PostgreSQL run against the
# throwaway cluster of the pgcluster fixture. GUI tests run on the offscreen platform.
function(velmora_test name)
  cmake_parse_arguments(ARG "DATABASE;GUI" "TIMEOUT" "SOURCES;LINK" ${ARGN})
  get_filename_component(label ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(target test_${label}_${name})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE Qt6::Test velmora_testsupport ${ARG_LINK})
  velmora_reuse_library_pch(${target})
  # The libraries under test are optimised as shipped; the test code itself need not be.
  target_compile_options(${target} PRIVATE -O1)
  velmora_warnings(${target})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set(env "VELMORA_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}/data")
  if(ARG_GUI)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  if(ARG_DATABASE)
    string(REPLACE ";" "\\;" pg_connection "${VELMORA_TEST_PG}")
    foreach(engine IN LISTS VELMORA_TEST_ENGINES)
      set(test ${label}.${name}.${engine})
      add_test(NAME ${test} COMMAND ${target})
      velmora_test_config_dir(${test} config_dir)
      set(test_env ${env} "VELMORA_TEST_ENGINE=${engine}" "VELMORA_TEST_PG=${pg_connection}"
          "VELMORA_CONFIG_DIR=${config_dir}")
      set_tests_properties(${test} PROPERTIES LABELS "${label};${engine}" TIMEOUT ${ARG_TIMEOUT}
                           ENVIRONMENT "${test_env}")
      if(engine STREQUAL "postgres")
        set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED pgcluster)
      endif()
    endforeach()
  else()
    set(test ${label}.${name})
    add_test(NAME ${test} COMMAND ${target})
    velmora_test_config_dir(${test} config_dir)
    set_tests_properties(${test} PROPERTIES LABELS "${label}" TIMEOUT ${ARG_TIMEOUT}
                         ENVIRONMENT "${env};VELMORA_CONFIG_DIR=${config_dir}")
  endif()
endfunction()

# velmora_fuzz(<name> SOURCES <files> [LINK <targets>] [CORPUS <folder>] [SECONDS <n>])
# A libFuzzer target, built only in the clang fuzz build (VELMORA_BUILD_FUZZ) and run by
# CTest for a bounded time under the label "fuzz".
function(velmora_fuzz name)
  if(NOT VELMORA_BUILD_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "CORPUS;SECONDS" "SOURCES;LINK" ${ARGN})
  if(NOT ARG_SECONDS)
    set(ARG_SECONDS 30)
  endif()
  set(target fuzz_${name})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LINK})
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  add_dependencies(fuzz_all ${target})
  set(corpus_copy ${CMAKE_CURRENT_BINARY_DIR}/${target}_corpus)
  set(args -max_total_time=${ARG_SECONDS} -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 ${corpus_copy})
  if(ARG_CORPUS)
    list(APPEND args ${ARG_CORPUS})
  endif()
  add_test(NAME fuzz.${name} COMMAND ${CMAKE_COMMAND} -E make_directory ${corpus_copy})
  add_test(NAME fuzz.${name}.run COMMAND ${target} ${args})
  set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz FIXTURES_SETUP fuzz_${name}_corpus)
  math(EXPR limit "${ARG_SECONDS} + 120")
  set_tests_properties(fuzz.${name}.run PROPERTIES LABELS fuzz TIMEOUT ${limit}
                       FIXTURES_REQUIRED fuzz_${name}_corpus)
endfunction()
