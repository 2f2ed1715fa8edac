# The Debian package, made by CPack from the installed tree:
#   cmake --build build && (cd build && cpack -G DEB)
# It installs below /usr; dpkg-shlibdeps finds its dependencies.

set(CPACK_PACKAGE_NAME skarrow)
set(CPACK_PACKAGE_VENDOR Quorvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "screen a POP3 mailbox for spam without downloading the mail")
set(CPACK_PACKAGE_CONTACT "Skarrow developers <dev@skarrow.invalid>"
  CACHE STRING "Maintainer of the Debian package")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The tree is made by our install rules only; the folders CPack adds on its
# own get the usual permissions.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE
  GROUP_READ GROUP_EXECUTE
  WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://quorvane.example.org/skarrow/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libregister lives in the package itself, in a folder of its own.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
  ${CMAKE_BINARY_DIR}/register)
# Qt loads its window system plugins at run time, so dpkg-shlibdeps cannot
# see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# The extended description; CPack puts the summary above it and indents it
# as the control file wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Skarrow logs on to the POP3 server of the account you tick, fetches only
the header and the first body lines of every waiting message, and lists
them with sender, subject, date, an attachment mark and size. With
filtering on, every message that contains an entry of your block list,
and no trusted sender, is ticked as spam; you delete the ticked messages
on the server, and Skarrow can learn their senders into the block list.

The package holds the desktop program skarrow, the terminal front end
skarrow-check for scripts and cron jobs, and libregister, the Blowfish
library that enciphers the stored passwords.")

include(CPack)
