// A host that runs an operation of a module from inside one of the module's own
// host calls (Initialise, a list refresh) while the module handles a pin
// change. The handler must stay busy afterwards: the writes it makes after the
// nested operation, reported back by the host, are its own and are ignored.
// And what the module handed over with the outer call stays as it was until
// that call returns.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ramp/ramp_list.h"
#include "ramp/ramp_text.h"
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

using TextNested = NestedOperationTest<RampText>;

// The finish hands the host the target text. A host that initialises the
// module from inside that call, with the left pin showing another text, reads
// the text it was handed once more afterwards (the reference host does so
// whenever it acts inside a call): a shorter text used to overwrite the target
// under the host's hands, a longer one to free its buffer.
TEST_F(TextNested, TheTargetHandedOverAtTheFinishOutlivesAnInitialiseInsideTheCall) {
  for (const char* nested : {"short", "a text far too long for the buffer the target had"}) {
    SCOPED_TRACE(nested);
    host.initialise(*module, false);
    test::moduleClock().set(5000);
    host.setText(*module, pin::kLeft, "a target of 22 bytes");
    runInsideNextCall([this, nested] {
      pinCell(pin::kLeft).text = nested;
      host.initialise(*module, true);
    });
    tickAt(5000, 1001);
    EXPECT_EQ(pinCell(pin::kRight).text, nested) << "the nested Initialise copies left to right";
    EXPECT_EQ(faults(), "");
  }
}

} // namespace
} // namespace zav
