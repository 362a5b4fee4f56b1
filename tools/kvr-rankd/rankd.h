// kvr-rankd's server: the ranking endpoints of a client over plain HTTP on 127.0.0.1 (challenge,
// device login that verifies the board's signature, profile, unregister; sessions and reports
// whose signed snapshots it verifies against the board's key and the session's nonce, answering
// ranks; the model list, model requests and the ranking boards), plus a control API below
// /_rankd/ that tells it to misbehave and shows what it received.
//
// Endpoints are entries of one table keyed "METHOD /path" (addRoute); each handler gets the
// request and the server state under its lock. Every request below /api/ first passes the
// misbehaviour switches (an override per endpoint) and is recorded in the request log.
#pragma once

#include <httplib.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <array>
#include <set>
#include <string>
#include <vector>

#include "rank/protocol.h"

namespace rankd {

// What an endpoint does instead of its usual answer (POST /_rankd/mode).
struct Override {
  int status = 0;           // 0: the usual answer (after the stall, if any)
  std::string body;         // the answer body
  std::string contentType = "application/json";
  std::string location;     // a Location header (redirects)
  int stallMs = 0;          // wait this long before answering
  size_t bodyBytes = 0;     // instead of body: a valid JSON object of this many bytes
  int times = 0;            // how many requests it acts on; 0: until reset
};

struct User {
  std::string id;
  std::string sn;
  std::string nickname;
  int64_t pref = 0;
  std::string team;
  std::map<std::string, std::string> links;
  std::array<uint8_t, 64> pub{};  // the board's key, from the certificate of its login
};

// A counting session opened by POST /api/v1/session/start.
struct Session {
  std::string id, sn, nonce, name, maker, machine, model, modelName;
  int64_t games = 0, hamari = 0, diff = 0, bonus = 0, reports = 0;
  bool ended = false;
};

// A model request (POST /api/v1/models/request).
struct ModelRequest {
  std::string time, maker, name, note, status, reply;
  std::set<std::string> voters;  // SNs
};

struct Request {
  std::string method, path, query, authorization, userAgent, contentType, body;
  bool expectHeader = false;
};

class Server {
 public:
  // origins: the server origins a login digest may name (besides http://127.0.0.1:<port> and
  // http://localhost:<port>, added once the port is known).
  explicit Server(std::vector<std::string> origins);

  // Binds 127.0.0.1:port (0: any free port); the bound port, or -1.
  int bind(int port);
  // Serves until the process ends.
  bool listen();

  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
  // One endpoint of the table; the handler runs with mu_ held.
  void addRoute(const std::string& method, const std::string& path, Handler h);

 private:
  void dispatch(const httplib::Request& req, httplib::Response& res);
  void control(const httplib::Request& req, httplib::Response& res);
  void addRankingRoutes();
  nlohmann::ordered_json userJSON(const User& u) const;
  // The user of the request's bearer token, or nullptr (then res holds the 401).
  User* authorised(const httplib::Request& req, httplib::Response& res);

  httplib::Server svr_;
  std::mutex mu_;
  std::map<std::string, Handler> routes_;
  std::map<std::string, Override> overrides_;  // "METHOD /path" or "/path" (any method)
  std::vector<Request> log_;
  std::set<std::string> origins_;
  std::map<std::string, std::chrono::steady_clock::time_point> challenges_;  // hex -> issued
  std::map<std::string, User> users_;         // by SN
  std::map<std::string, std::string> tokens_;  // token -> SN
  int nextUser_ = 1;
  bool loginUser_ = true;  // whether the login answer carries the user object
  std::map<std::string, Session> sessions_;  // by id
  int nextSession_ = 1;
  std::string restartReason_;  // when set: the next report ends its session with this reason
  std::vector<kvr::rankModel> models_;
  std::vector<ModelRequest> requests_;
  int64_t boards_ = 0;  // ranking answers given (their "updated")

  void addSessionRoutes();
  void addModelRoutes();
  // The value of a session for a metric ("diff", "games", "bonus", "hamari").
  static int64_t metricOf(const Session& s, const std::string& metric);
  // 1-based rank of session id among sessions (of one model when model is not empty).
  int64_t rankOf(const std::string& id, const std::string& metric, const std::string& model) const;
};

}  // namespace rankd
