# What the release package holds: the shipped module libraries (a test-only
# row of modules/manifest.txt stays out). The user guide, as text and as a web
# page, is made by scripts/package with the native build's zav-host.
# scripts/package installs them from the Windows build and zips them, in a
# fixed order with fixed times, as zav-ramp-<version>-win32.zip.
install(TARGETS ${ZAV_SHIPPED_DELIVERABLES} LIBRARY DESTINATION . RUNTIME DESTINATION .)
