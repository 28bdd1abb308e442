#include "sim/pty_server.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/messages.h"

namespace tvm::sim {

PtyServer::~PtyServer() {
  if (keepOpen_ >= 0) close(keepOpen_);
  if (master_ >= 0) close(master_);
}

std::string PtyServer::Start(std::string& error) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    error = "Не могу создать псевдотерминал: " + ErrnoText(errno);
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

bool PtyServer::Serve(const std::vector<SimDevice*>& devices, int stopFd, std::string& error) {
  uint8_t buffer[2048];
  for (;;) {
    pollfd fds[2] = {{master_, POLLIN, 0}, {stopFd, POLLIN, 0}};
    const int ready = poll(fds, 2, -1);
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
    if (fds[0].revents & POLLIN) {
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n > 0)
        HandleBytes(devices, buffer, static_cast<size_t>(n));
      else if (n < 0 && errno != EAGAIN && errno != EINTR && errno != EIO) {
        error = "Ошибка чтения псевдотерминала: " + ErrnoText(errno);
        return false;
      }
    }
  }
}

void PtyServer::HandleBytes(const std::vector<SimDevice*>& devices, const uint8_t* data, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    auto frame = parser_.Feed(data[i], false);
    if (!frame) continue;
    for (SimDevice* device : devices) {
      if (device->address() != (*frame)[0]) continue;
      const auto reply = device->Answer(frame->data(), static_cast<int>(frame->size()));
      size_t done = 0;
      while (done < reply.size()) {
        const ssize_t w = write(master_, reply.data() + done, reply.size() - done);
        if (w <= 0) break;
        done += static_cast<size_t>(w);
      }
      break;
    }
  }
}

}  // namespace tvm::sim
