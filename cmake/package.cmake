# What is installed besides the program, and the packages cpack makes of it.

# The manual page, with the version in its footer (.Os).  It and the
# changelog are installed compressed, as Debian asks, with gzip -n: no name
# or time in the header, so that the same text always gives the same bytes.
find_program(ADJLIST_GZIP gzip)
if(NOT ADJLIST_GZIP)
  message(STATUS "gzip not found: the manual page and the changelog are installed uncompressed")
endif()
function(adjlist_install_doc file destination)
  if(ADJLIST_GZIP)
    execute_process(COMMAND ${ADJLIST_GZIP} -9n -c ${file} OUTPUT_FILE ${file}.gz
                    COMMAND_ERROR_IS_FATAL ANY)
    install(FILES ${file}.gz DESTINATION ${destination})
  else()
    install(FILES ${file} DESTINATION ${destination})
  endif()
endfunction()
configure_file(${PROJECT_SOURCE_DIR}/man/adjlist.1.in ${PROJECT_BINARY_DIR}/adjlist.1 @ONLY)
adjlist_install_doc(${PROJECT_BINARY_DIR}/adjlist.1 share/man/man1)

# The Debian package's maintainer, also named in the changelog.
set(ADJLIST_MAINTAINER "the adjlist authors <adjlist@example.org>" CACHE STRING
    "The Debian package's maintainer, as Name <address>")

# The copyright file, in Debian's machine-readable format, made from
# LICENSE (read in license.cmake) so that the terms are written in one place.
# One space before each line of the terms, and a dot for each blank line.
string(REPLACE "\n\n" "\n.\n" license_terms "${license_terms}")
string(REPLACE "\n" "\n " license_terms "${license_terms}")
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/copyright @ONLY CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: adjlist

Files: *
Copyright: @copyright_holder@
License: @license_name@
 @license_terms@
")
install(FILES ${PROJECT_BINARY_DIR}/copyright DESTINATION share/doc/adjlist)

# The changelog, in Debian's format, made from NEWS.md: an entry for each
# "## VERSION (YYYY-MM-DD)" there, whose lines are its changes.  The
# changes since the latest release wait under a first "## Unreleased",
# which goes into no package, until project() sets the next version.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/NEWS.md)
function(debian_date out year month day hour)
  # The day of the week by Zeller's congruence, 0 a Saturday.
  set(y ${year})
  set(m ${month})
  if(m LESS 3)
    math(EXPR m "${m} + 12")
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR weekday "(${day} + 13 * (${m} + 1) / 5 + ${y} + ${y} / 4 - ${y} / 100 + ${y} / 400) % 7")
  set(weekdays Sat Sun Mon Tue Wed Thu Fri)
  list(GET weekdays ${weekday} weekday)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  math(EXPR m "${month} - 1")
  list(GET months ${m} m)
  if(hour LESS 10)
    set(hour "0${hour}")
  endif()
  set(${out} "${weekday}, ${day} ${m} ${year} ${hour}:00:00 +0000" PARENT_SCOPE)
endfunction()
file(READ ${PROJECT_SOURCE_DIR}/NEWS.md news)
# The text becomes a list of lines, its own semicolons held apart meanwhile.
string(ASCII 31 semicolon)
string(REPLACE ";" "${semicolon}" news "${news}")
string(REPLACE "\n" ";" news "${news}")
# Each entry's time must come after the one before it: of the releases of
# one day, the first is dated at midnight, the next an hour later, and so on.
set(release_days "")
foreach(line IN LISTS news)
  if(line MATCHES "^## [^ ]+ \\(([0-9-]+)\\)$")
    list(APPEND release_days ${CMAKE_MATCH_1})
  endif()
endforeach()
set(changelog "")
set(trailer "")
set(latest "")
set(entry 0)
set(headings 0)
foreach(line IN LISTS news)
  if(line MATCHES "^##")
    math(EXPR headings "${headings} + 1")
  endif()
  if(line STREQUAL "## Unreleased" AND headings EQUAL 1)
  elseif(line MATCHES "^## ([^ ]+) \\(([0-9][0-9][0-9][0-9])-([01][0-9])-([0-3][0-9])\\)$")
    if(latest STREQUAL "")
      set(latest ${CMAKE_MATCH_1})
    endif()
    string(APPEND changelog "${trailer}adjlist (${CMAKE_MATCH_1}) unstable${semicolon} urgency=medium\n\n")
    # The releases of the same day before this one.
    set(earlier 0)
    list(LENGTH release_days releases)
    math(EXPR older "${entry} + 1")
    while(older LESS releases)
      list(GET release_days ${older} day)
      if(day STREQUAL "${CMAKE_MATCH_2}-${CMAKE_MATCH_3}-${CMAKE_MATCH_4}")
        math(EXPR earlier "${earlier} + 1")
      endif()
      math(EXPR older "${older} + 1")
    endwhile()
    math(EXPR entry "${entry} + 1")
    debian_date(date ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4} ${earlier})
    set(trailer "\n -- ${ADJLIST_MAINTAINER}  ${date}\n\n")
  elseif(line MATCHES "^##")
    message(FATAL_ERROR "NEWS.md: expected '## VERSION (YYYY-MM-DD)', or '## Unreleased'"
            " before the first of them, found '${line}'")
  elseif(latest STREQUAL "" OR line STREQUAL "")
  elseif(line MATCHES "^- (.*)")
    string(APPEND changelog "  * ${CMAKE_MATCH_1}\n")
  elseif(line MATCHES "^ +(.*)")
    string(APPEND changelog "    ${CMAKE_MATCH_1}\n")
  else()
    string(APPEND changelog "  ${line}\n")
  endif()
endforeach()
if(NOT latest STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "NEWS.md: its latest release is '${latest}', project() says"
          " ${PROJECT_VERSION}: the two must agree")
endif()
string(REGEX REPLACE "\n\n$" "\n" changelog "${changelog}${trailer}")
string(REPLACE "${semicolon}" ";" changelog "${changelog}")
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/changelog CONTENT "${changelog}")
adjlist_install_doc(${PROJECT_BINARY_DIR}/changelog share/doc/adjlist)

# cpack -G DEB: the Debian package, adjlist_VERSION_ARCH.deb, with its
# dependencies from dpkg-shlibdeps (dpkg-dev) and the program stripped.
set(CPACK_PACKAGE_CONTACT "${ADJLIST_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turn an edge list into adjacency lists")
set(CPACK_PACKAGE_DESCRIPTION
    "adjlist is a filter. It reads a directed graph from standard input as a
vertex count, an edge count and a list of edges, and writes the adjacency
list of every vertex to standard output, one line per vertex, in the order
the edges were given. It takes up to 1023 vertices, any 32-bit target and as
many edges as memory holds. Bad input is refused with one line that says
where, what was due and what was found.")
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)

# cpack --config CPackSourceConfig.cmake -G TGZ: adjlist-VERSION.tar.gz,
# the source tree without build trees, Git's data or editors' files.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME adjlist-${PROJECT_VERSION})
set(CPACK_SOURCE_IGNORE_FILES
    "/build[^/]*/" "/\\.git$" "/\\.git/" "/__pycache__/" "\\.py[co]$"
    "~$" "/#[^/]*#$" "/\\.#" "\\.sw[op]$" "/\\.vscode/" "/\\.idea/")
# The build tree cpack runs from, wherever it is in the source tree.
string(FIND "${PROJECT_BINARY_DIR}/" "${PROJECT_SOURCE_DIR}/" at)
if(at EQUAL 0 AND NOT PROJECT_BINARY_DIR STREQUAL PROJECT_SOURCE_DIR)
  string(REGEX REPLACE "([][.*+?^$()|\\])" "\\\\\\1" binary_dir "${PROJECT_BINARY_DIR}")
  list(APPEND CPACK_SOURCE_IGNORE_FILES "^${binary_dir}/")
endif()
# The values above go to cpack's configuration as they are written here.
set(CPACK_VERBATIM_VARIABLES ON)
include(CPack)
