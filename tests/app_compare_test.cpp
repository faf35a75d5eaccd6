// "Vergleichen" (F9, and the lists' menus) through the program's own routing
// against the scripted backend with its folders on disk: the marks on the
// rows of both lists, and when they go again.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeWidget>
#include <functional>
#include <map>

#include "ftp/FolderMarks.h"
#include "tests/fake_server_window.h"
#include "ui/RowMarks.h"

namespace {

// The wall-clock time the files are given on both sides.
const QDate kDay(2026, 3, 14);
const QTime kTime(12, 30, 40);

// Each test puts files into the fake server's folder and into a local folder, shows both lists,
// then checks the marks as name-to-tooltip maps together with the last status line.
class Compare : public FakeServerWindowTest {
 protected:
  void SetUp() override {
    FakeServerWindowTest::SetUp();
    ASSERT_NE(fake.listFromRoot, nullptr);
    fake.listFromRoot(1);
  }

  // A file of `size` bytes whose time shows as kTime plus `seconds` in the
  // list: both lists show this computer's clock.
  static void Put(const QString& path, qint64 size, int seconds) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    ASSERT_TRUE(WriteBytes(path, Pattern(size)));
    // Local time is used because both lists show this computer's clock; a file given 3600 seconds
    // shows one hour later than a file given 0.
    const QDateTime shown(kDay, kTime.addSecs(seconds), Qt::LocalTime);
    QFile file(path);
    // setFileTime needs an open file, so the file is opened again after writing.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(shown, QFileDevice::FileModificationTime));
  }
  void Here(const QString& name, qint64 size, int seconds = 0) { Put(local + name, size, seconds); }
  void There(const QString& name, qint64 size, int seconds = 0) { Put(server + name, size, seconds); }

  // The local folder is shown before connecting, so both lists hold rows when F9 is pressed.
  void ShowBoth() {
    SetLocalDirectory(state, local);
    FollowLocalList(state);
    Connect();
  }
  void PressF9() { QTest::keyClick(state.main.localList, Qt::Key_F9); }
  // The chosen item travels as the event's value; 6 and 15 are the two lists' compare entries, as
  // the tests note.
  void ChooseMenuItem(int item) {
    Route({EventKind::MenuChoice, WindowId::Main, WidgetId::None, EventType::None, item});
  }

  // The marked rows of a list: name -> tooltip.
  static std::map<QString, QString> Marked(const QTreeWidget* list) {
    std::map<QString, QString> marked;
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
      const QTreeWidgetItem* item = list->topLevelItem(row);
      if (RowMarkOf(item) != RowMark::None) marked[item->text(0)] = item->toolTip(0);
    }
    return marked;
  }
  static const QTreeWidgetItem* Item(const QTreeWidget* list, const char* name) {
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
      if (list->topLevelItem(row)->text(0) == QLatin1String(name)) return list->topLevelItem(row);
    }
    // A missing name records a failure without stopping the test and falls back to the first row.
    ADD_FAILURE() << name << " is not listed";
    return list->topLevelItem(0);
  }
  std::map<QString, QString> LocalMarks() const { return Marked(state.main.localList); }
  std::map<QString, QString> ServerMarks() const { return Marked(state.main.serverList); }
  // mid(11) drops the eight-character time and the three spaces that start every status line.
  QString LastLine() const { return state.main.messageArea->toPlainText().split(QLatin1Char('\n')).last().mid(11); }
};

using Marks = std::map<QString, QString>;

TEST_F(Compare, F9MarksWhatDiffersInBothListsAndSortingKeepsTheMarks) {
  Here("gleich.txt", 10);
  There("gleich.txt", 10);
  Here("hier-neuer.txt", 10, 3600);
  There("hier-neuer.txt", 10);
  Here("dort-neuer.txt", 10);
  // The local file is an hour newer here and the server's one second newer there; a one-second gap
  // already counts.
  There("dort-neuer.txt", 10, 1);
  // A different size wins over the local file being newer: the mark says size.
  Here("groesse.txt", 10, 3600);
  There("groesse.txt", 12);
  Here("nur-hier.txt", 5);
  There("nur-dort.txt", 5);
  // Names that differ only in case are not paired, so each counts as present on one side only.
  Here("Gross.txt", 5);
  There("gross.txt", 5);
  ASSERT_TRUE(QDir().mkpath(local + "ordner-hier"));
  ASSERT_TRUE(QDir().mkpath(local + "beides"));
  There("beides", 3);
  // A folder on both sides is not marked and counts as equal. That gives 2 equal (gleich.txt,
  // ordner) and 3 only here (nur-hier.txt, Gross.txt, ordner-hier).
  ASSERT_TRUE(QDir().mkpath(local + "ordner"));
  ASSERT_TRUE(QDir().mkpath(server + "ordner"));
  ShowBoth();

  PressF9();
  const Marks local = {{"hier-neuer.txt", "Hier neuer"},
                       {"dort-neuer.txt", "Auf dem Server neuer"},
                       {"groesse.txt", "Andere Größe"},
                       {"nur-hier.txt", "Nur hier vorhanden"},
                       {"Gross.txt", "Nur hier vorhanden"},
                       {"ordner-hier", "Nur hier vorhanden"},
                       {"beides", "Hier ein Ordner, auf dem Server eine Datei"}};
  const Marks server = {{"hier-neuer.txt", "Hier neuer"},
                        {"dort-neuer.txt", "Auf dem Server neuer"},
                        {"groesse.txt", "Andere Größe"},
                        {"nur-dort.txt", "Nur auf dem Server vorhanden"},
                        {"gross.txt", "Nur auf dem Server vorhanden"},
                        {"beides", "Hier ein Ordner, auf dem Server eine Datei"}};
  EXPECT_EQ(LocalMarks(), local);
  EXPECT_EQ(ServerMarks(), server);
  EXPECT_EQ(LastLine(), QStringLiteral("Vergleich: 2 gleich, 3 nur hier, 2 nur auf dem Server, 1 hier neuer, "
                                       "1 auf dem Server neuer, 1 mit anderer Größe, 1 hier Ordner und dort "
                                       "Datei oder umgekehrt"));
  EXPECT_NE(Item(state.main.serverList, "nur-dort.txt")->background(0),
            Item(state.main.serverList, "gleich.txt")->background(0))
      << "a marked row has a colour of its own";

  // Both lists are sorted by column 1, the server list through the routed header click and the
  // local list directly; the marks stay on their rows.
  Route({EventKind::Widget, WindowId::Main, WidgetId::ServerList, EventType::HeaderClick, 0, KeyId::None, 1});
  SortLocalListByColumn(state, 1);
  EXPECT_EQ(LocalMarks(), local);
  EXPECT_EQ(ServerMarks(), server);
}

TEST_F(Compare, ASecondUseTakesTheMarksOffAsTheMenusDo) {
  Here("a.txt", 10);
  There("b.txt", 10);
  ShowBoth();
  const QIcon ownIcon = state.main.serverList->topLevelItem(1)->icon(0);

  PressF9();
  ASSERT_EQ(ServerMarks().size(), 1u);
  // A mark replaces the row's icon; taking the marks off restores that icon and clears the
  // tooltip.
  EXPECT_NE(state.main.serverList->topLevelItem(1)->icon(0).cacheKey(), ownIcon.cacheKey());
  // A second compare clears the marks rather than comparing again.
  ChooseMenuItem(6);  // the server list's "Vergleichen"
  EXPECT_TRUE(LocalMarks().empty());
  EXPECT_TRUE(ServerMarks().empty());
  EXPECT_EQ(state.main.serverList->topLevelItem(1)->icon(0).cacheKey(), ownIcon.cacheKey());
  EXPECT_TRUE(state.main.serverList->topLevelItem(1)->toolTip(0).isEmpty());
  EXPECT_EQ(LastLine(), QStringLiteral("Die Markierungen des Vergleichs sind entfernt."));

  // With no marks left, the next use compares afresh.
  ChooseMenuItem(15);  // the local list's
  EXPECT_EQ(LocalMarks(), (Marks{{"a.txt", "Nur hier vorhanden"}}));
  EXPECT_EQ(ServerMarks(), (Marks{{"b.txt", "Nur auf dem Server vorhanden"}}));
}

TEST_F(Compare, TheMarksGoWithAChangeOfFolderOrARefreshOnEitherSide) {
  Here("a.txt", 10);
  There("b.txt", 10);
  ASSERT_TRUE(QDir().mkpath(local + "unten"));
  ASSERT_TRUE(QDir().mkpath(server + "unten"));
  const struct {
    const char* name;
    std::function<void()> act;
  } cases[] = {
      {"another local folder", [this] { SetLocalDirectory(state, local + "unten/"); }},
      {"the local list read again (F5)", [this] { QTest::keyClick(state.main.localList, Qt::Key_F5); }},
      {"the server list read again (F5)", [this] { QTest::keyClick(state.main.serverList, Qt::Key_F5); }},
      {"another server folder",
       [this] {
         // Only the row named unten stays selected, so Return opens that folder.
         state.main.serverList->clearSelection();
         for (int row = 0; row < state.main.serverList->topLevelItemCount(); ++row) {
           QTreeWidgetItem* item = state.main.serverList->topLevelItem(row);
           item->setSelected(item->text(0) == QStringLiteral("unten"));
         }
         QTest::keyClick(state.main.serverList, Qt::Key_Return);
       }},
      {"the connection closed", [this] { ClickConnect(); }},
  };
  ShowBoth();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the top local folder, a connection and the server root, because the
    // previous case changed one of them.
    SetLocalDirectory(state, local);
    if (state.connection == 0) Connect();
    if (state.hostFolder != QStringLiteral("/")) QTest::keyClick(state.main.serverList, Qt::Key_Backspace);
    // Lets pending list reads finish before comparing.
    Settle();
    PressF9();
    ASSERT_FALSE(LocalMarks().empty());
    ASSERT_FALSE(ServerMarks().empty());
    c.act();
    Settle();
    EXPECT_TRUE(LocalMarks().empty());
    EXPECT_TRUE(ServerMarks().empty());
    EXPECT_EQ(state.folderMarks, nullptr);
  }
}

TEST_F(Compare, AnEncryptedFileStandsForItsOriginalOnlyWhileTheProfileEncrypts) {
  // Our cipher keeps a file's length: the encrypted file has its original's size.
  Here("x", 20);
  // The sizes are equal, so with encryption on only the pairing of names decides the result.
  There("x.aes", 20);
  const struct {
    int useCipher;
    Marks local, server;
    const char* counts;
  } cases[] = {
      {1, {}, {}, "Vergleich: 1 gleich, 0 nur hier, 0 nur auf dem Server"},
      {0, {{"x", "Nur hier vorhanden"}}, {{"x.aes", "Nur auf dem Server vorhanden"}},
       "Vergleich: 0 gleich, 1 nur hier, 1 nur auf dem Server"},
  };
  ShowBoth();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.useCipher);
    state.useCipher = c.useCipher;
    // Without clearing, this F9 would take off the previous case's marks instead of comparing.
    ClearFolderMarks(state);
    PressF9();
    EXPECT_EQ(LocalMarks(), c.local);
    EXPECT_EQ(ServerMarks(), c.server);
    // startsWith is used because the status line continues after these counts.
    EXPECT_TRUE(LastLine().startsWith(QString::fromLatin1(c.counts))) << LastLine().toStdString();
  }
}

TEST_F(Compare, WithoutAConnectionOrALocalFolderNothingIsComparedAndTheStatusLineSaysWhy) {
  Here("a.txt", 10);
  There("b.txt", 10);
  SetLocalDirectory(state, local);
  FollowLocalList(state);
  PressF9();
  EXPECT_TRUE(LocalMarks().empty());
  EXPECT_EQ(state.folderMarks, nullptr);
  EXPECT_EQ(LastLine(), QStringLiteral("Vergleichen geht nur mit einer Verbindung zum Server."));

  Connect();
  // An empty folder is the volume view, which has nothing to compare against.
  SetLocalDirectory(state, QString());  // the volume view
  PressF9();
  EXPECT_TRUE(ServerMarks().empty());
  EXPECT_EQ(state.folderMarks, nullptr);
  EXPECT_EQ(LastLine(), QStringLiteral("Vergleichen geht nur, wenn links ein Verzeichnis geöffnet ist."));
}

}  // namespace
