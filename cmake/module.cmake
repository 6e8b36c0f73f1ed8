# How a folder becomes a target. Sources are found by folder; *_windows.cpp and *_posix.cpp go to their platform only.

include(GoogleTest)

add_custom_target(programs)
add_custom_target(benchmarks)
add_custom_target(fuzzers)

function(marl_find_sources result folder)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${folder}/*.cpp)
    if(WIN32)
        list(FILTER sources EXCLUDE REGEX "_posix(_test)?\\.cpp$")
    else()
        list(FILTER sources EXCLUDE REGEX "_windows(_test)?\\.cpp$")
    endif()
    list(TRANSFORM sources REPLACE "^\\./" "")
    set(${result} ${sources} PARENT_SCOPE)
endfunction()

# marl_tests(NAME FOLDER LIBRARY...)
# FOLDER/*_test.cpp make the program NAME-tests, and FOLDER/SUB/*_test.cpp make NAME-SUB-tests.
# The other sources under FOLDER are fixtures that all of these share.
# A program is one test, unless MARL_TESTS_ONE_A_CASE names it: then each of its cases is a test of its own.
function(marl_tests name folder)
    marl_find_sources(sources ${folder})
    set(libraries ${ARGN} test-support)

    set(fixtures ${sources})
    list(FILTER fixtures EXCLUDE REGEX "_test\\.cpp$|^support/")
    if(fixtures)
        add_library(${name}-fixtures STATIC ${fixtures})
        target_link_libraries(${name}-fixtures PUBLIC ${libraries})
        set(libraries ${name}-fixtures)
    endif()

    list(FILTER sources INCLUDE REGEX "_test\\.cpp$")
    foreach(source ${sources})
        string(REGEX REPLACE "^(.*/)?tests/" "" subject ${source})
        cmake_path(REMOVE_FILENAME subject)
        string(REPLACE / - program ${name}-${subject}tests)
        if(NOT TARGET ${program})
            add_executable(${program})
            target_link_libraries(${program} PRIVATE ${libraries} GTest::gmock_main)
            # Tests spend their time in the code under test, and compile several times faster this way.
            target_compile_options(${program} PRIVATE -O0)
            list(APPEND programs ${program})
        endif()
        target_sources(${program} PRIVATE ${source})
    endforeach()

    foreach(program ${programs})
        if(program IN_LIST MARL_TESTS_ONE_A_CASE)
            gtest_add_tests(TARGET ${program} TEST_PREFIX ${program}. EXTRA_ARGS --gtest_brief=1 TEST_LIST cases)
            # Cases that start together would write one report of the program's name: each writes its own.
            foreach(case ${cases})
                set_tests_properties(${case} PROPERTIES ENVIRONMENT_MODIFICATION GTEST_OUTPUT=string_append:${case}.xml)
            endforeach()
        else()
            add_test(NAME ${program} COMMAND ${program} --gtest_brief=1)
        endif()
    endforeach()
endfunction()

# marl_sweep(PROGRAM.SUITE.CASE SHARDS COUNT COST SECONDS [IN_PROCESS]): a case of a program of MARL_TESTS_ONE_A_CASE
# that kills at many points, run as a step that counts the points (the case's own test), COUNT shards that each kill
# at every COUNTth of them side by side, and a last step that adds up what they saw; tests/support/sweep.hpp reads the
# parts. SECONDS is about what a shard takes under the sanitizers, so that CTest starts the longest first; each part
# may take several times that on a busy machine. On Windows, where the sweeps that trace other programs do not run,
# the case stays whole, unless its points are IN_PROCESS: the test's own calls to the file layer.
function(marl_sweep case)
    cmake_parse_arguments(arg IN_PROCESS "SHARDS;COST" "" ${ARGN})
    if(WIN32 AND NOT arg_IN_PROCESS)
        return()
    endif()
    string(FIND ${case} . dot)
    string(SUBSTRING ${case} 0 ${dot} program)
    math(EXPR dot "${dot} + 1")
    string(SUBSTRING ${case} ${dot} -1 filter)
    set(list ${CMAKE_CURRENT_BINARY_DIR}/sweeps/${case}.points)
    set(limit 2400)
    math(EXPR count_cost "${arg_COST} + 1")
    set_tests_properties(${case} PROPERTIES ENVIRONMENT "MARL_SWEEP=count/${arg_SHARDS};MARL_SWEEP_LIST=${list}"
        FIXTURES_SETUP ${case} COST ${count_cost} TIMEOUT ${limit})
    math(EXPR last "${arg_SHARDS} - 1")
    foreach(shard RANGE ${last})
        add_test(NAME ${case}.shard-${shard} COMMAND ${program} --gtest_filter=${filter} --gtest_brief=1)
        set_tests_properties(${case}.shard-${shard} PROPERTIES
            ENVIRONMENT "MARL_SWEEP=${shard}/${arg_SHARDS};MARL_SWEEP_LIST=${list}"
            ENVIRONMENT_MODIFICATION GTEST_OUTPUT=string_append:${case}.shard-${shard}.xml
            FIXTURES_REQUIRED ${case} COST ${arg_COST} TIMEOUT ${limit})
    endforeach()
    add_test(NAME ${case}.total COMMAND ${program} --gtest_filter=${filter} --gtest_brief=1)
    set_tests_properties(${case}.total PROPERTIES ENVIRONMENT "MARL_SWEEP=total/${arg_SHARDS};MARL_SWEEP_LIST=${list}"
        ENVIRONMENT_MODIFICATION GTEST_OUTPUT=string_append:${case}.total.xml FIXTURES_CLEANUP ${case} TIMEOUT ${limit})
endfunction()

# marl_module(NAME [FOLDER folder] [USES library...] [TESTS_USE library...])
# A static library of every source under the folder but its main.cpp, and the tests of its tests/.
function(marl_module name)
    cmake_parse_arguments(arg "" FOLDER "USES;TESTS_USE" ${ARGN})
    cmake_path(APPEND CMAKE_CURRENT_SOURCE_DIR ${arg_FOLDER} OUTPUT_VARIABLE folder)
    marl_find_sources(sources ${folder})
    list(FILTER sources EXCLUDE REGEX "(^|/)tests/|(^|/)main\\.cpp$")
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC ${arg_USES})
    marl_tests(${name} ${folder}/tests ${name} ${arg_TESTS_USE})
endfunction()

# marl_program(NAME LIBRARY...): the folder's main.cpp.
function(marl_program name)
    add_executable(${name} main.cpp)
    target_link_libraries(${name} PRIVATE ${ARGN})
    add_dependencies(programs ${name})
endfunction()

# marl_benchmark(NAME LIBRARY...): NAME.cpp as the program bench-NAME.
function(marl_benchmark name)
    if(NOT WIN32)
        add_executable(bench-${name} EXCLUDE_FROM_ALL ${name}.cpp)
        target_link_libraries(bench-${name} PRIVATE ${ARGN} test-support benchmark::benchmark_main)
        add_dependencies(benchmarks bench-${name} programs)
    endif()
endfunction()

# marl_fuzzer(NAME LIBRARY...): NAME.cpp as the libFuzzer program fuzz-NAME, in the fuzz preset.
function(marl_fuzzer name)
    if(MARL_FUZZ)
        add_executable(fuzz-${name} ${name}.cpp)
        target_link_libraries(fuzz-${name} PRIVATE ${ARGN} -fsanitize=fuzzer)
        add_dependencies(fuzzers fuzz-${name})
    endif()
endfunction()
