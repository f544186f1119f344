# What the release package holds: the module libraries and the user guide.
# scripts/package installs them from the Windows build and zips them, in a
# fixed order with fixed times, as zav-ramp-<version>-win32.zip.
install(TARGETS ${ZAV_DELIVERABLES} LIBRARY DESTINATION . RUNTIME DESTINATION .)
# A .txt opens in any editor on the machines the modules go to.
install(FILES ${PROJECT_SOURCE_DIR}/docs/user-guide.md DESTINATION . RENAME user-guide.txt)
