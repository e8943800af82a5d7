/*
 * Merges shared-log events into per-headline version lists, statuses still waiting for their
 * version, and one tick per category; each Add reports whether the state changed. Add dispatches
 * on the record type. AddVersion keeps each headline's versions sorted by stamp and takes in
 * statuses that arrived before their version, and AddStatus raises a version's best status or
 * parks it in waiting_. Find derives the merged headline from the sorted versions on every call,
 * and the add methods compare Find before and after to fill changed_, which TakeChangedHeadlines
 * drains in sorted order.
 */
#include "sync/shared_state.h"

#include <algorithm>
#include <cassert>

namespace kranter::sync {
namespace {

// Run membership looks at category and text only; status, stamp and restart flag do not count.
bool SameContent(const SharedState::Version& a, const SharedState::Version& b) {
  return a.cat == b.cat && a.text == b.text;
}

}  // namespace

bool SharedState::Add(const ShareRecord& record) {
  switch (record.type) {
    case ShareRecord::Type::kHeadline:
      return AddVersion(record);
    case ShareRecord::Type::kStatus:
      return AddStatus(record.key, record.stamp, record.status);
    case ShareRecord::Type::kTick:
      return AddTick(record);
  }
  return false;
}

bool SharedState::AddVersion(const ShareRecord& r) {
  std::vector<Version>& versions = headlines_[r.key];
  // Versions stay sorted by stamp, oldest first; this one lower_bound gives both the duplicate
  // check and the insertion point that keeps that order, which FindVersion and Find rely on.
  auto at = std::lower_bound(versions.begin(), versions.end(), r.stamp,
                             [](const Version& v, const Stamp& s) { return v.stamp < s; });
  // One stamp is one event: a repeat, or a forgery of it, adds nothing.
  if (at != versions.end() && at->stamp == r.stamp) return false;
  Version v{r.stamp, r.cat, r.text, r.status, r.status, r.restart, false};
  // Statuses that came before this version are folded into its best, keeping the highest, and each
  // one taken lowers waiting_count_ so the kMaxWaiting cap counts only statuses still parked.
  if (auto waiting = waiting_.find(r.key); waiting != waiting_.end()) {
    auto& list = waiting->second;
    for (auto it = list.begin(); it != list.end();) {
      if (it->first == r.stamp) {
        v.best = std::max(v.best, it->second);
        it = list.erase(it);
        --waiting_count_;
      } else {
        ++it;
      }
    }
    if (list.empty()) waiting_.erase(waiting);
  }
  // Comparing the merged value before and after puts nr in changed_ only when what is shown
  // changes; an older version can still change it by lifting the run's status or by breaking the
  // run.
  std::optional<SharedHeadline> before = Find(r.key);
  versions.insert(at, std::move(v));
  // Past kMaxVersions the lowest stamp is dropped, whichever version that is.
  if (versions.size() > kMaxVersions) versions.erase(versions.begin());
  std::optional<SharedHeadline> after = Find(r.key);
  if (!before || before->cat != after->cat || before->text != after->text ||
      before->status != after->status || before->version != after->version) {
    changed_.insert(r.key);
  }
  return true;
}

bool SharedState::AddStatus(int32_t nr, const Stamp& version, ShareStatus status) {
  Version* v = FindVersion(nr, version);
  // An unknown version parks the status in waiting_; once kMaxWaiting are parked, further ones are
  // dropped and report nothing new.
  if (v == nullptr) {
    // Its version comes from a log not read yet: kept until it arrives.
    if (waiting_count_ >= kMaxWaiting) return false;
    auto& list = waiting_[nr];
    // A second status for the same parked version only raises it, since statuses only climb from
    // nieuw to ongelezen to gelezen.
    for (auto& [stamp, best] : list) {
      if (stamp == version) {
        if (status <= best) return false;
        best = status;
        return true;
      }
    }
    list.emplace_back(version, status);
    ++waiting_count_;
    return true;
  }
  // A status never lowers a version; Find cannot be empty below because the version just found
  // belongs to nr.
  if (status <= v->best) return false;
  ShareStatus before = Find(nr)->status;
  v->best = status;
  // Raising a version outside the newest run leaves the merged status, and changed_, as they were.
  if (Find(nr)->status != before) changed_.insert(nr);
  return true;
}

bool SharedState::AddTick(const ShareRecord& r) {
  // Highest stamp wins; a first tick always counts as changed, a later one only when unticked
  // flips, though a higher stamp with the same flag still returns true.
  auto [it, inserted] = ticks_.try_emplace(r.key, Tick{r.stamp, r.unticked});
  if (!inserted) {
    if (r.stamp <= it->second.stamp) return false;
    bool changed = it->second.unticked != r.unticked;
    it->second = Tick{r.stamp, r.unticked};
    if (changed) changed_ticks_.insert(r.key);
    return true;
  }
  changed_ticks_.insert(r.key);
  return true;
}

std::optional<SharedHeadline> SharedState::Find(int32_t nr) const {
  auto it = headlines_.find(nr);
  if (it == headlines_.end() || it->second.empty()) return std::nullopt;
  const std::vector<Version>& versions = it->second;
  const Version& newest = versions.back();
  ShareStatus status = newest.best;
  // Walk back through the run of the newest version.
  for (size_t i = versions.size() - 1; i > 0; --i) {
    if (versions[i].restart || !SameContent(versions[i - 1], newest)) break;
    status = std::max(status, versions[i - 1].best);
  }
  return SharedHeadline{newest.cat, newest.text, status, newest.stamp};
}

const std::vector<SharedState::Version>* SharedState::VersionsOf(int32_t nr) const {
  auto it = headlines_.find(nr);
  return it == headlines_.end() ? nullptr : &it->second;
}

SharedState::Version* SharedState::FindVersion(int32_t nr, const Stamp& stamp) {
  auto it = headlines_.find(nr);
  if (it == headlines_.end()) return nullptr;
  auto& versions = it->second;
  auto at = std::lower_bound(versions.begin(), versions.end(), stamp,
                             [](const Version& v, const Stamp& s) { return v.stamp < s; });
  return at != versions.end() && at->stamp == stamp ? &*at : nullptr;
}

const SharedState::Tick* SharedState::FindTick(int32_t cat) const {
  auto it = ticks_.find(cat);
  return it == ticks_.end() ? nullptr : &it->second;
}

std::vector<int32_t> SharedState::TakeChangedHeadlines() {
  std::vector<int32_t> out(changed_.begin(), changed_.end());
  changed_.clear();
  // Applied in number order: the table then grows the same way everywhere.
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<int32_t> SharedState::TakeChangedTicks() {
  std::vector<int32_t> out(changed_ticks_.begin(), changed_ticks_.end());
  changed_ticks_.clear();
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<int32_t> SharedState::Numbers() const {
  std::vector<int32_t> out;
  out.reserve(headlines_.size());
  for (const auto& [nr, versions] : headlines_) out.push_back(nr);
  return out;
}

}  // namespace kranter::sync
