// A file the tool writes. One place decides how each output is written:
//  - a device, a pipe, a FIFO, a socket or a terminal is written in place,
//    never replaced (a FIFO waits for its reader, a wait the tool names);
//  - one of the tool's own streams (/dev/stdout, or a file that stdout or
//    stderr is redirected to) is written through that stream, at its offset,
//    appended where the stream appends: never replaced, nothing before lost;
//  - anything else is replaced only when it is complete: the content goes to
//    a temporary file created exclusively beside it (never through a link),
//    with the old file's mode (a new file: the mode the umask gives), which is
//    renamed over it at the end. A file the user may not write is refused. An
//    error, or an interrupt, before the rename keeps the old file and leaves
//    no temporary file.
// A path that is a link writes the file it names and keeps the link, also
// where that file does not exist yet. The path is made absolute when the
// output is opened, so that a module that changes the working directory
// sends nothing elsewhere. Errors name the path and the system's reason.
#pragma once

#include <string>

namespace zav::tool {

class OutputFile {
public:
  // Decides how the path is written and creates the temporary file now, so
  // that a path that cannot be written fails before any work; a ToolError
  // names `path`.
  explicit OutputFile(std::string path);
  // Removes the temporary file unless the output was committed.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Writes the content and puts it in place. Does nothing more once the user
  // has asked the tool to stop (the old file stays).
  void commit(const std::string& content);

  enum class Way {
    Replaced,  // through a temporary file renamed over the path
    InPlace,   // opened and written: a device, a pipe, a FIFO, a socket
    OwnStream, // through the tool's own stdout, stderr or other descriptor
  };
  Way way() const { return how; }

private:
  void createTemporary(unsigned mode, long owner, long group);
  void writeInPlace(const std::string& content);
  void replace(const std::string& content);

  std::string path;   // as the user named it, for messages
  std::string target; // the file written: absolute (a replaced one with its links followed)
  Way how = Way::Replaced;
  int streamFd = -1;     // Way::OwnStream: 1, 2 or the N of /dev/fd/N
  std::string temporary; // Way::Replaced
  int temporaryFd = -1;  // Way::Replaced, until committed
  bool committed = false;
};

// True when the two paths name one file, existing or not (the same absolute
// path once "." and ".." and links are resolved).
bool sameFile(const std::string& a, const std::string& b);

} // namespace zav::tool
