# Shared build settings and the helpers every folder uses.
include(GoogleTest)

set(VK_WARNINGS -Wall -Wextra)
if(VK_WERROR)
    list(APPEND VK_WARNINGS -Werror)
endif()

if(VK_SANITIZE)
    # Any report stops the program, so a test or fuzz target cannot pass over one.
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=all)
    add_link_options(-fsanitize=address,undefined)
endif()
if(VK_FUZZ)
    # Instrument everything so the fuzzers see coverage in the libraries too.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=all)
    add_link_options(-fsanitize=address,undefined)
endif()

# vk_library(name SOURCES ... [DEPS ...]) : a static library named vk_<name>.
function(vk_library name)
    cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
    add_library(vk_${name} STATIC ${A_SOURCES})
    target_include_directories(vk_${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_compile_options(vk_${name} PRIVATE ${VK_WARNINGS})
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

# vk_test(name SOURCES ... [DEPS ...]) : a GoogleTest program registered with CTest.
function(vk_test name)
    if(NOT VK_TESTS)
        return()
    endif()
    cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${A_SOURCES})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
    target_compile_options(${name} PRIVATE ${VK_WARNINGS})
    target_link_libraries(${name} PRIVATE ${A_DEPS} vk_test_main GTest::gtest GTest::gmock)
    target_compile_definitions(${name} PRIVATE VK_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                               VK_BINARY_DIR="${CMAKE_BINARY_DIR}")
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()

# vk_fuzz(name SOURCES ... [DEPS ...]) : a libFuzzer target, built only with VK_FUZZ.
# Every fuzz target is named fuzz_<what>; the test script runs each for a bounded time.
function(vk_fuzz name)
    if(NOT VK_FUZZ)
        return()
    endif()
    cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${A_SOURCES})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE ${A_DEPS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_property(GLOBAL APPEND PROPERTY VK_FUZZ_TARGETS ${name})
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
