# The version a build says it is (ADJLIST_BUILD_VERSION, which --version
# prints): project()'s, where the source is no Git checkout (the source
# archive, a copy) or its commit is the one that set that version in
# CMakeLists.txt; past that commit, as git describe words it, the commits
# since and the commit checked out: 1.2.0-40-gd857177 is 40 commits past
# the one that set 1.2.0, at d857177.  Where Git cannot count them (a
# shallow clone, the version line not yet committed), the commit alone:
# 1.2.0-gd857177.  The packages and the manual page carry project()'s
# version as it is.
set(ADJLIST_BUILD_VERSION ${PROJECT_VERSION})
find_package(Git QUIET)

# git ARGS... in the source tree, its output in out; empty where git fails.
function(adjlist_git out)
  execute_process(COMMAND ${GIT_EXECUTABLE} ${ARGN} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  RESULT_VARIABLE failed OUTPUT_VARIABLE said ERROR_QUIET
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(failed)
    set(said "")
  endif()
  set(${out} "${said}" PARENT_SCOPE)
endfunction()

if(GIT_FOUND)
  # A checkout of this tree, not of one that holds it (as where the source
  # archive is unpacked inside another checkout).
  adjlist_git(top rev-parse --show-toplevel)
  if(NOT top STREQUAL "")
    get_filename_component(top "${top}" REALPATH)
    get_filename_component(here "${PROJECT_SOURCE_DIR}" REALPATH)
  endif()
  if(NOT top STREQUAL "" AND top STREQUAL here)
    adjlist_git(head rev-parse --short HEAD)
    # In a shallow clone the oldest commit there seems to add every line,
    # so the commit that set the version cannot be told.
    adjlist_git(shallow rev-parse --is-shallow-repository)
    set(set_at "")
    if(NOT shallow STREQUAL "true")
      adjlist_git(set_at log -1 --format=%H "-Sproject(adjlist VERSION ${PROJECT_VERSION} "
                  -- CMakeLists.txt)
    endif()
    if(set_at STREQUAL "")
      set(since "")
    else()
      adjlist_git(since rev-list --count ${set_at}..HEAD)
    endif()
    if(head STREQUAL "")
      # No commit yet: project()'s version, as without Git.
    elseif(since STREQUAL "")
      set(ADJLIST_BUILD_VERSION ${PROJECT_VERSION}-g${head})
    elseif(NOT since EQUAL 0)
      set(ADJLIST_BUILD_VERSION ${PROJECT_VERSION}-${since}-g${head})
    endif()
    # Configured again when another commit is checked out or made, so that
    # the version stays that of the tree built: HEAD names the branch or
    # commit, the branch's ref its commit, and HEAD's log, where Git keeps
    # one, has a line for each move, also where the ref is packed.
    adjlist_git(ref symbolic-ref -q HEAD)
    foreach(path HEAD logs/HEAD packed-refs ${ref})
      adjlist_git(file rev-parse --git-path ${path})
      if(NOT file STREQUAL "")
        get_filename_component(file "${file}" ABSOLUTE BASE_DIR "${PROJECT_SOURCE_DIR}")
        if(EXISTS "${file}")
          set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
        endif()
      endif()
    endforeach()
  endif()
endif()
message(STATUS "adjlist ${ADJLIST_BUILD_VERSION}")
