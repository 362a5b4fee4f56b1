/*
 * Numbers and queues machine events, bounds the queue and wakes the clients.
 */
#include "live/feed.h"

namespace kvr {

void LiveFeed::queueEventsLocked(int number, std::vector<Event>& events) {
  for (auto& ev : events) {
    // Raised before use, so numbering starts at 1.
    evSeq++;
    evq.push_back(evMsg{number, std::move(ev), evSeq});
  }
  while (evq.size() > kEvqMax) evq.pop_front();
  wakeClientsLocked();
}

void LiveFeed::wakeClientsLocked() {
  for (const auto& c : clients) c->offer();
}

}  // namespace kvr
