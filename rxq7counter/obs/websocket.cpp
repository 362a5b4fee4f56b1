// The WebSocket client over Boost.Beast. Each connection owns an io_context that only the task
// calling it runs (one operation at a time, run to a deadline); wake() posts into it from any
// thread. A read left pending by a time-out is taken up again by the next receive().
#include "obs/websocket.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <functional>

namespace kvr {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr const char* kTimedOut = "OBS に接続できません（応答がありません）";
constexpr const char* kCannotConnect = "OBS に接続できません";
constexpr const char* kRefused =
    "OBS に接続できません（OBS が起動していないか、WebSocket サーバーが有効になっていません）";

// Turns the failures a user can act on into messages of their own; other codes keep the system's
// text. handshake_failed is a condition that matches a whole group of upgrade errors, and
// end_of_stream means that the peer hung up instead of answering.
std::string connectError(const boost::system::error_code& ec) {
  if (ec == boost::asio::error::connection_refused) return kRefused;
  if (ec == boost::asio::error::host_not_found || ec == boost::asio::error::host_not_found_try_again)
    return "OBS に接続できません（アドレスが見つかりません）";
  if (ec == boost::asio::error::host_unreachable || ec == boost::asio::error::network_unreachable)
    return "OBS に接続できません（ネットワークに届きません）";
  if (ec == websocket::condition::handshake_failed || ec == beast::http::error::end_of_stream)
    return "OBS に接続できません（WebSocket の応答ではありません。ポート番号を確かめてください）";
  return std::string(kCannotConnect) + "（" + ec.message() + "）";
}
constexpr const char* kSendFailed = "OBS への送信に失敗しました";
constexpr const char* kClosed = "OBS との接続が切れました";

Clock::time_point after(int ms) { return Clock::now() + std::chrono::milliseconds(ms); }

// Holds at most one pending read, with one write or close beside it. Handlers run only inside
// runUntil, on the calling task, so the fields need no lock. Once broken_ is set it stays set.
class BeastConn final : public WsConn {
 public:
  BeastConn() : ws_(ioc_) {}

  std::string open(const WsUrl& url, std::string_view subprotocol, int timeoutMs) {
    // One deadline covers lookup, connect and handshake: with 5000 ms, a lookup that takes 2000
    // leaves 3000 for the other two.
    auto deadline = after(timeoutMs);
    tcp::resolver resolver(ioc_);
    bool done = false;
    beast::error_code ec;
    tcp::resolver::results_type found;
    resolver.async_resolve(url.host, url.port, [&](beast::error_code e, tcp::resolver::results_type r) {
      ec = e;
      found = std::move(r);
      done = true;
    });
    // After a time-out the pending handler still refers to locals of this call. It must not run
    // any more, and does not: openWebSocket drops the object, and an io_context being destroyed
    // discards its handlers without calling them.
    if (!runUntil([&] { return done; }, deadline)) {
      resolver.cancel();
      return kTimedOut;
    }
    if (ec) return connectError(ec);
    done = false;
    auto& sock = beast::get_lowest_layer(ws_);
    sock.async_connect(found, [&](beast::error_code e, const tcp::endpoint&) {
      ec = e;
      done = true;
    });
    if (!runUntil([&] { return done; }, deadline)) return abandon(kTimedOut);
    if (ec) return connectError(ec);
    std::string proto(subprotocol);
    // Has to be set before the handshake, because the decorator is applied while the upgrade
    // request is built.
    ws_.set_option(websocket::stream_base::decorator([proto](websocket::request_type& req) {
      req.set(beast::http::field::sec_websocket_protocol, proto);
      req.set(beast::http::field::user_agent, "kvr-core");
    }));
    done = false;
    // An IPv6 literal gets its brackets back for the Host header: "::1" with port 4455 becomes
    // "[::1]:4455", otherwise the port would look like part of the address.
    std::string host = url.host.find(':') != std::string::npos ? "[" + url.host + "]" : url.host;
    ws_.async_handshake(res_, host + ":" + url.port, url.path, [&](beast::error_code e) {
      ec = e;
      done = true;
    });
    if (!runUntil([&] { return done; }, deadline)) return abandon(kTimedOut);
    if (ec) return connectError(ec);
    ws_.text(true);
    return "";
  }

  std::string send(std::string_view text, int timeoutMs) override {
    if (broken_) return kClosed;
    // Copied into a member because the write needs its buffer until the handler has run.
    out_.assign(text);
    bool done = false;
    beast::error_code ec;
    ws_.async_write(asio::buffer(out_), [&](beast::error_code e, size_t) {
      ec = e;
      done = true;
    });
    // A read left pending may finish during this wait; its result stays in readEc_, readDone_ and
    // in_ until the next receive() collects it.
    if (!runUntil([&] { return done; }, after(timeoutMs))) {
      // Part of the frame may already be on the wire, so the connection cannot carry another
      // message and is given up.
      abandon("");
      // the handler refers to this frame: let it run (cancelled) before returning
      drain([&] { return done; });
      return kSendFailed;
    }
    if (ec) {
      broken_ = true;
      return kSendFailed;
    }
    return "";
  }

  WsReceived receive(int timeoutMs) override {
    WsReceived r;
    // A read that was started is collected first even when the connection is broken, so a message
    // or close code that had already arrived is not lost.
    if (broken_ && !reading_) {
      r.kind = WsReceived::closed;
      r.text = kClosed;
      r.closeCode = closeCode_;
      return r;
    }
    // A stream allows only one read at a time, so one left over from an earlier time-out is waited
    // for instead of starting a second.
    if (!reading_) {
      reading_ = true;
      readDone_ = false;
      ws_.async_read(in_, [this](beast::error_code e, size_t) {
        readEc_ = e;
        readDone_ = true;
      });
    }
    runUntil([&] { return readDone_ || woken_; }, after(timeoutMs));
    // A finished read goes before a wake. If both happened, woken_ stays set and ends the next
    // receive() instead.
    if (readDone_) {
      reading_ = false;
      if (readEc_) {
        broken_ = true;
        // The reason is filled in only when a close frame was received; after a plain break the
        // code stays 0.
        if (readEc_ == websocket::error::closed) closeCode_ = ws_.reason().code;
        r.kind = WsReceived::closed;
        r.text = kClosed;
        r.closeCode = closeCode_;
        return r;
      }
      r.kind = WsReceived::message;
      r.text = beast::buffers_to_string(in_.data());
      // A read appends to in_, so without this the next message would begin with the text of this
      // one.
      in_.consume(in_.size());
      return r;
    }
    if (woken_) {
      woken_ = false;
      r.kind = WsReceived::woken;
      return r;
    }
    // Neither came in time: kind keeps its default, timeout, and reading_ stays true for the next
    // call.
    return r;
  }

  void wake() override {
    // Posting is allowed from any thread, and the flag itself changes only on the task that runs
    // the context. If nothing runs it now, the handler waits in the queue for the next operation.
    asio::post(ioc_, [this] { woken_ = true; });
  }

  void close(int timeoutMs) override {
    if (broken_) return;
    bool done = false;
    ws_.async_close(websocket::close_code::normal, [&](beast::error_code) { done = true; });
    // A pending read must end too, not just the close itself, as its handler writes to this
    // object.
    if (!runUntil([&] { return done && !reading_pending(); }, after(timeoutMs))) abandon("");
    drain([&] { return done; });
    broken_ = true;
  }

  ~BeastConn() override {
    // The overload with an error code does not throw, which matters in a destructor.
    beast::error_code ec;
    beast::get_lowest_layer(ws_).socket().close(ec);
  }

 private:
  bool reading_pending() const { return reading_ && !readDone_; }

  // Runs the context until done() or the deadline; false when it was not done.
  bool runUntil(const std::function<bool()>& done, Clock::time_point deadline) {
    while (!done()) {
      // A context that has run out of work is stopped and would return at once from later runs
      // until it is restarted.
      if (ioc_.stopped()) ioc_.restart();
      // One handler at a time, so done() is checked after each. A result of 0 means that the
      // deadline passed or no work was left.
      if (ioc_.run_one_until(deadline) == 0) return done();
    }
    return true;
  }

  // Closes the socket so that every pending operation ends.
  std::string abandon(std::string why) {
    beast::error_code ec;
    beast::get_lowest_layer(ws_).socket().close(ec);
    broken_ = true;
    return why;
  }

  // After abandon: runs the cancelled handlers (briefly) so none is left referring to a frame.
  void drain(const std::function<bool()>& done) { runUntil(done, after(1000)); }

  // Declared before ws_, so it is built first and destroyed last; the stream needs it for its
  // whole life.
  asio::io_context ioc_;
  websocket::stream<beast::tcp_stream> ws_;
  websocket::response_type res_;
  beast::flat_buffer in_;
  std::string out_;
  bool reading_ = false;
  bool readDone_ = false;
  beast::error_code readEc_;
  bool woken_ = false;
  bool broken_ = false;
  int closeCode_ = 0;
};

}  // namespace

Result<std::shared_ptr<WsConn>> openWebSocket(const WsUrl& url, std::string_view subprotocol,
                                              int timeoutMs) {
  auto c = std::make_shared<BeastConn>();
  // On failure c is the last owner, so returning destroys the connection and closes its socket.
  if (std::string err = c->open(url, subprotocol, timeoutMs); !err.empty())
    return Result<std::shared_ptr<WsConn>>::fail(err);
  return Result<std::shared_ptr<WsConn>>{c, ""};
}

}  // namespace kvr
