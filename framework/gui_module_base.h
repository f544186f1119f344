// The GUI-side module object: its host record, the GUI dispatcher, and typed
// access to pin values through the host.
#pragma once

#include <cstdint>
#include <string>

#include "framework/deferred_close.h"
#include "framework/host_interface.h"

namespace zav {

class GuiModuleBase;

// Names one pin of one module object. A plain value: made by getPin, never
// stored. Every operation is one synchronous host call, during which the host
// may report a pin change back to the same object (the module guards itself).
struct GuiPin {
  std::int32_t index;
  GuiModuleBase* module;

  // Host operation 14. A pin the host leaves unwritten reads as 0.
  std::int32_t getInt() const;
  float getFloat() const;
  // Host operation 15: ints in b (d is 0.0), floats in d (b is 0).
  void setInt(std::int32_t value) const;
  void setFloat(float value) const;
  // Host operation 7: a copy of the host's text; a null answer is the empty text.
  std::string getText() const;
  // Host operation 6 with a zero-terminated copy; never a null pointer.
  void setText(const std::string& text) const;

  // ===== Unused by every deliverable: kept for a module that needs it =====

  // Host operation 17, asked twice: first for the size, then for the text. The
  // host's buffer is read only up to the size it asked for, terminated or not.
  std::u16string getWideText() const;
};

// The two words GUI operations 3, 4 and 5 hand on as one record.
struct OperationPair {
  std::int32_t a;
  std::int32_t b;
};

class GuiModuleBase {
public:
  GuiModuleBase(HostCallback hostCallback, std::intptr_t reserved);
  virtual ~GuiModuleBase() = default;
  GuiModuleBase(const GuiModuleBase&) = delete;
  GuiModuleBase& operator=(const GuiModuleBase&) = delete;

  GuiHostRecord* record() { return &hostRecord; }

  // Runs one GUI operation. Operation 1 destroys the object (after the
  // operation in progress, when it comes from inside one of its host calls).
  std::int32_t dispatch(std::int32_t operation, std::int32_t a, std::int32_t b, void* c, float d);

  // Calls the host with this object's record first. Without a callback (a
  // host's mistake: makeModule must be given one), or once the host has closed
  // the object, it calls nothing and answers 0: a read then sees 0, a write is
  // dropped.
  std::intptr_t callHost(std::int32_t operation, std::int32_t a = 0, std::int32_t b = 0,
                         void* c = nullptr, float d = 0.0f) {
    if (hostCallback == nullptr || closing.closed()) {
      return 0;
    }
    return hostCallback(&hostRecord, operation, a, b, c, d);
  }

  GuiPin getPin(std::int32_t index) { return GuiPin{index, this}; }

  std::int32_t getInt(std::int32_t pin) { return getPin(pin).getInt(); }
  float getFloat(std::int32_t pin) { return getPin(pin).getFloat(); }
  void setInt(std::int32_t pin, std::int32_t value) { getPin(pin).setInt(value); }
  void setFloat(std::int32_t pin, float value) { getPin(pin).setFloat(value); }
  std::string getText(std::int32_t pin) { return getPin(pin).getText(); }
  void setText(std::int32_t pin, const std::string& text) { getPin(pin).setText(text); }

protected:
  // Hooks the dispatcher calls; each default does nothing. Tags as on the
  // operation codes in host_interface.h: when the hook runs, and whether it
  // may run inside one of this object's own host calls.

  // GUI op 0. First after makeModule; a host may repeat it. [nested]
  virtual void initialise(bool loaded);
  // GUI op 1, just before the object is freed; it can call the host no more. [nested]
  virtual void close() {}
  // GUI op 7. Any time, before initialise too. [nested]: usually this object's
  // own pin write reported back; a ramp drops it with its busy flag.
  virtual void onPinChange(GuiPin /*event*/) {}
  // GUI op 11, List module only: the host changed `pin`'s item list. Any time. [nested]
  virtual void onRefreshList(std::int32_t /*pin*/) {}
  // GUI op 12, List module only: clear the item lists. Any time. [nested]
  virtual void onClearList(std::int32_t /*pin*/) {}

  // ===== Unused by every deliverable ======================================
  // What the interface offers and no ramp calls or overrides; kept, with their
  // unit tests where they have them, for a module that needs them.
public:
  // Requests passed straight to the host (host operations 8, 18, 19, 20).
  std::intptr_t request8(std::int32_t a, std::int32_t b, void* c);
  std::intptr_t request18(void* c);
  std::intptr_t request19(void* c);
  bool request20(void* c);

protected:
  // GUI ops 2 to 6 and 8 to 10, host-defined, named only by number. Any time.
  // [nested, inert]
  virtual void onOperation2(std::int32_t /*a*/, void* /*c*/) {}
  virtual void onOperation3(void* /*c*/, float /*d*/, OperationPair /*ab*/) {}
  virtual void onOperation4(void* /*c*/, float /*d*/, OperationPair /*ab*/) {}
  virtual void onOperation5(void* /*c*/, float /*d*/, OperationPair /*ab*/) {}
  virtual void onOperation6(std::int32_t /*b*/, std::int32_t /*a*/, void* /*c*/) {}
  virtual void onOperation8(void* /*c*/) {}
  virtual void onOperation9(void* /*c*/) {}
  virtual bool onOperation10() { return false; }

private:
  std::int32_t runOperation(std::int32_t operation, std::int32_t a, std::int32_t b, void* c,
                            float d);
  void destroy();

  HostCallback hostCallback;
  GuiHostRecord hostRecord;
  DeferredClose closing;
};

// The number accessors are defined here, inline: a tick step makes one such
// host call, and the call through GuiPin would cost more than its own work.
inline std::int32_t GuiPin::getInt() const {
  std::int32_t cell = 0;
  module->callHost(gui_host_op::kGetPinValue, index, 0, &cell);
  return cell;
}

inline float GuiPin::getFloat() const {
  float cell = 0.0f;
  module->callHost(gui_host_op::kGetPinValue, index, 0, &cell);
  return cell;
}

inline void GuiPin::setInt(std::int32_t value) const {
  module->callHost(gui_host_op::kSetPinValue, index, value);
}

inline void GuiPin::setFloat(float value) const {
  module->callHost(gui_host_op::kSetPinValue, index, 0, nullptr, value);
}

// The function stored in GuiHostRecord::dispatcher. No exception leaves it: a
// failure inside an operation (only running out of memory can throw) answers 0.
std::int32_t guiEntry(GuiHostRecord* record, std::int32_t operation, std::int32_t a, std::int32_t b,
                      void* c, float d) noexcept;

} // namespace zav
