# The Debian package (tools/package.sh): what `cmake --install` puts under /usr, with the shared libraries'
# packages found by dpkg-shlibdeps. OpenGL is loaded at run time (no link-time trace), so it is named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME cannonhold)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Cannonhold developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "artillery action game: hold the base against monster waves")
set(CPACK_PACKAGE_DESCRIPTION "You command a cannon on a base in the middle of a field. Monsters come in
waves from three sides and march on the base. Drag to aim, lift to fire: the
shot flies a ballistic arc to the marker and explodes where it lands. Kills pay
gold, and gold buys damage, reload time and blast radius. Plays with a mouse or
a touch screen.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CANNONHOLD_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${CANNONHOLD_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgl1, libegl1, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgl1-mesa-dri")
include(CPack)
