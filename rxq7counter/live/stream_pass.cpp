/*
 * Gathers, under the application lock, what one client record still lacks, and lets a detached
 * thread do the same for the hub. A pass both reads the feed and advances the record, so two
 * passes on one record differ. The thread drives runHub through three closures and holds the lock
 * only while a window is closed.
 */
#include "live/stream_pass.h"

#include <chrono>
#include <thread>
#include <utility>

namespace kvr {

PassCopy passLocked(LiveFeed& feed, FeedSource& src, StreamClient& st, bool exact) {
  PassCopy p;
  for (size_t i = 0; i < kMachines; i++) {
    const FeedMachine m = src.machineLocked(i);
    auto c = dataForClientLocked(
        st.sent[i], i, m.machine, m.ver, feed.streamCache,
        [&]() REQUIRES(appLock) { return src.statsLocked(i); },
        feed.streamCache.connTextLocked(i, m.status, m.err, m.sn, m.serial, m.ble, m.lastLine),
        exact);
    if (c) p.data.push_back(std::move(*c));
  }
  st.takeEvents(feed.evq, [&](const evMsg& e) { p.events.push_back(e); });
  const std::string& text = feed.streamCache.infoTextLocked(
      [&]() REQUIRES(appLock) { return src.infoLocked(); }, exact || st.lastInfo.empty());
  if (st.infoChanged(text)) p.info = text;
  return p;
}

void startHubLocked(LiveFeed& feed, AppMutex& mu, std::shared_ptr<FeedSource> src,
                    std::stop_token quit) {
  if (!feed.hub->startLocked()) return;
  feed.clients.insert(feed.hub->window());
  std::thread([f = &feed, m = &mu, src = std::move(src), quit] {
    StreamHub& hub = *f->hub;
    HubIo io;
    io.wait = [&] {
      // The hour only bounds one wait: a timeout looks at quit again, and false means a stop was
      // requested.
      while (!quit.stop_requested()) {
        if (hub.window()->wait(quit, std::chrono::hours(1))) return true;
      }
      return false;
    };
    io.sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
    io.close = [&] {
      // Declared outside the lock's block, so the window outlives the lock and is delivered
      // without it.
      StreamHub::Window w;
      {
        AppLock lk(*m);
        w = hub.closeLocked(
            [&](StreamClient& st) REQUIRES(appLock) { return passLocked(*f, *src, st, true); });
      }
      StreamHub::deliver(w);
    };
    runHub(io);
  }).detach();
}

}  // namespace kvr
