#include "ftp/rules/QueueFile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <optional>

#include "ftp/rules/QueueFileItem.h"

namespace {

constexpr int kFormatVersion = 1;
const QString kVersion = QStringLiteral("version");
const QString kEntries = QStringLiteral("profiles");
const QString kProfile = QStringLiteral("profile");
const QString kServer = QStringLiteral("server");
const QString kItems = QStringLiteral("items");

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// The mode bits; what Qt reports beyond them is about the current user.
constexpr QFileDevice::Permissions kModeBits =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
    QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther |
    QFileDevice::ExeOther;

// The entries of the file, as they stand; none when it is missing, not a
// plain file (a FIFO would block the read), too large, or not of our format.
QJsonArray ReadEntries(const QString& path) {
  const QFileInfo info(path);
  if (!info.isFile() || info.size() > kQueueFileMaxBytes) return {};
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  // The file may have grown since it was looked at.
  const QByteArray bytes = file.read(kQueueFileMaxBytes + 1);
  if (bytes.size() > kQueueFileMaxBytes) return {};
  const QJsonDocument document = QJsonDocument::fromJson(bytes);
  const QJsonObject root = document.object();
  const QJsonValue version = root.value(kVersion);
  if (!version.isDouble() || version.toInteger(-1) != kFormatVersion) return {};
  return root.value(kEntries).toArray();
}

bool IsEntryOf(const QJsonValue& entry, const QString& profileName) {
  const QJsonValue name = entry.toObject().value(kProfile);
  return name.isString() && name.toString() == profileName;
}

// Writes the entries, or removes the file when there are none. The new file
// is owner-only before its first byte and takes the old one's place at once.
bool StoreEntries(const QString& path, const QJsonArray& entries) {
  if (entries.isEmpty()) return !QFileInfo::exists(path) || QFile::remove(path);
  const QJsonDocument document(QJsonObject{{kVersion, kFormatVersion}, {kEntries, entries}});
  // Laid out for people to read; a very long queue goes without the layout
  // rather than past the size at which it would no longer be read.
  QByteArray bytes = document.toJson(QJsonDocument::Indented);
  if (bytes.size() > kQueueFileMaxBytes) bytes = document.toJson(QJsonDocument::Compact);
  if (bytes.size() > kQueueFileMaxBytes) return false;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(kOwnerOnly)) return false;
  if (file.write(bytes) != bytes.size() || !file.commit()) return false;
  return (QFile::permissions(path) & kModeBits) == kOwnerOnly || QFile::setPermissions(path, kOwnerOnly);
}

// The file with the profile's entry replaced by entry (or removed when there
// is none); entries of other profiles keep their place, a second entry of
// the same profile goes.
bool ReplaceEntry(const QString& path, const QString& profileName, const std::optional<QJsonObject>& entry) {
  const QJsonArray old = ReadEntries(path);
  QJsonArray entries;
  bool placed = false;
  for (const QJsonValue& value : old) {
    if (!value.isObject()) continue;
    if (!IsEntryOf(value, profileName)) {
      entries.append(value);
    } else if (!placed && entry) {
      entries.append(*entry);
      placed = true;
    }
  }
  if (!placed && entry) entries.append(*entry);
  if (!entry && entries == old && !old.isEmpty()) return true;  // no entry of the profile to drop
  return StoreEntries(path, entries);
}

}  // namespace

bool WriteQueueFile(const QString& path, const QString& profileName, const QString& serverIdentity,
                    const TransferQueue& queue) {
  QJsonArray items;
  for (const QueueItem& item : queue.items) {
    const bool kept = item.state == QueueState::Waiting || item.state == QueueState::Running ||
                      item.state == QueueState::Failed;
    if (kept) items.append(QueueItemToJson(item));
  }
  if (items.isEmpty()) return ReplaceEntry(path, profileName, std::nullopt);
  return ReplaceEntry(path, profileName, QJsonObject{{kProfile, profileName}, {kServer, serverIdentity}, {kItems, items}});
}

KeptQueue ReadQueueFile(const QString& path, const QString& profileName, const QString& serverIdentity) {
  KeptQueue kept{profileName, serverIdentity, {}};
  const QJsonArray entries = ReadEntries(path);
  for (const QJsonValue& value : entries) {
    if (!IsEntryOf(value, profileName)) continue;
    const QJsonObject entry = value.toObject();
    // Kept for another server: the profile has changed since, and the items
    // would go to the wrong place.
    const QJsonValue server = entry.value(kServer);
    if (!server.isString() || server.toString() != serverIdentity) return kept;
    const QJsonArray items = entry.value(kItems).toArray();
    for (const QJsonValue& item : items) {
      if (std::optional<QueueItem> queued = QueueItemFromJson(item.toObject())) kept.items.append(*queued);
    }
    return kept;
  }
  return kept;
}

bool DropQueueFileEntry(const QString& path, const QString& profileName) {
  return ReplaceEntry(path, profileName, std::nullopt);
}
