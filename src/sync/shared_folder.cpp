/*
 * Keeps the headline table and the category ticks in step with a folder shared by several
 * installations, where each one appends records to a log of its own and reads every other log.
 * SetFolder checks the folder, settles this installation's id and creates its log. Step is then
 * called again and again: it reads every log into state_ in byte-budgeted chunks, offers each
 * table row to the folder, and from then on reads new records and merges them into the tables a
 * budget of rows at a time. NoteChangedRows and NoteTicks queue local changes in outbox_, which
 * Flush appends to the own log or rewrites compactly. synced_ and synced_ticks_ hold what each row
 * and tick was last brought to, so a merged value is not sent back as a local change.
 */
#include "sync/shared_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>

#include "base/error.h"
#include "base/file_ops.h"
#include "store/layouts.h"

namespace kranter::sync {
namespace {

// The headline record that stores `v`, a version of headline `nr`, as it was stored.
ShareRecord VersionRecord(int32_t nr, const SharedState::Version& v) {
  ShareRecord r;
  r.type = ShareRecord::Type::kHeadline;
  r.key = nr;
  r.cat = v.cat;
  r.text = v.text;
  // The version's base status, not its best: CompactBytes follows this record with a separate
  // status record when the best is higher.
  r.status = v.base;
  r.restart = v.restart;
  r.stamp = v.stamp;
  return r;
}

// The record that brings headline `nr`'s version `version` to `status`.
ShareRecord StatusRecord(int32_t nr, ShareStatus status, const Stamp& version) {
  ShareRecord r;
  r.type = ShareRecord::Type::kStatus;
  r.key = nr;
  r.status = status;
  // The stamp of the version being raised, not a new one, so the record names which version of the
  // headline it applies to.
  r.stamp = version;
  return r;
}

// The record of category `cat`'s tick.
ShareRecord TickRecord(int32_t cat, bool unticked, const Stamp& stamp) {
  ShareRecord r;
  r.type = ShareRecord::Type::kTick;
  r.key = cat;
  r.unticked = unticked;
  r.stamp = stamp;
  return r;
}

// Appended to data_dir_ with no separator (see LoadOrMakeId), so data_dir_ is expected to end in
// one.
constexpr const char kIdFile[] = "Kranter_sync.id";
// ReadLog reads min(rest of file, max(min(budget, kChunk), kMinChunk)). A budget of 10 KiB still
// reads 64 KiB, and a budget of 5 MiB reads 1 MiB; the budget is then clamped at zero.
constexpr size_t kChunk = 1 << 20;      // read at most this much of a log at a time
constexpr size_t kMinChunk = 64 << 10;  // ... and at least this, so that every record fits
// Flush measures the live content only once the own log exceeds twice the last measured live size
// plus this.
constexpr uint64_t kCompactSlack = 1 << 20;

uint64_t RandomId() {
  // Zero is never returned: LoadOrMakeId rejects a stored id of zero, so it cannot stand for an
  // id.
  std::random_device random;
  uint64_t id = 0;
  while (id == 0) id = (uint64_t{random()} << 32) ^ random();
  return id;
}

std::string Hex16(uint64_t v) {
  // Always 16 lower-case hex digits, zero-padded; LoadOrMakeId relies on that length and compares
  // the place text in this form.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
  return text;
}

std::string ReadSmallFile(const std::string& path) {
  // A file that cannot be opened yields an empty string, which makes LoadOrMakeId's parse fail and
  // PlaceHash hash only the separator and the directory.
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Where this id belongs: the machine and the data directory. A data directory
// copied to another computer, or beside itself, then makes an id of its own,
// so two installations never write one file.
uint64_t PlaceHash(const std::string& data_dir) {
  return ContentHash(ReadSmallFile("/etc/machine-id") + "\n" + data_dir);
}

std::string TimeText(int64_t ns) {
  // Nanoseconds since the epoch, shown as day-month-year hour:minute in local time for StatusLine.
  std::time_t seconds = static_cast<std::time_t>(ns / 1000000000);
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[32];
  std::strftime(text, sizeof text, "%d-%m-%Y %H:%M", &local);
  return text;
}

// Closes the descriptor on every way out of its scope, including the early returns of ReadLog and
// the throws of Flush.
struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

/// What this installation knows of one log in the folder.
struct SharedFolder::Log {
  // The file name in the folder; ReadLog joins it to folder_.
  std::string name;
  uint64_t id = 0;
  bool own = false;
  bool header_ok = false;
  uint64_t generation = 0;
  // Where the next unscanned record starts. It only ever advances to the end of a whole record,
  // and it goes back to the header's end when the log was rewritten or cut.
  uint64_t offset = 0;
  // size_seen and mtime_ns come from the last fstat and let ReadLog skip a log that is unchanged
  // and fully read.
  uint64_t size_seen = 0;
  int64_t mtime_ns = 0;
  int64_t written_ns = 0;  // when it last grew
  std::string refused;     // the last reason it was skipped whole, told once
};

// clock_ is built from wall_ms; ReadLog feeds it every record's time before local stamps are taken
// from it.
SharedFolder::SharedFolder(Table& nieuws, Table& voorkeuren, Usettings& settings, std::string data_dir,
                           Report report, std::function<int64_t()> wall_ms)
    : nieuws_(nieuws),
      voorkeuren_(voorkeuren),
      settings_(settings),
      data_dir_(std::move(data_dir)),
      report_(std::move(report)),
      clock_(std::move(wall_ms)) {}

SharedFolder::~SharedFolder() = default;

std::string SharedFolder::OwnLogPath() const { return folder_ + "/" + ShareLogName(id_); }

void SharedFolder::Stop() {
  // Clears every piece of per-folder state and returns to idle; id_ and history_time_ are kept
  // until the next SetFolder sets them.
  folder_.clear();
  phase_ = Phase::kIdle;
  state_ = SharedState();
  logs_.clear();
  synced_.clear();
  synced_ticks_.clear();
  apply_queue_.clear();
  apply_at_ = compare_at_ = 0;
  noted_while_loading_.clear();
  ticks_noted_while_loading_ = false;
  outbox_.clear();
  own_size_ = live_size_ = 0;
  rewrite_own_ = false;
  write_error_.clear();
}

// Returns "" on success or a message for the user. The id file holds "<id> <place>" in Hex16 form.
std::string SharedFolder::LoadOrMakeId() {
  const std::string path = data_dir_ + kIdFile;
  const uint64_t place = PlaceHash(data_dir_);
  std::istringstream in(ReadSmallFile(path));
  std::string id_text, place_text;
  // The stored id is reused only when the file names this machine and data directory; a copied
  // directory fails this test and gets a fresh id.
  if (in >> id_text >> place_text && id_text.size() == 16 && place_text == Hex16(place)) {
    uint64_t id = 0;
    // The id text is parsed through ShareLogId, as if it were a log name.
    if (ShareLogId(id_text + ".kranter", id) && id != 0) {
      id_ = id;
      return "";
    }
  }
  // When the save below fails, id_ still holds this new id, but SetFolder returns the message and
  // leaves folder_ empty.
  id_ = RandomId();
  try {
    std::string bytes = Hex16(id_) + " " + Hex16(place) + "\n";
    SaveFileAtomically(FileOps::System(), path, 0644, [&](ByteSink& sink) { sink.Put(bytes); });
  } catch (const KranterError& e) {
    return std::string("Kranter kan zijn eigen kenmerk niet bewaren: ") + e.what();
  }
  return "";
}

std::string SharedFolder::SetFolder(const std::string& folder) {
  // Setting the same folder again keeps the running state. Any other value, including empty (which
  // turns sharing off), starts over through Stop.
  if (folder == folder_) return "";
  Stop();
  if (folder.empty()) return "";
  if (folder[0] != '/') return "Geef de volledige plaats van de map op (beginnend met /).";
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return "Deze map bestaat niet.";
  if (!S_ISDIR(st.st_mode)) return "Dit is geen map.";
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return "Kranter mag in deze map niet schrijven.";
  if (std::string why = LoadOrMakeId(); !why.empty()) return why;
  folder_ = folder;
  const std::string own = OwnLogPath();
  struct stat own_st {};
  // lstat, so a symbolic link or a directory under the own log's name is refused instead of being
  // followed.
  if (::lstat(own.c_str(), &own_st) == 0 && !S_ISREG(own_st.st_mode)) {
    folder_.clear();
    return "In de map staat iets anders onder de naam " + ShareLogName(id_) + ".";
  }
  // Only a missing own log is created, holding just a header. An existing one keeps own_size_ at
  // zero until ReadLog reads it during loading.
  if (::lstat(own.c_str(), &own_st) != 0) {
    try {
      std::string header = EncodeShareHeader({kShareLogVersion, id_, RandomId()});
      SaveFileAtomically(FileOps::System(), own, 0644, [&](ByteSink& sink) { sink.Put(header); });
      own_size_ = live_size_ = header.size();
    } catch (const KranterError&) {
      folder_.clear();
      return "Kranter kan in deze map niet schrijven.";
    }
  }
  // The own log is added to logs_ here. ListLogs skips its id, so it is the only entry with `own`
  // set.
  auto log = std::make_unique<Log>();
  log->name = ShareLogName(id_);
  log->id = id_;
  log->own = true;
  logs_.push_back(std::move(log));
  // Rows offered from the history come before anything stored from now on.
  history_time_ = static_cast<uint64_t>(std::time(nullptr));
  phase_ = Phase::kLoading;
  return "";
}

void SharedFolder::Refuse(Log& log, const std::string& why, bool once) {
  // With `once`, a reason repeated for the same log is reported a single time; ReadLog clears
  // `refused` after a good header, so the reason is told again if it comes back.
  if (once) {
    if (log.refused == why) return;
    log.refused = why;
  }
  if (report_) report_("synchronisatie: " + log.name + ": " + why);
}

void SharedFolder::ListLogs() {
  DIR* dir = ::opendir(folder_.c_str());
  if (dir == nullptr) return;
  while (dirent* entry = ::readdir(dir)) {
    uint64_t id = 0;
    // Names ShareLogId does not accept and this installation's own log are skipped. Entries are
    // only ever added, so a removed file stays listed and simply fails to open.
    if (!ShareLogId(entry->d_name, id) || id == id_) continue;
    bool known = std::any_of(logs_.begin(), logs_.end(), [&](const auto& log) { return log->id == id; });
    if (known) continue;
    auto log = std::make_unique<Log>();
    log->name = entry->d_name;
    log->id = id;
    logs_.push_back(std::move(log));
  }
  ::closedir(dir);
}

// True when the budget ran out while bytes may be left, which tells Step to call again.
bool SharedFolder::ReadLogs(size_t& budget) {
  bool more = false;
  for (auto& log : logs_) {
    // The own log is read once, at start; later it only grows by what this installation wrote.
    if (log->own && phase_ != Phase::kLoading) continue;
    if (budget == 0) return true;
    more = ReadLog(*log, budget) || more;
  }
  return more;
}

bool SharedFolder::ReadLog(Log& log, size_t& budget) {
  const std::string path = folder_ + "/" + log.name;
  // O_NOFOLLOW makes a symbolic link fail with ELOOP. O_NONBLOCK keeps the open from waiting on a
  // FIFO, which the S_ISREG test below then refuses.
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP) Refuse(log, "is een symbolische koppeling; die volgt Kranter niet", true);
    return false;
  }
  FdCloser closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) {
    Refuse(log, "is geen gewoon bestand; overgeslagen", true);
    return false;
  }
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  const int64_t mtime = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
  // A log with a good header, the same size and mtime, and fully scanned costs only the fstat.
  if (log.header_ok && size == log.size_seen && mtime == log.mtime_ns && log.offset == size) return false;
  // written_ns moves only when the file changed, so StatusLine shows when a peer last wrote, not
  // when it was last read.
  if (size != log.size_seen || mtime != log.mtime_ns) log.written_ns = mtime;
  log.size_seen = size;
  log.mtime_ns = mtime;
  std::string bytes;
  // A header shorter than its fixed size is taken as still being written, and the log is looked at
  // again on a later call.
  if (size < kShareHeaderSize) return false;  // still being written
  ShareHeader header;
  if (!PreadExactly(fd, 0, kShareHeaderSize, bytes) || !DecodeShareHeader(bytes, header)) {
    Refuse(log, "geen geldige kop; overgeslagen", true);
    return false;
  }
  if (header.version > kShareLogVersion) {
    Refuse(log, "nieuwere versie " + std::to_string(header.version) + " van het formaat; overgeslagen", true);
    return false;
  }
  if (header.id != log.id) {
    Refuse(log, "de kop noemt een andere installatie; overgeslagen", true);
    return false;
  }
  // Rewritten compactly since, or cut: read again from the start; every event
  // it still holds is one already known, and adds nothing.
  if (!log.header_ok || header.generation != log.generation || size < log.offset) {
    log.header_ok = true;
    log.generation = header.generation;
    log.offset = kShareHeaderSize;
  }
  log.refused.clear();
  while (log.offset < size && budget > 0) {
    size_t n = static_cast<size_t>(
        std::min<uint64_t>(size - log.offset, std::max(std::min(budget, kChunk), kMinChunk)));
    if (!PreadExactly(fd, log.offset, n, bytes)) return false;
    ShareScan scan;
    ScanShareRecords(bytes, log.offset, log.offset + n == size, scan);
    for (const std::string& why : scan.refused) Refuse(log, why, false);
    for (ShareRecord& record : scan.records) {
      clock_.Observe(record.stamp.time);
      const bool headline = record.type == ShareRecord::Type::kHeadline;
      const int32_t nr = record.key;
      // nr and stamp are copied before state_.Add, so the lookup after it uses the values as read,
      // whatever Add does with the record.
      const Stamp stamp = record.stamp;
      state_.Add(record);
      if (log.own && headline) {
        // Versions read from the own log are marked, so PublishVersionOf does not append them
        // again and CompactBytes keeps them.
        if (SharedState::Version* v = state_.FindVersion(nr, stamp)) v->in_own_log = true;
      }
    }
    // scan.offset is the end of the last whole record. For example, a 64 KiB chunk whose last
    // record is cut at 60 KiB uses 60 KiB, and the rest is read again in the next chunk.
    const uint64_t used = scan.offset - log.offset;
    budget -= std::min<uint64_t>(budget, used);
    log.offset = scan.offset;
    if (used == 0) break;  // a record cut short at the end: it waits until it is whole
  }
  if (log.own) {
    own_size_ = size;
    // A torn record at the end of the own log (a kill during an append) must
    // not stay in front of the next one.
    if (log.offset < size && budget > 0) rewrite_own_ = true;
  }
  // A log stuck on a partial record returns false here, so it does not keep Step reporting more
  // work.
  return log.offset < size && budget == 0;
}

SharedFolder::Row SharedFolder::ReadRow(const RowSnapshot& rows, size_t row) const {
  // Read from a snapshot: the table's current row, which the lists rely on, stays.
  Row r;
  // Field positions are looked up on every call.
  std::optional<int32_t> nr = rows.IntAt(row, nieuws_.FieldIndexOf(layout::kNr));
  std::optional<int32_t> cat = rows.IntAt(row, nieuws_.FieldIndexOf(layout::kCat));
  // The row stays invalid, and NoteRow ignores it, when the number or category is null, the
  // category lies outside 0..999, or the status text is not a share status.
  if (!nr || !cat || *cat < 0 || *cat > 999) return r;
  if (!ShareStatusOf(rows.TextAt(row, nieuws_.FieldIndexOf(layout::kStatus)), r.status)) return r;
  r.nr = *nr;
  r.cat = *cat;
  r.text = std::string(rows.TextAt(row, nieuws_.FieldIndexOf(layout::kOnderwerp)));
  r.valid = true;
  return r;
}

void SharedFolder::Publish(const ShareRecord& record) {
  const bool headline = record.type == ShareRecord::Type::kHeadline;
  // The record goes to the outbox for Flush and into state_ at once, so later comparisons already
  // see the local change.
  outbox_ += EncodeShareRecord(record);
  const int32_t key = record.key;
  const Stamp stamp = record.stamp;
  state_.Add(record);
  if (headline) {
    if (SharedState::Version* v = state_.FindVersion(key, stamp)) v->in_own_log = true;
  }
}

void SharedFolder::PublishVersionOf(int32_t nr, const Stamp& version) {
  SharedState::Version* v = state_.FindVersion(nr, version);
  // Before a status record that names another log's version, that version is copied into the own
  // log. The status then refers to a version the own log holds too, and CompactBytes keeps it.
  if (v == nullptr || v->in_own_log) return;
  outbox_ += EncodeShareRecord(VersionRecord(nr, *v));
  v->in_own_log = true;
}

void SharedFolder::NoteRow(const Row& row, bool offering) {
  if (!row.valid) return;
  // Cases: the text or category differs, the status rose, or the status fell. Each case that
  // publishes, and the case where row and folder agree, ends by recording what the row was brought
  // to. The early returns leave synced_ as it was.
  const std::optional<SharedHeadline> h = state_.Find(row.nr);
  auto synced = synced_.find(row.nr);
  ShareRecord r;
  r.key = row.nr;
  if (!h || h->cat != row.cat || h->text != row.text) {
    if (h) {
      // At start the folder's version wins; later, a row still at the version
      // it was last brought to has not changed here: the folder moved on.
      if (offering) return;
      if (synced != synced_.end()) {
        const SharedState::Version* at = state_.FindVersion(row.nr, synced->second.version);
        // The row still matches the version it was last brought to, so the local row is stale and
        // ApplyOne will bring it forward.
        if (at != nullptr && at->cat == row.cat && at->text == row.text) return;
      }
    }
    r.type = ShareRecord::Type::kHeadline;
    r.cat = row.cat;
    r.text = row.text;
    r.status = row.status;
    // Offered history is stamped with history_time_, taken when the folder was set, so it loses to
    // anything stored afterwards.
    r.stamp = {offering ? history_time_ : clock_.Now(), id_};
    Publish(r);
  } else if (row.status > h->status) {
    PublishVersionOf(row.nr, h->version);
    Publish(StatusRecord(row.nr, row.status, h->version));
  } else if (row.status < h->status) {
    // Lower than the folder: stored again here (its status starting over) only
    // when it is lower than what this row was last brought to.
    if (offering || synced == synced_.end() || synced->second.version != h->version ||
        row.status >= synced->second.status) {
      return;
    }
    r.type = ShareRecord::Type::kHeadline;
    r.cat = row.cat;
    r.text = row.text;
    r.status = row.status;
    r.restart = true;
    r.stamp = {clock_.Now(), id_};
    Publish(r);
  }
  const std::optional<SharedHeadline> now = state_.Find(row.nr);
  // `now` is present here: either h existed, or a headline was just published.
  synced_[row.nr] = {now->version, row.status};
}

void SharedFolder::NoteChangedRows() {
  if (!sharing() || !nieuws_.active()) return;
  // ChangedRows is not checkpointed here, so the same rows may be noted again later; noting a row
  // that is already in step publishes nothing.
  std::vector<uint32_t> rows = nieuws_.ChangedRows();
  if (rows.empty()) return;
  if (phase_ != Phase::kRunning) {
    // Queued rows may repeat. CompareRows sorts this list for its search, and Step notes each row
    // again when comparing ends.
    noted_while_loading_.insert(noted_while_loading_.end(), rows.begin(), rows.end());
    return;
  }
  std::shared_ptr<const RowSnapshot> snapshot = nieuws_.Snapshot();
  for (uint32_t row : rows) NoteRow(ReadRow(*snapshot, row), false);
}

void SharedFolder::NoteTicks() { NoteTicks(false); }

void SharedFolder::NoteTicks(bool offering) {
  if (!sharing()) return;
  if (phase_ != Phase::kRunning && !offering) {
    ticks_noted_while_loading_ = true;
    return;
  }
  // Every category from 0 to 999 is checked, matching the range ReadRow accepts.
  for (int32_t cat = 0; cat <= 999; ++cat) {
    const std::string key = "cat" + std::to_string(cat);
    bool unticked = false;
    try {
      if (settings_.GetSetting(key).empty()) continue;
      unticked = settings_.IsCategoryUnticked(cat);
    } catch (const KranterError&) {
      continue;  // a hand-edited value that is no number is not shared
    }
    const SharedState::Tick* tick = state_.FindTick(cat);
    if (tick != nullptr && tick->unticked == unticked) {
      // Folder and setting agree, so only the sync point is recorded.
      synced_ticks_[cat] = unticked;
      continue;
    }
    if (tick != nullptr) {
      // Changed here only when the setting was in step with the folder before.
      auto synced = synced_ticks_.find(cat);
      // A setting that differs from the folder's tick is published only when it was in step with
      // that tick before, meaning the change was made here. At start, or without a sync point, the
      // folder's tick wins and ApplyTick brings it in.
      if (offering || synced == synced_ticks_.end() || synced->second != tick->unticked) continue;
    }
    Publish(TickRecord(cat, unticked, {offering ? history_time_ : clock_.Now(), id_}));
    synced_ticks_[cat] = unticked;
  }
}

bool SharedFolder::CompareRows(size_t& budget) {
  // The snapshot is taken on each call, and a row costs one unit of budget.
  std::shared_ptr<const RowSnapshot> snapshot = nieuws_.Snapshot();
  const size_t total = snapshot->row_count();
  // Re-sorted on each call, since NoteChangedRows may still have added rows during loading.
  std::sort(noted_while_loading_.begin(), noted_while_loading_.end());
  while (compare_at_ < total && budget > 0) {
    const size_t row = compare_at_++;
    --budget;
    // Rows changed here while the folder was read are this run's own news.
    bool local = std::binary_search(noted_while_loading_.begin(), noted_while_loading_.end(), row);
    // Rows not edited locally are offered as history, so for them the folder's version wins.
    NoteRow(ReadRow(*snapshot, row), !local);
  }
  return compare_at_ < total;
}

void SharedFolder::CountNew(int32_t cat, bool read) {
  // Locate makes the counter row current, which Edit and SetField then change; a null count starts
  // at 1.
  if (voorkeuren_.Locate(layout::kCat, cat)) {
    const Value aantal = voorkeuren_.FieldByName(layout::kAantal);
    const Value gelezen = voorkeuren_.FieldByName(layout::kGelezen);
    voorkeuren_.Edit();
    voorkeuren_.SetField(layout::kAantal, aantal.is_int() ? aantal.AsInt() + 1 : 1);
    if (read) voorkeuren_.SetField(layout::kGelezen, gelezen.is_int() ? gelezen.AsInt() + 1 : 1);
  } else {
    voorkeuren_.Append();
    voorkeuren_.SetField(layout::kCat, cat);
    voorkeuren_.SetField(layout::kAantal, 1);
    voorkeuren_.SetField(layout::kGelezen, read ? 1 : 0);
  }
  voorkeuren_.Post();
}

void SharedFolder::CountRead(int32_t cat) {
  // As opening it here: no counter row, no count.
  if (!voorkeuren_.Locate(layout::kCat, cat)) return;
  const Value gelezen = voorkeuren_.FieldByName(layout::kGelezen);
  voorkeuren_.Edit();
  voorkeuren_.SetField(layout::kGelezen, gelezen.is_int() ? gelezen.AsInt() + 1 : 1);
  voorkeuren_.Post();
}

// Brings the table row for `nr` to the folder's headline and returns whether the table changed. It
// relies on ApplyMerge having turned the filter off, so that Locate can find any row.
bool SharedFolder::ApplyOne(int32_t nr) {
  const std::optional<SharedHeadline> h = state_.Find(nr);
  if (!h) return false;
  const char* status = ShareStatusText(h->status);
  const bool read = h->status == ShareStatus::kGelezen;
  bool changed = false;
  if (!nieuws_.Locate(layout::kNr, nr)) {
    nieuws_.Append();
    nieuws_.SetField(layout::kNr, nr);
    nieuws_.SetField(layout::kCat, h->cat);
    nieuws_.SetField(layout::kOnderwerp, h->text);
    nieuws_.SetField(layout::kStatus, status);
    nieuws_.Post();
    // An appended headline counts as new for its category, and also as read when the folder has it
    // read.
    CountNew(h->cat, read);
    changed = true;
  } else {
    const Value cat = nieuws_.FieldByName(layout::kCat);
    const Value text = nieuws_.FieldByName(layout::kOnderwerp);
    const Value was = nieuws_.FieldByName(layout::kStatus);
    const bool was_read = was.is_text() && was.AsText() == layout::kStatusGelezen;
    if (cat != Value(h->cat) || text != Value(h->text) || was != Value(status)) {
      nieuws_.Edit();
      nieuws_.SetField(layout::kCat, h->cat);
      nieuws_.SetField(layout::kOnderwerp, h->text);
      nieuws_.SetField(layout::kStatus, status);
      nieuws_.Post();
      // The read counter moves only when the row turns read here, not when an already read row is
      // rewritten.
      if (read && !was_read) CountRead(h->cat);
      changed = true;
    }
  }
  // The sync point is recorded even when nothing changed, so NoteRow later treats this row as in
  // step with the folder and does not send it back.
  synced_[nr] = {h->version, h->status};
  return changed;
}

void SharedFolder::ApplyTick(int32_t cat, Changes& changes) {
  const SharedState::Tick* tick = state_.FindTick(cat);
  if (tick == nullptr) return;
  // Set to the opposite of the folder's tick, so the setting is written whenever the stored value
  // is not a number.
  bool unticked = !tick->unticked;
  try {
    unticked = settings_.IsCategoryUnticked(cat);
  } catch (const KranterError&) {
    unticked = !tick->unticked;  // a value that is no number: the folder's replaces it
  }
  // An empty setting is written as well, so the category ends up with an explicit value.
  if (unticked != tick->unticked || settings_.GetSetting("cat" + std::to_string(cat)).empty()) {
    settings_.SetCategoryUnticked(cat, tick->unticked);
    changes.ticks = true;
  }
  synced_ticks_[cat] = tick->unticked;
}

bool SharedFolder::ApplyMerge(size_t& budget, Changes& changes) {
  if (apply_at_ >= apply_queue_.size()) return false;
  // The lists keep their filter; the merge looks at every row.
  const std::string filter = nieuws_.filter_text();
  const bool filtered = nieuws_.filtered();
  nieuws_.SetFiltered(false);
  while (apply_at_ < apply_queue_.size() && budget > 0) {
    --budget;
    // One unit of row budget per queued headline, whether or not the table changed.
    if (ApplyOne(apply_queue_[apply_at_++])) changes.headlines = true;
  }
  // Both tables are committed once per batch, not per row.
  nieuws_.Commit();
  voorkeuren_.Commit();
  nieuws_.SetFilterText(filter);
  nieuws_.SetFiltered(filtered);
  return apply_at_ < apply_queue_.size();
}

SharedFolder::Changes SharedFolder::Step(size_t byte_budget, size_t row_budget) {
  Changes changes;
  if (!sharing() || !nieuws_.active()) return changes;
  switch (phase_) {
    case Phase::kIdle:
      return changes;
    case Phase::kLoading:
      // ListLogs runs on each loading step, so a log that appears during loading is read too.
      ListLogs();
      changes.more = true;
      if (ReadLogs(byte_budget)) return changes;
      phase_ = Phase::kComparing;
      compare_at_ = 0;
      return changes;
    case Phase::kComparing: {
      changes.more = true;
      if (CompareRows(row_budget)) return changes;
      // What changed here while the folder was read, then the ticks.
      std::shared_ptr<const RowSnapshot> snapshot = nieuws_.Snapshot();
      for (uint32_t row : noted_while_loading_) {
        if (row < snapshot->row_count()) NoteRow(ReadRow(*snapshot, row), false);
      }
      snapshot.reset();
      noted_while_loading_.clear();
      // The ticks are offered while the phase is still comparing; `offering` lets NoteTicks run
      // anyway.
      NoteTicks(true);
      // Running is set first so the second NoteTicks publishes changes made during loading instead
      // of only flagging them again.
      phase_ = Phase::kRunning;
      if (ticks_noted_while_loading_) NoteTicks(false);
      ticks_noted_while_loading_ = false;
      // Every headline loaded from the folder is queued, and ApplyMerge brings the table to them
      // over the following steps.
      apply_queue_ = state_.TakeChangedHeadlines();
      apply_at_ = 0;
      for (int32_t cat : state_.TakeChangedTicks()) ApplyTick(cat, changes);
      return changes;
    }
    case Phase::kRunning:
      break;
  }
  // New records are read only after the current queue is drained, so one merge batch never mixes
  // two reads.
  if (apply_at_ >= apply_queue_.size()) {
    ListLogs();
    changes.more = ReadLogs(byte_budget);
    apply_queue_ = state_.TakeChangedHeadlines();
    apply_at_ = 0;
    for (int32_t cat : state_.TakeChangedTicks()) ApplyTick(cat, changes);
  }
  if (ApplyMerge(row_budget, changes)) changes.more = true;
  return changes;
}

void SharedFolder::Flush() {
  if (!sharing() || phase_ != Phase::kRunning) return;
  try {
    // A possibly torn tail is replaced by rewriting the whole log. The outbox is not lost, since
    // its records are already in state_.
    if (rewrite_own_) {
      Compact(CompactBytes());
      return;
    }
    if (own_size_ > 2 * live_size_ + kCompactSlack) {
      // Measured only now and then: the log is rewritten when it holds twice
      // its live content, else the live size is known until it doubles again.
      std::string bytes = CompactBytes();
      // For example, with live_size_ 1 MiB and the log at 3.5 MiB, CompactBytes is measured. If it
      // gives 1.2 MiB, then 3.4 MiB is below 3.5 MiB and the log is rewritten; otherwise only
      // live_size_ is updated.
      if (2 * bytes.size() + kCompactSlack < own_size_) {
        Compact(std::move(bytes));
        return;
      }
      live_size_ = bytes.size();
    }
    if (outbox_.empty()) return;
    const std::string path = OwnLogPath();
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      if (errno != ENOENT) throw KranterError(path + ": " + std::strerror(errno));
      // If the own log was removed from the folder, it is written anew from state_.
      Compact(CompactBytes());  // gone from the folder: written anew from what is known
      return;
    }
    FdCloser closer{fd};
    std::string_view rest = outbox_;
    while (!rest.empty()) {
      ssize_t n = ::write(fd, rest.data(), rest.size());
      // A write cut by a signal is retried. A partial write continues with the rest, and a write
      // of zero bytes is reported as a full disk.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        rewrite_own_ = true;  // a torn record may be left: the log is written anew next time
        throw KranterError(path + ": " + std::strerror(n == 0 ? ENOSPC : errno));
      }
      rest.remove_prefix(static_cast<size_t>(n));
    }
    if (::fsync(fd) != 0) {
      rewrite_own_ = true;
      throw KranterError(path + ": " + std::strerror(errno));
    }
    // The outbox is cleared only after fsync. After a failure it stays, and the next Flush
    // rewrites the log.
    own_size_ += outbox_.size();
    outbox_.clear();
    write_error_.clear();
  } catch (const KranterError& e) {
    // The failure is kept for StatusLine and passed on to the caller.
    write_error_ = e.what();
    throw;
  }
}

std::string SharedFolder::CompactBytes() const {
  // A fresh random generation in the header makes every reader scan the rewritten log from the
  // start.
  std::string out = EncodeShareHeader({kShareLogVersion, id_, RandomId()});
  std::vector<int32_t> numbers = state_.Numbers();
  std::sort(numbers.begin(), numbers.end());
  for (int32_t nr : numbers) {
    const std::vector<SharedState::Version>& versions = *state_.VersionsOf(nr);
    // The newest version's run, and the version before it that ends the run.
    size_t from = versions.size() - 1;
    while (from > 0 && !versions[from].restart && versions[from - 1].cat == versions.back().cat &&
           versions[from - 1].text == versions.back().text) {
      --from;
    }
    if (from > 0) --from;
    for (size_t i = from; i < versions.size(); ++i) {
      const SharedState::Version& v = versions[i];
      // Only versions this installation stored or copied are written; the others stay in the logs
      // they came from.
      if (!v.in_own_log) continue;
      out += EncodeShareRecord(VersionRecord(nr, v));
      if (v.best > v.base) out += EncodeShareRecord(StatusRecord(nr, v.best, v.stamp));
    }
  }
  std::vector<std::pair<int32_t, SharedState::Tick>> ticks(state_.ticks().begin(), state_.ticks().end());
  std::sort(ticks.begin(), ticks.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // Every tick in the state is written with its own stamp, whichever log it came from.
  for (const auto& [cat, tick] : ticks) out += EncodeShareRecord(TickRecord(cat, tick.unticked, tick.stamp));
  return out;
}

void SharedFolder::Compact(std::string bytes) {
  // Written beside and renamed over: a sync engine never sees a half-written log.
  SaveFileAtomically(FileOps::System(), OwnLogPath(), 0644, [&](ByteSink& sink) { sink.Put(bytes); });
  own_size_ = live_size_ = bytes.size();
  outbox_.clear();
  rewrite_own_ = false;
  write_error_.clear();
}

std::string SharedFolder::StatusLine() const {
  if (!sharing()) return "";
  // A write error is shown before anything else until a later write or rewrite succeeds.
  if (!write_error_.empty()) return "Schrijven in de map mislukt: " + write_error_;
  std::string line = loading() ? "Synchronisatie: de map wordt ingelezen." : "Synchronisatie werkt.";
  std::string peers;
  for (const auto& log : logs_) {
    // Peers whose header was never read as valid are not shown.
    if (log->own || !log->header_ok) continue;
    peers += (peers.empty() ? " Laatst geschreven door " : "; ") + Hex16(log->id) + " op " +
             TimeText(log->written_ns);
  }
  return line + (peers.empty() ? " Nog geen andere computer in deze map." : peers + ".");
}

}  // namespace kranter::sync
