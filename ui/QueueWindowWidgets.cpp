/*
 * Builds the queue window: a tool window over its owner with a note label, a six-column list and a
 * row of buttons, arranged by layouts. Each button click becomes a widget event of the queue
 * window, and key filters turn Delete and Escape into key events. DestroyQueueWindowWidgets passes
 * the window to CloseRoutedWindow, schedules its deletion and clears every pointer in w.
 */
#include "ui/QueueWindowWidgets.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/KeyEvents.h"
#include "ui/WindowEvents.h"

QStringList QueueColumnCaptions() {
  return {QStringLiteral("Richtung"), QStringLiteral("Auf dem PC"), QStringLiteral("Auf dem Server"),
          QStringLiteral("Größe"),    QStringLiteral("Zustand"),    QStringLiteral("Verbindung")};
}

void CreateQueueWindowWidgets(QueueWindowWidgets& w, QWidget* owner, EventSink sink) {
  // A tool window with an owner stays above that owner without blocking it.
  auto* window = new QWidget(owner, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  window->setObjectName(QStringLiteral("queueWindow"));
  window->setWindowTitle(QStringLiteral("Warteschlange"));
  // Not deleted on close: closing hides it, and the pointers in w stay usable until
  // DestroyQueueWindowWidgets.
  window->setAttribute(Qt::WA_DeleteOnClose, false);
  window->resize(820, 400);
  w.window = window;

  w.note = new QLabel(window);
  w.note->setObjectName(QStringLiteral("queueNote"));
  w.note->setTextFormat(Qt::PlainText);
  w.note->hide();

  w.list = new QTreeWidget(window);
  w.list->setObjectName(QStringLiteral("queueList"));
  w.list->setColumnCount(kQueueColumns);
  w.list->setHeaderLabels(QueueColumnCaptions());
  w.list->setRootIsDecorated(false);
  w.list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  w.list->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Ten thousand rows scroll as quickly as ten.
  w.list->setUniformRowHeights(true);
  w.list->setSortingEnabled(false);
  w.list->setTextElideMode(Qt::ElideLeft);  // a path's end says most
  // Pixel widths in QueueColumn order; the last column still stretches past its 70.
  const int widths[kQueueColumns] = {100, 220, 220, 90, 140, 70};
  for (int c = 0; c < kQueueColumns; ++c) w.list->setColumnWidth(c, widths[c]);
  w.list->header()->setStretchLastSection(true);

  auto button = [window](const QString& caption, const char* name) {
    auto* b = new QPushButton(caption, window);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
  };
  w.cancelButton = button(QStringLiteral("Abbrechen"), "queueCancel");
  w.removeButton = button(QStringLiteral("Entfernen"), "queueRemove");
  w.retryButton = button(QStringLiteral("Wiederholen"), "queueRetry");
  w.retryAllButton = button(QStringLiteral("Alle wiederholen"), "queueRetryAll");
  w.removeDoneButton = button(QStringLiteral("Erledigte entfernen"), "queueRemoveDone");
  w.closeButton = button(QStringLiteral("Schließen"), "queueClose");

  auto* buttons = new QHBoxLayout;
  // The five action buttons sit on the left, and the stretch pushes the close button to the right
  // edge.
  for (QPushButton* b : {w.cancelButton, w.removeButton, w.retryButton, w.retryAllButton, w.removeDoneButton}) {
    buttons->addWidget(b);
  }
  buttons->addStretch(1);
  buttons->addWidget(w.closeButton);
  auto* layout = new QVBoxLayout(window);
  layout->addWidget(w.note);
  layout->addWidget(w.list, 1);
  layout->addLayout(buttons);

  const std::pair<QPushButton*, WidgetId> routes[] = {
      {w.cancelButton, WidgetId::QueueCancel},         {w.removeButton, WidgetId::QueueRemove},
      {w.retryButton, WidgetId::QueueRetry},           {w.retryAllButton, WidgetId::QueueRetryAll},
      {w.removeDoneButton, WidgetId::QueueRemoveDone}, {w.closeButton, WidgetId::QueueClose},
  };
  for (const auto& [b, id] : routes) {
    QObject::connect(b, &QPushButton::clicked, window, [sink, id = id] {
      sink(Event{EventKind::Widget, WindowId::Queue, id, EventType::None, 0});
    });
  }
  // The list's own Escape would only end a drag; here it cancels or closes.
  RouteKeys(w.list, WindowId::Queue, WidgetId::QueueList, {KeyId::Delete, KeyId::Escape}, sink);
  // Escape here carries WidgetId::None while Escape in the list carries QueueList, so the router
  // can tell the two apart.
  RouteKeys(window, WindowId::Queue, WidgetId::None, {KeyId::Escape}, sink);
  RouteWindowEvents(window, WindowId::Queue, sink);

  // Without an owner the window keeps its default position. 410 is half the 820 width, so it is
  // centred across the owner. 150 is less than half the 400 height, so its centre sits 50 pixels
  // below the owner's centre.
  if (owner != nullptr) {
    const QRect frame = owner->geometry();
    window->move(frame.center() - QPoint(410, 150));
  }
}

void DestroyQueueWindowWidgets(QueueWindowWidgets& w) {
  if (w.window == nullptr) return;
  CloseRoutedWindow(w.window);
  w.window->deleteLater();
  // Resetting to all null makes a second call return at once and leaves no pointer to the deleted
  // window.
  w = QueueWindowWidgets{};
}
