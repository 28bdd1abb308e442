// The files the program reads and writes for the user (key files, memory images, traces), with
// the same rules everywhere:
// - What is read is a regular file. A pipe, a device or a folder given as the file is refused at
//   once: it is opened without waiting, so a pipe nobody writes to cannot hang the program, and
//   a file is never read past a size limit, so an endless one cannot exhaust the memory.
// - What is replaced is replaced whole or not at all: the bytes go into a new file beside it,
//   which is moved over it once written and on the disk. A name that is a symbolic link is
//   followed (a link to no file names the file it would create), so the link stays and the file
//   it points to is replaced, in its own folder. A folder, a device or a pipe is never replaced.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace tvm {

// Causes of our own beside the errno values: the name is a device, a pipe or a socket; the name
// is a pipe that nobody reads.
inline constexpr int kNotRegularFile = -1;
inline constexpr int kPipeWithoutReader = -2;

// What a cause means for the user: ErrnoText, "это не обычный файл" for kNotRegularFile, "это
// канал, который никто не читает" for kPipeWithoutReader.
std::string FileErrorText(int error);

// A file read whole.
struct WholeFile {
  std::string bytes;
  // 0 when read; ENOENT when there is no such file; EISDIR for a folder; kNotRegularFile for a
  // device or a pipe; EFBIG when the file is longer than the limit; else the errno of the failure.
  int error = 0;
};
// Reads the regular file `path`, at most `maxBytes` of it: a longer file is refused (EFBIG)
// before more than `maxBytes` + 1 bytes are read.
WholeFile ReadRegularFile(const std::string& path, size_t maxBytes);

// The file a write to `name` replaces: `name` with its symbolic links followed. Empty, with
// `error` set (ELOOP for a loop), when the links cannot be followed.
std::string FollowLinks(const std::string& name, int& error);

// Where a write to `name` lands.
struct FileTarget {
  std::string path;     // the file that is replaced or created (links followed)
  bool exists = false;  // a regular file is there
  int error = 0;        // the links cannot be followed, or the name is a folder (EISDIR) or a
                        // device or a pipe (kNotRegularFile)
};
FileTarget ResolveTarget(const std::string& name);
// 0 when the existing file `path` can be opened for writing (without waiting), else the cause.
int ProbeWritable(const std::string& path);

// Creates a new, empty file beside `target` under a name no other file has, exclusively and never
// through a link, with the permission bits `mode` (less the umask, as for any new file); the
// name fits the longest name a folder allows however long `target`'s own is. Returns the name and sets `fd`; empty with
// `error` set on failure.
std::string CreateFileBeside(const std::string& target, mode_t mode, int& fd, int& error);

// Writes all of `bytes` to `fd`, onto the disk, and closes it; 0 or the cause.
int WriteAndClose(int fd, std::string_view bytes);

// Makes a rename in `file`'s folder durable; a folder that cannot be synced loses nothing.
void SyncFolderOf(const std::string& file);

// Replaces (or creates) the file `name` with `bytes` as described above. A new file gets the
// permission bits `newMode`; a file that was there keeps its own. 0, or the cause; on failure an
// existing file is as it was and nothing is left beside it.
int ReplaceFileContents(const std::string& name, std::string_view bytes, mode_t newMode);

// Opens `path` for an output the program writes as it goes (a trace): a regular file (created,
// or emptied), a character device (a terminal, /dev/null) or a pipe that a reader has open (as
// the shell's `>(...)` gives). The open never waits: a pipe nobody reads is refused at once
// (kPipeWithoutReader), and so are a folder and a socket. Null with `error` set on failure.
std::FILE* OpenOutputFile(const std::string& path, const char* mode, int& error);

}  // namespace tvm
