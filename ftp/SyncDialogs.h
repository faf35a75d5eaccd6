#pragma once
// The two boxes of "Synchronisieren": which way the files go, and the
// preview of what will happen, where conflicts get a side or stay as they are.

#include <QDialog>
#include <QVector>
#include <functional>
#include <optional>

#include "ftp/rules/SyncPlan.h"

// The direction and the delete tick; nothing when the user cancels.
[[nodiscard]] std::optional<SyncChoice> AskSyncChoice(QWidget* owner, bool encrypting);

// The actions the user started ("Starten"): conflicts settled as picked,
// the others left as conflicts (which move nothing); nothing on "Abbrechen".
// newFolders: how many folders the run makes on either side, named in the summary.
[[nodiscard]] std::optional<QVector<SyncAction>> ShowSyncPreview(QWidget* owner, const QVector<SyncAction>& actions,
                                                                 int newFolders);

// For tests: called with each box, ready and not yet shown, instead of its
// modal run; the responder clicks (or closes) it. An empty one brings the modal run back.
using SyncDialogResponder = std::function<void(QDialog& box)>;
void SetSyncDialogResponder(SyncDialogResponder responder);
