// "Synchronisieren" (F10) through the program's own routing against the
// scripted backend with its folders on disk: the direction box, the preview,
// and that what the preview shows is what happens.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include "ftp/SyncDialogs.h"
#include "ftp/engine/FileTimes.h"
#include "tests/fake_server_window.h"

namespace {

// The reference time. Put stamps files at this wall time on the local clock plus an offset, so a
// larger offset makes a file newer.
const QDateTime kTime(QDate(2026, 3, 14), QTime(12, 30, 40), Qt::UTC);

// How the test answers the two boxes.
struct SyncScript {
  const char* direction = "up";  // the radio button's name
  // Asks for the tick that deletes on the target what the source lacks; Answer checks that the
  // tick is enabled before it sets it.
  bool deleting = false;
  bool start = true;             // "Starten", or "Abbrechen"
  const char* settle = nullptr;  // "takeHere" or "takeServer" for every conflict row first
};

class Sync : public FakeServerWindowTest {
 protected:
  SyncScript script;
  QStringList preview;  // the rows shown: "Aktion|Pfad|Größe"
  QString summary;
  // Reset by Synchronize, and left false when a run ends before any preview, as when both sides
  // are equal.
  bool previewShown = false;

  // Lists the fake server from its root and installs a responder that answers every sync dialog
  // through Answer. TearDown removes the responder again.
  void SetUp() override {
    FakeServerWindowTest::SetUp();
    ASSERT_NE(fake.listFromRoot, nullptr);
    fake.listFromRoot(1);
    SetSyncDialogResponder([this](QDialog& box) { Answer(box); });
  }
  void TearDown() override {
    SetSyncDialogResponder(nullptr);
    FakeServerWindowTest::TearDown();
  }

  // Tells the two boxes apart by object name. For the direction box it checks the scripted radio
  // button, ticks delete if asked and presses ok. Any other box must be the preview: it may settle
  // every row first, then records the rows and the summary and presses start or cancel. Because
  // the rows are read after settling, they show the settled actions.
  void Answer(QDialog& box) {
    if (box.objectName() == QLatin1String("syncChoice")) {
      box.findChild<QRadioButton*>(QString::fromLatin1(script.direction))->setChecked(true);
      auto* tick = box.findChild<QCheckBox*>(QStringLiteral("deleteOnTarget"));
      if (script.deleting) {
        ASSERT_TRUE(tick->isEnabled());
        tick->setChecked(true);
      }
      box.findChild<QAbstractButton*>(QStringLiteral("ok"))->click();
      return;
    }
    ASSERT_EQ(box.objectName(), QStringLiteral("syncPreview"));
    previewShown = true;
    auto* list = box.findChild<QTreeWidget*>(QStringLiteral("actions"));
    if (script.settle != nullptr) {
      list->selectAll();
      box.findChild<QAbstractButton*>(QString::fromLatin1(script.settle))->click();
    }
    preview.clear();
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
      const QTreeWidgetItem* item = list->topLevelItem(row);
      preview << item->text(0) + u'|' + item->text(1) + u'|' + item->text(2);
    }
    summary = box.findChild<QLabel*>(QStringLiteral("summary"))->text();
    box.findChild<QAbstractButton*>(QString::fromLatin1(script.start ? "start" : "cancel"))->click();
  }

  // A file whose time is kTime on this computer's clock plus `seconds`.
  static void Put(const QString& path, const QByteArray& bytes, int seconds) {
    // mkpath creates the parent folders of nested names such as sub/newer.txt.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    ASSERT_TRUE(WriteBytes(path, bytes));
    // The time is built on the local clock from kTime's date and time rather than converted from
    // UTC, so the file reads 12:30:40 plus the offset in any time zone.
    const QDateTime time = QDateTime(kTime.date(), kTime.time(), Qt::LocalTime).addSecs(seconds);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
  }
  // Here writes under the local folder and There under the server's folder on disk; size and seed
  // go to Pattern, which is also what the checks compare against.
  void Here(const QString& name, qint64 size, int seconds = 0, int seed = 0) {
    Put(local + name, Pattern(size, seed), seconds);
  }
  void There(const QString& name, qint64 size, int seconds = 0, int seed = 0) {
    Put(server + name, Pattern(size, seed), seconds);
  }
  // A file that cannot be opened reads as "<missing>", so a comparison with Pattern fails with a
  // readable value.
  static QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }

  // Sets and follows the local folder, then connects, so both sides are listed before F10.
  void ShowBoth() {
    SetLocalDirectory(state, local);
    FollowLocalList(state);
    Connect();
  }
  // F10 and everything it starts, to its end.
  void Synchronize() {
    previewShown = false;
    preview.clear();
    // Clearing the recorded boxes leaves boxes.Texts with only this run's boxes.
    boxes.boxes.clear();
    // F10 is sent to the local list so that it takes the same key routing as a user's key press.
    QTest::keyClick(state.main.localList, Qt::Key_F10);
    // Four rounds of settling and event processing give the dialogs, the transfers they start and
    // the final log line time to finish.
    for (int pass = 0; pass < 4; ++pass) {
      Settle();
      QCoreApplication::processEvents();
    }
  }
  // Drops the first 11 characters, the time stamp and its three blanks, leaving the text of the
  // last log line.
  QString LastLine() const { return state.main.messageArea->toPlainText().split(QLatin1Char('\n')).last().mid(11); }
};

// Up with the tick: files that exist only here or are newer here go up, and files and folders
// found only on the server are deleted. same.txt, equal in size and time, is left out. Uploads
// total 10 + 20 + 7 = 37 bytes. The folder old is one of the two deletions but adds no bytes to
// their 3, and fresh is the one new folder.
TEST_F(Sync, UpWithTheTickThePreviewShowsWhatHappensAndASecondRunMovesNothing) {
  Here("new.txt", 10);
  Here("sub/newer.txt", 20, 30, 1);
  Here("same.txt", 5);
  Here("fresh/inner.txt", 7);
  There("sub/newer.txt", 20);
  There("same.txt", 5);
  There("gone.txt", 3);
  There("old/deep/x.txt", 4);
  ShowBoth();
  script = {"up", true, true, nullptr};
  Synchronize();
  ASSERT_TRUE(previewShown);
  EXPECT_EQ(preview, (QStringList{"Hochladen|fresh/inner.txt|7", "Löschen (Server)|gone.txt|3",
                                  "Hochladen|new.txt|10", "Löschen (Server)|old|Ordner", "Hochladen|sub/newer.txt|20"}));
  EXPECT_EQ(summary, QStringLiteral("3× Hochladen (37 Bytes), 2× Löschen (Server) (3 Bytes), 1 neue(r) Ordner"));
  EXPECT_EQ(Read(server + "new.txt"), Pattern(10));
  EXPECT_EQ(Read(server + "sub/newer.txt"), Pattern(20, 1));
  EXPECT_EQ(Read(server + "fresh/inner.txt"), Pattern(7));
  EXPECT_FALSE(QFileInfo::exists(server + "gone.txt"));
  EXPECT_FALSE(QFileInfo::exists(server + "old"));
  EXPECT_EQ(LastLine(), QStringLiteral("Synchronisieren beendet: 3× Hochladen (37 Bytes), 2× Löschen (Server) (3 Bytes)"));

  // The times came along, so nothing differs any more.
  Synchronize();
  EXPECT_FALSE(previewShown);
  EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("Synchronisieren|Beide Seiten sind gleich.")});
}

// A cancelled preview changes nothing and logs the abort. Going down without the tick fetches
// only-there.txt and newer-there.txt, which is 60 seconds newer on the server, and keeps
// only-here.txt. The run with the tick then shows only the deletion of only-here.txt, since
// everything else now matches.
TEST_F(Sync, WithoutTheTickOrWithAbbrechenNothingIsDeletedOrMovedAndWithItTheTargetLosesWhatTheSourceLacks) {
  Here("only-here.txt", 10);
  There("only-there.txt", 11);
  There("newer-there.txt", 12, 60);
  Here("newer-there.txt", 12);
  ShowBoth();

  script = {"down", false, false, nullptr};  // Abbrechen
  Synchronize();
  ASSERT_TRUE(previewShown);
  EXPECT_EQ(preview, (QStringList{"Herunterladen|newer-there.txt|12", "Herunterladen|only-there.txt|11"}));
  EXPECT_FALSE(QFileInfo::exists(local + "only-there.txt"));
  EXPECT_EQ(LastLine(), QStringLiteral("Synchronisieren abgebrochen."));

  script = {"down", false, true, nullptr};
  Synchronize();
  EXPECT_EQ(Read(local + "only-there.txt"), Pattern(11));
  EXPECT_EQ(Read(local + "only-here.txt"), Pattern(10));  // no tick: it stays
  EXPECT_EQ(Read(server + "only-there.txt"), Pattern(11));

  script = {"down", true, true, nullptr};
  Synchronize();
  EXPECT_EQ(preview, (QStringList{"Löschen (hier)|only-here.txt|10"}));
  EXPECT_FALSE(QFileInfo::exists(local + "only-here.txt"));
  EXPECT_EQ(LastLine(), QStringLiteral("Synchronisieren beendet: 1× Löschen (hier) (10 Bytes)"));
}

// Both ways, the newer copy wins: mine.txt is 60 seconds newer here and goes up, and theirs.txt is
// newer there and comes down. clash.txt has equal times but sizes of 10 and 11, so it is a
// conflict shown with both sizes. Settling it with takeServer brings down the server's 11 bytes.
TEST_F(Sync, BothWaysNewerWinsAndAConflictGoesTheWayPicked) {
  Here("mine.txt", 10, 60, 1);
  There("mine.txt", 10);
  There("theirs.txt", 10, 60, 2);
  Here("theirs.txt", 10);
  Here("clash.txt", 10, 0, 3);
  There("clash.txt", 11, 0, 4);
  ShowBoth();
  // A conflict left unsettled moves nothing.
  script = {"both", false, true, nullptr};
  Synchronize();
  EXPECT_EQ(preview, (QStringList{"Konflikt|clash.txt|10 / 11", "Hochladen|mine.txt|10",
                                  "Herunterladen|theirs.txt|10"}));
  EXPECT_EQ(Read(server + "mine.txt"), Pattern(10, 1));
  EXPECT_EQ(Read(local + "theirs.txt"), Pattern(10, 2));
  EXPECT_EQ(Read(local + "clash.txt"), Pattern(10, 3));
  EXPECT_EQ(Read(server + "clash.txt"), Pattern(11, 4));

  script = {"both", false, true, "takeServer"};
  Synchronize();
  EXPECT_TRUE(preview.contains(QStringLiteral("Konflikt: Server nehmen|clash.txt|11"))) << preview.join(u',').toStdString();
  EXPECT_EQ(Read(local + "clash.txt"), Pattern(11, 4));
}

// The first run sends only c.txt, since a.txt and b.txt already match, and so sets the state of
// the last run. After that, a and c change on both sides and become conflicts even though the
// server copies are newer. b changes only on the server and comes down.
TEST_F(Sync, AFileChangedOnBothSidesSinceTheLastRunIsAConflictWhateverIsNewer) {
  Here("a.txt", 10);
  There("a.txt", 10);
  Here("b.txt", 10);
  There("b.txt", 10);
  Here("c.txt", 10, 0, 1);
  ShowBoth();
  script = {"both", false, true, nullptr};
  Synchronize();
  ASSERT_EQ(preview, QStringList{"Hochladen|c.txt|10"});

  // a.txt alike at the last run, c.txt sent by it; both changed on both sides since, b.txt only there.
  Here("a.txt", 10, 60, 2);
  There("a.txt", 10, 120, 3);
  There("b.txt", 10, 60, 4);
  Here("c.txt", 12, 60, 5);
  There("c.txt", 10, 120, 6);
  script = {"both", false, true, nullptr};
  boxes.boxes.clear();
  // Wraps Answer so it also checks the tooltip of the first preview row, the a.txt conflict.
  SetSyncDialogResponder([this](QDialog& box) {
    if (box.objectName() == QLatin1String("syncPreview")) {
      const auto* list = box.findChild<QTreeWidget*>(QStringLiteral("actions"));
      EXPECT_EQ(list->topLevelItem(0)->toolTip(0),
                QStringLiteral("Auf beiden Seiten seit der letzten Synchronisation geändert"));
    }
    Answer(box);
  });
  Synchronize();
  EXPECT_EQ(preview, (QStringList{"Konflikt|a.txt|10 / 10", "Herunterladen|b.txt|10", "Konflikt|c.txt|12 / 10"}));
  EXPECT_EQ(Read(local + "a.txt"), Pattern(10, 2));
  EXPECT_EQ(Read(server + "a.txt"), Pattern(10, 3));
  EXPECT_EQ(Read(local + "b.txt"), Pattern(10, 4));
  EXPECT_EQ(Read(local + "c.txt"), Pattern(12, 5));
  EXPECT_EQ(Read(server + "c.txt"), Pattern(10, 6));

  // Left unsettled they stay conflicts; settled, this side's changes win and the next run finds nothing.
  Synchronize();
  EXPECT_EQ(preview, (QStringList{"Konflikt|a.txt|10 / 10", "Konflikt|c.txt|12 / 10"}));
  script = {"both", false, true, "takeHere"};
  Synchronize();
  EXPECT_EQ(Read(server + "a.txt"), Pattern(10, 2));
  EXPECT_EQ(Read(server + "c.txt"), Pattern(12, 5));
  Synchronize();
  EXPECT_FALSE(previewShown) << preview.join(u',').toStdString();
}

// Each lane finds out on its own connection; the log hears it once.
TEST_F(Sync, AServerThatCannotSetTimesIsNamedOnceForAllLanes) {
  // Every SetTime on the fake fails for the pattern "*", with error class 22.
  fake.Fail("SetTime", QStringLiteral("*"));
  fake.setErrorClass("SetTime", 22);
  state.lanes = 3;
  // Six 20000-byte files spread over three lanes. The upload must still finish even though each
  // lane meets the failure.
  for (int i = 0; i < 6; ++i) Here(QStringLiteral("f%1.txt").arg(i), 20000, 0, i);
  ShowBoth();
  script = {"up", false, true, nullptr};
  Synchronize();
  EXPECT_EQ(preview.size(), 6);
  EXPECT_EQ(Read(server + "f5.txt"), Pattern(20000, 5));
  EXPECT_EQ(state.main.messageArea->toPlainText().count(kServerCannotSetTimes), 1)
      << state.main.messageArea->toPlainText().toStdString();
  EXPECT_TRUE(LastLine().startsWith(QStringLiteral("Synchronisieren beendet: 6× Hochladen")));
}

// With encryption on, the upload stores doc/report.txt.aes with the same 100 bytes in different
// content, and no plain copy.
TEST_F(Sync, AnEncryptedMirrorGoesUpAsAesAndComesBackDecrypted) {
  state.useCipher = 1;
  Here("doc/report.txt", 100);
  ShowBoth();
  script = {"up", false, true, nullptr};
  Synchronize();
  EXPECT_EQ(preview, (QStringList{"Hochladen|doc/report.txt|100"}));
  const QByteArray stored = Read(server + "doc/report.txt.aes");
  EXPECT_EQ(stored.size(), 100);
  EXPECT_NE(stored, Pattern(100));
  EXPECT_FALSE(QFileInfo::exists(server + "doc/report.txt"));

  Synchronize();  // the .aes copy stands for the file: nothing to do
  EXPECT_FALSE(previewShown);

  // With the local folder removed, the run going down fetches the file back, decrypted, under its
  // plain name.
  ASSERT_TRUE(QDir(local + "doc").removeRecursively());
  script = {"down", false, true, nullptr};
  Synchronize();
  EXPECT_EQ(preview, (QStringList{"Herunterladen|doc/report.txt|100"}));
  EXPECT_EQ(Read(local + "doc/report.txt"), Pattern(100));

  // The download kept the server file's time: both ways nothing differs.
  script = {"both", false, true, nullptr};
  Synchronize();
  EXPECT_FALSE(previewShown) << preview.join(u',').toStdString();
  EXPECT_EQ(LastLine(), QStringLiteral("Beide Seiten sind gleich."));
}

}  // namespace
