#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "sync/shared_log.h"

namespace kranter::sync {

/// What the shared events say of one headline: the text and category of its
/// newest version and the status that version has reached.
struct SharedHeadline {
  int32_t cat = 0;
  std::string text;
  ShareStatus status = ShareStatus::kNieuw;
  Stamp version;  ///< the newest version's stamp
};

/// The merge of every event read from a shared folder, as a function of the
/// set of events alone, so that every order of arrival, every repeat and every
/// split gives the same result:
///  - a headline's newest version is the one with the highest stamp;
///  - its run is that version with the versions before it that have the same
///    text and category, back to one with other text or category or one stored
///    again with a restart (its status starting over);
///  - its status is the highest that any version of the run reached:
///    "gelezen" beats "ongelezen" beats "nieuw";
///  - a tick is the one with the highest stamp.
/// One thread.
class SharedState {
 public:
  struct Version {
    Stamp stamp;
    int32_t cat = 0;
    std::string text;
    ShareStatus base = ShareStatus::kNieuw;  ///< stored with
    ShareStatus best = ShareStatus::kNieuw;  ///< base or higher, by statuses
    bool restart = false;
    bool in_own_log = false;  ///< written to (or read from) this installation's log
  };
  struct Tick {
    Stamp stamp;
    bool unticked = false;
  };

  /// Adds one event. True when it told something new (it changed the state).
  bool Add(const ShareRecord& record);

  /// The merged headline `nr`; nullopt when no version of it is known.
  std::optional<SharedHeadline> Find(int32_t nr) const;
  /// The versions of `nr`, oldest first (empty when unknown).
  const std::vector<Version>* VersionsOf(int32_t nr) const;
  Version* FindVersion(int32_t nr, const Stamp& stamp);
  const Tick* FindTick(int32_t cat) const;
  const std::unordered_map<int32_t, Tick>& ticks() const { return ticks_; }

  /// The headlines and categories whose merged value changed since the last
  /// TakeChanged, and forgets them.
  std::vector<int32_t> TakeChangedHeadlines();
  std::vector<int32_t> TakeChangedTicks();
  size_t changed_headlines() const { return changed_.size(); }
  size_t headline_count() const { return headlines_.size(); }
  /// Every headline number known, in no order.
  std::vector<int32_t> Numbers() const;

  /// Statuses held back because their version is not known yet.
  size_t waiting_statuses() const { return waiting_count_; }

  /// At most this many versions are kept per headline (the oldest go).
  static constexpr size_t kMaxVersions = 16;
  /// At most this many statuses wait for their version.
  static constexpr size_t kMaxWaiting = 100000;

 private:
  bool AddVersion(const ShareRecord& r);
  bool AddStatus(int32_t nr, const Stamp& version, ShareStatus status);
  bool AddTick(const ShareRecord& r);

  std::unordered_map<int32_t, std::vector<Version>> headlines_;
  std::unordered_map<int32_t, std::vector<std::pair<Stamp, ShareStatus>>> waiting_;
  size_t waiting_count_ = 0;
  std::unordered_map<int32_t, Tick> ticks_;
  std::unordered_set<int32_t> changed_;
  std::unordered_set<int32_t> changed_ticks_;
};

}  // namespace kranter::sync
