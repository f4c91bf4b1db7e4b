// The panel's API. Each route checks its arguments, builds the words of one of the tool's
// commands from them (numbers as numbers, banks and kinds from fixed lists, files only as
// the ids of the panel's own uploads) and answers with the command's JSON document:
//   GET  /api/state                    synths, reports, controls, both banks
//   GET  /api/item?synth&bank&kind&n   one item and what it plays
//   GET  /api/status                   the recent status texts
//   POST /api/upload?name=NAME         the body is stored; answers its id
//   POST /api/load?name&program|drum&root_key&loop  the body is an audio file to load
//   POST /api/op {op, ...}             one operation (load, delete, copy, volume, ...)
//   POST /api/download {what, ...}     a saved bank file or a SYX file, as the answer's body
//   POST /api/prompt {id, button|upload}  the answer to a dialog
//   POST /api/halt, POST /api/quit
#include <httplib.h>
#include <unistd.h>

#include "interrupt.h"
#include "records.h"
#include "server.h"
#include "snapshot.h"

namespace sorcom_panel {
namespace {

using sorcom_tool::Json;
using Words = std::vector<std::string>;

struct BadRequest : std::runtime_error {
  using std::runtime_error::runtime_error;
};

void Answer(httplib::Response& res, const Json& body, int status = 200) {
  res.status = status;
  res.set_content(body.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json");
}

void AnswerOutcome(httplib::Response& res, const Outcome& o) {
  if (o.ok) {
    Answer(res, Json{{"ok", true}, {"result", o.value}});
  } else {
    // A failed operation is an answer like any other (the page shows its text), not an
    // HTTP failure.
    Json body{{"ok", false}, {"error", o.error}};
    if (o.code >= 0) body["code"] = o.code;
    Answer(res, body);
  }
}

Json Body(const httplib::Request& req) {
  if (req.body.size() > kMaxRequest) throw BadRequest("the request is too large");
  Json body = Json::parse(req.body, nullptr, false);
  if (!body.is_object()) throw BadRequest("the request is not a JSON object");
  return body;
}

int Int(const Json& body, const char* key, int lo, int hi) {
  const auto it = body.find(key);
  if (it == body.end() || !it->is_number_integer())
    throw BadRequest(std::string(key) + ": a whole number is needed");
  const long long v = it->get<long long>();
  if (v < lo || v > hi) {
    throw BadRequest(std::string(key) + ": " + std::to_string(v) + " is outside " +
                     std::to_string(lo) + "-" + std::to_string(hi));
  }
  return static_cast<int>(v);
}

int IntOr(const Json& body, const char* key, int lo, int hi, int fallback) {
  return body.contains(key) && !body[key].is_null() ? Int(body, key, lo, hi) : fallback;
}

std::string OneOf(const Json& body, const char* key, std::initializer_list<const char*> allowed) {
  const auto it = body.find(key);
  if (it != body.end() && it->is_string()) {
    for (const char* a : allowed) {
      if (*it == a) return a;
    }
  }
  std::string list;
  for (const char* a : allowed) list += (list.empty() ? "" : ", ") + std::string(a);
  throw BadRequest(std::string(key) + ": one of " + list + " is needed");
}

bool Flag(const Json& body, const char* key) { return body.value(key, false) == true; }

std::string Channel(const Json& body) {
  if (!body.contains("channel") || body["channel"] == "all") return "all";
  return std::to_string(Int(body, "channel", 1, 16));
}

// The stored path of an upload id given in the body.
std::string UploadPath(Panel& panel, const Json& body) {
  const auto it = body.find("upload");
  if (it == body.end() || !it->is_string())
    throw BadRequest("upload: the id of an uploaded file is needed");
  const std::string path = panel.uploads().Path(it->get<std::string>());
  if (path.empty()) throw BadRequest("upload: no such uploaded file (upload it again)");
  return path;
}

Words Prefix(const Json& body, bool scratch) {
  Words w{"--synth", std::to_string(IntOr(body, "synth", 0, 3, 0))};
  if (scratch) w.push_back("--scratch");
  return w;
}

Words Join(Words a, const Words& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

bool ScratchBank(const Json& body) {
  return OneOf(body, "bank", {"synth", "scratch"}) == "scratch";
}

int KindLimit(const std::string& kind) { return kind == "headers" ? 1023 : 511; }

// The commands of one operation; most are one command.
std::vector<Words> Commands(Panel& panel, const Json& body, std::vector<std::string>& temporaries) {
  const std::string op = body.value("op", "");
  if (op == "load") {
    const std::string path = UploadPath(panel, body);
    Words w = Join(Prefix(body, false), {"sample", "load", path});
    if (body.contains("drum") && !body["drum"].is_null()) {
      w = Join(w, {"--drum", std::to_string(Int(body, "drum", 27, 87))});
    } else {
      w = Join(w, {"--program", std::to_string(Int(body, "program", 0, 127))});
    }
    w = Join(w, {"--root-key", std::to_string(IntOr(body, "root_key", 0, 127, 60))});
    if (Flag(body, "loop")) w.push_back("--loop");
    return {w};
  }
  if (op == "delete") {
    const std::string kind = OneOf(body, "kind", {"programs", "keymaps", "headers"});
    const auto it = body.find("numbers");
    if (it == body.end() || !it->is_array() || it->empty() || it->size() > 1024)
      throw BadRequest("numbers: a list of item numbers is needed");
    Words w = Join(Prefix(body, ScratchBank(body)), {kind, "delete"});
    for (const Json& n : *it)
      w.push_back(std::to_string(Int(Json{{"n", n}}, "n", 0, KindLimit(kind))));
    return {w};
  }
  if (op == "copy_item") {
    // One record from one bank into the other, through a record file of the panel's own.
    const std::string kind = OneOf(body, "kind", {"keymaps", "headers", "programs"});
    const bool from_scratch = ScratchBank(body);
    const int n = Int(body, "number", 0, KindLimit(kind));
    const int slot = IntOr(body, "slot", 0, KindLimit(kind), n);
    const std::string file = panel.uploads().NewDownloadPath("record", ".rec");
    temporaries.push_back(file);
    return {
        Join(Prefix(body, from_scratch), {kind, "export", std::to_string(n), "-o", file}),
        Join(Prefix(body, !from_scratch), {kind, "insert", file, "--slot", std::to_string(slot)})};
  }
  if (op == "transfer") {
    const std::string to = OneOf(body, "to", {"scratch", "synth"});
    const int n = Int(body, "number", 0, 511);
    return {Join(Prefix(body, false), {"program", "transfer", std::to_string(n),
                                       to == "scratch" ? "--to-scratch" : "--to-synth", "--as",
                                       std::to_string(IntOr(body, "as", 0, 511, n))})};
  }
  if (op == "copy_bank") {
    const std::string to = OneOf(body, "to", {"scratch", "synth"});
    return {Join(Prefix(body, false),
                 {"bank", "copy", to == "scratch" ? "--to-scratch" : "--to-synth"})};
  }
  if (op == "open_bank")
    return {Join(Prefix(body, ScratchBank(body)), {"bank", "open", UploadPath(panel, body)})};
  if (op == "clear_scratch") return {{"bank", "clear"}};
  if (op == "reset") return {Join(Prefix(body, false), {"synth", "reset"})};
  if (op == "refresh") return {Join(Prefix(body, false), {"bank", "refresh"})};
  if (op == "volume")
    return {Join(Prefix(body, false), {"volume", std::to_string(Int(body, "level", 0, 127))})};
  if (op == "tuning") {
    return {Join(Prefix(body, false),
                 {"tuning", std::to_string(Int(body, "cents", -100, 100)), "-c", Channel(body)})};
  }
  for (const char* effect : {"reverb", "chorus"}) {
    const std::string e = effect;
    if (op == e + "_level") {
      return {Join(Prefix(body, false),
                   {e, "level", std::to_string(Int(body, "level", 0, 127)), "-c", Channel(body)})};
    }
    if (op == e + "_preset")
      return {
          Join(Prefix(body, false), {e, "preset", std::to_string(Int(body, "preset", 0, 127))})};
    if (op == "db_" + e + "_level") {
      return {Join(Prefix(body, false),
                   {"daughterboard", e, "level", std::to_string(Int(body, "level", 0, 127))})};
    }
    if (op == "db_" + e + "_preset") {
      return {Join(Prefix(body, false),
                   {"daughterboard", e, "preset", std::to_string(Int(body, "preset", 0, 127))})};
    }
  }
  if (op == "db_fx")
    return {Join(Prefix(body, false),
                 {"daughterboard", "fx", std::to_string(Int(body, "preset", 0, 127))})};
  if (op == "program_change") {
    return {
        Join(Prefix(body, false), {"program-change", std::to_string(Int(body, "program", 0, 127)),
                                   "-c", std::to_string(IntOr(body, "channel", 1, 16, 1))})};
  }
  if (op == "audition") {
    const std::string what = OneOf(body, "state", {"on", "off", "here"});
    return {Join(Prefix(body, false), {"audition", what == "here" ? "output" : what})};
  }
  throw BadRequest("op: no such operation '" + op + "'");
}

// The page knows its files by their names, not by where the panel keeps them: every
// mention of an upload's stored path in `text` becomes the file's stored name.
void HideUploadPath(std::string& text, const std::string& path) {
  if (path.empty()) return;
  const std::string name = path.substr(path.find_last_of('/') + 1);
  for (size_t at = 0; (at = text.find(path, at)) != std::string::npos; at += name.size())
    text.replace(at, path.size(), name);
}

// The query parameters of a request as a JSON object of whole numbers (where they are
// numbers) and strings, for the same checks as a JSON body.
Json Query(const httplib::Request& req) {
  Json q = Json::object();
  for (const auto& [key, value] : req.params) {
    if (value == "true" || value == "false") {
      q[key] = value == "true";
      continue;
    }
    try {
      size_t used = 0;
      const long long n = std::stoll(value, &used);
      if (used == value.size()) {
        q[key] = n;
        continue;
      }
    } catch (const std::exception&) {
    }
    q[key] = value;
  }
  return q;
}

template <typename F>
void Guarded(httplib::Response& res, F body) {
  try {
    body();
  } catch (const BadRequest& e) {
    Answer(res, Json{{"ok", false}, {"error", e.what()}}, 400);
  } catch (const std::exception& e) {
    Answer(res, Json{{"ok", false}, {"error", e.what()}}, 500);
  }
}

}  // namespace

void AddRoutes(httplib::Server& s, Panel& panel) {
  s.Get("/api/state", [&panel](const httplib::Request&, httplib::Response& res) {
    Guarded(res, [&] {
      Json state = Snapshot(panel.ops());
      state["status_log"] = panel.hub().RecentStatus();
      state["last_event"] = panel.hub().Last();
      Answer(res, state);
    });
  });
  s.Get("/api/status", [&panel](const httplib::Request&, httplib::Response& res) {
    Answer(res, Json{{"status_log", panel.hub().RecentStatus()}});
  });
  s.Get("/api/item", [&panel](const httplib::Request& req, httplib::Response& res) {
    Guarded(res, [&] {
      Json q = Json::object();
      for (const char* key : {"synth", "n"}) {
        if (req.has_param(key)) {
          try {
            q[key] = std::stoi(req.get_param_value(key));
          } catch (const std::exception&) {
            throw BadRequest(std::string(key) + ": a whole number is needed");
          }
        }
      }
      q["bank"] = req.get_param_value("bank");
      q["kind"] = req.get_param_value("kind");
      const std::string kind = OneOf(q, "kind", {"programs", "keymaps", "headers"});
      Answer(res, Details(panel.ops(), IntOr(q, "synth", 0, 3, 0), ScratchBank(q), kind,
                          Int(q, "n", 0, KindLimit(kind))));
    });
  });
  s.Post("/api/upload", [&panel](const httplib::Request& req, httplib::Response& res) {
    Guarded(res, [&] {
      if (req.body.empty()) throw BadRequest("the file is empty");
      const std::string name = req.has_param("name") ? req.get_param_value("name") : "upload";
      const std::string id = panel.uploads().Store(name, req.body);
      Answer(res, Json{{"ok", true},
                       {"id", id},
                       {"name", Uploads::CleanName(name)},
                       {"bytes", req.body.size()}});
    });
  });
  // An audio file and its load in one request: the body is the file, the query says
  // what to make of it (as the load operation's fields).
  s.Post("/api/load", [&panel](const httplib::Request& req, httplib::Response& res) {
    Guarded(res, [&] {
      if (req.body.empty()) throw BadRequest("the file is empty");
      Json q = Query(req);
      const std::string name =
          q.contains("name") && q["name"].is_string() ? q["name"].get<std::string>() : "upload";
      q["op"] = "load";
      q["upload"] = panel.uploads().Store(name, req.body);
      std::vector<std::string> temporaries;
      std::vector<Words> commands;
      try {
        commands = Commands(panel, q, temporaries);
      } catch (const BadRequest&) {
        unlink(
            panel.uploads().Path(q["upload"].get<std::string>()).c_str());  // nothing will play it
        throw;
      }
      Outcome o = panel.ops().Run(commands.front());
      if (!o.ok) HideUploadPath(o.error, panel.uploads().Path(q["upload"].get<std::string>()));
      AnswerOutcome(res, o);
    });
  });
  s.Post("/api/op", [&panel](const httplib::Request& req, httplib::Response& res) {
    Guarded(res, [&] {
      const Json body = Body(req);
      std::vector<std::string> temporaries;
      const std::vector<Words> commands = Commands(panel, body, temporaries);
      Outcome last;
      for (const Words& w : commands) {
        last = panel.ops().Run(w);
        if (!last.ok) break;
      }
      for (const std::string& t : temporaries) unlink(t.c_str());
      if (!last.ok && body.contains("upload") && body["upload"].is_string()) {
        HideUploadPath(last.error, panel.uploads().Path(body["upload"].get<std::string>()));
      }
      AnswerOutcome(res, last);
    });
  });
  s.Post("/api/download", [&panel](const httplib::Request& req, httplib::Response& res) {
    Guarded(res, [&] {
      const Json body = Body(req);
      const std::string what = OneOf(body, "what", {"bank", "syx"});
      const int synth = IntOr(body, "synth", 0, 3, 0);
      const bool scratch = what == "bank" && ScratchBank(body);
      const std::string stem = scratch ? "scratch" : "synth" + std::to_string(synth);
      const std::string path =
          panel.uploads().NewDownloadPath(stem, what == "bank" ? ".sbf" : ".syx");
      const Outcome o = panel.ops().Run(
          what == "bank" ? Join(Prefix(body, scratch), {"bank", "save", "-o", path})
                         : Join(Prefix(body, false), {"syx", "export", "-o", path}));
      if (!o.ok) {
        unlink(path.c_str());
        AnswerOutcome(res, o);
        return;
      }
      // A saved bank file stays where it was saved (the synth names it as its last bank);
      // a SYX file, which carries the sample data, is only handed over.
      std::string bytes;
      try {
        const sorcom_tool::Bytes read = sorcom_tool::ReadFileBytes(path, kMaxDownload);
        bytes.assign(read.begin(), read.end());
      } catch (const std::exception& e) {
        if (what == "syx") unlink(path.c_str());
        Answer(res, Json{{"ok", false}, {"error", e.what()}}, 500);
        return;
      }
      if (what == "syx") unlink(path.c_str());
      res.set_header("Content-Disposition",
                     "attachment; filename=\"" + stem + (what == "bank" ? ".sbf\"" : ".syx\""));
      res.set_content(bytes, "application/octet-stream");
    });
  });
  s.Post("/api/prompt", [&panel](const httplib::Request& req, httplib::Response& res) {
    Guarded(res, [&] {
      const Json body = Body(req);
      const auto id = static_cast<uint64_t>(Int(body, "id", 1, 1 << 30));
      std::string upload;
      if (body.contains("upload") && body["upload"].is_string()) {
        upload = body["upload"].get<std::string>();
        if (panel.uploads().Path(upload).empty()) throw BadRequest("upload: no such uploaded file");
      }
      const int button = IntOr(body, "button", 0, 7, 0);
      if (!panel.ops().Answer(id, button, upload))
        throw BadRequest("that dialog is no longer open");
      Answer(res, Json{{"ok", true}});
    });
  });
  s.Post("/api/halt", [&panel](const httplib::Request&, httplib::Response& res) {
    // As Ctrl-C: only the panel's own running command is halted.
    sorcom_tool::Interrupts::RequestHalt();
    panel.hub().Publish("halted", Json::object());
    Answer(res, Json{{"ok", true}});
  });
  s.Post("/api/quit", [&panel](const httplib::Request&, httplib::Response& res) {
    Answer(res, Json{{"ok", true}});
    panel.hub().Publish("quit", Json::object());
    panel.RequestQuit();
  });
}

}  // namespace sorcom_panel
