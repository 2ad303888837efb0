# What is installed besides the program, and the packages cpack makes of it.

# The manual page, with the version in its footer (.Os).  It is installed
# compressed, as Debian asks, with gzip -n: no name or time in the header,
# so that the same page always gives the same bytes.
configure_file(${PROJECT_SOURCE_DIR}/man/adjlist.1.in ${PROJECT_BINARY_DIR}/adjlist.1 @ONLY)
find_program(ADJLIST_GZIP gzip)
if(ADJLIST_GZIP)
  execute_process(COMMAND ${ADJLIST_GZIP} -9n -c ${PROJECT_BINARY_DIR}/adjlist.1
                  OUTPUT_FILE ${PROJECT_BINARY_DIR}/adjlist.1.gz COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${PROJECT_BINARY_DIR}/adjlist.1.gz DESTINATION share/man/man1)
else()
  message(STATUS "gzip not found: the manual page is installed uncompressed")
  install(FILES ${PROJECT_BINARY_DIR}/adjlist.1 DESTINATION share/man/man1)
endif()
