/*
 * Runs the port against a pseudo-terminal: the test holds the master end while the port opens the
 * slave path as its device. Sent bytes are read back at the master, and received ones are
 * collected by a client that the port's own thread calls. Parity does not travel over a
 * pseudo-terminal, so it is checked through a seam that records settings and writes in order. The
 * fixture attaches that seam before opening and closes the port after each test. Two tests need no
 * terminal: one checks the computed settings, the other the opening failures.
 */
#include "link/posix_serial_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tvm {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;
using SteadyClock = std::chrono::steady_clock;

// Only to catch a hang; nothing here is a speed requirement.
constexpr auto kHangLimit = 1s;
constexpr auto kWaitLimit = 2s;

// The far end of a pseudo-terminal: the port under test opens the slave path.
class PtyMaster {
 public:
  // A constructor has no result to return, so a failed step leaves slave_ empty and ok() reports
  // it; SetUp then stops the test before its body runs.
  PtyMaster() {
    fd_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0 || grantpt(fd_) != 0 || unlockpt(fd_) != 0) return;
    char name[128] = {};
    if (ptsname_r(fd_, name, sizeof name) == 0) slave_ = name;
  }
  ~PtyMaster() { Hangup(); }
  PtyMaster(const PtyMaster&) = delete;
  PtyMaster& operator=(const PtyMaster&) = delete;

  bool ok() const { return fd_ >= 0 && !slave_.empty(); }
  const std::string& slave() const { return slave_; }

  // The master is non-blocking and the bytes go in one call, so a short write fails here.
  // ASSERT_EQ leaves only this method; the calling test runs on.
  void Write(const Bytes& bytes) {
    ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Reads until `n` bytes have come or the wait limit passed.
  Bytes Read(size_t n) {
    Bytes got;
    const auto deadline = SteadyClock::now() + kWaitLimit;
    while (got.size() < n && SteadyClock::now() < deadline) {
      pollfd p{fd_, POLLIN, 0};
      // Waiting in 10 ms slices brings the loop back to its deadline even when nothing comes. The
      // result may be shorter than `n` after a timeout, or longer when one read picks up more.
      if (poll(&p, 1, 10) <= 0) continue;
      uint8_t buffer[256];
      const ssize_t r = ::read(fd_, buffer, sizeof buffer);
      if (r > 0) got.insert(got.end(), buffer, buffer + r);
    }
    return got;
  }
  // The device vanishes: the slave side sees a hang-up.
  void Hangup() {
    // Resetting the descriptor to -1 lets the destructor call this again after a test has already
    // hung up, without closing a number that may since belong to another file.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  std::string slave_;
};

// Calls arrive on the port's receive thread, or for a loss possibly on the sending thread, while
// the test looks on from its own. So everything is guarded by the mutex and handed out as copies.
class TestClient : public PortClient {
 public:
  void OnBytes(const uint8_t* data, size_t n) override {
    std::lock_guard lock(mutex_);
    bytes_.insert(bytes_.end(), data, data + n);
    changed_.notify_all();
  }
  void OnPortLost(const std::string& reason) override {
    std::lock_guard lock(mutex_);
    // A count rather than a flag, so that a loss reported twice shows up.
    ++losses_;
    reason_ = reason;
    changed_.notify_all();
  }
  // Bytes pile up over the whole test, so `n` is the total since the start: after 5 bytes, waiting
  // for 4 more means asking for 9. On a timeout it returns what there is, and the caller's
  // comparison fails.
  Bytes WaitForBytes(size_t n) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, kWaitLimit, [&] { return bytes_.size() >= n; });
    return bytes_;
  }
  bool WaitForLoss() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kWaitLimit, [&] { return losses_ > 0; });
  }
  int losses() {
    std::lock_guard lock(mutex_);
    return losses_;
  }
  std::string reason() {
    std::lock_guard lock(mutex_);
    return reason_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  Bytes bytes_;
  int losses_ = 0;
  std::string reason_;
};

// The port's requests in the order it made them.
class RecordingSeam : public PortSeam {
 public:
  struct Event {
    bool applied;             // settings applied (else: bytes written)
    termios settings;         // when applied
    Bytes bytes;              // when written
    bool markParity;          // when written: the parity the port said it had requested
    tcflag_t requestedCflag;  // when written: c_cflag of the last settings applied before
  };
  void OnApplied(const termios& settings) override {
    std::lock_guard lock(mutex_);
    // Remembered so that each later write can be paired with the settings in force. Reset leaves
    // it alone, since the driver keeps those settings too.
    last_ = settings;
    events_.push_back({true, settings, {}, false, 0});
  }
  void OnWritten(const uint8_t* data, size_t n, bool markParity) override {
    std::lock_guard lock(mutex_);
    events_.push_back({false, {}, Bytes(data, data + n), markParity, last_.c_cflag});
  }
  std::vector<Event> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<Event> writes() {
    std::vector<Event> out;
    // events() takes the lock and returns a copy; locking here as well would deadlock, as the
    // mutex is not recursive.
    for (const Event& e : events())
      if (!e.applied) out.push_back(e);
    return out;
  }
  void Reset() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }

 private:
  std::mutex mutex_;
  termios last_{};
  std::vector<Event> events_;
};

constexpr tcflag_t kStick = PARENB | CMSPAR;

// Mark needs all three bits. Space needs PARODD clear with the other two set, so settings without
// stick parity satisfy neither test.
bool IsMark(tcflag_t cflag) { return (cflag & (kStick | PARODD)) == (kStick | PARODD); }
bool IsSpace(tcflag_t cflag) { return (cflag & (kStick | PARODD)) == kStick; }

class PosixSerialPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(master_.ok()) << "no pseudo-terminal available";
    // Attached before opening, so the settings applied by Open are recorded as well.
    port_.SetSeam(&seam_);
  }
  void TearDown() override { port_.Close(); }

  void OpenPort() {
    // A failed ASSERT returns from this helper only, not from the test that called it.
    const OpenResult r = port_.Open(master_.slave(), flags_, client_);
    ASSERT_TRUE(r.ok) << r.reason;
  }

  // The port is declared last and so destroyed first, while the flags, client and seam it points
  // to still exist.
  PtyMaster master_;
  LinkFlags flags_;
  TestClient client_;
  RecordingSeam seam_;
  PosixSerialPort port_;
};

TEST(PosixSerialPortSettings, BusSettingsAreRawNineSixHundredWithStickParity) {
  termios original{};
  // Starts from the opposite of what the bus needs: translation and flow control on, 7 bits,
  // 115200 baud. A flag the function forgot to clear would survive into the result. PARODD is set
  // too, so the space case proves that it gets removed.
  original.c_iflag = IXON | IXOFF | ICRNL | INPCK | PARMRK | IGNPAR | ISTRIP;
  original.c_oflag = OPOST | ONLCR;
  original.c_lflag = ICANON | ECHO | ISIG | IEXTEN;
  original.c_cflag = CS7 | CSTOPB | CRTSCTS | PARENB | PARODD | HUPCL;
  cfsetispeed(&original, B115200);
  cfsetospeed(&original, B115200);

  for (const bool mark : {true, false}) {
    SCOPED_TRACE(mark ? "mark" : "space");
    const termios t = PosixSerialPort::BusSettings(original, mark);
    EXPECT_EQ(cfgetospeed(&t), B9600);
    EXPECT_EQ(cfgetispeed(&t), B9600);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL));
    EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
    EXPECT_NE(t.c_cflag & CSTOPB, 0u) << "stop bits stay as the driver had them";
    EXPECT_EQ(mark ? IsMark(t.c_cflag) : IsSpace(t.c_cflag), true);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | INPCK | PARMRK | IGNPAR | ISTRIP), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_cc[VMIN], 1);
    EXPECT_EQ(t.c_cc[VTIME], 0);
  }
}

TEST_F(PosixSerialPortTest, FrameGoesOutAddressUnderMarkRestUnderSpace) {
  OpenPort();
  const auto opening = seam_.events();
  ASSERT_FALSE(opening.empty());
  EXPECT_TRUE(opening.back().applied && IsSpace(opening.back().settings.c_cflag))
      << "the port opens with space parity";
  // Drops what opening recorded, leaving only the events of the frame.
  seam_.Reset();

  const Bytes frame = {0x05, 0x05, 0x02, 0x03, 0x78, 0x00, 0x79};
  port_.SendFrame(frame.data(), frame.size());

  EXPECT_EQ(master_.Read(frame.size()), frame);
  const auto writes = seam_.writes();
  ASSERT_FALSE(writes.empty());
  // The address byte must be a write of its own: here 0x05 alone, with the other six bytes
  // following after the switch to space.
  EXPECT_EQ(writes[0].bytes, Bytes{0x05});
  EXPECT_TRUE(writes[0].markParity);
  EXPECT_TRUE(IsMark(writes[0].requestedCflag));
  Bytes rest;
  // The driver may take the remainder in several pieces, so each piece is checked for parity and
  // the joined bytes are compared.
  for (size_t i = 1; i < writes.size(); ++i) {
    EXPECT_FALSE(writes[i].markParity);
    EXPECT_TRUE(IsSpace(writes[i].requestedCflag));
    rest.insert(rest.end(), writes[i].bytes.begin(), writes[i].bytes.end());
  }
  EXPECT_EQ(rest, Bytes(frame.begin() + 1, frame.end()));
  tcflag_t lastApplied = 0;
  for (const auto& e : seam_.events())
    if (e.applied) lastApplied = e.settings.c_cflag;
  EXPECT_TRUE(IsSpace(lastApplied)) << "the frame leaves the port at space parity";

  // The answer to a poll of address 0 goes out under the space parity left by the frame,
  // without a parity switch; line-ending bytes pass untranslated.
  seam_.Reset();
  // With output processing left on, 0x0A could reach the far end as 0x0D 0x0A.
  const Bytes raw = {0xFF, 0xFF, 0x0A, 0x0D};
  port_.SendRaw(raw.data(), raw.size());
  EXPECT_EQ(master_.Read(raw.size()), raw);
  for (const auto& e : seam_.events()) {
    EXPECT_FALSE(e.applied);
    EXPECT_FALSE(e.markParity);
  }
}

TEST_F(PosixSerialPortTest, ReceivedBytesArriveUnchangedBeforePortOpenFlagIsSet) {
  // The engine sets LF_PORT_OPEN only after Open returned; the receive side runs regardless.
  OpenPort();
  EXPECT_TRUE(port_.ReceiveThreadRunning());
  // Bytes a terminal would act on: CR, XON, XOFF, ^C, DEL, 0xFF, NUL.
  const Bytes first = {0x40, 0x40, 0x0D, 0x11, 0x13};
  // Input processing would show here: ISTRIP turns 0xFF into 0x7F, PARMRK without it doubles 0xFF,
  // and ISIG swallows 0x03.
  const Bytes second = {0x03, 0x7F, 0xFF, 0x00};
  master_.Write(first);
  EXPECT_EQ(client_.WaitForBytes(first.size()), first);
  master_.Write(second);
  Bytes all = first;
  all.insert(all.end(), second.begin(), second.end());
  EXPECT_EQ(client_.WaitForBytes(all.size()), all);
  EXPECT_EQ(client_.losses(), 0);
}

TEST_F(PosixSerialPortTest, UnplugIsReportedOnceAndCloseStaysPrompt) {
  OpenPort();
  master_.Hangup();
  ASSERT_TRUE(client_.WaitForLoss());
  EXPECT_NE(client_.reason().find("отключено"), std::string::npos) << client_.reason();
  // The loss is reported from inside the receive loop, before the thread clears its running flag,
  // so that flag may lag a little behind WaitForLoss.
  const auto deadline = SteadyClock::now() + kWaitLimit;
  while (port_.ReceiveThreadRunning() && SteadyClock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  EXPECT_FALSE(port_.ReceiveThreadRunning());

  // A send after the loss is skipped and reports nothing new.
  const Bytes frame = {0x05, 0x02, 0x01, 0x06};
  port_.SendFrame(frame.data(), frame.size());

  const auto start = SteadyClock::now();
  port_.Close();
  EXPECT_LT(SteadyClock::now() - start, kHangLimit);
  EXPECT_FALSE(port_.IsOpen());
  // The receive thread ended before Close set LF_STOP, so nobody was left to answer the handshake;
  // Close has to clear the flag itself after the join.
  EXPECT_FALSE(flags_.Test(LF_STOP));
  EXPECT_EQ(client_.losses(), 1);
}

TEST_F(PosixSerialPortTest, FailedSendReportsTheLossOnceWithTheReceiveSide) {
  OpenPort();
  master_.Hangup();
  const Bytes frame = {0x05, 0x02, 0x01, 0x06};
  port_.SendFrame(frame.data(), frame.size());  // races the receive thread to the loss
  ASSERT_TRUE(client_.WaitForLoss());
  port_.SendRaw(frame.data(), frame.size());
  port_.Close();  // every thread of the port has ended here
  // Either thread may notice the hang-up first, and the port lets just one report through. The
  // count is final because Close has joined the receive thread.
  EXPECT_EQ(client_.losses(), 1);
}

TEST_F(PosixSerialPortTest, CloseEndsTheHandshakeAndRestoresWithoutStickParity) {
  // A previous user left stick parity on the line; closing must not leave it behind.
  const int other = ::open(master_.slave().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  // Opened before the port claims exclusive use, and kept open so the driver's settings can be
  // read after the port has closed.
  ASSERT_GE(other, 0);
  termios before{};
  ASSERT_EQ(tcgetattr(other, &before), 0);
  before.c_cflag |= CMSPAR;
  ASSERT_EQ(tcsetattr(other, TCSANOW, &before), 0);

  // An unrelated flag, set beforehand to show that the handshake leaves it alone.
  flags_.Set(LF_SEARCH);
  OpenPort();
  seam_.Reset();
  const auto start = SteadyClock::now();
  port_.Close();
  EXPECT_LT(SteadyClock::now() - start, kHangLimit);

  EXPECT_FALSE(port_.IsOpen());
  EXPECT_FALSE(port_.ReceiveThreadRunning());
  EXPECT_FALSE(flags_.Test(LF_STOP));
  EXPECT_TRUE(flags_.Test(LF_SEARCH)) << "the handshake touches LF_STOP only";
  const auto events = seam_.events();
  ASSERT_FALSE(events.empty());
  EXPECT_TRUE(events.back().applied);
  EXPECT_EQ(events.back().settings.c_cflag & CMSPAR, 0u);
  // Asks the driver itself as well, since the seam only shows what was requested.
  termios after{};
  ASSERT_EQ(tcgetattr(other, &after), 0);
  EXPECT_EQ(after.c_cflag & CMSPAR, 0u);
  ::close(other);

  // With no thread to join, Close does not touch the flags pointer, which in `never` is still
  // null.
  port_.Close();  // twice is harmless
  PosixSerialPort never;
  never.Close();
  EXPECT_EQ(client_.losses(), 0);
}

TEST_F(PosixSerialPortTest, CloseDuringAStalledSendReturnsPromptly) {
  OpenPort();
  // Nobody reads the far end: the driver's buffer fills and the writes must wait.
  Bytes big(256 * 1024, 0x55);
  std::thread sender([&] { port_.SendRaw(big.data(), big.size()); });
  // Waits for the first write, so that Close meets a send already under way and holding the send
  // mutex.
  const auto deadline = SteadyClock::now() + kWaitLimit;
  while (seam_.writes().empty() && SteadyClock::now() < deadline) std::this_thread::sleep_for(1ms);
  const auto start = SteadyClock::now();
  port_.Close();
  // Half the stall limit: a Close that had to sit out the full second would fail. The check is an
  // EXPECT because an early return would destroy a thread not yet joined, which ends the program.
  EXPECT_LT(SteadyClock::now() - start, 500ms) << "the send's stall limit is 1 s";
  sender.join();
  EXPECT_EQ(client_.losses(), 0) << "closing on purpose is not a loss";
}

TEST_F(PosixSerialPortTest, SecondOpenerIsToldThePortIsBusy) {
  OpenPort();
  PosixSerialPort second;
  LinkFlags otherFlags;
  TestClient otherClient;
  const OpenResult r = second.Open(master_.slave(), otherFlags, otherClient);
  EXPECT_FALSE(r.ok);
  // The refusal may come from the terminal's exclusive mode or, when running as root, from the
  // file lock; both give the same text. The lock works within one process too, as it belongs to
  // each separate opening.
  EXPECT_NE(r.reason.find("занят"), std::string::npos) << r.reason;
  EXPECT_FALSE(second.IsOpen());

  port_.Close();
  // Reuses the object that was refused, so a failed Open must leave it ready for another try.
  const OpenResult again = second.Open(master_.slave(), otherFlags, otherClient);
  EXPECT_TRUE(again.ok) << again.reason;
  second.Close();
}

TEST(PosixSerialPortOpen, FailuresExplainWhy) {
  // The process id keeps parallel test runs out of each other's directory.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("tm_posix_port_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string plainFile = (dir / "plain").string();
  std::ofstream(plainFile) << "not a port";

  struct Case {
    std::string device;
    std::string expected;
  };
  // The cases fail at different stages: the empty name before any system call, the missing device
  // and the directory in open, the plain file and /dev/null only at the terminal check, when both
  // descriptors already exist and must be released.
  const Case cases[] = {
      {"/dev/ttyTMdoesnotexist", "не найден"},
      {plainFile, "не является последовательным портом"},
      {dir.string(), "не является последовательным портом"},
      {"/dev/null", "не является последовательным портом"},
      {"", "порт не выбран"},
  };
  // Listing the directory opens a descriptor of its own, but that adds the same one to every
  // count, so the comparison holds.
  const auto openFds = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                         std::filesystem::directory_iterator{});
  };
  const auto fdsBefore = openFds();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    PosixSerialPort port;
    LinkFlags flags;
    TestClient client;
    const OpenResult r = port.Open(c.device, flags, client);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.reason.find(c.expected), std::string::npos) << r.reason;
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(port.ReceiveThreadRunning());
    EXPECT_EQ(openFds(), fdsBefore) << "a failed opening keeps no descriptor";
    port.Close();
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tvm
