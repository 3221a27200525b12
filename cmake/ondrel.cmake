# Build helpers shared by every module: warnings, precision flags, sanitizers,
# and the compressed manual pages.

# Floating-point results are part of the program's contract: no fused
# multiply-add contraction, never -ffast-math.
set(ONDREL_COMMON_FLAGS -ffp-contract=off -fno-fast-math)
set(ONDREL_WARNING_FLAGS -Wall -Wextra -Wpedantic)
if(ONDREL_WERROR)
  list(APPEND ONDREL_WARNING_FLAGS -Werror)
endif()

if(ONDREL_SANITIZE)
  add_compile_options(-fsanitize=${ONDREL_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${ONDREL_SANITIZE})
endif()

# ondrel_add_module(NAME <target> SOURCES <files...> [DEPS <targets...>] [NUMERIC])
# One static library per subsystem; headers are included from the repository
# root ("dsp/fft/realfft.hpp"). NUMERIC adds the conversion warnings that catch
# a double literal silently widening a single-precision computation.
function(ondrel_add_module)
  cmake_parse_arguments(M "NUMERIC" "NAME" "SOURCES;DEPS" ${ARGN})
  add_library(${M_NAME} STATIC ${M_SOURCES})
  target_include_directories(${M_NAME} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${M_NAME} PRIVATE ${ONDREL_COMMON_FLAGS} ${ONDREL_WARNING_FLAGS})
  if(M_NUMERIC)
    target_compile_options(${M_NAME} PRIVATE -Wdouble-promotion -Wfloat-conversion)
  endif()
  if(M_DEPS)
    target_link_libraries(${M_NAME} PUBLIC ${M_DEPS})
  endif()
endfunction()

# ondrel_add_test(NAME <target> SOURCES <files...> DEPS <targets...>)
# One GoogleTest executable per module; CTest names every case.
function(ondrel_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_compile_options(${T_NAME} PRIVATE ${ONDREL_COMMON_FLAGS} ${ONDREL_WARNING_FLAGS})
  target_link_libraries(${T_NAME} PRIVATE ${T_DEPS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${T_NAME} PRIVATE
    ONDREL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ONDREL_BINARY_DIR="${PROJECT_BINARY_DIR}"
    ONDREL_CORPUS_DIR="${ONDREL_CORPUS_DIR}")
  if(ONDREL_CORPUS_DIR)
    gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${T_LABELS}")
  else()
    gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 TEST_FILTER "-${ONDREL_CORPUS_TESTS}"
                         PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# The shared test corpus lives beside the project (../shared/corpus), or
# wherever ONDREL_CORPUS_DIR names (a CMake or an environment variable). The
# tests that read it have "Corpus" or "IndependentChecker" in their names;
# without it they are not registered, and one test says why, so the build
# and the rest of the suite still pass.
set(_ondrel_corpus "")
if(DEFINED ENV{ONDREL_CORPUS_DIR})
  set(_ondrel_corpus "$ENV{ONDREL_CORPUS_DIR}")
elseif(IS_DIRECTORY "${PROJECT_SOURCE_DIR}/../shared/corpus")
  get_filename_component(_ondrel_corpus "${PROJECT_SOURCE_DIR}/../shared/corpus" ABSOLUTE)
endif()
set(ONDREL_CORPUS_DIR "${_ondrel_corpus}" CACHE PATH "Directory of the shared test corpus (optional)")
if(ONDREL_CORPUS_DIR AND NOT IS_DIRECTORY "${ONDREL_CORPUS_DIR}")
  message(WARNING "ONDREL_CORPUS_DIR '${ONDREL_CORPUS_DIR}' is not a directory: the corpus tests are left out")
  set(ONDREL_CORPUS_DIR "" CACHE PATH "Directory of the shared test corpus (optional)" FORCE)
endif()
set(ONDREL_CORPUS_TESTS "*Corpus*:*IndependentChecker*")

# ondrel_gzip(<input> <output-dir> <out-var>)
# Compresses a file at build time with gzip -9n into <output-dir>/<name>.gz
# and sets <out-var> to that path. Done in the build, not at install, so that
# `cmake --install` and the Debian package hold the same bytes; -n keeps the
# file's name and time out of the gzip header, so every build of the same
# input gives the same bytes. All of them hang off one target,
# ondrel_compressed, to build them without the programs.
include(GNUInstallDirs)
find_program(ONDREL_GZIP gzip REQUIRED)
if(NOT TARGET ondrel_compressed)
  add_custom_target(ondrel_compressed ALL)
endif()
function(ondrel_gzip input output_dir out_var)
  get_filename_component(input "${input}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  get_filename_component(name "${input}" NAME)
  set(output "${output_dir}/${name}.gz")
  # gzip replaces the file it compresses: it works on a copy beside the output.
  add_custom_command(OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${output_dir}"
    COMMAND "${CMAKE_COMMAND}" -E copy "${input}" "${output_dir}/${name}"
    COMMAND "${ONDREL_GZIP}" -9nf "${output_dir}/${name}"
    DEPENDS "${input}"
    COMMENT "Compressing ${name}"
    VERBATIM)
  string(MAKE_C_IDENTIFIER "gzip_${name}" target)
  add_custom_target(${target} DEPENDS "${output}")
  add_dependencies(ondrel_compressed ${target})
  set(${out_var} "${output}" PARENT_SCOPE)
endfunction()

# ondrel_install_man_page(<page>)
# Installs a manual page (its section is the last character of its name)
# gzipped, as Debian installs them and man reads them everywhere.
function(ondrel_install_man_page page)
  string(REGEX MATCH "[1-9]$" section "${page}")
  if(NOT section)
    message(FATAL_ERROR "ondrel_install_man_page: ${page} does not end in its section")
  endif()
  ondrel_gzip("${page}" "${CMAKE_CURRENT_BINARY_DIR}/man" compressed)
  install(FILES "${compressed}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man${section}")
endfunction()
