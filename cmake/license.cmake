# The copyright holder and year, and the terms, are written once, in
# LICENSE: a line "Copyright (c) YEAR HOLDER", a blank line, then the terms.
# The program's --version and the Debian copyright file take them from here.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
if(NOT license MATCHES "^(Copyright \\(c\\) ([^\n]+))\n\n(.+)$")
  message(FATAL_ERROR "LICENSE: expected a line 'Copyright (c) ...', a blank line, then the terms")
endif()
set(copyright_line "${CMAKE_MATCH_1}")
set(copyright_holder "${CMAKE_MATCH_2}")
string(STRIP "${CMAKE_MATCH_3}" license_terms)
# The terms' name, and their gist in a line for --version, known by their
# first sentence, so that neither can outlive terms that change.
string(REGEX REPLACE "[ \n]+" " " flat_terms "${license_terms}")
if(flat_terms MATCHES "^Permission to use, copy, modify, and(/or)? distribute this software for any purpose with or without fee is hereby granted")
  set(license_name ISC)
  set(license_gist "free to use, copy, modify and distribute, with or without fee")
else()
  message(FATAL_ERROR "LICENSE: terms that are not ISC's; name them in cmake/license.cmake")
endif()
