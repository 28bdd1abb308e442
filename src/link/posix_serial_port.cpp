#include "link/posix_serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>

#include "base/messages.h"

namespace tvm {
namespace {

using Clock = std::chrono::steady_clock;

// How long a write or a drain may make no progress before the port counts as failed: at
// 9600 baud the longest frame is on the wire in about 75 ms.
constexpr auto kSendStallLimit = std::chrono::seconds(1);
// The pause between the address byte and the rest of the frame.
constexpr auto kAddressPause = std::chrono::milliseconds(2);
// One byte on the line at 9600 baud: start bit, 8 data bits, parity, stop bit.
constexpr auto kByteTime = std::chrono::microseconds(1146);

// Major numbers of the UNIX98 pseudo-terminal slaves.
constexpr unsigned kPtySlaveMajorFirst = 136;
constexpr unsigned kPtySlaveMajorLast = 143;

std::string OpenErrorText(int error, const std::string& device) {
  switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return "порт " + QuoteName(device) + " не найден: устройство не подключено";
    case EBUSY:
    case EWOULDBLOCK:
      return "порт " + QuoteName(device) + " занят другой программой";
    case EACCES:
    case EPERM:
      return "нет доступа к " + QuoteName(device) +
             ": добавьте пользователя в группу «dialout» и войдите в систему заново";
    case ENOTTY:
    case EISDIR:
      return QuoteName(device) + " не является последовательным портом";
    default:
      return "не удалось открыть " + QuoteName(device) + ": " + ErrnoText(error);
  }
}

// What a failed read or write means for the user.
std::string LossText(int error, const std::string& device) {
  if (error == EIO || error == ENODEV || error == ENXIO || error == EBADF)
    return "устройство " + QuoteName(device) + " отключено";
  return "ошибка обмена с " + QuoteName(device) + ": " + ErrnoText(error);
}

std::string UnpluggedText(const std::string& device) {
  return "устройство " + QuoteName(device) + " отключено";
}

// A pseudo-terminal has no modem lines; the driver refuses the request.
bool ModemLinesUnsupported(int error) { return error == ENOTTY || error == EINVAL; }

bool IsPseudoTerminal(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  const unsigned m = major(st.st_rdev);
  return m >= kPtySlaveMajorFirst && m <= kPtySlaveMajorLast;
}

}  // namespace

PosixSerialPort::~PosixSerialPort() { Close(); }

termios PosixSerialPort::BusSettings(const termios& original, bool markParity) {
  termios t = original;
  // Raw bytes in both directions: no parity checking or marking on input (the echo of a
  // mark-parity byte must arrive as it is), no flow control, no translation, no echo.
  t.c_iflag &= ~(IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP | INLCR | IGNCR | ICRNL |
                 IUCLC | IXON | IXOFF | IXANY | IMAXBEL);
  t.c_oflag &= ~OPOST;
  t.c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
  // CSTOPB stays as the driver reported it.
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CRTSCTS);
  t.c_cflag |= CS8 | CREAD | CLOCAL | PARENB | CMSPAR;
  if (markParity) t.c_cflag |= PARODD;
  // One byte is enough for a read; with O_NONBLOCK an empty queue then reads as EAGAIN, and a
  // read of 0 bytes means the line was hung up.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, B9600);
  cfsetospeed(&t, B9600);
  return t;
}

OpenResult PosixSerialPort::Open(const std::string& device, LinkFlags& flags, PortClient& client) {
  std::lock_guard lock(sendMutex_);
  if (fd_ >= 0 || receiver_.joinable()) return {false, "порт уже открыт"};
  if (device.empty()) return {false, "порт не выбран"};
  device_ = device;
  stop_.store(false);
  lost_.store(false);
  lossReported_.store(false);
  markApplied_ = false;
  haveOriginal_ = false;

  fd_ = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) return {false, OpenErrorText(errno, device)};
  wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ < 0) return Fail("не удалось открыть " + QuoteName(device) + ": " + ErrnoText(errno));
  if (!isatty(fd_)) return Fail(QuoteName(device) + " не является последовательным портом");
  // Exclusive use: the advisory lock also stops a second opener running as root, whom the
  // terminal's exclusive mode lets through.
  if (flock(fd_, LOCK_EX | LOCK_NB) != 0) return Fail(OpenErrorText(errno, device));
  ioctl(fd_, TIOCEXCL);
  isPty_ = IsPseudoTerminal(fd_);

  if (tcgetattr(fd_, &original_) != 0)
    return Fail("не удалось прочитать настройки " + QuoteName(device) + ": " + ErrnoText(errno));
  haveOriginal_ = true;
  const std::string problem = ConfigureBus();
  if (!problem.empty()) return Fail(problem);

  flags_ = &flags;
  client_ = &client;
  try {
    receiving_.store(true);
    receiver_ = std::thread([this] { ReceiveLoop(); });
  } catch (const std::system_error&) {
    receiving_.store(false);
    return Fail("не удалось запустить приём с " + QuoteName(device));
  }
  open_.store(true, std::memory_order_release);
  return {true, {}};
}

OpenResult PosixSerialPort::Fail(std::string reason) {
  ReleaseDevice();
  return {false, std::move(reason)};
}

std::string PosixSerialPort::ConfigureBus() {
  mark_ = BusSettings(original_, true);
  space_ = BusSettings(original_, false);
  if (!Apply(space_)) return "не удалось настроить " + QuoteName(device_) + ": " + ErrnoText(errno);

  // Some adapters accept the request and silently drop what they cannot do.
  termios back{};
  if (tcgetattr(fd_, &back) != 0)
    return "не удалось прочитать настройки " + QuoteName(device_) + ": " + ErrnoText(errno);
  // A pseudo-terminal carries no parity and reports PARENB clear; it keeps CMSPAR.
  const bool stickParity = (back.c_cflag & CMSPAR) != 0 && (isPty_ || (back.c_cflag & PARENB));
  if (!stickParity)
    return "адаптер " + QuoteName(device_) +
           " не поддерживает чётность «mark» и «space»: адресовать шину нельзя";
  if (cfgetospeed(&back) != B9600 || (back.c_cflag & CSIZE) != CS8)
    return "адаптер " + QuoteName(device_) + " не поддерживает 9600 бод, 8 бит данных";

  int dtr = TIOCM_DTR;
  if (ioctl(fd_, TIOCMBIS, &dtr) != 0 && !ModemLinesUnsupported(errno))
    return "не удалось включить DTR на " + QuoteName(device_) + ": " + ErrnoText(errno);
  int rts = TIOCM_RTS;
  if (ioctl(fd_, TIOCMBIC, &rts) != 0 && !ModemLinesUnsupported(errno))
    return "не удалось выключить RTS на " + QuoteName(device_) + ": " + ErrnoText(errno);

  tcflush(fd_, TCIOFLUSH);
  return {};
}

bool PosixSerialPort::Apply(const termios& settings) {
  while (tcsetattr(fd_, TCSANOW, &settings) != 0) {
    if (errno != EINTR) return false;
  }
  if (PortSeam* seam = seam_.load(std::memory_order_acquire)) seam->OnApplied(settings);
  return true;
}

void PosixSerialPort::Close() {
  stop_.store(true);
  if (receiver_.joinable()) {
    // Stop handshake: the receive thread, woken, sees LF_STOP and clears it as it ends.
    flags_->Set(LF_STOP);
    Wake();
    receiver_.join();
    flags_->Clear(LF_STOP);  // it may have ended earlier, on a loss
  }
  std::lock_guard lock(sendMutex_);  // a send in progress sees stop_ and returns promptly
  ReleaseDevice();
  open_.store(false, std::memory_order_release);
}

void PosixSerialPort::Wake() {
  if (wakeFd_ < 0) return;
  // Only fails when the counter is already set, which wakes just the same.
  if (eventfd_write(wakeFd_, 1) != 0) return;
}

void PosixSerialPort::ReleaseDevice() {
  if (wakeFd_ >= 0) {
    ::close(wakeFd_);
    wakeFd_ = -1;
  }
  if (fd_ < 0) return;
  // Nothing left queued, so closing does not wait for output to drain.
  tcflush(fd_, TCIOFLUSH);
  if (haveOriginal_) {
    termios restored = original_;
    restored.c_cflag &= ~CMSPAR;  // never leave stick parity behind for the next user
    Apply(restored);
  }
  ioctl(fd_, TIOCNXCL);
  ::close(fd_);
  fd_ = -1;
  haveOriginal_ = false;
}

void PosixSerialPort::PurgeInput() {
  if (fd_ >= 0) tcflush(fd_, TCIFLUSH);
}

// ---------------------------------------------------------------------------------------------
// Sending

bool PosixSerialPort::Usable() const {
  return fd_ >= 0 && !stop_.load(std::memory_order_acquire) &&
         !lost_.load(std::memory_order_acquire);
}

void PosixSerialPort::SendFrame(const uint8_t* frame, size_t n) {
  if (frame == nullptr || n == 0) return;
  std::lock_guard lock(sendMutex_);
  if (!Usable()) return;
  // The parity switch applies to bytes still queued, so the queue is empty before each one.
  if (!Drain() || !SetParity(true) || !WriteAll(frame, 1, true) || !Drain()) return;
  std::this_thread::sleep_for(kAddressPause);
  if (!SetParity(false)) return;
  if (n > 1 && !WriteAll(frame + 1, n - 1, false)) return;
  Drain();
}

void PosixSerialPort::SendRaw(const uint8_t* bytes, size_t n) {
  if (bytes == nullptr || n == 0) return;
  std::lock_guard lock(sendMutex_);
  if (!Usable()) return;
  if (WriteAll(bytes, n, markApplied_)) Drain();
}

bool PosixSerialPort::SetParity(bool mark) {
  if (!Apply(mark ? mark_ : space_)) {
    ReportLoss(LossText(errno, device_));
    return false;
  }
  markApplied_ = mark;
  return true;
}

bool PosixSerialPort::WriteAll(const uint8_t* data, size_t n, bool markParity) {
  size_t done = 0;
  auto deadline = Clock::now() + kSendStallLimit;
  while (done < n) {
    if (stop_.load(std::memory_order_acquire)) return false;
    const ssize_t written = ::write(fd_, data + done, n - done);
    if (written > 0) {
      const auto count = static_cast<size_t>(written);
      if (PortSeam* seam = seam_.load(std::memory_order_acquire))
        seam->OnWritten(data + done, count, markParity);
      done += count;
      deadline = Clock::now() + kSendStallLimit;
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (Clock::now() >= deadline) {
        ReportLoss("передача в " + QuoteName(device_) + " не завершается");
        return false;
      }
      // Until the driver takes bytes again, the port is closed or the receive side lost it.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      pollfd p[2] = {{fd_, POLLOUT, 0}, {wakeFd_, POLLIN, 0}};
      if (poll(p, 2, static_cast<int>(left.count())) > 0) {
        if (p[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
          ReportLoss(UnpluggedText(device_));
          return false;
        }
        if (p[1].revents & POLLIN) return false;
      }
      continue;
    }
    ReportLoss(written == 0 ? UnpluggedText(device_) : LossText(errno, device_));
    return false;
  }
  return true;
}

bool PosixSerialPort::Drain() {
  // Wait, bounded, for the driver's output queue to empty; tcdrain alone could wait forever
  // on a stalled device. Then tcdrain for the last byte in the transmitter.
  const auto deadline = Clock::now() + kSendStallLimit;
  for (;;) {
    int pending = 0;
    if (ioctl(fd_, TIOCOUTQ, &pending) != 0) {
      if (errno == EINTR) continue;
      if (ModemLinesUnsupported(errno)) break;  // no queue count: tcdrain alone
      ReportLoss(LossText(errno, device_));
      return false;
    }
    if (pending <= 0) break;
    if (stop_.load(std::memory_order_acquire)) return false;
    if (Clock::now() >= deadline) {
      ReportLoss("передача в " + QuoteName(device_) + " не завершается");
      return false;
    }
    // Sleep for as long as the queued bytes take on the line, or until the port is closed.
    const auto onLine = std::chrono::ceil<std::chrono::milliseconds>(kByteTime * pending);
    pollfd p{wakeFd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(std::max<int64_t>(1, onLine.count()))) > 0) return false;
  }
  while (tcdrain(fd_) != 0) {
    if (errno == EINTR) continue;
    ReportLoss(LossText(errno, device_));
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Receiving and loss

void PosixSerialPort::ReportLoss(std::string reason) {
  lost_.store(true, std::memory_order_release);
  Wake();  // the receive thread ends, a send waiting on the driver gives up
  if (stop_.load(std::memory_order_acquire)) return;  // closing on purpose: not a loss
  if (lossReported_.exchange(true)) return;
  client_->OnPortLost(reason);
}

void PosixSerialPort::ReceiveLoop() {
  pthread_setname_np(pthread_self(), "tm-receive");
  while (ReceiveOnce()) {
  }
  flags_->Clear(LF_STOP);
  receiving_.store(false, std::memory_order_release);
}

bool PosixSerialPort::ReceiveOnce() {
  // LF_PORT_OPEN is set by the engine only after Open returned, so it is not a reason to end.
  if (stop_.load(std::memory_order_acquire) || lost_.load(std::memory_order_acquire) ||
      flags_->Test(LF_STOP))
    return false;
  // Blocks until bytes arrive, the device fails, or Close or a loss on the send side wakes it.
  pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
  pollfd& p = fds[0];
  const int ready = poll(fds, 2, -1);
  if (ready < 0) {
    if (errno == EINTR) return true;
    ReportLoss(LossText(errno, device_));
    return false;
  }
  if (ready == 0 || (fds[1].revents & POLLIN)) return true;  // the checks above decide
  if (p.revents & POLLIN) {
    const ssize_t got = ::read(fd_, readBuffer_.data(), readBuffer_.size());
    if (got > 0) {
      client_->OnBytes(readBuffer_.data(), static_cast<size_t>(got));
      return true;
    }
    if (got == 0) {  // hung up
      ReportLoss(UnpluggedText(device_));
      return false;
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      ReportLoss(LossText(errno, device_));
      return false;
    }
  }
  if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
    ReportLoss(UnpluggedText(device_));
    return false;
  }
  return true;
}

}  // namespace tvm
