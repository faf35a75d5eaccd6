#include "ftp/rules/QueueFileItem.h"

#include <QJsonValue>
#include <QStringList>
#include <array>

#include "ftp/rules/ResumePlan.h"

namespace {

struct Named {
  const char* name;
  int value;
};

constexpr std::array<Named, 2> kDirections{{{"upload", int(QueueDirection::Upload)},
                                            {"download", int(QueueDirection::Download)}}};
constexpr std::array<Named, 3> kResumeSteps{{{"none", int(ResumeStep::None)},
                                             {"fresh", int(ResumeStep::Fresh)},
                                             {"continue", int(ResumeStep::Continue)}}};
constexpr std::array<Named, 2> kStates{{{"waiting", int(QueueState::Waiting)},
                                        {"failed", int(QueueState::Failed)}}};

template <size_t N>
QString NameOf(const std::array<Named, N>& names, int value) {
  for (const Named& n : names) {
    if (n.value == value) return QString::fromLatin1(n.name);
  }
  return {};
}

template <size_t N>
bool ValueOf(const std::array<Named, N>& names, const QJsonValue& text, int& value) {
  if (!text.isString()) return false;
  for (const Named& n : names) {
    if (text.toString() == QLatin1String(n.name)) {
      value = n.value;
      return true;
    }
  }
  return false;
}

// A whole number within the range; a fraction, a string or a number beyond
// 64 bits is none.
bool IntegerOf(const QJsonValue& value, int64_t minimum, int64_t& out) {
  if (!value.isDouble()) return false;
  // toInteger answers its default for anything that is no exact 64-bit
  // integer; two different defaults tell that case apart from a real value.
  const qint64 a = value.toInteger(0);
  const qint64 b = value.toInteger(1);
  if (a != b || a < minimum) return false;
  out = a;
  return true;
}

bool TextOf(const QJsonValue& value, QString& out) {
  if (!value.isString()) return false;
  out = value.toString();
  return !out.contains(QChar(u'\0'));
}

// Absolute, and no step of it is "." or "..": a kept path cannot lead
// anywhere else than where the planned transfer went. Local and server paths
// both start at "/" here.
bool IsPlainAbsolutePath(const QString& path) {
  if (!path.startsWith(QLatin1Char('/')) || path.contains(QChar(u'\0'))) return false;
  const QStringList steps = path.split(QLatin1Char('/'));
  for (const QString& step : steps) {
    if (step == QLatin1String(".") || step == QLatin1String("..")) return false;
  }
  return true;
}

bool PathOf(const QJsonValue& value, bool mayBeEmpty, QString& out) {
  if (!TextOf(value, out)) return false;
  return (mayBeEmpty && out.isEmpty()) || IsPlainAbsolutePath(out);
}

QString FolderOf(const QString& path) { return path.left(path.lastIndexOf(QLatin1Char('/')) + 1); }

// Empty, or a resume file's name in the target's folder.
bool IsResumeFileOf(const QString& file, const QString& target) {
  if (file.isEmpty()) return true;
  return FolderOf(file) == FolderOf(target) && file.endsWith(QLatin1String(kResumeSuffix)) && file != target;
}

}  // namespace

QJsonObject QueueItemToJson(const QueueItem& q) {
  const TransferItem& t = q.item;
  const bool failed = q.state == QueueState::Failed;
  QJsonObject o{{"direction", NameOf(kDirections, int(q.direction))},
                {"state", NameOf(kStates, int(failed ? QueueState::Failed : QueueState::Waiting))},
                {"source", t.source},
                {"target", t.target},
                {"name", t.name},
                {"size", qint64(t.size)},
                {"encrypted", t.encrypted},
                {"replaces", t.replaces},
                {"folder", t.folder},
                {"date", qint64(t.date)},
                {"resume", NameOf(kResumeSteps, int(t.resume))},
                {"partial", t.partial},
                {"leftover", t.leftover}};
  if (failed) {
    o.insert(QStringLiteral("error"), q.error);
    o.insert(QStringLiteral("reason"), q.reason);
  }
  return o;
}

std::optional<QueueItem> QueueItemFromJson(const QJsonObject& o) {
  QueueItem q;
  TransferItem& t = q.item;
  int direction = 0;
  int state = 0;
  int resume = 0;
  if (!ValueOf(kDirections, o.value("direction"), direction) || !ValueOf(kStates, o.value("state"), state) ||
      !ValueOf(kResumeSteps, o.value("resume"), resume)) {
    return std::nullopt;
  }
  q.direction = QueueDirection(direction);
  q.state = QueueState(state);
  t.resume = ResumeStep(resume);

  const QJsonValue bools[] = {o.value("encrypted"), o.value("replaces"), o.value("folder")};
  for (const QJsonValue& b : bools) {
    if (!b.isBool()) return std::nullopt;
  }
  t.encrypted = bools[0].toBool();
  t.replaces = bools[1].toBool();
  t.folder = bools[2].toBool();

  int64_t size = 0;
  int64_t date = 0;
  if (!IntegerOf(o.value("size"), 0, size) || !IntegerOf(o.value("date"), -1, date)) return std::nullopt;
  t.size = size;
  t.date = date;

  if (!PathOf(o.value("source"), false, t.source) || !PathOf(o.value("target"), false, t.target) ||
      !PathOf(o.value("partial"), true, t.partial) || !PathOf(o.value("leftover"), true, t.leftover) ||
      !TextOf(o.value("name"), t.name)) {
    return std::nullopt;
  }
  // Resume files are removed and replaced: one named here must be a resume
  // file beside the target, and only an upload leaves one to remove.
  const bool upload = q.direction == QueueDirection::Upload;
  if (!IsResumeFileOf(t.partial, t.target) || !IsResumeFileOf(t.leftover, t.target) ||
      (!upload && !t.leftover.isEmpty())) {
    return std::nullopt;
  }

  if (q.state == QueueState::Failed) {
    // Older or hand-made entries may lack the texts; the item still fails.
    const QJsonValue error = o.value("error");
    const QJsonValue reason = o.value("reason");
    if ((!error.isUndefined() && !TextOf(error, q.error)) || (!reason.isUndefined() && !TextOf(reason, q.reason))) {
      return std::nullopt;
    }
  }
  return q;
}
