/*
 * Runs one HTTP/2 client connection over a socket it is given: nghttp2 does the framing, while
 * this code moves the bytes and ends the calls. submit opens a stream and files the call in
 * calls_; each read feeds nghttp2, whose callbacks fill in the call's headers and message and
 * queue finished calls, which endQueued tells once nghttp2 has returned. Output gathers inside
 * nghttp2 until flush writes it, one write at a time. A call taken out of calls_ must be finished
 * by whoever took it, except in abandon, which drops calls untold. fail ends whatever is left, and
 * only its first run has an effect.
 */
#include "node/h2_session.hpp"

#include <boost/asio/post.hpp>

#include <array>

namespace qel::node {
namespace {

constexpr std::size_t kReadBufferBytes = 64 * 1024;
// One write carries at most about this much; the rest follows at once.
constexpr std::size_t kWriteBatchBytes = 1024 * 1024;
// Streams opened before the node's SETTINGS say how many it takes.
constexpr std::uint32_t kAssumedConcurrentStreams = 100;

std::string_view text(const std::uint8_t* bytes, std::size_t length) {
  return {reinterpret_cast<const char*>(bytes), length};
}

// The entry only points at the caller's text. Without the no-copy flags nghttp2 copies it during
// submission, so the text must live until then and no longer. The casts are there because the C
// struct takes non-const pointers.
nghttp2_nv header(std::string_view name, std::string_view value) {
  return {reinterpret_cast<std::uint8_t*>(const_cast<char*>(name.data())),
          reinterpret_cast<std::uint8_t*>(const_cast<char*>(value.data())), name.size(),
          value.size(), NGHTTP2_NV_FLAG_NONE};
}

// The cause of a failed read or write, as a call's error text names it.
std::string transportCause(const boost::system::error_code& error) {
  if (error == boost::asio::error::eof) return "the node closed the connection";
  if (error == boost::asio::error::connection_reset) return "the node reset the connection";
  if (error == boost::asio::error::broken_pipe) return "the node closed the connection (write)";
  return "connection to the node failed: " + error.message();
}

// The status of a stream the node reset without a grpc-status.
GrpcStatus resetStatus(std::uint32_t errorCode) {
  // Codes not listed stay INTERNAL. For example, CANCEL is 8, so the call ends as CANCELLED with
  // "Received RST_STREAM with error code 8".
  int code = grpc_code::internal;
  if (errorCode == NGHTTP2_CANCEL) code = grpc_code::cancelled;
  if (errorCode == NGHTTP2_REFUSED_STREAM) code = grpc_code::unavailable;
  if (errorCode == NGHTTP2_ENHANCE_YOUR_CALM) code = grpc_code::resourceExhausted;
  if (errorCode == NGHTTP2_INADEQUATE_SECURITY) code = grpc_code::permissionDenied;
  return {code, "Received RST_STREAM with error code " + std::to_string(errorCode)};
}

}  // namespace

H2Session::H2Session(const boost::asio::any_io_executor& executor, H2Socket socket,
                     std::string authority, std::shared_ptr<const H2Options> options, Events events)
    : executor_(executor),
      socket_(std::move(socket)),
      authority_(std::move(authority)),
      options_(std::move(options)),
      events_(std::move(events)),
      readBuffer_(kReadBufferBytes),
      lastRead_(std::chrono::steady_clock::now()),
      keepalive_(executor) {
  // The session copies the callbacks and the option, so both are freed below. It also keeps the
  // bare pointer to this object, which the static callbacks get back as their last argument.
  nghttp2_session_callbacks* callbacks = nullptr;
  nghttp2_session_callbacks_new(&callbacks);
  nghttp2_session_callbacks_set_on_header_callback(callbacks, &H2Session::onHeader);
  nghttp2_session_callbacks_set_on_frame_recv_callback(callbacks, &H2Session::onFrame);
  nghttp2_session_callbacks_set_on_data_chunk_recv_callback(callbacks, &H2Session::onData);
  nghttp2_session_callbacks_set_on_stream_close_callback(callbacks, &H2Session::onStreamClose);
  nghttp2_option* option = nullptr;
  nghttp2_option_new(&option);
  // Requests beyond the limit are not refused: nghttp2 holds them until a stream is free.
  nghttp2_option_set_peer_max_concurrent_streams(option, kAssumedConcurrentStreams);
  nghttp2_session_client_new2(&session_, callbacks, this, option);
  nghttp2_option_del(option);
  nghttp2_session_callbacks_del(callbacks);
}

H2Session::~H2Session() {
  nghttp2_session_del(session_);
}

void H2Session::start() {
  // Push is off because a pushed stream would have no call to go to. These entries are queued
  // before any request, and cannot be sent from the constructor, since scheduleFlush needs a
  // shared pointer that already owns the session.
  const std::array<nghttp2_settings_entry, 2> settings{{
      {NGHTTP2_SETTINGS_ENABLE_PUSH, 0},
      {NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE,
       static_cast<std::uint32_t>(options_->streamWindowBytes)},
  }};
  nghttp2_submit_settings(session_, NGHTTP2_FLAG_NONE, settings.data(), settings.size());
  // Stream 0 stands for the connection as a whole. The setting above sizes only the streams'
  // windows, so without this call the connection's smaller default window would hold all of them
  // back.
  nghttp2_session_set_local_window_size(session_, NGHTTP2_FLAG_NONE, 0,
                                        options_->connectionWindowBytes);
  scheduleFlush();
  read();
  armKeepalive();
}

bool H2Session::submit(const std::shared_ptr<H2Call>& call) {
  // On false the call has not been changed or filed, so the caller still has it to place
  // elsewhere.
  if (!takesStreams()) return false;
  // Declared outside the block below because a header entry points into it until the request is
  // submitted.
  std::string timeout;
  std::vector<nghttp2_nv> headers = {
      header(":method", "POST"),
      header(":scheme", options_->tls ? "https" : "http"),
      header(":path", call->path),
      header(":authority", authority_),
      header("content-type", "application/grpc"),
      header("te", "trailers"),
      header("grpc-accept-encoding", "identity"),
  };
  if (call->deadline) {
    // The node is told the time left now, so time the call spent waiting for a connection is
    // already taken off.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        *call->deadline - std::chrono::steady_clock::now());
    timeout = grpcTimeoutText(left.count());
    headers.push_back(header("grpc-timeout", timeout));
  }
  nghttp2_data_provider body;
  // A bare pointer that does not keep the call alive; the entry in calls_ does so while the stream
  // is open. readRequest uses it from later flushes, not during this submission.
  body.source.ptr = call.get();
  body.read_callback = &H2Session::readRequest;
  const std::int32_t stream =
      nghttp2_submit_request(session_, nullptr, headers.data(), headers.size(), &body, call.get());
  if (stream < 0) return false;
  call->stream = stream;
  // Session and call now own each other. Each path that ends the call must clear this pointer, or
  // neither would be freed.
  call->session = shared_from_this();
  calls_.emplace(stream, call);
  scheduleFlush();
  return true;
}

void H2Session::reset(H2Call& target, std::uint32_t errorCode, GrpcStatus status) {
  const auto found = calls_.find(target.stream);
  if (found == calls_.end()) return;
  // The map may hold the last reference to the target, so this copy keeps it alive past the erase.
  // With the entry gone, the stream's later close finds no call and the status given here stands.
  std::shared_ptr<H2Call> call = found->second;
  calls_.erase(found);
  if (!closed_) {
    nghttp2_submit_rst_stream(session_, NGHTTP2_FLAG_NONE, call->stream, errorCode);
    scheduleFlush();
  }
  call->session.reset();
  call->finish(std::move(status));
  // After GOAWAY the session lives only for its open streams, so ending the last one closes it.
  if (goingAway_ && calls_.empty()) fail("the node sent GOAWAY");
}

// Open calls end with UNAVAILABLE and this cause, and the owner is told; abandon does neither.
void H2Session::close(const std::string& cause) {
  fail(cause);
}

void H2Session::abandon() {
  // Both flags are set before the socket closes: closed_ makes pending read and write handlers
  // return at once, and told_ keeps the closed event from firing.
  closed_ = true;
  told_ = true;
  socket_.close();
  keepalive_.cancel();
  for (auto& [stream, call] : calls_) call->session.reset();
  calls_.clear();
  ending_.clear();
}

H2Call* H2Session::callOf(std::int32_t stream) const {
  const auto found = calls_.find(stream);
  return found == calls_.end() ? nullptr : found->second.get();
}

// Used inside nghttp2's callbacks, where finishing a call could run code that comes back into the
// session while nghttp2 is still working on it. The call leaves calls_ at once, so later frames on
// its stream find nothing and the first status queued is the one told.
void H2Session::endLater(H2Call& target, GrpcStatus status, std::string message) {
  const auto found = calls_.find(target.stream);
  if (found == calls_.end()) return;
  ending_.push_back({found->second, std::move(status), std::move(message)});
  calls_.erase(found);
}

void H2Session::endQueued() {
  // Moved to a local first, because finishing a call may lead back into this session and change
  // the queue during the loop.
  auto ending = std::move(ending_);
  ending_.clear();
  for (Ending& end : ending) {
    end.call->session.reset();
    end.call->finish(std::move(end.status), std::move(end.message));
  }
  // This also closes a session that had no calls when GOAWAY arrived, as each successful read ends
  // here.
  if (goingAway_ && calls_.empty()) fail("the node sent GOAWAY");
}

int H2Session::onHeader(nghttp2_session*, const nghttp2_frame* frame, const std::uint8_t* name,
                        std::size_t nameLength, const std::uint8_t* value, std::size_t valueLength,
                        std::uint8_t, void* self) {
  if (frame->hd.type != NGHTTP2_HEADERS) return 0;
  // Frames for a call already ended are passed over and still return 0, since an error return
  // could end the session for the other calls too.
  if (H2Call* call = static_cast<H2Session*>(self)->callOf(frame->hd.stream_id))
    call->headers.add(text(name, nameLength), text(value, valueLength));
  return 0;
}

int H2Session::onFrame(nghttp2_session*, const nghttp2_frame* frame, void* self) {
  auto& session = *static_cast<H2Session*>(self);
  switch (frame->hd.type) {
    case NGHTTP2_HEADERS:
      // END_STREAM marks the block that ends the reply: the trailers, or a single block when the
      // reply has no body.
      if (H2Call* call = session.callOf(frame->hd.stream_id))
        call->headers.endBlock((frame->hd.flags & NGHTTP2_FLAG_END_STREAM) != 0);
      break;
    case NGHTTP2_GOAWAY:
      // A node may send GOAWAY more than once, and the owner is told of the first only. The flag
      // is set before the event so that onStreamClose can tell streams refused by GOAWAY from
      // others.
      if (!session.goingAway_) {
        session.goingAway_ = true;
        if (session.events_.goingAway) session.events_.goingAway(session);
      }
      break;
    case NGHTTP2_PING:
      // Only an answer to our own PING counts; nghttp2 answers the node's PINGs itself.
      if ((frame->hd.flags & NGHTTP2_FLAG_ACK) != 0) session.pingOut_ = false;
      break;
    default:
      break;
  }
  return 0;
}

int H2Session::onData(nghttp2_session*, std::uint8_t, std::int32_t stream, const std::uint8_t* data,
                      std::size_t length, void* self) {
  auto& session = *static_cast<H2Session*>(self);
  H2Call* call = session.callOf(stream);
  // Once the headers refuse the reply, its body is skipped and onStreamClose ends the call with
  // that refusal.
  if (call == nullptr || call->headers.refusal()) return 0;
  if (call->reader.feed(text(data, length))) return 0;
  GrpcStatus status{grpc_code::internal, "the node's reply is not one uncompressed message"};
  switch (call->reader.fault()) {
    case GrpcFrameReader::Fault::tooLarge:
      // With the default bound, an announced 70000000 bytes reads "(70000000 vs. 67108864)".
      status = {grpc_code::resourceExhausted,
                "Received message larger than max (" +
                    std::to_string(call->reader.announcedBytes()) + " vs. " +
                    std::to_string(session.options_->maxReceiveBytes) + ")"};
      break;
    case GrpcFrameReader::Fault::compressed:
      status = {grpc_code::internal,
                "the node sent a compressed message; this client takes identity only"};
      break;
    case GrpcFrameReader::Fault::secondMessage:
      status = {grpc_code::internal, "the node sent more than one message for a unary call"};
      break;
    case GrpcFrameReader::Fault::none:
      break;
  }
  // This reset later closes the stream with CANCEL, but endLater takes the call out of the map
  // first, so the status chosen above is kept.
  nghttp2_submit_rst_stream(session.session_, NGHTTP2_FLAG_NONE, stream, NGHTTP2_CANCEL);
  session.endLater(*call, std::move(status));
  return 0;
}

int H2Session::onStreamClose(nghttp2_session*, std::int32_t stream, std::uint32_t errorCode,
                             void* self) {
  auto& session = *static_cast<H2Session*>(self);
  H2Call* call = session.callOf(stream);
  if (call == nullptr) return 0;
  // On GOAWAY nghttp2 closes the streams above the last one the node took: if that was 5, the call
  // on stream 7 ends here as UNAVAILABLE, not with the general reset text.
  if (errorCode == NGHTTP2_REFUSED_STREAM && session.goingAway_) {
    session.endLater(
        *call, {grpc_code::unavailable, "the node sent GOAWAY before it took this call's stream"});
    return 0;
  }
  // A reset counts as the outcome only if no grpc-status came before it; otherwise the node's own
  // status is used below.
  if (errorCode != NGHTTP2_NO_ERROR && !call->headers.hasGrpcStatus()) {
    session.endLater(*call, resetStatus(errorCode));
    return 0;
  }
  if (auto refused = call->headers.refusal()) {
    session.endLater(*call, std::move(*refused));
    return 0;
  }
  GrpcStatus status = call->headers.finalStatus();
  // Checked before the message, because a failed call normally has none and would otherwise be
  // told as a missing reply.
  if (status.code != grpc_code::ok) {
    session.endLater(*call, std::move(status));
    return 0;
  }
  if (call->reader.partial()) {
    session.endLater(*call, {grpc_code::internal, "the node's reply ended inside a message"});
    return 0;
  }
  // An OK status alone is not enough: the call succeeds only with one whole message.
  std::optional<std::string> message = call->reader.takeMessage();
  if (!message) {
    session.endLater(*call, {grpc_code::internal, "No message returned for unary request"});
    return 0;
  }
  session.endLater(*call, std::move(status), std::move(*message));
  return 0;
}

ssize_t H2Session::readRequest(nghttp2_session*, std::int32_t, std::uint8_t* buffer,
                               std::size_t length, std::uint32_t* flags,
                               nghttp2_data_source* source, void*) {
  auto* call = static_cast<H2Call*>(source->ptr);
  // Called again until the request is used up. With 40000 bytes and room for 16384 each time, it
  // gives 16384, 16384 and then 7232 with the end flag. An empty request gives 0 bytes and the
  // flag on the first call.
  const std::size_t take = std::min(length, call->request.size() - call->sent);
  std::copy_n(call->request.data() + call->sent, take, buffer);
  call->sent += take;
  if (call->sent == call->request.size()) *flags |= NGHTTP2_DATA_FLAG_EOF;
  return static_cast<ssize_t>(take);
}

void H2Session::scheduleFlush() {
  // Several submissions in one turn of the loop share one posted flush, and so can share one
  // write.
  if (flushPosted_ || closed_) return;
  flushPosted_ = true;
  boost::asio::post(executor_, [self = shared_from_this()] {
    self->flushPosted_ = false;
    self->flush();
  });
}

void H2Session::flush() {
  // The buffer belongs to the write in progress and must not change until it completes. Anything
  // queued meanwhile is picked up by the flush in the write's handler.
  if (writing_ || closed_) return;
  writeBuffer_.clear();
  while (writeBuffer_.size() < kWriteBatchBytes) {
    const std::uint8_t* data = nullptr;
    const ssize_t length = nghttp2_session_mem_send(session_, &data);
    if (length < 0) return fail(std::string("HTTP/2 error: ") + nghttp2_strerror(int(length)));
    if (length == 0) break;
    // The bytes nghttp2 returns are valid only until its next send call, so they are copied. The
    // size is tested before each piece, so a batch can exceed the bound by part of one piece.
    writeBuffer_.append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
  }
  if (writeBuffer_.empty()) {
    // Having nothing to send is normal; the session is over only when nghttp2 wants neither to
    // read nor to write.
    if (!nghttp2_session_want_read(session_) && !nghttp2_session_want_write(session_))
      fail("the HTTP/2 session with the node ended");
    return;
  }
  writing_ = true;
  socket_.asyncWrite(
      boost::asio::buffer(writeBuffer_),
      [self = shared_from_this()](const boost::system::error_code& error, std::size_t) {
        self->writing_ = false;
        if (self->closed_) return;
        if (error) return self->fail(transportCause(error));
        self->flush();
      });
}

void H2Session::read() {
  // The next read starts only from this handler, so one read at a time uses the buffer. The
  // handler's shared pointer keeps the session alive meanwhile.
  socket_.asyncReadSome(
      boost::asio::buffer(readBuffer_),
      [self = shared_from_this()](const boost::system::error_code& error, std::size_t length) {
        if (self->closed_) return;
        if (error) return self->fail(transportCause(error));
        self->lastRead_ = std::chrono::steady_clock::now();
        self->heard_ = true;
        self->readSincePing_ = true;
        const ssize_t taken =
            nghttp2_session_mem_recv(self->session_, self->readBuffer_.data(), length);
        if (taken < 0) {
          // Calls completed by the bytes before the error get their own results before the rest
          // fail.
          self->endQueued();
          return self->fail(std::string("HTTP/2 error from the node: ") +
                            nghttp2_strerror(int(taken)));
        }
        self->endQueued();
        // Ending calls can close the session, for example after the last stream following GOAWAY.
        if (self->closed_) return;
        // Sends what nghttp2 queued while receiving, such as window updates and acknowledgements;
        // without it the node could run out of window and stall.
        self->flush();
        self->read();
      });
}

void H2Session::armKeepalive() {
  // Checks happen only on this tick, so a PING can be late. With both times at 20 s, a call out
  // and the last bytes at 5 s, the tick at 20 s sees 15 s of silence and does nothing, the one at
  // 40 s sends a PING, and the one at 60 s fails the session if no answer came.
  keepalive_.expires_after(std::min(options_->keepaliveTime, options_->keepaliveTimeout));
  // The timer holds the session weakly, so waiting for a tick does not keep alive a session that
  // nobody else uses.
  keepalive_.async_wait([weak = weak_from_this()](const boost::system::error_code& error) {
    const auto self = weak.lock();
    if (error || !self || self->closed_) return;
    const auto now = std::chrono::steady_clock::now();
    const auto& options = *self->options_;
    if (self->pingOut_ && now - self->lastPing_ >= options.keepaliveTimeout)
      return self->fail("the node did not answer a keepalive PING within " +
                        std::to_string(options.keepaliveTimeout.count()) + " ms");
    if (!self->pingOut_ && !self->calls_.empty() &&
        now - self->lastRead_ >= options.keepaliveTime &&
        (self->readSincePing_ || now - self->lastPing_ >= options.keepaliveSpacing)) {
      nghttp2_submit_ping(self->session_, NGHTTP2_FLAG_NONE, nullptr);
      self->pingOut_ = true;
      self->readSincePing_ = false;
      self->lastPing_ = now;
      self->scheduleFlush();
    }
    self->armKeepalive();
  });
}

void H2Session::fail(const std::string& cause) {
  if (closed_) return;
  // Set before anything else, so that a finished call that leads back here returns at once, as do
  // the handlers of the reads and writes the socket's closing aborts.
  closed_ = true;
  socket_.close();
  keepalive_.cancel();
  // Both collections are emptied before any call is told, so code run by finish cannot disturb
  // these loops or find a call that is already ending.
  auto calls = std::move(calls_);
  calls_.clear();
  auto ending = std::move(ending_);
  ending_.clear();
  // These calls already had an outcome and keep it; only the ones still open below get UNAVAILABLE
  // with the cause.
  for (Ending& end : ending) {
    end.call->session.reset();
    end.call->finish(std::move(end.status), std::move(end.message));
  }
  for (auto& [stream, call] : calls) {
    call->session.reset();
    call->finish({grpc_code::unavailable, cause});
  }
  // The owner hears last, when no call is left here, and at most once.
  if (!told_ && events_.closed) {
    told_ = true;
    events_.closed(*this, cause);
  }
}

}  // namespace qel::node
