// The panel's requests, answers and routes as the server and the handlers share them: a
// request with its checked head and its body (a JSON text, or the id of an uploaded file
// that was written as it arrived), an answer (a JSON or asset text, or a file sent from
// disk), and a route naming its handler, the body it takes and where it runs.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace sorcom_panel {

class Panel;

struct Request {
  std::string method, path;
  std::map<std::string, std::string> query;  // decoded
  std::string host, origin, token;
  std::string body;    // a JSON body
  std::string upload;  // a file body: the upload's id once it arrived
};

struct Reply {
  int status = 200;
  std::string type = "application/json";
  std::string body;
  std::string file;          // sent instead of `body` when set
  bool remove_file = false;  // ... and removed once sent
  std::vector<std::pair<std::string, std::string>> headers;

  static Reply Json(const nlohmann::json& value, int status = 200);
};

enum class Body { kNone, kJson, kFile };
// kAtOnce: quick and never waits for the library (runs on the server's own threads);
// kLibrary: one at a time on the panel's library thread; kState: the shared state read.
enum class Run { kAtOnce, kLibrary, kState };

struct Route {
  const char* method;
  const char* path;
  Body body;
  Run run;
  Reply (*handler)(Panel&, const Request&);
};

// The route for `method` and `path`, or null.
const Route* FindRoute(const std::string& method, const std::string& path);

}  // namespace sorcom_panel
