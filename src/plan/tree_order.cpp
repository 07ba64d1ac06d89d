/*
 * Sorts topologically inside each run of equal times: nodes with no unplaced predecessor wait in a
 * heap, and placing one releases its successors, so each index comes out exactly once.
 */
#include "plan/tree_order.h"

#include <algorithm>
#include <queue>
#include <set>
#include <tuple>

namespace tessark {

std::vector<size_t> TrueOrder(const std::vector<OrderNode>& nodes,
                              const std::vector<std::pair<size_t, size_t>>& edges,
                              size_t* conflicts) {
  const size_t n = nodes.size();
  std::vector<size_t> byTime(n);
  for (size_t i = 0; i < n; ++i) byTime[i] = i;
  std::stable_sort(byTime.begin(), byTime.end(),
                   [&](size_t a, size_t b) { return nodes[a].time < nodes[b].time; });
  // The edges inside one time, as lists of successors.
  std::vector<std::vector<size_t>> after(n);
  std::vector<size_t> before(n, 0);
  for (const auto& [a, b] : edges) {
    // A self edge would keep its node waiting for itself; an edge from an earlier time would push
    // its target into that time's heap.
    if (a >= n || b >= n || a == b || nodes[a].time != nodes[b].time) continue;
    after[a].push_back(b);
    ++before[b];
  }
  auto key = [&](size_t i) { return std::make_tuple(nodes[i].rank, i); };
  // The queue's top is its greatest element, so the reversed comparison puts the lowest key there.
  auto later = [&](size_t a, size_t b) { return key(a) > key(b); };
  std::vector<size_t> order;
  order.reserve(n);
  std::vector<bool> placed(n, false);
  for (size_t begin = 0; begin < n;) {
    size_t end = begin;
    while (end < n && nodes[byTime[end]].time == nodes[byTime[begin]].time) ++end;
    std::priority_queue<size_t, std::vector<size_t>, decltype(later)> ready(later);
    // Those left of a cycle, lowest first.
    std::set<std::tuple<int, size_t>> left;
    for (size_t k = begin; k < end; ++k) {
      const size_t i = byTime[k];
      left.insert(key(i));
      if (before[i] == 0) ready.push(i);
    }
    while (!left.empty()) {
      size_t next;
      if (!ready.empty()) {
        next = ready.top();
        ready.pop();
        if (placed[next]) continue;
      } else {
        // Everything left waits on another node left: with edges 0 to 1 and 1 to 0 at equal rank,
        // 0 is taken, one conflict counted, and 1 then released normally.
        next = std::get<1>(*left.begin());
        if (conflicts != nullptr) ++*conflicts;
      }
      placed[next] = true;
      left.erase(key(next));
      order.push_back(next);
      for (size_t b : after[next]) {
        // The count of a node forced out above can still reach zero later.
        if (--before[b] == 0 && !placed[b]) ready.push(b);
      }
    }
    begin = end;
  }
  return order;
}

}  // namespace tessark
