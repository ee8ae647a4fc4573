# Installing, and the Debian package made from it by CPack (scripts/package):
#   /usr/bin/                 tessarin, tessarin-directory, tessarin-lookup
#   /usr/share/man/man1/      their manual pages
#   /usr/share/doc/tessarin/  README, copyright, changelog, the sample
#                             directory's licence
#   /usr/share/tessarin/      the sample directory as SQL
# The development console (tessarin-dev) and the test tools stay out.

include(GNUInstallDirs)

set(TESSARIN_MAINTAINER
    "Tessarin maintainers <maintainers@users.noreply.c-seed-a081e4ac.example>")

# Files that Debian wants compressed: manual pages, the changelog and
# documents over 4 kB. gzip -n leaves the name and time out, so the same
# text always gives the same bytes. The manual pages and the changelog carry
# the version from project().
set(packaged_text_dir ${CMAKE_BINARY_DIR}/packaging)
string(TIMESTAMP TESSARIN_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${CMAKE_SOURCE_DIR}/man/tessarin.1.in
               ${packaged_text_dir}/tessarin.1 @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/man/tessarin-directory.1.in
               ${packaged_text_dir}/tessarin-directory.1 @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/man/tessarin-lookup.1.in
               ${packaged_text_dir}/tessarin-lookup.1 @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in
               ${packaged_text_dir}/changelog @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/README.md ${packaged_text_dir}/README.md
               COPYONLY)

find_program(GZIP_PROGRAM gzip REQUIRED)
set(compressed_files "")
foreach(name tessarin.1 tessarin-directory.1 tessarin-lookup.1 changelog
             README.md)
  add_custom_command(
    OUTPUT ${packaged_text_dir}/${name}.gz
    COMMAND ${GZIP_PROGRAM} -9nf --keep ${packaged_text_dir}/${name}
    DEPENDS ${packaged_text_dir}/${name}
    COMMENT "Compressing ${name} for the package")
  list(APPEND compressed_files ${packaged_text_dir}/${name}.gz)
endforeach()
add_custom_target(tessarin_packaged_texts ALL DEPENDS ${compressed_files})

# Directories made by installing are 0755 whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS tessarin tessarin-directory tessarin-lookup
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${packaged_text_dir}/tessarin.1.gz
              ${packaged_text_dir}/tessarin-directory.1.gz
              ${packaged_text_dir}/tessarin-lookup.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${packaged_text_dir}/README.md.gz
              ${packaged_text_dir}/changelog.gz
              ${CMAKE_SOURCE_DIR}/packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/data/LICENSE
        DESTINATION ${CMAKE_INSTALL_DOCDIR}
        RENAME sample_directory.LICENSE)
install(FILES ${CMAKE_SOURCE_DIR}/data/sample_directory.sql
        DESTINATION ${CMAKE_INSTALL_DATADIR}/tessarin)

# Installing only copies what is built: scripts/package builds the three
# programs and the texts above, not the whole test suite that "all" holds.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# ---------------------------------------------------------------------------
# The package. The version is project()'s; the file is named by Debian's
# rule, tessarin_<version>_<architecture>.deb. dpkg-shlibdeps computes the
# dependencies from the programs' linked libraries.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessarin)
set(CPACK_PACKAGE_VENDOR "Tessarin")
set(CPACK_PACKAGE_CONTACT "${TESSARIN_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "web console for looking up Internet Autonomous System Numbers")
set(CPACK_PACKAGE_DESCRIPTION
    "Tessarin serves one page on http://127.0.0.1:35001 that searches a local
SQLite directory of Autonomous System Numbers (asn.db in its working
folder) by ASN, name, type or location, exports the rows found as CSV and
shows the prefixes an ASN announces, asked live from the RIPE Stat data API.
It opens the browser on itself when it starts.

tessarin-directory builds a full directory from files downloaded from the
public registries (RIPE NCC, PeeringDB, ip-location-db) and RIPE NCC RIS's
routing snapshots. tessarin-lookup looks up millions of IP addresses, one a
line, in the directory's routes and writes the console's address export
for them. A sample directory of 379 ASNs comes with the package as SQL.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Certificates to verify the prefix service with; xdg-open to open the
# browser; sqlite3 to load the sample directory, curl to download sources.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ca-certificates, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "sqlite3, curl")

# tessarin loads libcurl.so.4 itself on its first prefix lookup (dlopen), so
# dpkg-shlibdeps never sees it. The dependency is what dpkg-shlibdeps would
# have written for a program linked with it: the shlibs entry of the package
# that holds that library on this machine (libcurl4, or libcurl4t64 after
# Debian's 64-bit time change).
find_program(DPKG_QUERY_PROGRAM dpkg-query)
if(DPKG_QUERY_PROGRAM)
  pkg_get_variable(curl_libdir libcurl libdir)
  file(REAL_PATH ${curl_libdir}/libcurl.so.4 curl_library)
  execute_process(
    COMMAND ${DPKG_QUERY_PROGRAM} --search ${curl_library}
    OUTPUT_VARIABLE curl_owner OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE curl_owner_status ERROR_QUIET)
  string(REGEX MATCH "^[^:,]+(:[a-z0-9-]+)?" curl_package "${curl_owner}")
  if(curl_owner_status EQUAL 0 AND curl_package)
    execute_process(
      COMMAND ${DPKG_QUERY_PROGRAM} --control-show ${curl_package} shlibs
      OUTPUT_VARIABLE curl_shlibs RESULT_VARIABLE curl_shlibs_status
      ERROR_QUIET)
    string(REGEX MATCH "(^|\n)libcurl 4 ([^\n]+)" curl_entry "${curl_shlibs}")
    set(curl_dependency "${CMAKE_MATCH_2}")
  endif()
  if(curl_dependency)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "${curl_dependency}")
  else()
    message(WARNING "No Debian package holds ${curl_library} with a shlibs "
                    "entry: the package will not depend on libcurl")
  endif()
endif()

include(CPack)
