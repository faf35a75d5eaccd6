/*
 * Maps each connection number to a heap-allocated Lane in one process-wide table, made on first
 * use. Lanes are never removed, so references to them stay valid. The table's mutex guards only
 * the map lookup.
 */
#include "ConnectionTable.h"

#include <map>

namespace tarnholm::backend {
namespace {

struct LaneTable {
  std::mutex lock;  // guards lanes, never a call
  std::map<int64_t, std::unique_ptr<Lane>> lanes;
};

LaneTable& Table() {
  static LaneTable table;
  return table;
}

}  // namespace

Lane& LaneFor(int64_t number) {
  LaneTable& t = Table();
  std::lock_guard hold(t.lock);
  auto& lane = t.lanes[number];
  if (!lane) lane = std::make_unique<Lane>();
  return *lane;
}

Lane* FindLane(int64_t number) {
  LaneTable& t = Table();
  std::lock_guard hold(t.lock);
  const auto it = t.lanes.find(number);
  return it == t.lanes.end() ? nullptr : it->second.get();
}

const DirEntry* CurrentEntry(const Connection& c) {
  // nextEntry is counted from 1: after the first successful next it is 1, which selects
  // entries[0].
  if (!c.listing || c.nextEntry == 0 || c.nextEntry > c.entries.size()) return nullptr;
  return &c.entries[c.nextEntry - 1];
}

}  // namespace tarnholm::backend
