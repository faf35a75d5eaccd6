#pragma once
// The queue window's frame: a tool window owned by the main window, which
// does not block it, with a line for notes, the list of the queue's items and
// the buttons below it. Its widgets report to the sink; Delete in the list
// and Escape anywhere in the window become key events.

#include <QStringList>

#include "ui/Event.h"

class QWidget;
class QLabel;
class QPushButton;
class QTreeWidget;

// The list's columns, in this order.
enum QueueColumn { kQueueDirection, kQueueLocal, kQueueServer, kQueueSize, kQueueState, kQueueLane, kQueueColumns };

[[nodiscard]] QStringList QueueColumnCaptions();

struct QueueWindowWidgets {
  QWidget* window = nullptr;
  QLabel* note = nullptr;  // says why the list is empty; hidden otherwise
  QTreeWidget* list = nullptr;
  QPushButton* cancelButton = nullptr;
  QPushButton* removeButton = nullptr;
  QPushButton* retryButton = nullptr;
  QPushButton* retryAllButton = nullptr;
  QPushButton* removeDoneButton = nullptr;
  QPushButton* closeButton = nullptr;
};

// Creates the hidden window beside its owner.
void CreateQueueWindowWidgets(QueueWindowWidgets& w, QWidget* owner, EventSink sink);
void DestroyQueueWindowWidgets(QueueWindowWidgets& w);
