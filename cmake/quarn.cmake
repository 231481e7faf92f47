# Build rules shared by every target of the project.
#
# quarn_library(<name> [DEPS <lib>...] [PACKAGES <pkg-config name>...])
#   A static library "quarn_<name>" from every .cpp in the calling folder.
#   Files added to the folder are picked up at the next build (CONFIGURE_DEPENDS).
# quarn_test(<name> [DEPS <lib>...] [LABELS <label>...])
#   One GoogleTest executable "test_<name>" from every .cpp in the calling folder,
#   registered with CTest.

# -fwrapv: integers wrap as the engine expects; -ffp-contract=off: no fused
# multiply-add, so floating-point results do not depend on the compiler.
set(QUARN_COMMON_FLAGS -fwrapv -ffp-contract=off -fno-strict-aliasing -Wall -Wextra)
set(QUARN_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
set(QUARN_TSAN_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
# The engine's own sources build without a warning; tests and tools only warn.
if(QUARN_WERROR)
  set(QUARN_SOURCE_FLAGS -Werror)
else()
  set(QUARN_SOURCE_FLAGS)
endif()

add_library(quarn_options INTERFACE)
target_compile_options(quarn_options INTERFACE ${QUARN_COMMON_FLAGS})
target_include_directories(quarn_options INTERFACE ${PROJECT_SOURCE_DIR}/src)
target_compile_definitions(quarn_options INTERFACE QUARN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                           QUARN_FILEVERSION="${PROJECT_VERSION}")
if(QUARN_SANITIZE)
  target_compile_options(quarn_options INTERFACE ${QUARN_SANITIZER_FLAGS})
  target_link_options(quarn_options INTERFACE -fsanitize=address,undefined)
endif()

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# Imported targets for pkg-config packages, made once: quarn_pkg_<name>.
function(quarn_pkg name)
  if(NOT TARGET quarn_pkg_${name})
    pkg_check_modules(QPKG_${name} REQUIRED IMPORTED_TARGET GLOBAL ${name})
    add_library(quarn_pkg_${name} INTERFACE IMPORTED GLOBAL)
    target_link_libraries(quarn_pkg_${name} INTERFACE PkgConfig::QPKG_${name})
  endif()
endfunction()

function(quarn_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PACKAGES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(target quarn_${name})
  if(sources)
    add_library(${target} STATIC ${sources})
    set(scope PUBLIC)
  else()
    # A subsystem folder that holds only headers so far.
    add_library(${target} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_link_libraries(${target} ${scope} quarn_options Threads::Threads)
  if(sources)
    target_compile_options(${target} PRIVATE ${QUARN_SOURCE_FLAGS})
  endif()
  foreach(dep IN LISTS ARG_DEPS)
    target_link_libraries(${target} ${scope} quarn_${dep})
  endforeach()
  foreach(pkg IN LISTS ARG_PACKAGES)
    quarn_pkg(${pkg})
    target_link_libraries(${target} ${scope} quarn_pkg_${pkg})
  endforeach()
  # Remembered so that a ThreadSanitizer copy can be built for the thread tests.
  set_property(GLOBAL PROPERTY QUARN_SOURCES_${name} "${sources}")
  set_property(GLOBAL PROPERTY QUARN_DEPS_${name} "${ARG_DEPS}")
  set_property(GLOBAL PROPERTY QUARN_PACKAGES_${name} "${ARG_PACKAGES}")
endfunction()

# A ThreadSanitizer copy of a library and its dependencies: quarn_<name>_tsan.
function(quarn_tsan_library name)
  if(TARGET quarn_${name}_tsan)
    return()
  endif()
  get_property(sources GLOBAL PROPERTY QUARN_SOURCES_${name})
  get_property(deps GLOBAL PROPERTY QUARN_DEPS_${name})
  get_property(pkgs GLOBAL PROPERTY QUARN_PACKAGES_${name})
  add_library(quarn_${name}_tsan STATIC ${sources})
  target_compile_options(quarn_${name}_tsan PUBLIC ${QUARN_COMMON_FLAGS} ${QUARN_TSAN_FLAGS})
  target_compile_options(quarn_${name}_tsan PRIVATE ${QUARN_SOURCE_FLAGS})
  target_link_options(quarn_${name}_tsan PUBLIC -fsanitize=thread)
  target_include_directories(quarn_${name}_tsan PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_definitions(quarn_${name}_tsan PUBLIC QUARN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                             QUARN_FILEVERSION="${PROJECT_VERSION}")
  target_link_libraries(quarn_${name}_tsan PUBLIC Threads::Threads)
  foreach(dep IN LISTS deps)
    quarn_tsan_library(${dep})
    target_link_libraries(quarn_${name}_tsan PUBLIC quarn_${dep}_tsan)
  endforeach()
  foreach(pkg IN LISTS pkgs)
    target_link_libraries(quarn_${name}_tsan PUBLIC quarn_pkg_${pkg})
  endforeach()
endfunction()

# SERIAL: the executable's tests run with no other test beside them (they
# load every core on purpose).
function(quarn_test name)
  cmake_parse_arguments(ARG "SERIAL" "" "DEPS;SOURCES" ${ARGN})
  if(ARG_SOURCES)
    set(sources ${ARG_SOURCES})
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT sources)
    return()
  endif()
  set(target test_${name})
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE quarn_options quarn_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  foreach(dep IN LISTS ARG_DEPS)
    target_link_libraries(${target} PRIVATE quarn_${dep})
  endforeach()
  set(serial FALSE)
  if(ARG_SERIAL)
    set(serial TRUE)
  endif()
  # Listing a sanitizer build's tests can take long on a busy machine. The
  # discovery flattens its property list, so each property here takes one
  # value: a second environment entry would be read as a property of its
  # own and never reach the test. The tests that start a window or a sound
  # device choose their drivers themselves.
  gtest_discover_tests(${target}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 300
    PROPERTIES RUN_SERIAL ${serial}
               LABELS ${name}
               ENVIRONMENT "QUARN_BUILD_DIR=${CMAKE_BINARY_DIR}")
endfunction()

# The same test sources against ThreadSanitizer copies of the libraries; label "tsan".
function(quarn_tsan_test name)
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCES" ${ARGN})
  set(target test_${name}_tsan)
  # The sanitizer's options are linked in (tests/sanitizer).
  add_executable(${target} ${ARG_SOURCES} ${QUARN_TESTSUPPORT_SOURCES}
                 ${PROJECT_SOURCE_DIR}/tests/sanitizer/tsan_default_options.cpp)
  target_compile_options(${target} PRIVATE ${QUARN_COMMON_FLAGS} ${QUARN_TSAN_FLAGS})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  # The test helpers' own packages (the screenshot reader's libpng).
  quarn_pkg(libpng)
  target_link_libraries(${target} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main quarn_pkg_libpng)
  foreach(dep IN LISTS ARG_DEPS)
    quarn_tsan_library(${dep})
    target_link_libraries(${target} PRIVATE quarn_${dep}_tsan)
  endforeach()
  gtest_discover_tests(${target}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 300
    TEST_SUFFIX ".tsan"
    PROPERTIES LABELS tsan
               ENVIRONMENT "QUARN_BUILD_DIR=${CMAKE_BINARY_DIR}")
endfunction()

function(quarn_bench name)
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCES" ${ARGN})
  if(ARG_SOURCES)
    set(sources ${ARG_SOURCES})
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT sources)
    return()
  endif()
  add_executable(bench_${name} ${sources})
  target_link_libraries(bench_${name} PRIVATE quarn_options benchmark::benchmark benchmark::benchmark_main)
  foreach(dep IN LISTS ARG_DEPS)
    target_link_libraries(bench_${name} PRIVATE quarn_${dep})
  endforeach()
endfunction()
