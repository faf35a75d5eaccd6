#pragma once
// Which files of a plan go through a resume file, and which of those can go
// on from what an earlier, interrupted transfer left. Large files (from
// kResumeMinBytes on) move through a resume file beside the target, which
// becomes the target only once complete: here for a download
// ".<name>.tarnholm-resume", on the server for an upload a name nobody can
// foresee, ".<name>.<16 random hex digits>.tarnholm-resume". One that is cut
// keeps it, with a record of both ends, of the resume file and of what
// identifies the source; the next transfer of the same file finds it by that
// record alone and asks whether to go on. Pure: no widgets, no application state.

#include <QString>
#include <QVector>

#include "ftp/rules/TransferItem.h"

inline constexpr int64_t kResumeMinBytes = int64_t{1} << 20;
inline constexpr const char* kResumeSuffix = ".tarnholm-resume";

// The resume file's name for a target name: ".<name>.tarnholm-resume", a
// long name shortened (with a hash of the whole) to stay within 255 bytes.
[[nodiscard]] QString ResumeFileName(const QString& name);
// The same with a tag before the suffix: ".<name>.<tag>.tarnholm-resume".
[[nodiscard]] QString ResumeFileName(const QString& name, const QString& tag);
// A fresh server resume file's path beside target, with a random tag.
[[nodiscard]] QString ServerResumeFile(const QString& target);
// 16 hexadecimal digits from the system's random source.
[[nodiscard]] QString RandomTag();

struct ResumeQuestion {
  QString name;      // as the question names it
  int item = 0;
  int64_t done = 0;  // what the resume file holds (upload: what had been sent)
  int64_t size = 0;
};

// Marks the large files of items Fresh with their resume file, and for those
// whose earlier transfer left a resume file that still fits (the same ends,
// the source unchanged, a download's file here ours and no larger than the
// whole) answers a question each. resumable: the backend can resume.
[[nodiscard]] QVector<ResumeQuestion> PlanResumes(QVector<TransferItem>& items, bool upload, const QString& server,
                                                  bool resumable);

// "''name''\n\nDiese Datei wurde beim letzten Mal nicht vollständig übertragen
// (12,0 MiB von 40,0 MiB).\nFortsetzen?"
[[nodiscard]] QString ResumeQuestionText(const ResumeQuestion& question);
