#include "sourcesafe/history.h"

#include <algorithm>
#include <limits>

namespace tessark {

namespace {

HistoryLabel MakeLabel(const HistoryVersion& v, EntryLabel& e, int32_t version) {
  HistoryLabel label;
  label.number = v.number;
  label.version = version;
  label.name = std::move(e.name);
  label.user = v.user;
  label.date = v.date;
  label.time = v.time;
  label.comment = std::move(e.comment);
  return label;
}

// Where each check-in is read into. A report lists the newest first, so the
// first check-in's number tells how many there are: number N goes to slot
// N-1 (its number 0 while empty), and the usual report needs no sorting.
// Numbers beyond the slots, rare, are sorted in at the end. Of two entries
// with one number, the one later in the report counts.
struct VersionSlots {
  /// The entry to read a check-in numbered `number` into (0: a label block).
  HistoryVersion& For(int32_t number, size_t textSize) {
    if (number == 0) return Scratch();
    // Each entry takes a header's bytes at least, which bounds the slots.
    if (slots.empty()) {
      slots.resize(
          std::min<size_t>(static_cast<size_t>(number), textSize / kShortestVersionHeader + 1));
    }
    if (static_cast<size_t>(number) > slots.size()) return others.emplace_back();
    HistoryVersion& slot = slots[static_cast<size_t>(number) - 1];
    // Taken: read aside, so that a label entry of this number keeps it.
    return slot.number == 0 ? slot : Scratch();
  }

  /// `v`, just read, is a check-in after all: into its slot when read aside.
  void Keep(HistoryVersion& v) {
    if (&v != &scratch) return;
    slots[static_cast<size_t>(v.number) - 1] = std::move(v);
  }

  /// `v`, just read, is a label: its place is empty again.
  void Drop(HistoryVersion& v) {
    if (&v == &scratch) return;
    if (!others.empty() && &v == &others.back()) {
      others.pop_back();
    } else {
      v = HistoryVersion();
    }
  }

  HistoryVersion& Scratch() {
    scratch = HistoryVersion();
    return scratch;
  }

  /// The check-ins, ascending, each number once.
  std::vector<HistoryVersion> Take() {
    slots.erase(std::remove_if(slots.begin(), slots.end(),
                               [](const HistoryVersion& v) { return v.number == 0; }),
                slots.end());
    std::stable_sort(others.begin(), others.end(),
                     [](const auto& a, const auto& b) { return a.number < b.number; });
    for (auto it = others.begin(); it != others.end(); ++it) {
      if (std::next(it) != others.end() && std::next(it)->number == it->number) continue;
      slots.push_back(std::move(*it));
    }
    return std::move(slots);
  }

  std::vector<HistoryVersion> slots;
  std::vector<HistoryVersion> others;  ///< numbers beyond the slots, in report order
  HistoryVersion scratch;
};

}  // namespace

void ListLostEntries(int32_t lowest, int32_t cut, std::vector<int32_t>* missing,
                     int32_t* missingCount) {
  missing->clear();
  *missingCount = 0;
  const int32_t below = lowest > 0 ? lowest - 1 : 0;
  missing->reserve(static_cast<size_t>(std::min(below, kMaxListedMissing)) + 1);
  for (int32_t n = 1; n <= below && n <= kMaxListedMissing; ++n) missing->push_back(n);
  *missingCount = below;
  if (cut > below) {
    if (missing->size() < static_cast<size_t>(kMaxListedMissing)) missing->push_back(cut);
    ++*missingCount;
  }
}

FileHistory ParseHistory(std::string_view text, LeadByteTest isLead) {
  FileHistory history;
  const void* nul = text.empty() ? nullptr : std::memchr(text.data(), '\0', text.size());
  if (nul) {
    history.damaged = true;
    text = text.substr(0, static_cast<size_t>(static_cast<const char*>(nul) - text.data()));
  }

  // Labels waiting for the check-in they mark, which comes next in the
  // report.
  size_t labelsWaiting = 0;
  int32_t lowest = 0, cut = 0;
  EntryReader entries(text, isLead, false);
  VersionSlots versions;
  while (!entries.AtEnd()) {
    const int32_t number = entries.number();
    HistoryVersion& v = versions.For(number, text.size());
    v.number = number;
    EntryLabel e;
    entries.Read(&v, &e);
    if (number != 0 && (lowest == 0 || number < lowest)) lowest = number;
    // Every entry has an action line and the report ends in a line end: a
    // last entry without either was cut, and what it holds is unsure. (A
    // damaged report is skipped as a whole.)
    if (entries.AtEnd() && !history.damaged && (!entries.EndsWithLineEnd() || v.action.empty())) {
      cut = number;
      versions.Drop(v);
      break;
    }
    if (v.number == 0 || (e.hasLabel && v.action == "Labeled")) {
      history.labels.push_back(MakeLabel(v, e, 0));
      versions.Drop(v);
      ++labelsWaiting;
      continue;
    }
    for (size_t i = history.labels.size() - labelsWaiting; i < history.labels.size(); ++i) {
      history.labels[i].version = v.number;
    }
    labelsWaiting = 0;
    if (e.hasLabel) history.labels.push_back(MakeLabel(v, e, v.number));
    versions.Keep(v);
  }

  std::reverse(history.labels.begin(), history.labels.end());
  history.versions = versions.Take();
  // An earlier entry of the cut one's number stands whole.
  const auto kept =
      std::lower_bound(history.versions.begin(), history.versions.end(), cut,
                       [](const HistoryVersion& v, int32_t number) { return v.number < number; });
  if (kept != history.versions.end() && kept->number == cut) cut = 0;
  ListLostEntries(lowest, cut, &history.missing, &history.missingCount);
  return history;
}

std::string MissingText(const FileHistory& history) {
  return MissingText(history.missing, history.missingCount);
}

std::string MissingText(const std::vector<int32_t>& numbers, int32_t missingCount) {
  std::string text;
  for (size_t i = 0; i < numbers.size();) {
    size_t last = i;
    while (last + 1 < numbers.size() && numbers[last + 1] == numbers[last] + 1) ++last;
    if (!text.empty()) text += ", ";
    if (last - i >= 2) {
      text += std::to_string(numbers[i]) + "-" + std::to_string(numbers[last]);
    } else {
      text += std::to_string(numbers[i]);
      if (last > i) text += ", " + std::to_string(numbers[last]);
    }
    i = last + 1;
  }
  if (static_cast<size_t>(missingCount) > numbers.size()) {
    text += " and " + std::to_string(missingCount - static_cast<int32_t>(numbers.size())) + " more";
  }
  return text;
}

}  // namespace tessark
