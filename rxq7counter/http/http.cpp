#include "http/http.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>

#include "app/app.h"
#include "app/link_control.h"
#include "base/jsonio.h"
#include "base/plog.h"
#include "http/connections.h"
#include "http/request_extent.h"
#include "base/embedded.h"
#include "app/rank_session.h"

namespace kvr {

// ---------------------------------------------------------------- route table

void Routes::add(std::string path, Handler fn, size_t maxBody) {
  routes_.push_back(Route{std::move(path), std::move(fn), maxBody, false});
}

void Routes::addStreamed(std::string path, Handler fn, size_t maxBody) {
  routes_.push_back(Route{std::move(path), std::move(fn), maxBody, true});
}

const Route* Routes::match(std::string_view path) const {
  const Route* best = nullptr;
  for (const auto& r : routes_) {
    bool hit = r.path.ends_with('/') ? path.starts_with(r.path) : path == r.path;
    if (hit && (!best || r.path.size() > best->path.size())) best = &r;
  }
  return best;
}

// ---------------------------------------------------------------- answers

namespace {

constexpr const char* kJSONType = "application/json; charset=utf-8";
constexpr const char* kPlainType = "text/plain; charset=utf-8";
constexpr const char* kHTMLType = "text/html; charset=utf-8";

void setStatusDefault(httplib::Response& res, int status) {
  if (res.status <= 0) res.status = status;
}

}  // namespace

void writeJSONText(httplib::Response& res, std::string encoded) {
  setStatusDefault(res, 200);
  encoded += '\n';
  res.set_header("Cache-Control", "no-store");
  res.set_content(std::move(encoded), kJSONType);
}

void writeJSON(httplib::Response& res, const nlohmann::json& v) {
  writeJSONText(res, jsonio::encode(v));
}

void writeJSON(httplib::Response& res, const nlohmann::ordered_json& v) {
  writeJSONText(res, jsonio::encode(v));
}

void httpErrStatus(httplib::Response& res, int status, std::string_view msg) {
  res.status = status;
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["error"] = jsonio::errorText(msg);  // a decoder's reason reaches the user in Japanese
  writeJSON(res, j);
}

void httpErr(httplib::Response& res, std::string_view msg) { httpErrStatus(res, 400, msg); }

void plainErr(httplib::Response& res, int status, std::string_view msg) {
  res.status = status;
  std::string body(msg);
  body += '\n';
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_content(std::move(body), kPlainType);
}

int machineIdx(const httplib::Request& req) {
  if (!req.has_param("m")) return 0;
  return machineIdxOf(req.get_param_value("m"));
}

// ---------------------------------------------------------------- guard

std::string hostOfHostHeader(std::string_view host) {
  if (host.starts_with('[')) {
    size_t close = host.find(']');
    if (close != std::string_view::npos && close + 1 < host.size() && host[close + 1] == ':') {
      return std::string(host.substr(1, close - 1));
    }
    return std::string(host);
  }
  size_t colon = host.find(':');
  if (colon != std::string_view::npos && host.find(':', colon + 1) == std::string_view::npos) {
    return std::string(host.substr(0, colon));
  }
  return std::string(host);
}

bool loopbackOrigin(std::string_view origin) {
  size_t sep = origin.find("://");
  if (sep == std::string_view::npos || sep == 0) return false;
  for (char ch : origin.substr(0, sep)) {
    bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
              ch == '+' || ch == '-' || ch == '.';
    if (!ok) return false;
  }
  std::string_view rest = origin.substr(sep + 3);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // An Origin never carries credentials; one that does is not ours.
  if (authority.find('@') != std::string_view::npos) return false;
  std::string_view host;
  if (authority.starts_with('[')) {
    size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    host = authority.substr(1, close - 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty() && after[0] != ':') return false;
  } else {
    host = authority.substr(0, authority.find(':'));
  }
  return host == "localhost" || host == "127.0.0.1" || host == "::1";
}

Refusal localOnly(const httplib::Request& req) {
  // Two Host values could be read differently by us and by whatever sits in between.
  if (req.get_header_value_count("Host") > 1) return {400, "リクエストが正しくありません"};
  std::string host = hostOfHostHeader(req.get_header_value("Host"));
  if (host != "localhost" && host != "127.0.0.1" && host != "[::1]" && host != "::1") {
    return {403, "forbidden host"};
  }
  bool api = req.path.starts_with("/api/");
  bool safeMethod = req.method == "GET" || req.method == "HEAD";
  if (safeMethod && !api) return {};
  if (equalsIgnoringCase(req.get_header_value("Sec-Fetch-Site"), "cross-site")) {
    return {403, "forbidden"};
  }
  std::string origin = req.get_header_value("Origin");
  if (!origin.empty() && origin != "null" && !loopbackOrigin(origin)) {
    return {403, "forbidden origin"};
  }
  return {};
}

// ---------------------------------------------------------------- pages and static files

namespace {

void servePage(httplib::Response& res, std::string_view file) {
  const EmbeddedFile* f = findEmbedded(file);
  res.set_header("Cache-Control", "no-store");
  // A page this build does not carry yet is not found, never an empty page.
  if (!f) return plainErr(res, 404, "404 page not found");
  res.status = 200;
  res.set_content(std::string(f->data), kHTMLType);
}

void serveRoot(Ctx& c) {
  if (c.req.path == "/") return servePage(c.res, "console.html");
  c.res.set_header("Cache-Control", "no-store");
  std::string_view rel = std::string_view(c.req.path).substr(1);
  const EmbeddedFile* f = rel.empty() || rel.ends_with('/') ? nullptr : findEmbedded(rel);
  if (!f) return plainErr(c.res, 404, "404 page not found");
  c.res.status = 200;
  c.res.set_header("X-Content-Type-Options", "nosniff");
  c.res.set_content(std::string(f->data), std::string(mediaTypeFor(f->path)));
}

}  // namespace

void addPageRoutes(Routes& r) {
  r.add("/", serveRoot);
  r.add("/editor", [](Ctx& c) { servePage(c.res, "editor.html"); });
  r.add("/view", [](Ctx& c) { servePage(c.res, "view.html"); });
  r.add("/history", [](Ctx& c) { servePage(c.res, "history.html"); });
  r.add("/widget", [](Ctx& c) { servePage(c.res, "view.html"); });
}

// ---------------------------------------------------------------- dispatcher

namespace {

// The declared body length: 0 without the header, the maximum when it is not a number.
uint64_t declaredLength(const httplib::Request& req) {
  if (!req.has_header("Content-Length")) return 0;
  std::string v = req.get_header_value("Content-Length");
  uint64_t n = 0;
  auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (ec != std::errc() || p != v.data() + v.size() || v.empty()) return UINT64_MAX;
  return n;
}

// Whether the request carries a body at all.
bool hasUnreadBody(const httplib::Request& req) {
  return req.has_header("Transfer-Encoding") || declaredLength(req) > 0;
}

// Whether httplib reads a body for this method (for a route with a body handler).
bool methodReadsBody(std::string_view m, bool hasLength) {
  return m == "POST" || m == "PUT" || m == "PATCH" || (m == "DELETE" && hasLength);
}

// Whether httplib would read a body for this request.
bool bodyFollows(const httplib::Request& req) {
  return methodReadsBody(req.method, req.has_header("Content-Length")) && hasUnreadBody(req);
}

// Whether the route has body handlers (setupServer registers them for exact paths only).
bool hasBodyHandler(const Route* rt) { return rt && !rt->path.ends_with('/'); }

// "64 MiB", "4 KiB" or "1000 bytes".
std::string sizeText(size_t n) {
  if (n >= (1u << 20) && n % (1u << 20) == 0) return std::to_string(n >> 20) + " MiB";
  if (n >= 1024 && n % 1024 == 0) return std::to_string(n >> 10) + " KiB";
  return std::to_string(n) + " bytes";
}

// 413 naming the route's limit. Whatever the handler had answered is replaced.
void tooLarge(httplib::Response& res, const httplib::Request& req, size_t limit) {
  std::string version = res.version;
  res = httplib::Response();
  res.version = version;
  res.set_header("Connection", "close");
  std::string text = std::string(kBodyTooLarge) + "（上限 " + sizeText(limit) + "）";
  if (req.path.starts_with("/api/")) return httpErrStatus(res, 413, text);
  plainErr(res, 413, text);
}

// Hands the raw body bytes to recv. httplib parses multipart forms itself when it sees their
// content type, and our upload reader wants the raw bytes, so the type is hidden for the read.
bool readRaw(const httplib::Request& req, const httplib::ContentReader& reader,
             const httplib::ContentReceiver& recv) {
  auto& r = const_cast<httplib::Request&>(req);  // httplib's request object is not const
  auto it = r.headers.find("Content-Type");
  std::string saved;
  bool had = it != r.headers.end();
  if (had) {
    saved = it->second;
    it->second = "application/octet-stream";
  }
  bool ok = reader(recv);
  if (had) {
    auto again = r.headers.find("Content-Type");
    if (again != r.headers.end()) again->second = saved;
  }
  return ok;
}

void callRoute(App& a, const Route* rt, const httplib::Request& req, httplib::Response& res,
               const httplib::ContentReader* reader) {
  if (!rt) return plainErr(res, 404, "404 page not found");
  if (reader && declaredLength(req) > rt->maxBody) {
    return tooLarge(res, req, rt->maxBody);
  }
  Ctx c{a, req, res, {}, {}};
  bool used = false, partial = false, over = false;
  const size_t limit = rt->maxBody;
  c.readBody = [&](const std::function<bool(std::string_view)>& sink) -> std::string {
    if (!reader) return "";
    if (used) return "送信データは読み取り済みです";
    used = true;
    size_t total = 0;
    bool stopped = false;
    bool ok = readRaw(req, *reader, [&](const char* d, size_t n) {
      total += n;
      if (total > limit) {
        over = true;
        return false;
      }
      if (!sink(std::string_view(d, n))) {
        stopped = true;
        return false;
      }
      return true;
    });
    partial = over || stopped || !ok;
    if (over) return std::string(kBodyTooLarge);
    if (stopped) return "";
    return ok ? "" : "送信データが途中で切れました";
  };
  if (reader && !rt->streamed) {
    std::string e = c.readBody([&](std::string_view piece) {
      c.body.append(piece);
      return true;
    });
    if (over) return tooLarge(res, req, limit);
    if (!e.empty()) {
      res.set_header("Connection", "close");
      if (req.path.starts_with("/api/")) return httpErr(res, "リクエストが正しくありません");
      return plainErr(res, 400, "リクエストが正しくありません");
    }
    c.body.shrink_to_fit();
  }
  rt->fn(c);
  // A streamed body that outgrew the route's limit is answered as such, whatever the handler
  // made of the cut-off read.
  if (over) return tooLarge(res, req, limit);
  // A streamed body left (partly) unread would be taken for the next request.
  if (reader && (!used || partial)) res.set_header("Connection", "close");
}

}  // namespace

size_t bodyLimitFor(const Routes& routes, std::string_view method, std::string_view path,
                    bool hasLength) {
  const Route* rt = routes.match(path);
  return methodReadsBody(method, hasLength) && hasBodyHandler(rt) ? rt->maxBody : 0;
}

void dispatch(App& a, const Routes& routes, const httplib::Request& req, httplib::Response& res,
              const httplib::ContentReader* reader) {
  if (Refusal r = localOnly(req); r.status != 0) {
    if (reader || hasUnreadBody(req)) res.set_header("Connection", "close");
    return plainErr(res, r.status, r.text);
  }
  callRoute(a, routes.match(req.path), req, res, reader);
}

namespace {

// httplib matches its own patterns with std::regex; only our fixed paths are ever given to it.
std::string literalPattern(const std::string& path) {
  std::string out;
  for (char ch : path) {
    if (std::strchr(".^$|()[]{}*+?\\", ch)) out += '\\';
    out += ch;
  }
  return out;
}

const char* fallbackText(int status) {
  switch (status) {
    case 400: return "リクエストが正しくありません";
    case 403: return "forbidden";
    case 404: return "404 page not found";
    case 405: return "method not allowed";
    case 413: return kBodyTooLarge;
    case 414: return "request path too long";
    case 416: return "range not satisfiable";
    case 500: return "internal error";
    default: return "error";
  }
}

}  // namespace

void setupServer(httplib::Server& svr, App& a, const Routes& routes) {
  // The server's own limit must not cut a body that its route still accepts: the routes' limits
  // are checked (and answered with 413) by callRoute.
  size_t largest = kDefaultBodyMax;
  for (const auto& r : routes.all()) largest = std::max(largest, r.maxBody);
  svr.set_payload_max_length(largest);
  // SO_REUSEADDR only: httplib's default also sets SO_REUSEPORT, which would let a second core
  // bind the same port beside the first.
  // The listening socket is also closed on exec: a browser started by the core must not keep the
  // port open after the core has ended.
  svr.set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    ::fcntl(sock, F_SETFD, ::fcntl(sock, F_GETFD) | FD_CLOEXEC);
  });

  // The one entry point. Requests whose body httplib still has to read go on to the body
  // handlers below (registered for our exact paths only); all others are answered here.
  svr.set_pre_routing_handler([&a, &routes](const httplib::Request& req, httplib::Response& res) {
    using HR = httplib::Server::HandlerResponse;
    if (Refusal r = localOnly(req); r.status != 0) {
      if (hasUnreadBody(req)) res.set_header("Connection", "close");
      plainErr(res, r.status, r.text);
      return HR::Handled;
    }
    const Route* rt = routes.match(req.path);
    if (bodyFollows(req) && hasBodyHandler(rt)) return HR::Unhandled;
    callRoute(a, rt, req, res, nullptr);
    // A body nobody reads would be taken for the next request on this connection.
    if (hasUnreadBody(req)) res.set_header("Connection", "close");
    return HR::Handled;
  });
  auto withBody = [&a, &routes](const httplib::Request& req, httplib::Response& res,
                                const httplib::ContentReader& reader) {
    dispatch(a, routes, req, res, &reader);
  };
  for (const auto& r : routes.all()) {
    if (r.path.ends_with('/')) continue;
    std::string pat = literalPattern(r.path);
    svr.Post(pat, withBody);
    svr.Put(pat, withBody);
    svr.Patch(pat, withBody);
    svr.Delete(pat, withBody);
  }

  svr.set_error_handler(httplib::Server::HandlerWithResponse(
      [](const httplib::Request&, httplib::Response& res) {
    using HR = httplib::Server::HandlerResponse;
    if (!res.body.empty()) return HR::Unhandled;
    int status = res.status;
    plainErr(res, status, fallbackText(status));
    return HR::Handled;
  }));
  svr.set_exception_handler([](const httplib::Request& req, httplib::Response& res,
                               std::exception_ptr) {
    res.body.clear();
    // The path is outside input: only the method goes into the log.
    plog("内部エラー: " + req.method);
    plainErr(res, 500, "internal error");
  });
}

std::string Run(App& a, const std::function<void(int port)>& listening) {
  int port;
  {
    AppLock lk(a.mu);
    port = static_cast<int>(a.cfg.HTTPPort);
  }
  // Both live until the process ends (it ends with _exit, never by unwinding past here).
  auto* routes = new Routes;
  addRoutes(*routes);
  auto* svr = new GatedServer(kWorkerThreads, [routes](std::string_view method,
                                                      std::string_view path, bool hasLength) {
    return bodyLimitFor(*routes, method, path, hasLength);
  });
  setupServer(*svr, a, *routes);
  errno = 0;
  if (!svr->bind_to_port("127.0.0.1", port)) {
    int e = errno;
    return "listen tcp 127.0.0.1:" + std::to_string(port) + ": " +
           (e ? std::strerror(e) : "cannot listen");
  }
  svr->widenBacklog();
  {
    AppLock lk(a.mu);
    a.servingPort = port;
    for (int i = 0; i < kMachines; i++) {
      const ConnCfg& cc = a.cfg.Conns[i];
      if (i < a.cfg.MachineCount && cc.Auto && (!cc.Port.empty() || cc.Demo || cc.BLE)) {
        connStart(a, a.slot(i));
      }
    }
  }
  std::thread([&a] { background(a); }).detach();
  std::thread([w = a.weak_from_this()] { rankLoop(w, realRankIO()); }).detach();
  {
    AppLock lk(a.mu);
    a.obs.configure(a.cfg.Obs);
  }
  std::thread([&a] { a.obs.run(a.quit.get_token()); }).detach();
  if (listening) listening(port);
  plog("http://localhost:" + std::to_string(port) + "/ で待機中");
  svr->listen_after_bind();
  return "server stopped";
}

}  // namespace kvr
