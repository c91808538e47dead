/*
 * Runs a node and a wallet service as child processes for one test and turns the service's HTTP
 * replies into parsed envelopes. What the programs print drives the start: the node's "listening
 * on" line gives the endpoint written into the service's app.conf, and the service's "running on"
 * line gives the port that get() calls. The node therefore starts first, unless the options
 * already say where it is or will be. A start that fails returns false and leaves the reason, with
 * the program's output, in problem. Both programs are stopped before their shared directory is
 * removed.
 */
#include "stack.hpp"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#include <utility>
// <utility> before Asio: Boost 1.74's Asio misses it.
#include <boost/asio/ip/tcp.hpp>

#include "http_get.hpp"

namespace qel::e2e {
namespace {

// Splits at runs of white space, so the padding of the node's tables does not matter.
std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

// The port of the URL in a "... running on http://host:port" line, as text
// or as a JSON log line (LogFormat = json) holds it.
std::uint16_t portOfUrl(const std::string& line) {
  // The line must hold "://"; the search for the URL's end starts behind it.
  const std::size_t host = line.find("://") + 3;
  const std::size_t colon = line.rfind(':', line.find_first_of("\" ", host) - 1);
  return static_cast<std::uint16_t>(std::stoul(line.substr(colon + 1)));
}

}  // namespace

std::int64_t ApiReply::errCode() const {
  std::int64_t code = -1;
  // A missing member, or one that is no integer, gives -1, so a test for 0 fails on a malformed
  // envelope too.
  if (root["errCode"].get(code) != simdjson::SUCCESS) return -1;
  return code;
}

std::string ApiReply::msg() const {
  std::string_view text;
  if (root["msg"].get(text) != simdjson::SUCCESS) return {};
  return std::string(text);
}

simdjson::dom::element ApiReply::data() const {
  // No error comes out of here, so the caller must know that the reply has "data"; text() and
  // number() check for themselves.
  return root["data"].value_unsafe();
}

std::string ApiReply::text() const {
  std::string_view text;
  if (root["data"].get(text) != simdjson::SUCCESS) return {};
  return std::string(text);
}

std::int64_t ApiReply::number() const {
  std::int64_t value = -1;
  if (root["data"].get(value) != simdjson::SUCCESS) return -1;
  return value;
}

std::string ApiReply::json() const {
  return simdjson::minify(data());
}

std::uint16_t freePort() {
  boost::asio::io_context context;
  // Port 0 lets the system choose. The acceptor closes on return, so the port is free again but
  // not reserved.
  boost::asio::ip::tcp::acceptor acceptor(context, {boost::asio::ip::make_address("127.0.0.1"), 0},
                                          /*reuse_addr=*/true);
  return acceptor.local_endpoint().port();
}

Stack::Stack(const std::string& name, StackOptions options) : options_(std::move(options)) {
  directory_ = std::filesystem::temp_directory_path() /
               ("qel-e2e-" + std::to_string(::getpid()) + "-" + name);
  // Clears leftovers under the same name, so that no earlier state file or log is found.
  std::filesystem::remove_all(directory_);
  std::filesystem::create_directories(directory_);
}

Stack::~Stack() {
  // The programs keep files in the directory, so they have to end before it is removed.
  stop();
  std::filesystem::remove_all(directory_);
}

bool Stack::start() {
  return startNode() && startService();
}

bool Stack::startNode() {
  // startNode may run again after stopNode; without this each account and token would be listed
  // twice.
  accounts_.clear();
  tokens_.clear();
  // The launcher's words come first, so the node's program and arguments become arguments of the
  // launcher. With no launcher the node is the program itself.
  std::vector<std::string> argv = options_.nodeLauncher;
  argv.insert(argv.end(), {QEL_DEVNODE_BIN, "--port", std::to_string(options_.nodePort), "--seed",
                           "e2e", "--state", (directory_ / "chain.state").string()});
  argv.insert(argv.end(), options_.nodeArgs.begin(), options_.nodeArgs.end());
  node_ = std::make_unique<ChildProcess>(argv, directory_);
  const std::string listening = node_->waitForLine("listening on ");
  if (listening.empty()) {
    problem = "the node did not start:\n" + node_->output();
    return false;
  }
  nodeEndpoint_ = listening.substr(listening.find("listening on ") + 13);
  // Stored in the options so that a node started again asks for the same port and the service's
  // configuration stays right.
  options_.nodePort =
      static_cast<std::uint16_t>(std::stoul(nodeEndpoint_.substr(nodeEndpoint_.rfind(':') + 1)));
  // The output is read once, here, so the node has to print its tables before it reports that it
  // listens.
  std::istringstream table(node_->output());
  for (std::string line; std::getline(table, line);) {
    const auto w = words(line);
    // Words 0, 1 and 4 are scheme, address and key; a sixth word, when there is one, is the "0x"
    // address. Shorter lines are passed over.
    if (w.size() >= 5 && (w[0] == "secp256k1" || w[0] == "ed25519"))
      accounts_.push_back({w[0], w[1], w[4], w.size() > 5 ? w[5] : ""});
    if (w.size() >= 5 && w[0] == "token")
      tokens_.push_back({w[1], w[2], static_cast<unsigned>(std::stoul(w[4]))});
  }
  return true;
}

bool Stack::startService(bool untilServing) {
  // Lets the service start before its node, on the port given in the options.
  if (nodeEndpoint_.empty()) nodeEndpoint_ = "127.0.0.1:" + std::to_string(options_.nodePort);
  std::ofstream config(directory_ / "app.conf");
  config << "appname = qel-wallet-api\n"
         << "HTTPAddr = 127.0.0.1\n"
         << "HTTPPort = " << options_.apiPort << "\n"
         << "RunMode = prod\n"
         << "hostHttp_mit_qel = "
         << (options_.nodeTarget.empty() ? nodeEndpoint_ : options_.nodeTarget) << "\n";
  for (const auto& line : options_.serviceConfig) config << line << "\n";
  // Writes the file out before the service is started to read it.
  config.close();
  api_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{QEL_WALLET_API_BIN, "--config", "app.conf"}, directory_,
      options_.stdoutClosed ? ChildProcess::Stdout::ClosedByReader
                            : ChildProcess::Stdout::Collected);
  if (untilServing) return waitUntilServing(std::chrono::seconds(60));
  if (api_->waitForLine("a3").empty()) {
    problem = "the service did not start:\n" + api_->output();
    return false;
  }
  return true;
}

std::string Stack::logFile() const {
  std::ifstream in(directory_ / "listener.log");
  // A log file that does not exist yet reads as empty, so callers can poll for it.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The first line of the log file that holds `needle`, at most `bound`.
static std::string waitForLogLine(const Stack& stack, std::string_view needle,
                                  std::chrono::seconds bound) {
  const auto until = std::chrono::steady_clock::now() + bound;
  do {
    std::istringstream log(stack.logFile());
    for (std::string line; std::getline(log, line);)
      if (line.find(needle) != std::string::npos) return line;
    // The file is read again from its start each round; the loop tests the time last, so it looks
    // at least once.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < until);
  return {};
}

bool Stack::waitUntilServing(std::chrono::seconds bound) {
  // The plain listener's line, or the HTTPS one when that is the only one;
  // with a port of its own the API's line is told apart from the admin port's.
  const bool plainListener =
      std::none_of(options_.serviceConfig.begin(), options_.serviceConfig.end(),
                   [](const std::string& line) { return line.starts_with("EnableHTTP = false"); });
  const std::string needle = !plainListener ? std::string("HTTPS server running on https://")
                             : options_.apiPort == 0 ? std::string(" server running on http")
                                                     : "HTTP server running on http://127.0.0.1:" +
                                                           std::to_string(options_.apiPort);
  // With its output closed the service can only be watched through its log file.
  const std::string running = options_.stdoutClosed ? waitForLogLine(*this, needle, bound)
                                                    : api_->waitForLine(needle, bound);
  if (running.empty()) {
    problem = "the service did not start:\n" + api_->output();
    return false;
  }
  // A port given is the API's (the administration port logs the same line).
  if (options_.apiPort != 0)
    apiPort_ = options_.apiPort;
  else if (running.find("https://") == std::string::npos)
    apiPort_ = portOfUrl(running);
  // With port 0 and only an HTTPS listener apiPort_ is not set here; the service is then reached
  // through httpsPort().
  return true;
}

std::uint16_t Stack::httpsPort() {
  // Without an HTTPS line this may wait the full ten seconds before it gives 0.
  const std::string running =
      api_ ? api_->waitForLine("HTTPS server running on https://", std::chrono::seconds(10)) : "";
  return running.empty() ? 0 : portOfUrl(running);
}

void Stack::stopNode() {
  // The ChildProcess object stays, so its output can still be read until startNode replaces it.
  if (node_) node_->stop();
}

void Stack::stop() {
  // Bounded: a test's clean-up never waits on a program that hangs in its stop.
  constexpr std::chrono::seconds kStopBound{90};
  if (api_) api_->stopWithin(kStopBound);
  if (node_) node_->stopWithin(kStopBound);
  // After this node() and service() give null, and a second stop(), such as the destructor's, does
  // nothing.
  api_.reset();
  node_.reset();
}

const DevAccount& Stack::account(const std::string& scheme, std::size_t index) const {
  for (const auto& account : accounts_) {
    if (account.scheme != scheme) continue;
    // The index counts accounts of the wanted scheme only: index 1 passes over the first match,
    // falls to 0, and returns the second.
    if (index-- == 0) return account;
  }
  throw std::out_of_range("no " + scheme + " account of that index");
}

ApiReply Stack::get(const std::string& route,
                    const std::vector<std::pair<std::string, std::string>>& params,
                    std::chrono::milliseconds bound) {
  std::string target = "/api/" + route;
  // The first pair follows "?", later ones "&". Only values are escaped, so names must need no
  // escaping.
  for (std::size_t i = 0; i < params.size(); ++i)
    target += (i == 0 ? "?" : "&") + params[i].first + "=" + urlEncode(params[i].second);
  const HttpReply http = httpGet("127.0.0.1", apiPort_, target, bound);
  ApiReply reply;
  reply.status = http.status;
  reply.body = http.body;
  // The root element points into the parser's memory; sharing the parser lets copies of the reply
  // stay valid.
  reply.parser = std::make_shared<simdjson::dom::parser>();
  // A body that is not JSON is replaced by an empty object, so errCode() gives -1 and text() is
  // empty, while status and body still show what came. The status becomes 0 only if even that
  // cannot be parsed.
  if (reply.parser->parse(reply.body).get(reply.root) != simdjson::SUCCESS &&
      reply.parser->parse(std::string("{}")).get(reply.root) != simdjson::SUCCESS)
    reply.status = 0;
  return reply;
}

}  // namespace qel::e2e
