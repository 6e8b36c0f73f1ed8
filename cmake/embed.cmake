# Script: writes OUTPUT, a C++ source in which the assembler takes in every file under FOLDER.

file(GLOB_RECURSE names RELATIVE ${FOLDER} ${FOLDER}/*)
set(index 0)
foreach(name ${names})
    file(SIZE ${FOLDER}/${name} size)
    # The digest makes the source change whenever the file does.
    file(SHA1 ${FOLDER}/${name} digest)
    string(APPEND data "extern \"C\" const char page_file_${index}[];  // ${digest}\n"
           "asm(R\"(.section .rodata\npage_file_${index}: .incbin \"${FOLDER}/${name}\"\n.text)\");\n")
    string(APPEND rows "    {\"${name}\", {page_file_${index}, ${size}}},\n")
    math(EXPR index "${index} + 1")
endforeach()

file(CONFIGURE OUTPUT ${OUTPUT} @ONLY CONTENT [[
#include "brix-app/host/page_files.hpp"

@data@
static const std::initializer_list<brix::app::EmbeddedFile> files = {
@rows@};
const brix::app::EmbeddedFiles brix::app::EMBEDDED_UI_FILES = files;
]])
