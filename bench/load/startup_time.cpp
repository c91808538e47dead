// Start-up time of the wallet API service: from exec to its HTTP port
// accepting a connection, with the chain node already up. Each run starts
// the service in a scratch directory of its own on a free port, connects
// until the port answers, and stops the service again.
//
//   bench_startup_time <qel-wallet-api> <node host:port> [--runs 5]

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// A port that was free a moment ago.
std::optional<std::uint16_t> freePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return std::nullopt;
  sockaddr_in address = loopback(0);
  socklen_t length = sizeof address;
  std::optional<std::uint16_t> port;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

bool accepts(std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  const sockaddr_in address = loopback(port);
  const bool connected =
      connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

// One start: milliseconds from fork and exec to the port accepting, or
// nothing when the service ended first or took longer than 10 seconds.
std::optional<double> timeOneStart(const std::string& service, const std::string& node,
                                   const fs::path& directory) {
  const auto port = freePort();
  if (!port) return std::nullopt;
  fs::create_directories(directory);
  const fs::path config = directory / "app.conf";
  std::ofstream(config) << "HTTPAddr = 127.0.0.1\nHTTPPort = " << *port
                        << "\nRunMode = prod\nhostHttp_mit_qel = " << node << "\n";
  const Clock::time_point started = Clock::now();
  const pid_t pid = fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    if (chdir(directory.c_str()) != 0) _exit(127);
    const int output = open("output.log", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (output >= 0) {
      dup2(output, STDOUT_FILENO);
      dup2(output, STDERR_FILENO);
    }
    const std::string configArg = config.string();
    execl(service.c_str(), service.c_str(), "--config", configArg.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  std::optional<double> elapsed;
  while (Clock::now() - started < std::chrono::seconds(10)) {
    if (accepts(*port)) {
      elapsed = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
      break;
    }
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Time from exec to the wallet API service accepting connections."};
  std::string service;
  std::string node;
  unsigned runs = 5;
  app.add_option("service", service, "the qel-wallet-api program")->required();
  app.add_option("node", node, "the chain node's host:port (must be up)")->required();
  app.add_option("--runs", runs, "starts to time")->check(CLI::Range(1u, 100u));
  CLI11_PARSE(app, argc, argv);
  service = fs::absolute(service).string();  // each run starts in its own directory

  const fs::path scratch = fs::temp_directory_path() / ("qel-startup-" + std::to_string(getpid()));
  std::vector<double> times;
  for (unsigned i = 0; i < runs; ++i) {
    const auto ms = timeOneStart(service, node, scratch / std::to_string(i));
    if (!ms) {
      std::fprintf(stderr, "bench_startup_time: the service did not start (see %s)\n",
                   scratch.c_str());
      return 1;
    }
    times.push_back(*ms);
  }
  fs::remove_all(scratch);
  std::sort(times.begin(), times.end());
  std::printf("startup runs=%u median_ms=%.1f min_ms=%.1f max_ms=%.1f\n", runs,
              times[times.size() / 2], times.front(), times.back());
  return 0;
}
