#include "base/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "testing/folder_test.h"

namespace tvm {
namespace {

namespace fs = std::filesystem;

class FileIo : public tvm::testing::FolderTest {
 protected:
  FileIo() : FolderTest("tm_file_io_") {}
  static void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  static mode_t Mode(const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
  }
  // The names in the folder: nothing may be left beside the files.
  size_t Entries() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir), {}));
  }

};

TEST_F(FileIo, ReadingTakesRegularFilesUpToTheirLimitAndNeverWaits) {
  Write(At("keys.txt"), "12345");
  EXPECT_EQ(ReadRegularFile(At("keys.txt"), 5).bytes, "12345");
  EXPECT_EQ(ReadRegularFile(At("keys.txt"), 4).error, EFBIG);
  EXPECT_EQ(ReadRegularFile(At("missing.txt"), 10).error, ENOENT);
  EXPECT_EQ(ReadRegularFile(dir.string(), 10).error, EISDIR);
  ASSERT_EQ(::mkfifo(At("fifo").c_str(), 0600), 0);
  EXPECT_EQ(ReadRegularFile(At("fifo"), 10).error, kNotRegularFile);  // no writer: no wait
  EXPECT_EQ(ReadRegularFile("/dev/zero", 10).error, kNotRegularFile);
  fs::create_symlink("loop2", At("loop1"));
  fs::create_symlink("loop1", At("loop2"));
  EXPECT_EQ(ReadRegularFile(At("loop1"), 10).error, ELOOP);
  // A file whose size says nothing (as those of /proc) is cut off by the reading itself.
  EXPECT_EQ(ReadRegularFile("/proc/self/status", 10).error, EFBIG);
  EXPECT_EQ(FileErrorText(kNotRegularFile), "это не обычный файл");
}

TEST_F(FileIo, ANewFileGetsItsModeWhateverTheUmaskAndAReplacedOneKeepsItsOwn) {
  // A umask that would take the owner's write permission away takes no part either.
  const mode_t umaskWas = ::umask(0277);
  EXPECT_EQ(ReplaceFileContents(At("new.txt"), "new", 0600), 0);
  ::umask(umaskWas);
  EXPECT_EQ(Read(At("new.txt")), "new");
  EXPECT_EQ(Mode(At("new.txt")), 0600u);
  Write(At("old.txt"), "old");
  ::chmod(At("old.txt").c_str(), 0640);
  EXPECT_EQ(ReplaceFileContents(At("old.txt"), "replaced", 0600), 0);
  EXPECT_EQ(Read(At("old.txt")), "replaced");
  EXPECT_EQ(Mode(At("old.txt")), 0640u);
  EXPECT_EQ(Entries(), 2u);
}

TEST_F(FileIo, ALinkIsWrittenThroughAndStaysALink) {
  fs::create_directories(dir / "real");
  Write(At("real/keys.txt"), "old");
  fs::create_symlink("real/keys.txt", At("link.txt"));
  EXPECT_EQ(ReplaceFileContents(At("link.txt"), "new", 0600), 0);
  EXPECT_TRUE(fs::is_symlink(At("link.txt")));
  EXPECT_EQ(Read(At("real/keys.txt")), "new");
  // A link to no file yet names the file it creates.
  fs::create_symlink("real/later.txt", At("dangling.txt"));
  EXPECT_EQ(ReplaceFileContents(At("dangling.txt"), "later", 0600), 0);
  EXPECT_TRUE(fs::is_symlink(At("dangling.txt")));
  EXPECT_EQ(Read(At("real/later.txt")), "later");
  EXPECT_EQ(Mode(At("real/later.txt")), 0600u);
  // A loop is refused and changes nothing.
  fs::create_symlink("loop2", At("loop1"));
  fs::create_symlink("loop1", At("loop2"));
  EXPECT_EQ(ReplaceFileContents(At("loop1"), "x", 0600), ELOOP);
  EXPECT_TRUE(fs::is_symlink(At("loop1")));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "real"), {}), 2);
}

TEST_F(FileIo, WhatIsNoFileIsNeverReplaced) {
  ASSERT_EQ(::mkfifo(At("fifo").c_str(), 0600), 0);
  EXPECT_EQ(ReplaceFileContents(At("fifo"), "x", 0600), kNotRegularFile);
  EXPECT_EQ(ResolveTarget(At("fifo")).error, kNotRegularFile);
  fs::create_directories(dir / "folder");
  EXPECT_EQ(ReplaceFileContents(At("folder"), "x", 0600), EISDIR);
  EXPECT_EQ(ReplaceFileContents(At("folder") + "/", "x", 0600), EISDIR);
  EXPECT_EQ(ReplaceFileContents(At("none/keys.txt"), "x", 0600), ENOENT);
  EXPECT_EQ(ReplaceFileContents("/dev/null", "x", 0600), kNotRegularFile);
  EXPECT_TRUE(fs::is_fifo(At("fifo")));
  EXPECT_TRUE(fs::is_empty(dir / "folder"));
  EXPECT_EQ(Entries(), 2u);
}

// The temporary file beside a name of 250 bytes still fits the longest name a folder takes.
TEST_F(FileIo, ANameOfTwoHundredFiftyBytesCanBeWritten) {
  const std::string name = At(std::string(240, 'k') + "Ключ.txt");  // 240 + 8 + 4 bytes: 252
  ASSERT_EQ(fs::path(name).filename().string().size(), 252u);
  EXPECT_EQ(ReplaceFileContents(name, "keys", 0600), 0);
  EXPECT_EQ(Read(name), "keys");
  EXPECT_EQ(ReplaceFileContents(name, "again", 0600), 0);
  EXPECT_EQ(Read(name), "again");
  EXPECT_EQ(Entries(), 1u);
  int fd = -1;
  int error = 0;
  const std::string temp = CreateFileBeside(name, 0600, fd, error);
  ASSERT_FALSE(temp.empty()) << error;
  ::close(fd);
  EXPECT_LE(fs::path(temp).filename().string().size(), 255u);
  fs::remove(temp);
}

TEST_F(FileIo, AnOutputIsAFileADeviceOrAPipeBeingReadAndAnUnreadPipeIsRefusedAtOnce) {
  int error = 0;
  Write(At("trace.txt"), "an older trace");
  std::FILE* file = OpenOutputFile(At("trace.txt"), "w", error);
  ASSERT_NE(file, nullptr) << error;
  std::fputs("new", file);
  std::fclose(file);
  EXPECT_EQ(Read(At("trace.txt")), "new");
  file = OpenOutputFile("/dev/null", "w", error);
  ASSERT_NE(file, nullptr) << error;
  std::fclose(file);
  ASSERT_EQ(::mkfifo(At("fifo").c_str(), 0600), 0);
  EXPECT_EQ(OpenOutputFile(At("fifo"), "w", error), nullptr);  // no reader: no wait
  EXPECT_EQ(error, kPipeWithoutReader);
  EXPECT_EQ(FileErrorText(error), "это канал, который никто не читает");
  // With a reader, a pipe takes the output as it comes.
  const int reader = ::open(At("fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  file = OpenOutputFile(At("fifo"), "w", error);
  ASSERT_NE(file, nullptr) << error;
  std::fputs("line\n", file);
  std::fclose(file);
  char got[8] = {};
  EXPECT_EQ(::read(reader, got, sizeof got), 5);
  ::close(reader);
  EXPECT_EQ(OpenOutputFile(dir.string(), "w", error), nullptr);
  EXPECT_EQ(error, EISDIR);
}

// A stop signal that comes while the reader of a pipe lags behind (the pipe full, the write
// waiting) costs the output none of its bytes: the write goes on once the reader reads again.
TEST_F(FileIo, ASignalWhileAPipeIsFullLosesNoneOfTheOutput) {
  struct sigaction stop {};
  stop.sa_handler = [](int) {};  // as the stop handler: the interrupted call is not restarted
  struct sigaction before {};
  ASSERT_EQ(::sigaction(SIGUSR1, &stop, &before), 0);
  ASSERT_EQ(::mkfifo(At("fifo").c_str(), 0600), 0);
  const int reader = ::open(At("fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  int error = 0;
  std::FILE* file = OpenOutputFile(At("fifo"), "w", error);
  ASSERT_NE(file, nullptr) << error;
  // Many times what a pipe holds, in lines flushed one by one as the trace writes them.
  const std::string line(99, 'x');
  const size_t lines = 4096;
  bool written = true;
  std::thread writer([&] {
    for (size_t i = 0; i < lines && written; ++i)
      written = std::fprintf(file, "%s\n", line.c_str()) > 0 && std::fflush(file) == 0;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the pipe is full by now
  ::pthread_kill(writer.native_handle(), SIGUSR1);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  size_t received = 0;
  char chunk[65536];
  while (received < lines * 100) {
    const ssize_t n = ::read(reader, chunk, sizeof chunk);
    if (n > 0) received += static_cast<size_t>(n);
    if (n <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (n == 0) break;  // the writer gave up and closed
  }
  writer.join();
  EXPECT_TRUE(written);
  EXPECT_EQ(received, lines * 100);
  std::fclose(file);
  ::close(reader);
  ::sigaction(SIGUSR1, &before, nullptr);
}

}  // namespace
}  // namespace tvm
