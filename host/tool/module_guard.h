// Keeps the tool's word when a module misbehaves: a command that calls into a
// module runs so that a crash, an exit or a block inside the module ends in
// one line on stderr and exit code 1, naming what the tool was doing.
//
// Where the platform forks, the command runs in a child process that names
// each step with the module (its phase) and the seconds it may take; the tool
// waits for it, kills it when a step overruns, and reports how it ended.
// Windows has no fork: there the command runs in the tool's own process, an
// unhandled exception (an access violation in the module) and an exit called
// from inside a module call are turned into the same one line, and no step has
// a time limit.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace zav::tool {

// The seconds a step with a module that is no glide may take: loading it,
// reading its properties and pins, making, initialising and closing it.
inline constexpr int kModuleStepSeconds = 10;

// Runs `command` (which reports its own errors and returns the exit code) as
// described above; what went wrong inside a module goes to `err`.
int runGuarded(const std::function<int()>& command, std::FILE* err);

// The next step with the module, e.g. "loading zav_ramp_gf.sem", and the
// seconds it may take. Does nothing outside runGuarded.
void guardPhase(int seconds, const std::string& phase);

// What the command has done that no later step undoes, e.g. "the glide had
// ended; o.csv was written": a report of what the module does in a later step
// (closing, unloading) says it too, until the next runGuarded.
void guardDone(const std::string& what);

// The tool's own wait for something outside it, with no time limit, e.g.
// "waiting for a reader of the FIFO o.csv": what a report names if the wait
// ends otherwise. Does nothing outside runGuarded.
void guardWait(const std::string& phase);

// True once the user has asked the tool to stop: no output is then put in
// place. False outside runGuarded (there the interrupt ends the tool).
bool guardStopAsked();

// A temporary file the command is writing, for the tool to remove if the
// command is ended by the module (killed, crashed, or made to exit). Does
// nothing outside runGuarded.
void guardTemporary(const std::string& path);

} // namespace zav::tool
