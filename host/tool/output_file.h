// A file the tool writes that replaces an older one only when it is complete:
// the content goes to a temporary file beside it, which is renamed into place
// at the end. An error, or an interrupt, before that keeps the old file. A
// path that is a link replaces the file it names and keeps the link; a path
// that names something other than a regular file (a device such as /dev/null,
// a pipe) is written in place at the end, never replaced.
#pragma once

#include <fstream>
#include <string>

namespace zav::tool {

class OutputFile {
public:
  // Creates the temporary file now, so that a path that cannot be written
  // fails before any work; a ToolError names `path`.
  explicit OutputFile(std::string path);
  // Removes the temporary file unless the output was committed.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Writes the content and renames the temporary file to the path.
  void commit(const std::string& content);

private:
  std::string path;
  std::string target;    // the file written: `path`, its links followed
  std::string temporary; // empty when the target is written in place
  std::ofstream stream;
  bool committed = false;
};

// True when the two paths name one file, existing or not (the same absolute
// path once "." and ".." and links are resolved).
bool sameFile(const std::string& a, const std::string& b);

} // namespace zav::tool
