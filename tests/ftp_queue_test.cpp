// The transfer queue's records and decisions: which item may start, what a
// lost connection, a failure, a cancel, a retry and a removal do, which
// server paths are in use, and what the progress line counts.

#include <gtest/gtest.h>

#include "ftp/rules/TransferQueue.h"

namespace {

TransferItem File(const QString& source, const QString& target, int64_t size = 10) {
  TransferItem item;
  item.source = source;
  item.target = target;
  item.name = target.mid(target.lastIndexOf('/') + 1);
  item.size = size;
  return item;
}

TransferItem Folder(const QString& target) {
  TransferItem item;
  item.target = target;
  item.folder = true;
  return item;
}

// An upload of a folder with two files, then a loose file.
TransferQueue FolderUpload() {
  TransferQueue queue;
  AddToQueue(queue, QueueDirection::Upload,
             {Folder("/up/f"), File("/l/f/a", "/up/f/a"), File("/l/f/b", "/up/f/b"), File("/l/c", "/up/c")});
  return queue;
}

QueueState StateOf(const TransferQueue& queue, int64_t id) { return FindQueueItem(queue, id)->state; }

TEST(Queue, ItemsStartInOrderButNothingBelowAFolderBeforeItIsMade) {
  TransferQueue queue = FolderUpload();
  ASSERT_EQ(NextStartable(queue, 0), 0);  // the folder
  MarkRunning(queue, 1, 1);
  // Its files wait for it; the loose file may go meanwhile.
  EXPECT_EQ(NextStartable(queue, 0), 3);
  MarkRunning(queue, 4, 2);
  EXPECT_EQ(NextStartable(queue, 0), -1);
  MarkDone(queue, 1);
  EXPECT_EQ(NextStartable(queue, 0), 1);
  MarkRunning(queue, 2, 1);
  EXPECT_EQ(NextStartable(queue, 0), 2);
  EXPECT_EQ(FindQueueItem(queue, 2)->lane, 1);
}

TEST(Queue, AFolderOfTheOtherDirectionOrAPrefixNameDoesNotHoldAFileBack) {
  TransferQueue queue;
  AddToQueue(queue, QueueDirection::Download, {Folder("/home/me/f")});
  AddToQueue(queue, QueueDirection::Upload, {File("/home/me/f/a", "/home/me/f/a"), File("/x", "/home/me/fa/b")});
  AddToQueue(queue, QueueDirection::Download, {File("/s/f/c", "/home/me/fb/c"), File("/s/f/d", "/home/me/f/d")});
  MarkRunning(queue, 1, 1);
  QVector<int64_t> startable;
  for (int64_t next = NextStartable(queue, 0); next >= 0; next = NextStartable(queue, 0)) {
    startable << queue.items[static_cast<size_t>(next)].id;
    MarkRunning(queue, queue.items[static_cast<size_t>(next)].id, 2);
  }
  EXPECT_EQ(startable, (QVector<int64_t>{2, 3, 4})) << "only the download below the running folder waits";
}

TEST(Queue, ALostConnectionRetriesAfterAPauseThenFailsWithItsReason) {
  TransferQueue queue;
  AddToQueue(queue, QueueDirection::Upload, {File("/l/a", "/up/a"), File("/l/b", "/up/b")});
  for (int attempt = 1; attempt < kQueueAttempts; ++attempt) {
    MarkRunning(queue, 1, 1);
    FindQueueItem(queue, 1)->moved = 5;
    EXPECT_TRUE(RetryAfterLoss(queue, 1, 1000, "lost", "why"));
    EXPECT_EQ(StateOf(queue, 1), QueueState::Waiting);
    EXPECT_EQ(FindQueueItem(queue, 1)->moved, 0);
    // Paused: the next item goes first; once the pause is over, it is its turn again.
    EXPECT_EQ(NextStartable(queue, 1000), 1);
    EXPECT_EQ(NextPauseEnd(queue, 1000), 1000 + kQueueRetryPauseMs);
    EXPECT_EQ(NextPauseEnd(queue, 1000 + kQueueRetryPauseMs), 0) << "over once it ends";
    EXPECT_EQ(NextStartable(queue, 1000 + kQueueRetryPauseMs), 0);
  }
  MarkRunning(queue, 1, 1);
  EXPECT_FALSE(RetryAfterLoss(queue, 1, 1000, "lost", "why"));
  EXPECT_EQ(StateOf(queue, 1), QueueState::Failed);
  EXPECT_EQ(FindQueueItem(queue, 1)->error, "lost");
  EXPECT_EQ(FindQueueItem(queue, 1)->reason, "why");
  // A retry by the user starts with fresh attempts and no pause.
  EXPECT_EQ(RetryQueueItems(queue, {1}), 1);
  EXPECT_EQ(FindQueueItem(queue, 1)->attempts, 0);
  EXPECT_TRUE(FindQueueItem(queue, 1)->error.isEmpty());
  EXPECT_EQ(NextStartable(queue, 0), 0);
}

TEST(Queue, WhatWaitsBelowAFolderFollowsItsFailureOrCancel) {
  struct Case {
    const char* name;
    bool cancel;
    QueueState expected;
  };
  for (const Case& c : {Case{"failed", false, QueueState::Failed}, Case{"cancelled", true, QueueState::Cancelled}}) {
    SCOPED_TRACE(c.name);
    TransferQueue queue = FolderUpload();
    MarkRunning(queue, 1, 1);
    if (c.cancel) {
      EXPECT_EQ(CancelQueueItems(queue, {1}), QVector<int64_t>{1}) << "a running item is its lane's to end";
      MarkCancelled(queue, 1);
    } else {
      FailQueueItem(queue, 1, "Das Verzeichnis konnte nicht erstellt werden.", "Keine Berechtigung.");
    }
    for (int64_t id : {1, 2, 3}) EXPECT_EQ(StateOf(queue, id), c.expected) << id;
    EXPECT_EQ(StateOf(queue, 4), QueueState::Waiting);
    if (!c.cancel) {
      EXPECT_EQ(FindQueueItem(queue, 3)->reason, "Keine Berechtigung.");
    }
    EXPECT_EQ(NextStartable(queue, 0), 3);
    // Retrying the folder and its files lets them go in order again.
    EXPECT_EQ(RetryQueueItems(queue, {1, 2, 3}), 3);
    EXPECT_EQ(NextStartable(queue, 0), 0);
    MarkRunning(queue, 1, 1);
    EXPECT_EQ(NextStartable(queue, 0), 3);
  }
}

TEST(Queue, CancelRemoveAndRetryTouchOnlyTheStatesTheyMayTouch) {
  TransferQueue queue;
  AddToQueue(queue, QueueDirection::Download,
             {File("/s/a", "/l/a"), File("/s/b", "/l/b"), File("/s/c", "/l/c"), File("/s/d", "/l/d")});
  MarkRunning(queue, 1, 1);
  MarkDone(queue, 2);
  MarkRunning(queue, 3, 2);
  FailQueueItem(queue, 3, "x", "y");
  // Waiting and failed items are cancelled at once; the running one is answered.
  EXPECT_EQ(CancelQueueItems(queue, {1, 2, 3, 4, 99}), QVector<int64_t>{1});
  EXPECT_EQ(StateOf(queue, 1), QueueState::Running);
  EXPECT_EQ(StateOf(queue, 2), QueueState::Done);
  EXPECT_EQ(StateOf(queue, 3), QueueState::Cancelled);
  EXPECT_EQ(StateOf(queue, 4), QueueState::Cancelled);
  // Done and running items are not retried.
  EXPECT_EQ(RetryQueueItems(queue, {1, 2, 3}), 1);
  // A running item stays; the rest go, also when named twice.
  EXPECT_EQ(RemoveQueueItems(queue, {1, 2, 2, 4}), 2);
  ASSERT_EQ(queue.items.size(), 2u);
  EXPECT_EQ(FindQueueItem(queue, 2), nullptr);
  EXPECT_EQ(StateOf(queue, 3), QueueState::Waiting);
  EXPECT_EQ(NextStartable(queue, 0), 1);
  EXPECT_EQ(QueueIdsIn(queue, QueueState::Running), QVector<int64_t>{1});
}

TEST(Queue, ServerPathsInUseAreThoseOfWaitingAndRunningItemsAndWhatHoldsThem) {
  TransferQueue queue;
  TransferItem resumed = File("/l/big", "/up/big");
  resumed.partial = "/up/.big.part";
  AddToQueue(queue, QueueDirection::Upload, {resumed, File("/l/done", "/up/done")});
  AddToQueue(queue, QueueDirection::Download, {File("/down/sub/x", "/l/x")});
  MarkDone(queue, 2);
  struct Case {
    const char* path;
    bool inUse;
  };
  for (const Case& c : {Case{"/up/big", true}, Case{"/up/.big.part", true}, Case{"/up", true}, Case{"/up/", true},
                        Case{"/down/sub/x", true}, Case{"/down", true}, Case{"/up/done", false},
                        Case{"/up/bi", false}, Case{"/down/su", false}, Case{"/l/x", false}}) {
    EXPECT_EQ(ServerPathInUse(queue, c.path), c.inUse) << c.path;
  }
  MarkRunning(queue, 3, 1);
  MarkDone(queue, 3);
  EXPECT_FALSE(ServerPathInUse(queue, "/down"));
}

TEST(Queue, TotalsCountFilesAndBytesOfOneRunAndWhatIsStillOpen) {
  TransferQueue queue = FolderUpload();  // ids 1..4: folder, a, b, c of 10 bytes each
  MarkDone(queue, 1);
  MarkDone(queue, 2);
  MarkRunning(queue, 3, 1);
  FindQueueItem(queue, 3)->moved = 4;
  FailQueueItem(queue, 4, "x", "");
  const int64_t second = AddToQueue(queue, QueueDirection::Download, {File("/s/d", "/l/d", 100), File("/s/e", "/l/e")});
  MarkCancelled(queue, second + 1);

  QueueTotals all = TotalsOf(queue);
  EXPECT_EQ(all.files, 5);
  EXPECT_EQ(all.filesDone, 1);
  EXPECT_EQ(all.failed, 1);
  EXPECT_EQ(all.cancelled, 1);
  EXPECT_EQ(all.running, 1);
  EXPECT_EQ(all.waiting, 1);
  EXPECT_EQ(all.bytes, 10 + 10 + 10 + 100);  // the cancelled one is not counted
  EXPECT_EQ(all.bytesDone, 10 + 4);
  EXPECT_TRUE(QueueBusy(queue));

  // From the second run on: its items, and the earlier one that still runs.
  QueueTotals run = TotalsOf(queue, second);
  EXPECT_EQ(run.files, 3);
  EXPECT_EQ(run.bytes, 10 + 100);
  EXPECT_EQ(run.bytesDone, 4);
  EXPECT_EQ(run.failed, 0);

  MarkDone(queue, 3);
  MarkRunning(queue, second, 1);
  MarkDone(queue, second);
  EXPECT_FALSE(QueueBusy(queue));
}

}  // namespace
