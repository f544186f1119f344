// Opening built module libraries in load-through-library tests, with the
// library's process clock on the test's clock (see host/module_clock.h: on
// Linux this test program exports clock_gettime for the libraries to bind to).
#include <string>

#include "host/module_clock.h"
#include "tests/support/host_fixture.h"

namespace zav::test {

std::string modulePath(const std::string& fileName) {
  return std::string(ZAV_MODULE_DIR) + "/" + fileName;
}

std::unique_ptr<host::ModuleLibrary> openModule(const std::string& fileName) {
  std::string error;
  auto library = host::ModuleLibrary::open(modulePath(fileName), error);
  if (library != nullptr && !host::putModuleOnClock(*library, moduleClock(), error)) {
    library.reset();
  }
  if (library == nullptr) {
    ADD_FAILURE() << fileName << ": " << error;
  }
  return library;
}

} // namespace zav::test
