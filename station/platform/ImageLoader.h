#pragma once
// Image files read and shrunk on a thread of their own, so that a frame
// never waits for a file: the frame asks, and takes what has arrived.
#include "platform/Image.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace skyvane::platform {

class ImageLoader {
 public:
  struct Loaded {
    std::string key;
    Image image;  // invalid when the file could not be read as an image
  };

  ImageLoader() = default;
  ~ImageLoader();
  ImageLoader(const ImageLoader&) = delete;
  ImageLoader& operator=(const ImageLoader&) = delete;

  // Asks for a file under a key of the caller's, resampled to width x
  // height device pixels. A key already asked for and not yet taken is not
  // asked for again.
  void Request(const std::string& key, const std::string& path, int width, int height);
  // The images read since the last call.
  std::vector<Loaded> TakeLoaded();
  // True while a request is being read or waits to be.
  bool Busy();
  // Waits until every request has been read (for tests and the renderer).
  void WaitUntilIdle();

 private:
  struct Job {
    std::string key, path;
    int width, height;
  };
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::deque<Job> queue_;
  std::set<std::string> asked_;  // queued, being read, or read and not yet taken
  std::vector<Loaded> loaded_;
  bool reading_ = false, stop_ = false;
  std::thread thread_;  // started by the first request
};

}  // namespace skyvane::platform
