# Fails when a source file includes a header of a folder its own folder may
# not use, so that the layers stay as they are meant: base below everything,
# lookups on base, page (all the browser reads) on lookups and base, server
# on all three, the directory builder on base alone, the lookup tool on
# lookups and base.
# Usage: cmake -DROOT=dir -DFOLDER=name -DALLOWED=a,b -DSTAMP=file
#        -P check_layers.cmake
string(REPLACE "," ";" ALLOWED "${ALLOWED}")
file(GLOB_RECURSE sources "${ROOT}/${FOLDER}/*.h" "${ROOT}/${FOLDER}/*.cc")
set(layers base lookups page server directory_builder lookup_tool tests fuzz
    bench)
set(offences "")
foreach(source ${sources})
  file(STRINGS "${source}" includes REGEX "^#include \"[a-z_]+/")
  foreach(line ${includes})
    string(REGEX REPLACE "^#include \"([a-z_]+)/.*" "\\1" used "${line}")
    list(FIND layers "${used}" known)
    list(FIND ALLOWED "${used}" allowed)
    if(NOT used STREQUAL FOLDER AND known GREATER -1 AND allowed EQUAL -1)
      file(RELATIVE_PATH name "${ROOT}" "${source}")
      string(APPEND offences "\n  ${name}: ${line}")
    endif()
  endforeach()
endforeach()
if(offences)
  message(FATAL_ERROR
    "${FOLDER}/ may include only ${ALLOWED} besides itself:${offences}")
endif()
get_filename_component(stamp_dir "${STAMP}" DIRECTORY)
file(MAKE_DIRECTORY "${stamp_dir}")
file(TOUCH "${STAMP}")
