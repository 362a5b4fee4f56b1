#include "files/upload.h"

#include "base/names.h"

namespace kvr::assets {

Upload::Upload(std::string imagesDir) : images_(std::move(imagesDir)) {}

multipart::Reader::Handlers Upload::handlers() {
  multipart::Reader::Handlers h;
  h.begin = [this](const multipart::Part& p) {
    into_ = Into::None;
    if (p.name == "file" && p.hasFilename && !sawFile_) {
      // The first file part named "file" is the picture; later ones are ignored.
      sawFile_ = true;
      std::string base = p.filename;
      if (auto slash = base.rfind('/'); slash != std::string::npos) base = base.substr(slash + 1);
      name_ = uploadName(base);
      // A name beginning with "." would be a hidden file no list or address can reach.
      if (name_.empty() || name_.front() == '.' || !isImageName(name_)) {
        nameErr_ = std::string(kNotAnImage);
        return true;  // the bytes are read and dropped
      }
      // The temporary file goes into the pictures folder itself: it must not lead elsewhere.
      if (std::string e = writableInside(parentDir(images_), images_); !e.empty()) {
        placeErr_ = e;
        return true;  // the bytes are read and dropped
      }
      ensureDir(images_);
      out_ = std::make_unique<AtomicFile>();
      (void)out_->open(images_, name_);  // a failure is kept in err() and answered at the end
      into_ = Into::File;
    } else if (p.name == "dir" && !p.hasFilename && !sawDir_) {
      sawDir_ = true;
      into_ = Into::Dir;
    }
    return true;
  };
  h.data = [this](std::string_view d) {
    if (into_ == Into::File) {
      out_->write(d);  // the first failure is kept; later bytes are dropped
    } else if (into_ == Into::Dir) {
      if (dir_.size() + d.size() > kMaxDirValue) {
        dirTooLong_ = true;
      } else {
        dir_.append(d);
      }
    }
    return true;
  };
  h.end = [this] {
    into_ = Into::None;
    return true;
  };
  return h;
}

Result<std::string> Upload::finish(const std::string& parseErr) {
  using R = Result<std::string>;
  // Whatever happens below, an uncommitted temporary file goes with the writer.
  auto out = std::move(out_);
  if (!parseErr.empty()) return R::fail(parseErr);
  if (!sawFile_) return R::fail("ファイルが含まれていません");
  if (!nameErr_.empty()) return R::fail(nameErr_);
  if (!placeErr_.empty()) return R::fail(placeErr_);
  if (!out->err().empty()) return R::fail(out->err());
  std::string sub = dirTooLong_ ? std::string() : safeSubDir(sawDir_ ? dir_ : fallbackDir_);
  std::string folder = images_, url = "/img/";
  if (!sub.empty() && sub != "/") {
    folder = images_ + "/" + sub;
    url += sub + "/";
    // Checked before any folder is made: a link on the way would have them made elsewhere.
    if (std::string e = writableInside(parentDir(images_), folder); !e.empty()) return R::fail(e);
    ensureDir(folder);
  }
  url += name_;
  if (auto e = out->commit(folder + "/" + name_); !e.empty()) return R::fail(e);
  R r;
  r.value = url;
  return r;
}

}  // namespace kvr::assets
