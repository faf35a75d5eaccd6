#pragma once
// "Vergleichen" (F9): compares the folder the local list shows with the one
// the server list shows and marks the rows of both lists where they differ.
// The marks go with the next listing of the server folder (a change of
// folder, a refresh, a command that lists again), with the next filling of
// the local list, with the connection, and with the command's second use.
// Sorting either list keeps them.

#include <QHash>
#include <QMetaObject>
#include <QString>
#include <QVector>

#include "state/AppState.h"
#include "ui/RowMarks.h"

struct FolderMarks {
  struct Mark {
    RowMark mark = RowMark::None;
    QString tooltip;
  };
  QHash<QString, Mark> server;  // by the name as listed: rows shown again after a sort get theirs back
  QVector<QMetaObject::Connection> connections;  // the lists' models, watched while marks are shown
  ~FolderMarks();
};

// Marks both lists, or takes the marks off when a comparison's marks are
// shown. Without a connection, in the volume view, or while the server list
// is still being filled, it compares nothing and says why in the status log.
void ToggleFolderMarks(AppState& state);

// Takes the marks off both lists, quietly; nothing when none are shown.
void ClearFolderMarks(AppState& state);

// The tooltip of a marked row: what the mark says, in German.
[[nodiscard]] QString FolderMarkText(RowMark mark, bool folderHere);
