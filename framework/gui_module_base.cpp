/*
 * Builds the GUI-side module object and routes the host's calls to it. The constructor fills the
 * host record with guiEntry and this object, so each host call reaches guiEntry, then dispatch.
 * Dispatch hands a close to DeferredClose, which destroys the object at once or after the running
 * operation returns; other codes go through runOperation to virtual hooks. GuiPin reads and writes
 * one pin's text through host calls that carry the pin's index as a.
 */
#include "framework/gui_module_base.h"

#include <cstring>
#include <vector>

namespace zav {

std::string GuiPin::getText() const {
  const auto* text =
      reinterpret_cast<const char*>(module->callHost(gui_host_op::kGetPinText, index));
  // The host answers a pointer; a null one gives an empty string rather than a std::string built
  // from null.
  return text != nullptr ? std::string(text) : std::string();
}

void GuiPin::setText(const std::string& text) const {
  module->callHost(gui_host_op::kSetPinText, index, 0, const_cast<char*>(text.c_str()));
}

std::u16string GuiPin::getWideText() const {
  // The first call, with b of 0, asks for the size in char16_t units; zero or less means no text.
  const auto needed = module->callHost(gui_host_op::kGetPinListText, index);
  if (needed <= 0) {
    return {};
  }
  const auto size = static_cast<std::int32_t>(needed);
  std::vector<char16_t> buffer(static_cast<std::size_t>(size), u'\0');
  module->callHost(gui_host_op::kGetPinListText, index, size, buffer.data());
  // Stops at the first zero or the buffer's end, so an unterminated answer stays in bounds: a size
  // of 6 holding "abc" and zeros gives length 3.
  std::size_t length = 0;
  while (length < buffer.size() && buffer[length] != u'\0') {
    ++length;
  }
  return std::u16string(buffer.data(), length);
}

GuiModuleBase::GuiModuleBase(HostCallback callback, std::intptr_t reserved)
    : hostCallback(callback) {
  // Zeroing first leaves every record field not set below at 0.
  std::memset(&hostRecord, 0, sizeof hostRecord);
  hostRecord.magic = kGuiRecordMagic;
  hostRecord.dispatcher = &guiEntry;
  hostRecord.object = this;
  hostRecord.reserved = reserved;
  hostRecord.version = 1;
}

void GuiModuleBase::initialise(bool /*loaded*/) {}

std::int32_t GuiModuleBase::dispatch(std::int32_t operation, std::int32_t a, std::int32_t b,
                                     void* c, float d) {
  return closing.dispatch(
      operation == gui_op::kClose, [&] { return runOperation(operation, a, b, c, d); },
      [this] { destroy(); });
}

void GuiModuleBase::destroy() {
  close();
  delete this;
}

std::int32_t GuiModuleBase::runOperation(std::int32_t operation, std::int32_t a, std::int32_t b,
                                         void* c, float d) {
  switch (operation) {
  case gui_op::kInitialise:
    // Only an a of exactly 1 counts as loaded.
    initialise(a == 1);
    return 0;
  case gui_op::kHook2:
    onOperation2(a, c);
    return 0;
  case gui_op::kHook3:
    onOperation3(c, d, OperationPair{a, b});
    return 0;
  case gui_op::kHook4:
    onOperation4(c, d, OperationPair{a, b});
    return 0;
  case gui_op::kHook5:
    onOperation5(c, d, OperationPair{a, b});
    return 0;
  case gui_op::kHook6:
    onOperation6(b, a, c);
    return 0;
  case gui_op::kPinChanged:
    onPinChange(GuiPin{a, this});
    return 0;
  case gui_op::kHook8:
    onOperation8(c);
    return 0;
  case gui_op::kHook9:
    onOperation9(c);
    return 0;
  case gui_op::kQuery10:
    return onOperation10() ? 1 : 0;
  case gui_op::kRefreshList:
    onRefreshList(a);
    return 0;
  case gui_op::kClearList:
    onClearList(a);
    return 0;
  default:
    return 0;
  }
}

std::intptr_t GuiModuleBase::request8(std::int32_t a, std::int32_t b, void* c) {
  return callHost(gui_host_op::kRequest8, a, b, c);
}

std::intptr_t GuiModuleBase::request18(void* c) {
  return callHost(gui_host_op::kRequest18, 0, 0, c);
}

std::intptr_t GuiModuleBase::request19(void* c) {
  return callHost(gui_host_op::kRequest19, 0, 0, c);
}

bool GuiModuleBase::request20(void* c) { return callHost(gui_host_op::kRequest20, 0, 0, c) != 0; }

std::int32_t guiEntry(GuiHostRecord* record, std::int32_t operation, std::int32_t a, std::int32_t b,
                      void* c, float d) noexcept {
  try {
    // Any exception ends here with 0, so none leaves this noexcept function.
    return static_cast<GuiModuleBase*>(record->object)->dispatch(operation, a, b, c, d);
  } catch (...) {
    return 0;
  }
}

} // namespace zav
