// What a deliverable tells the two exports: its identity and how to make its
// two objects. Each module library defines thisModule() once.
//
// The exports themselves (module_exports.cpp, their types in host_interface.h):
//   getModuleProperties(index, props): fills props for index 0 and returns 1;
//     another index writes only sdkVersion and returns 0; a null props is
//     refused: it returns 0 and writes nothing.
//   makeModule(index, kind, hostCallback, reserved): the new object's record
//     for index 0 and kind 1 (audio) or 2 (GUI), else null.
#pragma once

#include <cstdint>

#include "framework/host_interface.h"

namespace zav {

struct ModuleIdentity {
  const char* name;  // also the identifier
  const char* about; // lines joined by single line feeds
  // Each returns the new object's record, or null when memory ran out.
  AudioHostRecord* (*makeAudioObject)(HostCallback hostCallback, std::intptr_t reserved);
  GuiHostRecord* (*makeGuiObject)(HostCallback hostCallback, std::intptr_t reserved);
};

const ModuleIdentity& thisModule() noexcept;

} // namespace zav
