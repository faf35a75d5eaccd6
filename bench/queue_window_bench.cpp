// The queue window over a queue of 10,000 items: opening it (every row built
// once) against a plain fill of a list with the same texts in this run, items
// added while it is open, one item changed, and removing them all. Prints the
// medians and the ratios. The queue opens no lanes here: its items only wait.

#include <QApplication>
#include <QElapsedTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "ftp/engine/FtpFunctions.h"
#include "ftp/queue/QueueSession.h"
#include "ftp/queue/QueueWindow.h"

namespace {

constexpr int kItems = 10000;
constexpr int kRounds = 7;

double Ms(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

double MedianMs(const std::function<void()>& work, int rounds = kRounds) {
  std::vector<double> times;
  for (int round = 0; round < rounds; ++round) {
    QElapsedTimer timer;
    timer.start();
    work();
    times.push_back(Ms(timer));
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

QVector<TransferItem> Items(int count, int first) {
  QVector<TransferItem> items;
  items.reserve(count);
  for (int i = first; i < first + count; ++i) {
    TransferItem item;
    item.name = QStringLiteral("Ordner/datei%1.pdf").arg(i, 5, 10, QLatin1Char('0'));
    item.source = QStringLiteral("/home/anna/Dokumente/") + item.name;
    item.target = QStringLiteral("/www/ablage/") + item.name;
    item.size = 1000 + i;
    items << item;
  }
  return items;
}

// The same texts in a plain list: the reference.
void PlainFill(QTreeWidget& list, const QVector<TransferItem>& items) {
  list.clear();
  QList<QTreeWidgetItem*> rows;
  rows.reserve(items.size());
  for (const TransferItem& item : items) {
    rows << new QTreeWidgetItem(QStringList{QStringLiteral("Hochladen"), item.source, item.target,
                                            QString::number(item.size), QStringLiteral("wartet"), QString()});
  }
  list.addTopLevelItems(rows);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);

  QWidget window;
  window.resize(840, 420);
  window.show();
  AppState state;
  state.main.window = &window;
  const FtpFunctions none{};  // never called: no lane opens
  QueueSetup setup;
  setup.ftp = &none;
  OpenTransferQueue(state, std::move(setup));
  QueueRunner* runner = TransferQueueRunner(state);
  if (runner == nullptr) return 1;
  runner->serverLimit = 0;
  const QVector<TransferItem> items = Items(kItems, 0);
  (void)EnqueueTransfers(state, QueueDirection::Upload, items);

  QTreeWidget plainList(&window);
  plainList.setColumnCount(kQueueColumns);
  plainList.setUniformRowHeights(true);
  plainList.show();
  const double plain = MedianMs([&] {
    PlainFill(plainList, items);
    QApplication::processEvents();
  });
  plainList.clear();

  const EventSink sink = [](const Event&) {};
  const double open = MedianMs([&] {
    OpenQueueWindow(state, sink);
    QApplication::processEvents();
    CloseQueueWindow(state);
  });

  // Open from here on: every change goes to its row.
  OpenQueueWindow(state, sink);
  QApplication::processEvents();
  QElapsedTimer added;
  added.start();
  (void)EnqueueTransfers(state, QueueDirection::Upload, Items(kItems, kItems));
  QApplication::processEvents();
  const double addMs = Ms(added);

  const int64_t firstId = runner->queue.items.front().id;
  int64_t next = firstId;
  const int singles = 1000;
  QElapsedTimer single;
  single.start();
  for (int i = 0; i < singles; ++i) CancelTransfers(state, {next++});
  QApplication::processEvents();
  const double perChange = Ms(single) / singles;

  const int rows = state.queueWindow->widgets.list->topLevelItemCount();
  // "Entfernen" with every row selected: the waiting and the cancelled ones go.
  state.queueWindow->widgets.list->selectAll();
  QElapsedTimer removed;
  removed.start();
  RemoveSelectedTransfers(state);
  QApplication::processEvents();
  const double removeMs = Ms(removed);
  const int left = state.queueWindow->widgets.list->topLevelItemCount();

  CloseQueueWindow(state);
  CloseTransferQueue(state);

  std::printf("rows: %d shown, %d left after removing all\n", rows, left);
  std::printf("plain fill of %d rows       : %8.2f ms (median of %d)\n", kItems, plain, kRounds);
  std::printf("open the queue window       : %8.2f ms (median of %d)\n", open, kRounds);
  std::printf("ratio open / plain          : %8.2f\n", open / plain);
  std::printf("%d items added while open: %8.2f ms, ratio to a plain fill %.2f\n", kItems, addMs, addMs / plain);
  std::printf("one item cancelled          : %8.4f ms, ratio to opening %.5f\n", perChange, perChange / open);
  std::printf("remove all %d items      : %8.2f ms, ratio to a plain fill %.2f\n", rows, removeMs, removeMs / plain);
  return rows == 2 * kItems && left == 0 ? 0 : 1;
}
