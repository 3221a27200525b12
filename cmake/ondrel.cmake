# Build helpers shared by every module: warnings, precision flags, sanitizers.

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
