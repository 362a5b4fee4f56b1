#include "http/connections.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <string>
#include <thread>

namespace kvr {
namespace {

// httplib sends an answer's head and body apart; with Nagle's rule on, the body of every answer
// would wait for the client's delayed acknowledgement of the head. The handler looks at the
// socket it answers on, on a fresh connection and on a kept-alive one.
TEST(GatedServer, EveryConnectionSendsWithoutWaitingForAcknowledgements) {
  GatedServer svr(4, [](std::string_view, std::string_view, bool) { return size_t{0}; });
  svr.Get("/nodelay", [](const httplib::Request& req, httplib::Response& res) {
    int fd = std::stoi(req.get_header_value(kConnectionSocketHeader));
    int on = 0;
    socklen_t len = sizeof on;
    bool ok = ::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &len) == 0;
    res.set_content(ok && on ? "on" : "off", "text/plain");
  });
  const int port = svr.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread serving([&] { svr.listen_after_bind(); });
  {
    httplib::Client c("127.0.0.1", port);
    c.set_keep_alive(true);
    for (int i = 0; i < 2; i++) {
      auto r = c.Get("/nodelay");
      ASSERT_TRUE(r) << "request " << i;
      EXPECT_EQ(r->body, "on") << "request " << i;
    }
  }
  svr.stop();
  serving.join();
}

}  // namespace
}  // namespace kvr
