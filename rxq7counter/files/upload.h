// A picture upload: the multipart form's file "file" (and optional folder "dir") streamed into a
// temporary file in the pictures folder, put in place under its cleaned name only once the whole
// form has arrived and every byte is written. The data folder is the one that holds the pictures
// folder; nothing is written where a link leads out of it. Files only, no lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/atomicfile.h"
#include "base/result.h"
#include "files/assets.h"
#include "files/multipart.h"

namespace kvr::assets {

class Upload {
 public:
  static constexpr size_t kMaxDirValue = 1024;  // longer "dir" values cannot pass safeSubDir

  explicit Upload(std::string imagesDir);

  // The folder to use when the form has no "dir" part (the request's query value, which the form
  // value takes precedence over).
  void setFallbackDir(std::string dir) { fallbackDir_ = std::move(dir); }

  // Handlers for a multipart::Reader over the request body.
  multipart::Reader::Handlers handlers();

  // After the body: parseErr is the reader's error ("" when the form was whole). Puts the picture
  // in place and gives its address ("/img/..."), or the error to answer; on any error nothing is
  // left behind.
  Result<std::string> finish(const std::string& parseErr);

 private:
  enum class Into { None, File, Dir };
  std::string images_;
  Into into_ = Into::None;
  bool sawFile_ = false;
  std::string name_;     // cleaned upload name of the first file part
  std::string nameErr_;  // the image-type refusal
  std::string placeErr_;  // the pictures folder leads out of the data folder
  std::string dir_;
  bool dirTooLong_ = false;
  bool sawDir_ = false;
  std::string fallbackDir_;
  std::unique_ptr<AtomicFile> out_;
};

}  // namespace kvr::assets
