/*
 * Stores and reloads the record of which files a local folder and a server folder last had alike,
 * and derives the next record after a run. All records sit in one JSON array in one file, with one
 * object per server holding a "files" list. Each entry is [absolute local path, absolute server
 * path, [size, date, precision] here, the same there]. Loading keeps only the entries strictly
 * below both roots of the pair and strips the roots from them. Saving replaces that server's
 * entries below the pair with the baseline, keeps all others, and shares one mutex with loading;
 * NextSyncBaseline works on the walked trees alone.
 */
#include "ftp/rules/SyncRecords.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <mutex>

namespace {

// Held for the whole read in LoadSyncBaseline and for the whole read-modify-write in
// SaveSyncBaseline, so a load never sees a half-replaced list and two saves in this process cannot
// drop each other's entries.
std::mutex g_mutex;  // a load on the engine's worker may meet a save on the window's thread

// Records are kept by absolute paths, one list per server, so that a
// synchronisation of a folder below an earlier one's finds its files, and
// the earlier one later sees what the other did.
bool UnderBoth(const QString& local, const QString& server, const SyncPair& pair) {
  // The roots themselves are excluded, so an entry must name something below both. Because the
  // roots end in "/", a local path "/data/site/a/x" is under the root "/data/site/" but
  // "/data/sites/x" is not.
  return local.startsWith(pair.localRoot) && server.startsWith(pair.serverRoot) && local != pair.localRoot &&
         server != pair.serverRoot;
}

// One side as [size, date, precision].
QJsonArray SideToJson(const CompareEntry& e) {
  // Size and date are stored as strings so that 64-bit values survive JSON numbers, which are
  // doubles; precision is stored as its enum's integer.
  return QJsonArray{QString::number(e.size), QString::number(e.date), static_cast<int>(e.precision)};
}

// Fails on a wrong length, on a size or date that is not a decimal integer string, or on a
// precision outside 0 to Days. A damaged entry is then skipped rather than read as zero; `e` may
// already be partly written when this fails.
bool SideFromJson(const QJsonArray& a, CompareEntry& e) {
  if (a.size() != 3) return false;
  bool sizeOk = false;
  bool dateOk = false;
  e.size = a[0].toString().toLongLong(&sizeOk);
  e.date = a[1].toString().toLongLong(&dateOk);
  const int precision = a[2].toInt(-1);
  if (!sizeOk || !dateOk || precision < 0 || precision > static_cast<int>(DatePrecision::Days)) return false;
  e.precision = static_cast<DatePrecision>(precision);
  return true;
}

// A missing or unreadable file, invalid JSON and a top-level object all give an empty array, so a
// load finds nothing and a save starts fresh.
QJsonArray LoadAll(const QString& file) {
  QFile in(file);
  if (!in.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(in.readAll()).array();
}

}  // namespace

SyncBaseline NextSyncBaseline(const QVector<CompareEntry>& here, const QVector<SyncServerEntry>& there,
                              bool encrypting, const SyncBaseline& last, const QVector<SyncAction>& arrived,
                              bool keepTimes) {
  QHash<QString, int> hereIndex;
  hereIndex.reserve(here.size());
  for (int i = 0; i < here.size(); ++i) {
    // The first local entry of a path wins and folders are not indexed, so folders never get a
    // record.
    if (!here[i].folder && !hereIndex.contains(here[i].path)) hereIndex.insert(here[i].path, i);
  }
  QHash<QString, int> thereIndex;  // by the real server path
  thereIndex.reserve(there.size());
  for (int i = 0; i < there.size(); ++i) {
    // Keyed by the real server path (".aes" kept), which is how download actions name their source
    // below; a later duplicate here overwrites an earlier one.
    if (!there[i].entry.folder) thereIndex.insert(there[i].entry.path, i);
  }
  SyncBaseline next;
  next.reserve(hereIndex.size());
  for (const SyncServerEntry& server : there) {
    if (server.entry.folder) continue;
    // The real server path becomes the local relative path it is compared under, which is also the
    // baseline's key.
    const QString path = ComparedServerName(server.entry.path, server.encrypted, encrypting);
    const auto match = hereIndex.constFind(path);
    // Only the first server entry matching a local path counts.
    if (match == hereIndex.cend() || next.contains(path)) continue;
    const CompareEntry& mine = here[*match];
    // A file that still differs keeps its old record, so it is judged against the last agreed
    // state again next time; without an old record it stays unrecorded.
    if (CompareFiles(mine, server.entry) == CompareMark::Same) {
      next.insert(path, {mine, server.entry});
    } else if (const auto old = last.constFind(path); old != last.cend()) {
      next.insert(path, *old);
    }
  }
  // Runs after the pass above and overrides it for files that moved; folder actions, deletes and
  // conflicts add nothing. An upload's source is found by its local path and a download's source
  // by its real server path.
  for (const SyncAction& action : arrived) {
    if (action.folder || (action.kind != SyncKind::Upload && action.kind != SyncKind::Download)) continue;
    const bool up = action.kind == SyncKind::Upload;
    const QHash<QString, int>& index = up ? hereIndex : thereIndex;
    const auto match = index.constFind(up ? action.path : action.serverPath);
    if (match == index.cend()) continue;
    // Example: an encrypted upload of "a/x" to "a/x.aes" records the local entry under "a/x" and a
    // copy with the same size, date and precision under "a/x.aes", keyed by "a/x".
    CompareEntry source = up ? here[*match] : there[*match].entry;
    CompareEntry copy = source;
    copy.path = up ? action.serverPath : action.path;
    // When times are not kept, the copy's date is -1, meaning not known, so its date is not
    // compared next time.
    if (!keepTimes) copy.date = -1;
    source.path = up ? action.path : action.serverPath;
    next.insert(action.path, up ? SyncAgreed{source, copy} : SyncAgreed{copy, source});
  }
  return next;
}

// Other servers' records are skipped. Within this server's records, an entry of the wrong shape,
// outside the pair or with a bad side is skipped on its own, and a later entry for the same local
// path replaces an earlier one.
SyncBaseline LoadSyncBaseline(const QString& file, const SyncPair& pair) {
  std::lock_guard lock(g_mutex);
  SyncBaseline baseline;
  for (const QJsonValue& value : LoadAll(file)) {
    const QJsonObject record = value.toObject();
    if (record.value("server").toString() != pair.server) continue;
    for (const QJsonValue& f : record.value("files").toArray()) {
      // [path here, path on the server, [here], [there]], both absolute
      const QJsonArray a = f.toArray();
      if (a.size() != 4) continue;
      const QString local = a[0].toString();
      const QString server = a[1].toString();
      if (!UnderBoth(local, server, pair)) continue;
      SyncAgreed agreed;
      // Strips the roots: "/data/site/a/x" under the root "/data/site/" becomes "a/x".
      agreed.here.path = local.mid(pair.localRoot.size());
      agreed.there.path = server.mid(pair.serverRoot.size());
      if (!SideFromJson(a[2].toArray(), agreed.here) || !SideFromJson(a[3].toArray(), agreed.there)) continue;
      baseline.insert(agreed.here.path, agreed);
    }
  }
  return baseline;
}

// Rebuilds the whole file. Other servers' records are copied unchanged, and this server's entries
// outside the pair are kept. Every entry inside the pair is replaced by the baseline, so a file
// that left the baseline also leaves the file.
bool SaveSyncBaseline(const QString& file, const SyncPair& pair, const SyncBaseline& baseline) {
  std::lock_guard lock(g_mutex);
  QJsonArray records;
  QJsonArray files;  // this server's: what lies outside the pair stays
  for (const QJsonValue& value : LoadAll(file)) {
    const QJsonObject record = value.toObject();
    if (record.value("server").toString() != pair.server) {
      records.append(record);
      continue;
    }
    for (const QJsonValue& f : record.value("files").toArray()) {
      const QJsonArray a = f.toArray();
      // This server's entries that are not four elements long are dropped here.
      if (a.size() == 4 && !UnderBoth(a[0].toString(), a[1].toString(), pair)) files.append(a);
    }
  }
  for (const SyncAgreed& agreed : baseline) {
    files.append(QJsonArray{pair.localRoot + agreed.here.path, pair.serverRoot + agreed.there.path,
                            SideToJson(agreed.here), SideToJson(agreed.there)});
  }
  // All of this server's entries end up in one record, even when the file held several records for
  // it.
  if (!files.isEmpty()) records.append(QJsonObject{{"server", pair.server}, {"files", files}});
  // With nothing left to store, the file is removed rather than written empty; this succeeds when
  // the file is already absent.
  if (records.isEmpty()) return !QFile::exists(file) || QFile::remove(file);
  // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed write
  // leaves the old records in place.
  QSaveFile out(file);
  if (!out.open(QIODevice::WriteOnly)) return false;
  (void)out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  if (out.write(QJsonDocument(records).toJson(QJsonDocument::Compact)) < 0) return false;
  return out.commit();
}
