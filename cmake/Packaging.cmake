# What the release package holds: the shipped module libraries (a test-only
# row of modules/manifest.txt stays out) and the user guide.
# scripts/package installs them from the Windows build and zips them, in a
# fixed order with fixed times, as zav-ramp-<version>-win32.zip.
install(TARGETS ${ZAV_SHIPPED_DELIVERABLES} LIBRARY DESTINATION . RUNTIME DESTINATION .)
# A .txt opens in any editor on the machines the modules go to.
install(FILES ${PROJECT_SOURCE_DIR}/docs/user-guide.md DESTINATION . RENAME user-guide.txt)
