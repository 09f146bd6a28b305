# Shared build settings and the helpers every folder uses.
include(GoogleTest)

set(VK_WARNINGS -Wall -Wextra)
if(VK_WERROR)
    list(APPEND VK_WARNINGS -Werror)
endif()
# Extra options for the test programs' own sources only (CI lowers their optimisation: the code
# under test keeps the build type's, and the tests' bodies build much faster).
set(VK_TEST_FLAGS "" CACHE STRING "Extra compile options for the test programs' own sources")

# With VK_FUZZ the sanitizers come too: one clang tree runs the tests under them and builds the
# fuzz targets, which share its instrumented libraries.
if(VK_SANITIZE OR VK_FUZZ)
    # Any report stops the program, so a test or fuzz target cannot pass over one.
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=all)
    add_link_options(-fsanitize=address,undefined)
endif()
if(VK_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "VK_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++)")
    endif()
    # Coverage for the fuzzers in the libraries and the targets; the tests and programs that
    # link the same libraries do without (the sanitizer runtime answers the coverage calls).
    set(VK_FUZZ_COVERAGE -fsanitize=fuzzer-no-link)
endif()

# lld links the programs several times faster than the default linker, with either compiler;
# the test programs are linked often and big, the sanitizers' most of all.
find_program(VK_LLD ld.lld)
if(VK_LLD)
    add_link_options(-fuse-ld=lld)
endif()

# Each library and each test program as one translation unit: the standard headers (and, for a
# test, the precompiled header's load) are most of a small source's compile, and this way they
# cost once a target instead of once a file. (The programs are one source each already.)
option(VK_UNITY "Build each library and test program as one translation unit" OFF)
# The test programs alone as one translation unit each, the libraries still file by file: in
# the sanitizer tree each test file's own share of the compile is small beside what every file
# pays again (the framework's templates instantiated, the header loaded), while each library
# source still compiles alone, so a missing include there shows.
option(VK_UNITY_TESTS "Build each test program as one translation unit (VK_UNITY implies it)" OFF)

# vk_library(name SOURCES ... [DEPS ...]) : a static library named vk_<name>.
function(vk_library name)
    cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
    add_library(vk_${name} STATIC ${A_SOURCES})
    if(VK_UNITY)
        set_target_properties(vk_${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
    endif()
    target_include_directories(vk_${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_compile_options(vk_${name} PRIVATE ${VK_WARNINGS} ${VK_FUZZ_COVERAGE})
    target_link_libraries(vk_${name} PUBLIC ${A_DEPS})
endfunction()

# vk_program(name SOURCES ... [DEPS ...]) : an executable.
function(vk_program name)
    cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${A_SOURCES})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
    target_compile_options(${name} PRIVATE ${VK_WARNINGS})
    target_link_libraries(${name} PRIVATE ${A_DEPS})
endfunction()

# The settings every test program's own sources are compiled with, kept in one place because
# the precompiled header below must be built with exactly the same ones.
function(vk_test_settings name)
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
    target_compile_options(${name} PRIVATE ${VK_WARNINGS} ${VK_TEST_FLAGS})
    target_link_libraries(${name} PRIVATE vk_test_main GTest::gtest GTest::gmock)
    target_compile_definitions(${name} PRIVATE VK_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                               VK_BINARY_DIR="${CMAKE_BINARY_DIR}")
    # clang writes the header's file times into its precompiled header, and every test file's
    # build reads it: a fresh checkout made a new one, so ccache missed on all of them.
    if(VK_PCH AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        target_compile_options(${name} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
    endif()
endfunction()

# vk_test_pch() : GoogleTest and the standard headers most tests include, compiled once for all
# the test programs (parsing them was a third of each test file's build). GoogleMock stays out:
# a handful of files use it and include it themselves, and it made the header, which every
# test file's build loads, a third bigger.
function(vk_test_pch)
    if(NOT VK_TESTS OR NOT VK_PCH)
        return()
    endif()
    file(WRITE ${CMAKE_BINARY_DIR}/vk_test_pch.cpp "")
    add_library(vk_test_pch OBJECT ${CMAKE_BINARY_DIR}/vk_test_pch.cpp)
    vk_test_settings(vk_test_pch)
    target_precompile_headers(vk_test_pch PRIVATE <gtest/gtest.h> <functional> <memory> <sstream>
                              <string> <vector>)
endfunction()

# Each test its own process under CTest, so one can be run by name; off, each test program is
# one CTest entry that runs all its tests in one process, which spares a process start (and the
# sanitizers' set-up) per test.
option(VK_CTEST_PER_TEST "Register every test with CTest on its own" ON)
set(VK_LONG_SHARDS 4 CACHE STRING
    "How many CTest entries each long test program is split into, without VK_CTEST_PER_TEST")
# How the scripts' test runs share the processors out, without VK_CTEST_PER_TEST: they give
# ctest a resource spec (scripts/test.sh) of as many "processors" as the machine has and some
# more "waits". A test takes a processor, except that a long one that mostly waits on the
# programs it runs and on the real clock takes a wait, so that several of those wait side by
# side while the processors do the rest. Without a spec ctest ignores both.

# Off, a build of the tree's default target leaves the test programs out (they build when
# named): CI's normal tree builds the libraries, programs and benchmarks alone, for gcc's
# optimised warnings, and its tests run in the sanitizer tree.
option(VK_TESTS_IN_ALL "Build the test programs with everything else" ON)

# vk_test(name [LONG [BUSY]] SOURCES ... [DEPS ...]) : a GoogleTest program registered with
# CTest. LONG: one of the few programs that run for many seconds, waiting on the real programs
# they run and on the real clock. BUSY: a long one that keeps its processor busy all the while
# (its tests flood the service beside a player), so each of its shards takes a processor
# (label busy).
function(vk_test name)
    if(NOT VK_TESTS)
        return()
    endif()
    cmake_parse_arguments(A "LONG;BUSY" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${A_SOURCES})
    if(NOT VK_TESTS_IN_ALL)
        set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
    endif()
    vk_test_settings(${name})
    target_link_libraries(${name} PRIVATE ${A_DEPS})
    if(VK_PCH)
        target_precompile_headers(${name} REUSE_FROM vk_test_pch)
    endif()
    if(VK_UNITY OR VK_UNITY_TESTS)
        set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
        # A test deriving from a fixture in an anonymous namespace of an included file is fine
        # here: every file of a unity build is an included one.
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
            target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
        endif()
    endif()
    if(VK_CTEST_PER_TEST)
        gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
    elseif(A_LONG)
        # In shards of their own (GoogleTest deals each shard every Nth test), run side by side,
        # the run no longer ends waiting on one of them alone. Started first.
        set(takes waits:1)
        set(label long)
        if(A_BUSY)
            set(takes processors:1)
            set(label busy)
        endif()
        math(EXPR last "${VK_LONG_SHARDS} - 1")
        foreach(shard RANGE ${last})
            add_test(NAME ${name}.${shard} COMMAND ${name})
            set_tests_properties(${name}.${shard} PROPERTIES TIMEOUT 600 COST 1000
                RESOURCE_GROUPS ${takes} LABELS ${label}
                ENVIRONMENT "GTEST_TOTAL_SHARDS=${VK_LONG_SHARDS};GTEST_SHARD_INDEX=${shard}")
        endforeach()
    else()
        add_test(NAME ${name} COMMAND ${name})
        set_tests_properties(${name} PROPERTIES TIMEOUT 600 RESOURCE_GROUPS processors:1)
    endif()
endfunction()

# vk_fuzz(name SOURCES ... [DEPS ...]) : a libFuzzer target, built only with VK_FUZZ.
# Every fuzz target is named fuzz_<what>; its CTest entry runs it for a bounded time.
function(vk_fuzz name)
    if(NOT VK_FUZZ)
        return()
    endif()
    cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${A_SOURCES})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
    target_compile_options(${name} PRIVATE ${VK_FUZZ_COVERAGE})
    target_link_libraries(${name} PRIVATE ${A_DEPS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_property(GLOBAL APPEND PROPERTY VK_FUZZ_TARGETS ${name})
    # A CTest entry that keeps a processor busy for its bounded time (label fuzz), so the
    # scripts' run fills the processors the long entries leave while they wait. Started after
    # the other entries that take a processor (the lowest cost), so it never holds them up.
    add_test(NAME ${name} COMMAND ${CMAKE_SOURCE_DIR}/scripts/fuzz.sh $<TARGET_FILE:${name}>
             ${CMAKE_BINARY_DIR})
    set_tests_properties(${name} PROPERTIES RESOURCE_GROUPS processors:1 LABELS fuzz COST -1)
endfunction()

# vk_bench(name SOURCES ... [DEPS ...]) : a Google Benchmark program (never part of the test run).
function(vk_bench name)
    if(NOT VK_BENCH)
        return()
    endif()
    cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${A_SOURCES})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
    target_compile_options(${name} PRIVATE ${VK_WARNINGS})
    target_link_libraries(${name} PRIVATE ${A_DEPS} vk_bench_main benchmark::benchmark)
    target_compile_definitions(${name} PRIVATE VK_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endfunction()
