/*
 * Keeps resume records as one JSON array in the file at g_path, which SetResumeRecordFile sets.
 * Each public call takes g_mutex and reads the whole file again, so nothing is cached between
 * calls. SaveResumeRecord and DropResumeRecord rewrite the file through Store. Records are matched
 * by direction, server and both paths (SameTransfer), so saving replaces any earlier record of the
 * same transfer. An empty g_path makes every lookup find nothing and every write do nothing.
 */
#include "ftp/rules/ResumeRecords.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <mutex>

namespace {

// Guards g_path and each read-modify-write of the file; the public functions take it, and the
// helpers below run with it already held.
std::mutex g_mutex;
QString g_path;

QJsonObject ToJson(const ResumeRecord& r) {
  // The 64-bit numbers are kept as decimal text, because a JSON number is a double and loses
  // exactness beyond 2^53, e.g. for a large inode or a nanosecond time.
  return QJsonObject{{"upload", r.upload},
                     {"server", r.server},
                     {"serverPath", r.serverPath},
                     {"localPath", r.localPath},
                     {"partial", r.partial},
                     {"size", QString::number(r.size)},
                     {"date", QString::number(r.date)},
                     {"encrypted", r.encrypted},
                     {"done", QString::number(r.done)},
                     {"serverTime", QString::number(r.serverTime)},
                     {"inode", QString::number(r.inode)},
                     {"changeNs", QString::number(r.changeNs)}};
}

// Missing or mistyped fields give defaults: false, empty text, or 0 where toLongLong cannot read
// the text.
ResumeRecord FromJson(const QJsonObject& o) {
  ResumeRecord r;
  r.upload = o.value("upload").toBool();
  r.server = o.value("server").toString();
  r.serverPath = o.value("serverPath").toString();
  r.localPath = o.value("localPath").toString();
  r.partial = o.value("partial").toString();
  r.size = o.value("size").toString().toLongLong();
  r.date = o.value("date").toString().toLongLong();
  r.encrypted = o.value("encrypted").toBool();
  r.done = o.value("done").toString().toLongLong();
  // Records of an older version lack these; they never match a source.
  r.serverTime = o.value("serverTime").toString(QStringLiteral("-1")).toLongLong();
  // A record without an inode reads as inode 0.
  r.inode = o.value("inode").toString().toULongLong();
  r.changeNs = o.value("changeNs").toString(QStringLiteral("-1")).toLongLong();
  return r;
}

// Only the two ends identify a transfer; the resume file, the sizes and the times play no part in
// the match.
bool SameTransfer(const ResumeRecord& a, const ResumeRecord& b) {
  return a.upload == b.upload && a.server == b.server && a.serverPath == b.serverPath && a.localPath == b.localPath;
}

QJsonArray Load() {
  QFile file(g_path);
  // An unset path, an unreadable file, invalid JSON or a JSON value that is not an array all read
  // as no records, so the next save starts over.
  if (g_path.isEmpty() || !file.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(file.readAll()).array();
}

// Losing the records costs only the offer to go on; the files stay.
void Store(const QJsonArray& records) {
  if (g_path.isEmpty()) return;
  // No records left removes the file instead of writing an empty array.
  if (records.isEmpty()) {
    (void)QFile::remove(g_path);
    return;
  }
  // QSaveFile writes to a temporary file and replaces the old one only on commit, so a failed
  // write leaves the earlier records in place.
  QSaveFile file(g_path);
  if (!file.open(QIODevice::WriteOnly)) return;
  (void)file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  (void)file.write(QJsonDocument(records).toJson(QJsonDocument::Compact));
  (void)file.commit();
}

// Every record but those of r's transfer.
QJsonArray Without(const QJsonArray& records, const ResumeRecord& r) {
  QJsonArray kept;
  for (const QJsonValue& value : records) {
    if (!SameTransfer(FromJson(value.toObject()), r)) kept.append(value);
  }
  return kept;
}

}  // namespace

void SetResumeRecordFile(const QString& path) {
  std::lock_guard lock(g_mutex);
  g_path = path;
}

bool FindResumeRecord(bool upload, const QString& server, const QString& serverPath, const QString& localPath,
                      ResumeRecord& record) {
  std::lock_guard lock(g_mutex);
  ResumeRecord key;
  key.upload = upload;
  key.server = server;
  key.serverPath = serverPath;
  key.localPath = localPath;
  // The first matching record wins.
  for (const QJsonValue& value : Load()) {
    const ResumeRecord found = FromJson(value.toObject());
    if (SameTransfer(found, key)) {
      record = found;
      return true;
    }
  }
  return false;
}

void SaveResumeRecord(const ResumeRecord& record) {
  std::lock_guard lock(g_mutex);
  // The old record of the same transfer is dropped and the new one goes at the end.
  QJsonArray records = Without(Load(), record);
  records.append(ToJson(record));
  Store(records);
}

void DropResumeRecord(const ResumeRecord& record) {
  std::lock_guard lock(g_mutex);
  const QJsonArray records = Load();
  const QJsonArray kept = Without(records, record);
  // The file is written only when a record was removed; when that leaves none, Store deletes the
  // file.
  if (kept.size() != records.size()) Store(kept);
}
