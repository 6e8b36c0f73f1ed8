# What `./dev windows` leaves beside the two programs: the terms of everything that is built into them.

install(FILES ${PROJECT_SOURCE_DIR}/cmake/dist/README.txt DESTINATION .)
install(DIRECTORY ${PAGE_DIR}/licences DESTINATION .)

foreach(library geos libjpeg-turbo libsodium libspng libsquish libzstd meshoptimizer rust-blake3)
    install(FILES ${MARL_PREFIX}/built/${library} DESTINATION licences RENAME ${library}.txt)
endforeach()

foreach(package libfmt-dev nlohmann-json3-dev libz-mingw-w64-dev mingw-w64-common gcc-mingw-w64-base)
    install(FILES /usr/share/doc/${package}/copyright DESTINATION licences RENAME ${package}.txt)
endforeach()

# The full texts that those files refer to.
foreach(licence LGPL-2.1 GPL-3 Apache-2.0 CC0-1.0)
    install(FILES /usr/share/common-licenses/${licence} DESTINATION licences RENAME ${licence}.txt)
endforeach()
