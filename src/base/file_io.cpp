#include "base/file_io.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <random>
#include <system_error>

#include "base/messages.h"

namespace tvm {

namespace {

// The cause for a name that could not be opened without waiting: a pipe without a reader (or
// a socket) fails with ENXIO, which would read as a missing device.
int OpenFailure(const std::string& path) {
  const int cause = errno;
  struct stat info {};
  if (cause == ENXIO && ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
    return S_ISFIFO(info.st_mode) ? kPipeWithoutReader : kNotRegularFile;
  return cause;
}

// At most `limit` bytes of `name`, cut where a UTF-8 character begins, so that a name made
// from it stays readable.
std::string Prefix(const std::string& name, size_t limit) {
  if (name.size() <= limit) return name;
  size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return name.substr(0, cut);
}

// How long an output that a stop signal interrupted may take to accept bytes again before the
// write is given up (a pipe whose reader went away or stopped reading).
constexpr int kOutputPatienceMs = 2000;

// The write side of an output opened by OpenOutputFile. The stop signals do not restart calls
// (so that a command blocked on a full pipe can be stopped); a signal that arrives while the
// reader merely lags must not cost the output its bytes, so an interrupted write is made again
// once the output takes bytes, and given up (EINTR) when it takes none for kOutputPatienceMs.
ssize_t WriteOutput(void* cookie, const char* bytes, size_t size) {
  const int fd = static_cast<int>(reinterpret_cast<intptr_t>(cookie));
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, bytes + done, size - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n == 0 || errno != EINTR) return done > 0 ? static_cast<ssize_t>(done) : -1;
    pollfd ready{fd, POLLOUT, 0};
    if (::poll(&ready, 1, kOutputPatienceMs) <= 0 || (ready.revents & POLLOUT) == 0) {
      errno = EINTR;
      return done > 0 ? static_cast<ssize_t>(done) : -1;
    }
  }
  return static_cast<ssize_t>(done);
}

int CloseOutput(void* cookie) {
  return ::close(static_cast<int>(reinterpret_cast<intptr_t>(cookie)));
}

}  // namespace

std::string FileErrorText(int error) {
  if (error == kNotRegularFile) return "это не обычный файл";
  if (error == kPipeWithoutReader) return "это канал, который никто не читает";
  return ErrnoText(error);
}

WholeFile ReadRegularFile(const std::string& path, size_t maxBytes) {
  WholeFile file;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    file.error = OpenFailure(path);
    return file;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    file.error = errno;
  } else if (S_ISDIR(info.st_mode)) {
    file.error = EISDIR;
  } else if (!S_ISREG(info.st_mode)) {
    file.error = kNotRegularFile;
  } else if (static_cast<uintmax_t>(info.st_size) > maxBytes) {
    file.error = EFBIG;
  }
  // The size read above can be out of date (or 0, as for files of /proc): the reading itself
  // stops one byte past the limit.
  std::array<char, 65536> chunk;
  while (file.error == 0) {
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      file.error = errno;
    } else if (n == 0) {
      break;
    } else if (file.bytes.size() + static_cast<size_t>(n) > maxBytes) {
      file.error = EFBIG;
    } else {
      file.bytes.append(chunk.data(), static_cast<size_t>(n));
    }
  }
  ::close(fd);
  if (file.error != 0) file.bytes.clear();
  return file;
}

std::string FollowLinks(const std::string& name, int& error) {
  std::filesystem::path path(name);
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path.string();
    std::error_code ec;
    const std::filesystem::path link = std::filesystem::read_symlink(path, ec);
    if (ec) {
      error = ec.value();
      return {};
    }
    path = link.is_absolute() ? link : path.parent_path() / link;
  }
  error = ELOOP;
  return {};
}

FileTarget ResolveTarget(const std::string& name) {
  FileTarget target;
  target.path = FollowLinks(name, target.error);
  if (target.error != 0) return target;
  struct stat info {};
  if (::stat(target.path.c_str(), &info) != 0) return target;  // a new file
  if (S_ISREG(info.st_mode))
    target.exists = true;
  else
    target.error = S_ISDIR(info.st_mode) ? EISDIR : kNotRegularFile;
  return target;
}

int ProbeWritable(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return OpenFailure(path);
  ::close(fd);
  return 0;
}

std::string CreateFileBeside(const std::string& target, mode_t mode, int& fd, int& error) {
  static constexpr std::string_view kLetters =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static constexpr size_t kSuffix = 8;
  // "." + name + "." + suffix + ".tmp" within NAME_MAX.
  static constexpr size_t kNameRoom = NAME_MAX - 1 - 1 - kSuffix - 4;
  const std::filesystem::path path(target);
  const std::string name = path.filename().string();
  if (name.empty()) {
    error = EISDIR;  // a name that ends with "/" names a folder
    return {};
  }
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string suffix;
    for (size_t i = 0; i < kSuffix; ++i) suffix += kLetters[random() % kLetters.size()];
    const std::filesystem::path candidate =
        path.parent_path() / ("." + Prefix(name, kNameRoom) + "." + suffix + ".tmp");
    // Created exclusively: never an existing file, never through a link.
    fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) return candidate.string();
    if (errno != EEXIST) break;
  }
  error = errno;
  return {};
}

int WriteAndClose(int fd, std::string_view bytes) {
  int error = 0;
  size_t done = 0;
  while (error == 0 && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      error = n < 0 ? errno : EIO;
    else
      done += static_cast<size_t>(n);
  }
  if (error == 0 && ::fsync(fd) != 0 && errno != EINVAL) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  return error;
}

void SyncFolderOf(const std::string& file) {
  std::filesystem::path folder = std::filesystem::path(file).parent_path();
  if (folder.empty()) folder = ".";
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

int ReplaceFileContents(const std::string& name, std::string_view bytes, mode_t newMode) {
  const FileTarget target = ResolveTarget(name);
  if (target.error != 0) return target.error;
  mode_t mode = newMode;
  if (target.exists) {
    if (const int error = ProbeWritable(target.path); error != 0) return error;
    struct stat was {};
    if (::stat(target.path.c_str(), &was) == 0) mode = was.st_mode & 07777;
  }
  int fd = -1;
  int error = 0;
  const std::string temp = CreateFileBeside(target.path, mode, fd, error);
  if (temp.empty()) return error;
  // The umask takes no part: the bits are exactly the ones chosen.
  if (::fchmod(fd, mode) != 0) {
    error = errno;
    ::close(fd);
  } else {
    error = WriteAndClose(fd, bytes);
  }
  if (error == 0 && ::rename(temp.c_str(), target.path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temp.c_str());
    return error;
  }
  SyncFolderOf(target.path);
  return 0;
}

std::FILE* OpenOutputFile(const std::string& path, const char* mode, int& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
  if (fd < 0) {
    error = OpenFailure(path);
    return nullptr;
  }
  struct stat info {};
  error = 0;
  if (::fstat(fd, &info) != 0)
    error = errno;
  else if (!S_ISREG(info.st_mode) && !S_ISCHR(info.st_mode) && !S_ISFIFO(info.st_mode))
    error = kNotRegularFile;
  else if (S_ISREG(info.st_mode) && ::ftruncate(fd, 0) != 0)
    error = errno;
  // From here on writing waits as usual; a stop signal ends such a wait when the output takes
  // no bytes for a while after it (WriteOutput).
  else if (const int flags = ::fcntl(fd, F_GETFL);
           flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    error = errno;
  const cookie_io_functions_t output{nullptr, WriteOutput, nullptr, CloseOutput};
  std::FILE* file =
      error == 0 ? ::fopencookie(reinterpret_cast<void*>(static_cast<intptr_t>(fd)), mode, output)
                 : nullptr;
  if (file == nullptr) {
    if (error == 0) error = errno;
    ::close(fd);
  }
  return file;
}

}  // namespace tvm
