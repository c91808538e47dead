#pragma once
// One HTTP/2 connection to a node, client side, over nghttp2: gRPC unary
// calls as streams (POST, content-type application/grpc, te trailers,
// grpc-timeout), every frame queued during one turn of the loop written in
// one write, the reply read into each call's frame reader and header
// blocks. Lives on one io_context and is touched by its thread only.
//
// A call ends (H2Call::finish) when its stream closes, when the node resets
// it, when the session is lost (UNAVAILABLE, with the cause), or when
// reset() is asked for it. Ends that nghttp2 reports while it reads are
// told after it has returned, in the order they came.

#include <nghttp2/nghttp2.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "node/h2_call.hpp"
#include "node/h2_options.hpp"
#include "node/h2_socket.hpp"

namespace qel::node {

class H2Session : public std::enable_shared_from_this<H2Session> {
 public:
  struct Events {
    // The session is lost or went away; told once, `cause` names why.
    std::function<void(H2Session&, const std::string& cause)> closed;
    // The node sent GOAWAY: no new stream goes here; those below its last
    // id end as they will.
    std::function<void(H2Session&)> goingAway;
  };

  H2Session(const boost::asio::any_io_executor& executor, H2Socket socket, std::string authority,
            std::shared_ptr<const H2Options> options, Events events);
  ~H2Session();
  H2Session(const H2Session&) = delete;
  H2Session& operator=(const H2Session&) = delete;

  // Sends the preface and settings, and starts reading.
  void start();
  // Opens the call's stream; false (the call untouched) when the session
  // takes no new stream.
  bool submit(const std::shared_ptr<H2Call>& call);
  // Resets the call's stream with `errorCode` (NGHTTP2_CANCEL) and ends the
  // call with `status`.
  void reset(H2Call& call, std::uint32_t errorCode, GrpcStatus status);
  // Ends the session: every call on it ends UNAVAILABLE with `cause`.
  void close(const std::string& cause);
  // Ends the session and drops its calls untold (their loop is going, and
  // what waits on them goes with it).
  void abandon();

  bool takesStreams() const { return !goingAway_ && !closed_; }
  std::size_t streams() const { return calls_.size(); }
  // Whether any byte came from the node on this connection.
  bool heardFromNode() const { return heard_; }

 private:
  static int onHeader(nghttp2_session*, const nghttp2_frame* frame, const std::uint8_t* name,
                      std::size_t nameLength, const std::uint8_t* value, std::size_t valueLength,
                      std::uint8_t flags, void* self);
  static int onFrame(nghttp2_session*, const nghttp2_frame* frame, void* self);
  static int onData(nghttp2_session*, std::uint8_t flags, std::int32_t stream,
                    const std::uint8_t* data, std::size_t length, void* self);
  static int onStreamClose(nghttp2_session*, std::int32_t stream, std::uint32_t errorCode,
                           void* self);
  static ssize_t readRequest(nghttp2_session*, std::int32_t stream, std::uint8_t* buffer,
                             std::size_t length, std::uint32_t* flags, nghttp2_data_source* source,
                             void* self);

  H2Call* callOf(std::int32_t stream) const;
  // Detaches the call from its stream and queues its end.
  void endLater(H2Call& call, GrpcStatus status, std::string message = {});
  void endQueued();
  void scheduleFlush();
  void flush();
  void read();
  void armKeepalive();
  void fail(const std::string& cause);

  boost::asio::any_io_executor executor_;
  H2Socket socket_;
  std::string authority_;
  std::shared_ptr<const H2Options> options_;
  Events events_;
  nghttp2_session* session_ = nullptr;
  std::map<std::int32_t, std::shared_ptr<H2Call>> calls_;
  struct Ending {
    std::shared_ptr<H2Call> call;
    GrpcStatus status;
    std::string message;
  };
  std::vector<Ending> ending_;
  std::vector<std::uint8_t> readBuffer_;
  std::string writeBuffer_;
  bool writing_ = false;
  bool flushPosted_ = false;
  bool goingAway_ = false;
  bool closed_ = false;
  bool told_ = false;
  bool heard_ = false;
  // Keepalive: when the node last sent bytes, when we last pinged, and
  // whether that ping is still unanswered.
  std::chrono::steady_clock::time_point lastRead_;
  std::chrono::steady_clock::time_point lastPing_{};
  bool pingOut_ = false;
  bool readSincePing_ = true;
  boost::asio::steady_timer keepalive_;
};

}  // namespace qel::node
