/*
 * A single worker thread takes jobs from a queue, loads and resizes the images and leaves them in
 * a list for the caller to collect. The mutex guards the queue, keys, results and flags, but is
 * released during decoding so that callers do not wait for a file.
 */
#include "platform/ImageLoader.h"

namespace skyvane::platform {

ImageLoader::~ImageLoader() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the lock so that the worker cannot miss the wake-up between its check and its
    // wait. Queued jobs are dropped; one being read is finished first.
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void ImageLoader::Request(const std::string& key, const std::string& path, int width, int height) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!asked_.insert(key).second) return;
    queue_.push_back({key, path, width, height});
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  }
  wake_.notify_one();
}

std::vector<ImageLoader::Loaded> ImageLoader::TakeLoaded() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Loaded> taken;
  taken.swap(loaded_);
  // Frees the keys for new requests, failed loads included.
  for (const Loaded& l : taken) asked_.erase(l.key);
  return taken;
}

bool ImageLoader::Busy() {
  std::lock_guard<std::mutex> lock(mutex_);
  return reading_ || !queue_.empty();
}

void ImageLoader::WaitUntilIdle() {
  std::unique_lock<std::mutex> lock(mutex_);
  idle_.wait(lock, [this] { return !reading_ && queue_.empty(); });
}

void ImageLoader::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    if (stop_) return;
    Job job = std::move(queue_.front());
    queue_.pop_front();
    // Set under the lock that removes the job, so Busy sees no gap.
    reading_ = true;
    lock.unlock();
    // Cairo images are the thread's own until handed over.
    Image image = LoadImageFile(job.path);
    if (image.Valid() && job.width > 0 && job.height > 0) image = Resampled(image, job.width, job.height);
    lock.lock();
    loaded_.push_back({std::move(job.key), std::move(image)});
    reading_ = false;
    if (queue_.empty()) idle_.notify_all();
  }
}

}  // namespace skyvane::platform
