# The target `page` assembles the served page in PAGE_DIR: the files of ui/, and what the page takes from npm.
# What embeds the page depends on PAGE_STAMP, which is renewed whenever one of its files changes.
find_program(NODE node REQUIRED)

set(PAGE_DIR ${CMAKE_BINARY_DIR}/page)
set(PAGE_STAMP ${CMAKE_BINARY_DIR}/page.stamp)
file(GLOB_RECURSE page_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/ui/* ${PROJECT_SOURCE_DIR}/cmake/page/*)

add_custom_command(
    OUTPUT ${PAGE_STAMP}
    COMMAND ${NODE} ${PROJECT_SOURCE_DIR}/cmake/page/assemble.mjs ${PAGE_DIR}
    COMMAND ${CMAKE_COMMAND} -E touch ${PAGE_STAMP}
    DEPENDS ${page_sources} ${PROJECT_SOURCE_DIR}/package-lock.json
    COMMENT "Assembling the page"
    VERBATIM)
add_custom_target(page ALL DEPENDS ${PAGE_STAMP})
