// A host that runs an operation of a module from inside one of the module's own
// host calls (Initialise, a list refresh) while the module handles a pin
// change. The handler must stay busy afterwards: the writes it makes after the
// nested operation, reported back by the host, are its own and are ignored.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ramp/ramp_list.h"
#include "tests/support/host_fixture.h"

namespace zav {
namespace {

template <class Kind> class NestedOperationTest : public test::RampFixture<Kind> {
protected:
  // Reports every write back, two levels deep at most: a module that keeps
  // handling reports of its own writes is named by the host.
  void reportOwnWritesOneLevelDeep() {
    this->host.initialise(*this->module, false);
    this->host.options.reportWritesBack = true;
    this->host.options.maxReportDepth = 2;
  }
  // Runs `operation` once, from inside the first host call the module makes
  // from now on.
  void runInsideNextCall(std::function<void()> operation) {
    this->host.options.insideCall = [operation, done = false](host::Instance&, bool,
                                                              std::int32_t) mutable {
      if (!done) {
        done = true;
        operation();
      }
    };
  }
  std::string faults() {
    std::string all;
    for (const std::string& fault : this->host.protocolFaults()) {
      all += fault + "\n";
    }
    return all;
  }
};

using ListNested = NestedOperationTest<RampList>;

TEST_F(ListNested, AListRefreshFromInsideAGlideStartLeavesTheStartBusy) {
  pinCell(pin::kRight).listText = u"a,b,c";
  reportOwnWritesOneLevelDeep();
  runInsideNextCall([this] { host.sendGui(*module, gui_op::kRefreshList, pin::kRight); });
  host.setInt(*module, pin::kLeft, 2);
  EXPECT_EQ(faults(), "");
}

} // namespace
} // namespace zav
