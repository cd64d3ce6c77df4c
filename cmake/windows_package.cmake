# Installing on Windows, and its zip (`cpack -G ZIP` in the build folder):
# the three programs, the README, the example text of the protocol tables
# and the licence side by side, nothing else
# to install (the runtime is linked in).
install(TARGETS protedit mkstrings sigreset RUNTIME DESTINATION .)
install(FILES README.md DESTINATION .)
install(FILES protedit/example-tables.txt DESTINATION . RENAME protocol-tables.txt)
if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
  install(FILES LICENSE DESTINATION .)
endif()
set(CPACK_PACKAGE_NAME brackwin-tools)
set(CPACK_PACKAGE_VENDOR "Brackwin tools authors")
set(CPACK_SYSTEM_NAME windows-x86_64)
set(CPACK_GENERATOR ZIP)
set(CPACK_STRIP_FILES ON)
include(CPack)
