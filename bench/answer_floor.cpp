// The least that answering the server costs on this machine: a plain program
// with no toolkit and no browser that connects to the link port, and answers
// every burst of bytes it receives with a ping, in one system call, from one
// poll. bench/client_bench.sh runs it against the same cafe-sim as the
// client, so that the client's cost above the bare browser can be set against
// the price of being woken that often at all.
// Usage: answer_floor PORT
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "link/requests.h"
#include "link/wire_codec.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: answer_floor PORT\n");
    return 2;
  }
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(std::atoi(argv[1])));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    std::perror("answer_floor: connect");
    return 1;
  }
  std::string ping = ov::requests::ping();
  ov::EncodeText(ping);
  char buffer[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, -1) < 0) continue;
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return 0;
    if (send(fd, ping.data(), ping.size(), MSG_NOSIGNAL) < 0) return 1;
  }
}
