set(CMAKE_CXX_STANDARD 23)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

include_directories(${PROJECT_SOURCE_DIR})

# No fused multiply-add: computed floats feed hashes and thresholds, and must not depend on the processor.
add_compile_options(-ffp-contract=off -fno-math-errno)
add_compile_options(-Wall -Wextra -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL GNU)
    # g++ 12 raises the last four inside std::string, std::vector and std::optional on correct code.
    add_compile_options(-Werror -Wno-restrict -Wno-maybe-uninitialized -Wno-stringop-overflow -Wno-array-bounds)
else()
    # clang reports libstdc++'s own use of a deprecated call inside std::stable_sort.
    add_compile_options(-Wno-deprecated-declarations)
endif()

if(WIN32)
    add_compile_definitions(UNICODE NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0A00)
    # For Windows, g++ 12 trusts its own copy of an inline function to leave some registers alone, although the linker
    # may keep another file's copy, which does not.
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fno-ipa-ra>)
    # The stack that Linux gives a thread, so that deeply nested input behaves alike on both.
    add_link_options(-Wl,--stack,8388608)
    # In C++23, g++ 12 emits std::type_info::operator== although its own static library also holds it.
    add_link_options(-Wl,--allow-multiple-definition)
else()
    add_compile_options(-ffunction-sections)
    # Debian 12's mold can start the read-only-after-relocation range on a page it never maps, so that the program
    # fails to load ("cannot apply additional memory protection"); each segment on pages of its own avoids that.
    add_link_options(-fuse-ld=mold -Wl,-z,separate-loadable-segments -Wl,--gc-sections)
endif()

find_program(CCACHE ccache)
if(CCACHE)
    set(CMAKE_CXX_COMPILER_LAUNCHER env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${CCACHE})
endif()
