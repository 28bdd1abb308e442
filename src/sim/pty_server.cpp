#include "sim/pty_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "base/messages.h"

namespace tvm::sim {

PtyServer::PtyServer() : bus_(scheduler_, {}, Framing::kLength) {
  bus_.SetRecording(false);  // it runs for as long as it is left running
}

PtyServer::~PtyServer() {
  bus_.Disconnect();
  if (keepOpen_ >= 0) close(keepOpen_);
  if (master_ >= 0) close(master_);
}

std::string PtyServer::Start(std::string& error) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    error = "Не могу создать псевдотерминал: " + ErrnoText(errno);
    return {};
  }
  // Packet mode: a read tells apart the PC's bytes from the news that it flushed its output,
  // which its port does on opening and closing.
  int packet = 1;
  if (ioctl(master_, TIOCPKT, &packet) != 0) {
    error = "Не могу настроить псевдотерминал: " + ErrnoText(errno);
    return {};
  }
  const char* name = ptsname(master_);
  if (name == nullptr) {
    error = "Не могу узнать имя псевдотерминала";
    return {};
  }
  const std::string path = name;
  keepOpen_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (keepOpen_ < 0) {
    error = "Не могу открыть " + QuoteName(path) + ": " + ErrnoText(errno);
    return {};
  }
  termios t{};
  if (tcgetattr(keepOpen_, &t) == 0) {
    cfmakeraw(&t);
    tcsetattr(keepOpen_, TCSANOW, &t);
  }
  return path;
}

bool PtyServer::Serve(int stopFd, std::string& error) {
  clock_.Start(scheduler_.NowUs());
  bus_.Connect([this](const uint8_t* data, size_t n) { SendToPc(data, n); });
  for (;;) {
    scheduler_.RunUntil(clock_.NowUs());
    // Sleep until the bus's next byte or event is due, or the PC sends, or we are stopped.
    timespec timeout{};
    timespec* wait = nullptr;
    if (const std::optional<int64_t> next = scheduler_.NextEventUs()) {
      const auto left =
          std::max(std::chrono::nanoseconds(0),
                   std::chrono::nanoseconds(clock_.When(*next) - std::chrono::steady_clock::now()));
      timeout.tv_sec = static_cast<time_t>(left.count() / 1000000000);
      timeout.tv_nsec = static_cast<long>(left.count() % 1000000000);
      wait = &timeout;
    }
    pollfd fds[2] = {{master_, POLLIN, 0}, {stopFd, POLLIN, 0}};
    const int ready = ppoll(fds, 2, wait, nullptr);
    if (ready < 0) {
      if (errno == EINTR) continue;
      error = "Ошибка ожидания псевдотерминала: " + ErrnoText(errno);
      return false;
    }
    if (fds[1].revents != 0) return true;
    if (fds[0].revents & (POLLERR | POLLNVAL)) {
      error = "Псевдотерминал закрыт с ошибкой";
      return false;
    }
    if ((fds[0].revents & POLLIN) && !ReadFromPc(error)) return false;
  }
}

bool PtyServer::ReadFromPc(std::string& error) {
  uint8_t buffer[2049];
  const ssize_t n = read(master_, buffer, sizeof buffer);
  if (n < 0) {
    if (errno == EAGAIN || errno == EINTR || errno == EIO) return true;
    error = "Ошибка чтения псевдотерминала: " + ErrnoText(errno);
    return false;
  }
  if (n == 0) return true;
  scheduler_.RunUntil(clock_.NowUs());  // the bytes are heard now, after all that was due
  if (buffer[0] == TIOCPKT_DATA) {
    bus_.HearFromPc(buffer + 1, static_cast<size_t>(n - 1));
  } else if (buffer[0] & TIOCPKT_FLUSHWRITE) {
    // The PC's port dropped what it had not sent: a frame it had begun never ends. Its port
    // only does this when opening or closing, never between the bytes of a frame.
    bus_.AbandonPcFrame();
  }
  return true;
}

void PtyServer::SendToPc(const uint8_t* data, size_t n) {
  // A byte the far end has no room for is lost, as on a line nobody listens to; the bus never
  // waits for a reader.
  size_t done = 0;
  while (done < n) {
    const ssize_t w = write(master_, data + done, n - done);
    if (w > 0) {
      done += static_cast<size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    return;
  }
}

}  // namespace tvm::sim
