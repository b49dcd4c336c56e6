# The Debian package of `cpack -G DEB` (scripts/package): glanoir_VERSION_ARCH.deb, VERSION
# being the product version of the compiled-in version table, its library dependencies
# computed from the programs.
file(STRINGS ${PROJECT_SOURCE_DIR}/support/version.h.in product_line REGEX "kProductVersion")
string(REGEX MATCH "\"([0-9.]+)\"" _ "${product_line}")
set(GLANOIR_PRODUCT_VERSION "${CMAKE_MATCH_1}")
if(NOT GLANOIR_PRODUCT_VERSION)
  message(FATAL_ERROR "no product version in support/version.h.in")
endif()

set(CPACK_PACKAGE_NAME glanoir)
set(CPACK_PACKAGE_VERSION "${GLANOIR_PRODUCT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Orvane")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "image hunter and collection keeper")
set(CPACK_PACKAGE_DESCRIPTION
  "Glanoir loads a web page, finds its links, thumbnails and pictures, and\n"
  "grows a tree of pages and pictures shown as a board of coloured tiles. It\n"
  "stores the pictures in numbered folders, then files them into collections\n"
  "of numbered picture sets, finding exact copies by their digest and similar\n"
  "pictures by their signatures. The headless tool glanoir-cli does the same\n"
  "from scripts.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Orvane <glanoir@orvane.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window needs a platform plugin of Qt, which no library dependency names.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# Opening addresses and folders, and Qt's own texts in the user's language.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, qt6-translations-l10n")
include(CPack)
