// Endpoints of the player's asset folders: layouts, pictures (lists, upload, open), music and sound
// effects (lists, open), and the three file trees /img/, /bgm/ and /se/. Only the layout save and
// delete take the application lock, to raise the layout's change counter and wake the streams;
// everything else touches files only. App::dir never changes after NewApp, so it is read without
// the lock.
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "app/app.h"
#include "base/atomicfile.h"
#include "base/jsonio.h"
#include "base/names.h"
#include "base/platform.h"
#include "files/assets.h"
#include "files/upload.h"
#include "http/byte_range.h"
#include "http/http.h"

namespace kvr {

namespace {

using nlohmann::ordered_json;

constexpr size_t kMaxUploadBody = 64u << 20;
// An upload whose form cannot be read (the reader's own reason is for logs, not people).
constexpr const char* kBadUpload = "アップロードの形式が正しくありません";
constexpr const char* kRangeNotSatisfiable = "range not satisfiable";

std::string folderOf(const App& a, const char* name) { return a.dir + "/" + name; }

// Keeps at most limit bytes of the body; cut is set when there was more. The rest is read and
// dropped rather than left unread, since a reader that stops early makes the server answer 400.
std::string readCapped(Ctx& c, size_t limit, bool& cut, std::string& err) {
  std::string out;
  cut = false;
  err = c.readBody([&](std::string_view piece) {
    size_t room = limit - out.size();
    if (piece.size() > room) cut = true;
    out.append(piece.substr(0, room));
    return true;
  });
  return out;
}

ordered_json stringArray(const std::vector<std::string>& v) {
  ordered_json j = ordered_json::array();
  for (const auto& s : v) j.push_back(s);
  return j;
}

void treeHeaders(httplib::Response& res) {
  res.set_header("Content-Security-Policy", std::string(assets::kTreeCSP));
  res.set_header("X-Content-Type-Options", "nosniff");
}

// Serves a file in pieces. A single satisfiable range is handed to the server clamped to the file
// (it answers 206 from the provider); a range starting past the end is answered 416 here, and
// any other Range header with the whole file, since the server would compute a length past the
// file's end for those.
// asked: the request's ranges; ranges: what the server is to apply (empty on entry).
void serveFile(httplib::Response& res, const std::string& path, const std::string& type,
               const httplib::Ranges& asked, httplib::Ranges& ranges) {
  // Only a regular file is served: a FIFO or a device under a served name is not found, at once.
  struct stat st {};
  std::string err;
  int fd = openRegularFile(path, st, err);
  if (fd < 0) {
    res.status = 404;
    res.set_content("404 page not found\n", "text/plain; charset=utf-8");
    return;
  }
  const size_t size = static_cast<size_t>(st.st_size);
  RangeAnswer range = resolveRange(asked, size);
  if (range.kind == RangeAnswer::Unsatisfiable) {
    ::close(fd);
    res.set_header("Content-Range", "bytes */" + std::to_string(size));
    return plainErr(res, 416, kRangeNotSatisfiable);
  }
  if (range.kind == RangeAnswer::Part) {
    ranges.emplace_back(static_cast<ssize_t>(range.first), static_cast<ssize_t>(range.last));
  }
  auto file = std::shared_ptr<int>(new int(fd), [](int* p) {
    ::close(*p);
    delete p;
  });
  res.set_content_provider(
      size, type,
      [file](size_t offset, size_t length, httplib::DataSink& sink) {
        char buf[65536];
        size_t n = length < sizeof buf ? length : sizeof buf;
        ssize_t got = ::pread(*file, buf, n, static_cast<off_t>(offset));
        if (got <= 0) return false;  // the file shrank or broke: end the answer
        return sink.write(buf, static_cast<size_t>(got));
      });
}

Handler treeHandler(assets::Tree tree, const char* folder, std::string prefix) {
  return [tree, folder, prefix](Ctx& c) {
    treeHeaders(c.res);
    std::string_view path = c.req.path;
    std::string_view rest = path.size() > prefix.size() ? path.substr(prefix.size()) : "";
    // The server applies whatever is left in the request's ranges to the answer, listings and
    // errors included: only serveFile puts a range back.
    auto& ranges = const_cast<httplib::Request&>(c.req).ranges;  // httplib's request is not const
    const httplib::Ranges asked = std::move(ranges);
    ranges.clear();
    auto ans = assets::serveTree(tree, folderOf(c.app, folder), prefix, rest);
    if (!ans.file.empty()) return serveFile(c.res, ans.file, ans.type, asked, ranges);
    c.res.status = ans.status;
    c.res.set_content(ans.body, ans.type);
  };
}

// The layout endpoint: GET (and any other method) reads, POST stores, DELETE removes.
void layoutHandler(Ctx& c) {
  std::string name = cleanName(c.req.get_param_value("name"));
  if (name.empty()) return httpErr(c.res, assets::kBadLayoutName);
  std::string dir = c.app.layoutsDir();
  const std::string& m = c.req.method;
  if (m == "POST" || m == "DELETE") {
    std::string err;
    if (m == "POST") {
      bool cut = false;
      std::string doc = readCapped(c, assets::kMaxLayoutBytes, cut, err);
      // An unreadable or longer body is no whole document.
      if (!err.empty() || cut) return httpErr(c.res, assets::kBadLayoutJSON);
      assets::ensureDir(dir);
      err = assets::saveLayout(dir, name, doc);
    } else {
      err = assets::deleteLayout(dir, name);
    }
    if (!err.empty()) return httpErr(c.res, err);
    {
      AppLock lk(c.app.mu);
      c.app.feed.layoutVer[name]++;
      wakeClientsLocked(c.app);
    }
    if (m == "POST") return writeJSON(c.res, ordered_json{{"saved", name}});
    return writeJSON(c.res, ordered_json{{"ok", true}});
  }
  std::string err;
  std::string doc = readFile(assets::layoutPath(dir, name), err, assets::kMaxLayoutBytes);
  if (!err.empty()) return httpErrStatus(c.res, 404, "見つかりません");
  c.res.set_header("Cache-Control", "no-store");
  c.res.set_content(doc, "application/json; charset=utf-8");
}

void imagesOpenHandler(Ctx& c) {
  if (!c.isPost()) return plainErr(c.res, 405, "POST only");
  bool cut = false;
  std::string err;
  std::string body = readCapped(c, assets::kMaxOpenBody, cut, err);
  std::string images = c.app.imagesDir(), target = images;
  std::string dir;
  if (err.empty() && !body.empty()) {
    auto parsed = jsonio::parse(body);
    if (parsed.ok()) jsonio::Decoder(parsed.value).field("dir", dir);
  }
  std::string sub = safeSubDir(dir);
  if (!sub.empty() && sub != "/" && assets::isDir(images + "/" + sub)) target = images + "/" + sub;
  assets::ensureDir(target);
  (void)platform::showFolder(target);  // a folder that cannot be shown is passed over
  writeJSON(c.res, ordered_json{{"ok", true}, {"dir", target}});
}

void uploadHandler(Ctx& c) {
  if (!c.isPost()) return plainErr(c.res, 405, "POST only");
  auto boundary = multipart::boundaryOf(c.req.get_header_value("Content-Type"));
  if (!boundary.ok()) return httpErr(c.res, kBadUpload);
  assets::Upload up(c.app.imagesDir());
  up.setFallbackDir(c.req.get_param_value("dir"));
  multipart::Reader reader(boundary.value, up.handlers());
  std::string readErr = c.readBody([&](std::string_view piece) { return reader.feed(piece); });
  std::string parseErr;
  if (!reader.err().empty()) {
    parseErr = kBadUpload;
  } else if (!readErr.empty()) {
    parseErr = readErr;
  } else if (!reader.finish()) {
    parseErr = kBadUpload;
  }
  auto r = up.finish(parseErr);
  if (!r.ok()) return httpErr(c.res, r.err);
  writeJSON(c.res, ordered_json{{"url", r.value}});
}

Handler openFolderHandler(const char* folder) {
  return [folder](Ctx& c) {
    if (!c.isPost()) return plainErr(c.res, 405, "POST only");
    std::string dir = folderOf(c.app, folder);
    assets::ensureDir(dir);
    (void)platform::showFolder(dir);  // a folder that cannot be shown is passed over
    writeJSON(c.res, ordered_json{{"ok", true}, {"dir", dir}});
  };
}

}  // namespace

void addAssetRoutes(Routes& r) {
  r.add("/api/layouts", [](Ctx& c) {
    writeJSON(c.res, stringArray(assets::listLayouts(c.app.layoutsDir())));
  });
  r.addStreamed("/api/layout", layoutHandler, kServerPayloadMax);
  r.add("/api/images", [](Ctx& c) {
    writeJSON(c.res, stringArray(assets::listFiles(c.app.imagesDir(), assets::isImageName)));
  });
  r.add("/api/imagetree", [](Ctx& c) {
    std::string images = c.app.imagesDir();
    assets::ensureDir(images);
    writeJSON(c.res, ordered_json{{"files", stringArray(assets::listFiles(images, assets::isImageName))},
                                  {"dirs", stringArray(assets::listDirs(images))}});
  });
  r.addStreamed("/api/images/open", imagesOpenHandler, kServerPayloadMax);
  r.addStreamed("/api/upload", uploadHandler, kMaxUploadBody);
  r.add("/img/", treeHandler(assets::Tree::Images, "images", "/img/"));
  r.add("/bgm/", treeHandler(assets::Tree::Music, "BGM", "/bgm/"));
  r.add("/se/", treeHandler(assets::Tree::Effects, "SE", "/se/"));
  r.add("/api/bgm", [](Ctx& c) {
    std::string dir = folderOf(c.app, "BGM");
    assets::ensureDir(dir);
    writeJSON(c.res, ordered_json{{"dir", dir}, {"files", stringArray(assets::listMusic(dir))}});
  });
  r.add("/api/se", [](Ctx& c) {
    std::string dir = folderOf(c.app, "SE");
    assets::ensureDir(dir);
    writeJSON(c.res, ordered_json{{"dir", dir},
                                  {"files", stringArray(assets::listFiles(dir, assets::isAudioName))}});
  });
  r.add("/api/bgm/open", openFolderHandler("BGM"));
  r.add("/api/se/open", openFolderHandler("SE"));
}

}  // namespace kvr
