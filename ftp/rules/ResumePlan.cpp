/*
 * Decides, for each large file of a transfer plan, which resume file it goes through and whether
 * an earlier, interrupted transfer can go on. PlanResumes gives each file a resume file beside the
 * target: a fixed name for a download, a randomly tagged server name for an upload. It then looks
 * up the stored record by server and both paths through FindResumeRecord. A record that still fits
 * the item becomes a ResumeQuestion, which ResumeQuestionText turns into the German question shown
 * to the user.
 */
#include "ftp/rules/ResumePlan.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <cstring>

#include "ftp/rules/ProgressText.h"
#include "ftp/rules/ResumeRecords.h"
#include "platform/LocalFile.h"

namespace {

QString FolderOf(const QString& path) { return path.left(path.lastIndexOf(QLatin1Char('/')) + 1); }
QString NameOf(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

// The size of a resume file here that is ours: a regular file of this user.
int64_t OwnFileSize(const QString& path) {
  // Gives -1 when the status cannot be read or the path is not a regular file of this user; -1
  // lies below kResumeMinBytes, so PlanResumes then treats the download as not resumable.
  FileStatus info;
  if (!LinkStatus(path, info) || !info.regular || !info.ours) return -1;
  return info.size;
}

}  // namespace

QString ResumeFileName(const QString& name) { return ResumeFileName(name, QString()); }

QString ResumeFileName(const QString& name, const QString& tag) {
  constexpr qsizetype kMaxBytes = 255;
  // With tag "ab12" the suffix is ".ab12" followed by kResumeSuffix; with no tag it is
  // kResumeSuffix alone.
  const QString suffix = (tag.isEmpty() ? QString() : QLatin1Char('.') + tag) + QLatin1String(kResumeSuffix);
  const QByteArray whole = name.toUtf8();
  // The limit counts UTF-8 bytes, not characters, and the 1 is the leading dot.
  if (whole.size() + 1 + suffix.toUtf8().size() <= kMaxBytes) return QLatin1Char('.') + name + suffix;
  // The first 16 hex digits of the whole name's SHA-256 keep apart long names that share their
  // first 100 characters.
  const QString hash = QString::fromLatin1(QCryptographicHash::hash(whole, QCryptographicHash::Sha256).toHex().left(16));
  QString shorter = name.left(100);
  // left(100) counts UTF-16 units, so a cut that ends on a high surrogate would split a pair;
  // dropping it keeps the text valid.
  if (!shorter.isEmpty() && shorter.back().isHighSurrogate()) shorter.chop(1);
  return QLatin1Char('.') + shorter + QLatin1Char('~') + hash + suffix;
}

QString RandomTag() {
  const quint64 value = QRandomGenerator::system()->generate64();
  // Zero-padded to 16 lower-case hex digits, e.g. 0xab becomes "00000000000000ab".
  return QStringLiteral("%1").arg(value, 16, 16, QLatin1Char('0'));
}

QString ServerResumeFile(const QString& target) {
  return FolderOf(target) + ResumeFileName(NameOf(target), RandomTag());
}

QVector<ResumeQuestion> PlanResumes(QVector<TransferItem>& items, bool upload, const QString& server, bool resumable) {
  QVector<ResumeQuestion> questions;
  // A backend that cannot resume leaves every item as it was and asks nothing.
  if (!resumable) return questions;
  for (int i = 0; i < items.size(); ++i) {
    TransferItem& item = items[i];
    // Folders and files under 1 MiB (1048576 bytes) keep their resume step and partial path
    // unchanged.
    if (item.folder || item.size < kResumeMinBytes) continue;
    // The resume file lies beside the target, on the target's side.
    item.resume = ResumeStep::Fresh;
    item.partial = upload ? ServerResumeFile(item.target) : FolderOf(item.target) + ResumeFileName(NameOf(item.target));
    const QString serverPath = upload ? item.target : item.source;
    const QString localPath = upload ? item.source : item.target;
    ResumeRecord record;
    // Without a record the item stays Fresh with the partial path just set.
    if (!FindResumeRecord(upload, server, serverPath, localPath, record)) continue;
    // An upload's resume file is the one its record names, in the target's folder.
    const bool samePlace = upload ? FolderOf(record.partial) == FolderOf(item.target) &&
                                        record.partial.endsWith(QLatin1String(kResumeSuffix))
                                  : record.partial == item.partial;
    // For an upload the record says how much was sent; for a download the local resume file's own
    // size counts.
    const int64_t done = upload ? record.done : OwnFileSize(item.partial);
    // A rejected item stays Fresh. For example, size 40 MiB with done 40 MiB has nothing left to
    // send, and done below 1 MiB is not offered.
    if (!samePlace || record.size != item.size || record.date != item.date || record.encrypted != item.encrypted ||
        done < kResumeMinBytes || done >= item.size) {
      // What the server keeps of a transfer that cannot go on goes with the new one.
      if (upload && samePlace) item.leftover = record.partial;
      continue;
    }
    if (upload) item.partial = record.partial;
    // i is the index into items, so that the answer can find its item again.
    questions.append({item.name, i, done, item.size});
  }
  return questions;
}

QString ResumeQuestionText(const ResumeQuestion& q) {
  return QStringLiteral("''%1''\n\nDiese Datei wurde beim letzten Mal nicht vollständig übertragen (%2 von %3).\n"
                        "Fortsetzen?")
      .arg(q.name, ByteText(q.done), ByteText(q.size));
}
