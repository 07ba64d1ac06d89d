// The order of a tree's events and check-ins inside one moment: the client
// prints only the minute, so several reports' entries tie; what one report
// orders (its entries stand in their true order) and what version numbers
// order decide, and a fixed rule decides only the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace tessark {

/// One thing to order: a project event or a check-in.
struct OrderNode {
  int64_t time = 0;  ///< seconds since 1970 (UTC)
  int rank = 0;      ///< where nothing else orders two nodes of one time: the lower first
};

/// The nodes' indexes in order: by time; inside one time every edge (a
/// before b) is kept where the edges leave a choice, then the lower rank,
/// then the lower index goes first. An edge between different times is
/// ignored (the time decides). Where edges form a cycle (reports that
/// disagree) the lowest node by rank and index of those left goes first,
/// and `conflicts` (when given) counts it. Linear in the nodes and edges
/// but for a logarithm.
std::vector<size_t> TrueOrder(const std::vector<OrderNode>& nodes,
                              const std::vector<std::pair<size_t, size_t>>& edges,
                              size_t* conflicts = nullptr);

}  // namespace tessark
