// The two lists as the user handles them, through the program's own routing
// against the scripted backend with its folders on disk: sorting the server
// list by a column header, and dragging and dropping between the lists and
// from the desktop's file manager.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <memory>
#include <QFile>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "app/Router.h"
#include "ftp/Transfers.h"
#include "ftp/EngineSession.h"
#include "tests/fake_server_window.h"
#include "ui/FileListWidget.h"

namespace {

// Exercises the two file lists through Route and through real Qt drag events, against the scripted
// server whose listings come from folders on disk. The Lists fixture builds those folders with
// Make, reads and sets the server list's names and selection, and builds header-click and key
// events. Drops are DropData records of local paths, a server folder, server names and a target
// row, where -1 means no row, so the list's shown folder is the target. Each case connects, acts
// and calls Settle, then compares the bytes that arrived with Pattern output of the expected size.
class Lists : public FakeServerWindowTest {
 protected:
  // The fake must provide listFromRoot; calling it with 1 before each case lets Connect list what
  // Make writes to disk.
  void SetUp() override {
    FakeServerWindowTest::SetUp();
    ASSERT_NE(fake.listFromRoot, nullptr);
    fake.listFromRoot(1);
  }

  // A path ending in "/" makes an empty folder; any other path gets its parent folders and a file
  // of that many Pattern bytes, so later reads can compare with Pattern(size).
  void Make(const QString& root, const std::vector<std::pair<QString, qint64>>& files) {
    for (const auto& [path, size] : files) {
      if (path.endsWith('/')) {
        ASSERT_TRUE(QDir().mkpath(root + path));
      } else {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(root + path).path()));
        ASSERT_TRUE(WriteBytes(root + path, Pattern(size)));
      }
    }
  }
  QStringList ServerNames() const {
    QStringList names;
    for (int row = 0; row < state.main.serverList->topLevelItemCount(); ++row) {
      names << state.main.serverList->topLevelItem(row)->text(0);
    }
    return names;
  }
  // Message lines without their first 11 characters, empty lines skipped.
  QStringList Lines() const {
    QStringList texts;
    for (const QString& line : state.main.messageArea->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
      texts << line.mid(11);
    }
    return texts;
  }
  // Sorted so the check does not depend on the row order after a re-sort.
  QStringList SelectedServerNames() const {
    QStringList names;
    for (const QTreeWidgetItem* item : state.main.serverList->selectedItems()) names << item->text(0);
    names.sort();
    return names;
  }
  // Selects exactly the named rows and deselects all others.
  void SelectServer(const QStringList& names) {
    QTreeWidget* list = state.main.serverList;
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
      list->topLevelItem(row)->setSelected(names.contains(list->topLevelItem(row)->text(0)));
    }
  }
  // Header click on the server list, carrying the clicked column in the event.
  static Event HeaderClick(int column) {
    Event event{EventKind::Widget, WindowId::Main, WidgetId::ServerList, EventType::HeaderClick, 0};
    event.column = column;
    return event;
  }
  // Key press routed to the server list, such as F5 to refresh or Enter to open the selected
  // folder.
  static Event Key(KeyId key) {
    Event event{EventKind::Key, WindowId::Main, WidgetId::ServerList, EventType::None, 0};
    event.key = key;
    return event;
  }
};

// Sorting by column 1 ascending gives A.txt 9, b.txt 10, c.bin 100, with ".." and the folders on
// top. A second click reverses only the files and keeps the selection. The descending order
// survives F5 and entering Bilder, where y.jpg 50 comes before z.jpg 5.
TEST_F(Lists, AHeaderClickSortsTheServerListAndTheOrderStaysAcrossRefreshesAndFolders) {
  Make(server, {{"Bilder/z.jpg", 5}, {"Bilder/y.jpg", 50}, {"archiv/", 0}, {"b.txt", 10}, {"A.txt", 9},
                {"c.bin", 100}});
  Connect();
  Route(HeaderClick(1));
  EXPECT_EQ(ServerNames(), (QStringList{"..", "Bilder", "archiv", "A.txt", "b.txt", "c.bin"}));
  const QHeaderView* header = state.main.serverList->header();
  EXPECT_TRUE(header->isSortIndicatorShown());
  EXPECT_EQ(header->sortIndicatorSection(), 1);
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);

  SelectServer({"b.txt", "archiv"});
  Route(HeaderClick(1));
  EXPECT_EQ(ServerNames(), (QStringList{"..", "Bilder", "archiv", "c.bin", "b.txt", "A.txt"}))
      << "descending, folders still first";
  EXPECT_EQ(SelectedServerNames(), (QStringList{"archiv", "b.txt"})) << "the selection stays";
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);

  Route(Key(KeyId::F5));
  Settle();
  EXPECT_EQ(ServerNames(), (QStringList{"..", "Bilder", "archiv", "c.bin", "b.txt", "A.txt"}));
  SelectServer({"Bilder"});
  Route(Key(KeyId::Enter));
  Settle();
  ASSERT_EQ(state.hostFolder, QStringLiteral("/Bilder/"));
  EXPECT_EQ(ServerNames(), (QStringList{"..", "y.jpg", "z.jpg"}));

  // A real click on the "Name" header.
  QTest::mouseClick(state.main.serverList->header()->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionPosition(0) + 5, header->height() / 2));
  // The click lands 5 pixels into the Name section, halfway down; the first click sorts by name
  // ascending (y, z), and the repeated click below reverses it.
  EXPECT_EQ(ServerNames(), (QStringList{"..", "y.jpg", "z.jpg"}));
  EXPECT_EQ(header->sortIndicatorSection(), 0);
  QTest::mouseClick(state.main.serverList->header()->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionPosition(0) + 5, header->height() / 2));
  EXPECT_EQ(ServerNames(), (QStringList{"..", "z.jpg", "y.jpg"}));
}

// Wraps a DropData record in a drop event on the given list, as the lists' own drop handling
// produces it.
Event DropOn(WidgetId list, DropData drop) {
  Event event{EventKind::Widget, WindowId::Main, list, EventType::Drop, 0};
  event.drop = std::move(drop);
  return event;
}

// Drops as the lists turn them into records: what goes where.
TEST_F(Lists, DropsUploadAndDownloadIntoTheFolderTheyLandOn) {
  Make(server, {{"Ziel/alt.txt", 7}, {"Serverordner/s.txt", 30}, {"doc.txt", 20}});
  Make(local, {{"a.txt", 10}, {"Ordner/b.txt", 11}, {"Hier/", 0}});
  QTemporaryDir elsewhere;  // the file manager's folder, not the one the list shows
  ASSERT_TRUE(WriteBytes(elsewhere.filePath("fm.txt"), Pattern(12)));
  SetLocalDirectory(state, local);
  FollowLocalList(state);
  Connect();
  // Row index of the first row with that name, or -1 when none matches, which is also the value
  // for a drop below all rows.
  const auto rowOf = [](QTreeWidget* list, const QString& name) {
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
      if (list->topLevelItem(row)->text(0) == name) return row;
    }
    return -1;
  };

  // Local file and folder below the server rows: into the shown folder.
  Route(DropOn(WidgetId::ServerList, {{local + "a.txt", local + "Ordner/"}, {}, {}, -1}));
  // The local folder, given with a trailing slash, arrives with its contents.
  Settle();
  EXPECT_EQ(ReadBytes(server + "a.txt"), Pattern(10));
  EXPECT_EQ(ReadBytes(server + "Ordner/b.txt"), Pattern(11));
  // From the file manager onto the row of a server folder: into that folder,
  // asked about what is there already.
  boxes.answers = {BoxAnswer::Yes};
  // The one Yes answers the overwrite question for alt.txt, already in Ziel; Ziel/alt.txt then
  // holds the 13 new bytes.
  ASSERT_TRUE(WriteBytes(elsewhere.filePath("alt.txt"), Pattern(13)));
  Route(DropOn(WidgetId::ServerList, {{elsewhere.filePath("fm.txt"), elsewhere.filePath("alt.txt")}, {}, {},
                                      rowOf(state.main.serverList, "Ziel")}));
  Settle();
  EXPECT_EQ(boxes.Texts(), QStringList{OverwriteText("alt.txt")});
  EXPECT_EQ(ReadBytes(server + "Ziel/fm.txt"), Pattern(12));
  EXPECT_EQ(ReadBytes(server + "Ziel/alt.txt"), Pattern(13));
  EXPECT_EQ(state.hostFolder, QStringLiteral("/")) << "the shown folder stays";

  // Server entries below the local rows, and onto a local folder's row.
  boxes.boxes.clear();
  // The server folder "/" matches the shown one, so both entries are taken and Serverordner
  // arrives with its file.
  Route(DropOn(WidgetId::LocalList, {{}, "/", {"doc.txt", "Serverordner"}, -1}));
  Settle();
  EXPECT_EQ(ReadBytes(local + "doc.txt"), Pattern(20));
  EXPECT_EQ(ReadBytes(local + "Serverordner/s.txt"), Pattern(30));
  // Dropped on the Hier row, doc.txt goes into Hier; no box appears because Hier held no doc.txt.
  Route(DropOn(WidgetId::LocalList, {{}, "/", {"doc.txt"}, rowOf(state.main.localList, "Hier")}));
  Settle();
  EXPECT_EQ(ReadBytes(local + "Hier/doc.txt"), Pattern(20));
  EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().join('\n').toStdString();

  // Entries of another server folder than the shown one are not taken.
  Route(DropOn(WidgetId::LocalList, {{}, "/Ziel/", {"fm.txt"}, -1}));
  // "/Ziel/" differs from the shown "/", so fm.txt is not fetched, and the message says why.
  Settle();
  EXPECT_FALSE(QFile::exists(local + "fm.txt"));
  EXPECT_EQ(Lines().last(), QStringLiteral("Die gezogenen Einträge stammen aus einem anderen Serververzeichnis."));
}

TEST_F(Lists, DropsWhileAJobRunsAreRefusedLikeTheArrows) {
  Make(local, {{"a.txt", 10}});
  Make(server, {{"doc.txt", 20}});
  Connect();
  fake.hold("Examine");
  Route(Key(KeyId::F5));
  ASSERT_EQ(fake.waitHeld(5000), 1);
  // While the listing is held, neither list accepts drops, so only routed drops can reach the
  // router; each gets the wait message.
  EXPECT_FALSE(state.main.serverList->acceptDrops());
  EXPECT_FALSE(state.main.localList->acceptDrops());
  for (const Event& drop : {DropOn(WidgetId::ServerList, {{local + "a.txt"}, {}, {}, -1}),
                            DropOn(WidgetId::LocalList, {{}, "/", {"doc.txt"}, -1})}) {
    Route(drop);
    EXPECT_TRUE(Lines().last().startsWith(QStringLiteral("Bitte warten"))) << Lines().last().toStdString();
  }
  fake.release();
  Settle();
  EXPECT_TRUE(state.main.serverList->acceptDrops());
  EXPECT_FALSE(QFile::exists(server + "a.txt"));
  EXPECT_FALSE(QFile::exists(local + "doc.txt"));
}

// Real drag events on the lists' viewports: the widgets take what they take
// and make the records.
TEST_F(Lists, RealDropEventsReachTheRouting) {
  Make(local, {{"a.txt", 10}});
  Make(server, {{"doc.txt", 20}});
  SetLocalDirectory(state, local);
  FollowLocalList(state);
  Connect();
  // Sends a drag enter and then a drop 5 pixels above the viewport's bottom, below the rows; a
  // refused enter returns false without sending the drop.
  const auto deliver = [](QTreeWidget* list, QMimeData* mime) {
    const QPoint at(10, list->viewport()->height() - 5);
    QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &drop);
    return drop.isAccepted();
  };
  // What a drag from the local list carries: its selected rows as file URLs.
  for (int row = 0; row < LocalRowCount(state); ++row) {
    // Row 0 is selected along with a.txt, yet the drag data must carry a.txt alone.
    state.main.localList->topLevelItem(row)->setSelected(LocalRowName(state, row) == QStringLiteral("a.txt") ||
                                                         row == 0);
  }
  std::unique_ptr<QMimeData> fromLocal(LocalDragData(state));
  ASSERT_NE(fromLocal, nullptr);
  EXPECT_EQ(fromLocal->urls(), QList<QUrl>{QUrl::fromLocalFile(local + "a.txt")}) << "never the parent entry";
  ASSERT_TRUE(deliver(state.main.serverList, fromLocal.get()));
  Settle();
  EXPECT_EQ(ReadBytes(server + "a.txt"), Pattern(10));
  EXPECT_FALSE(deliver(state.main.localList, fromLocal.get())) << "the local list takes only server entries";

  // A file manager's drop: only local files count.
  ASSERT_TRUE(WriteBytes(local + "b.txt", Pattern(11)));
  QMimeData files;
  // A web URL beside the local file; the drop is still accepted, and only the local file is
  // uploaded.
  files.setUrls({QUrl::fromLocalFile(local + "b.txt"), QUrl(QStringLiteral("https://example.org/x"))});
  ASSERT_TRUE(deliver(state.main.serverList, &files));
  Settle();
  EXPECT_EQ(ReadBytes(server + "b.txt"), Pattern(11));

  // Entries data for "/" naming doc.txt, as a server list drag would carry it.
  std::unique_ptr<QMimeData> entries(ServerEntriesMimeData(QStringLiteral("/"), {QStringLiteral("doc.txt")}));
  ASSERT_TRUE(deliver(state.main.localList, entries.get()));
  Settle();
  EXPECT_EQ(ReadBytes(local + "doc.txt"), Pattern(20));
  EXPECT_FALSE(deliver(state.main.serverList, entries.get())) << "server entries do not go back up";
}

// Dragged out to another program, the entries are downloaded when it asks
// for the files, once, into a folder of their own.
TEST_F(Lists, ServerEntriesDraggedOutAreFetchedWhenTheFilesAreAskedFor) {
  Make(server, {{"doc.txt", 20}, {"Ordner/x.bin", 40}});
  ASSERT_TRUE(WriteBytes(server + "geheim.txt.aes", Encrypted(Pattern(50, 2), TestKey())));
  state.useCipher = 1;
  Connect();
  SelectServer({"doc.txt", "Ordner", "geheim.txt.aes"});
  // The data carries both the entries format and URLs, yet nothing is received until the URLs are
  // actually read.
  std::unique_ptr<QMimeData> mime(ServerListDrag(state));
  ASSERT_NE(mime, nullptr);
  EXPECT_TRUE(mime->hasFormat(QString::fromLatin1(kServerEntriesMime)));
  EXPECT_TRUE(mime->hasUrls());
  EXPECT_TRUE(fake.Log().filter("Receive").isEmpty()) << "nothing moves before the files are asked for";
  // Reading the entries format leaves the URLs untouched, so still nothing is received.
  const DropData own = ReadDropData(mime.get(), -1);
  EXPECT_EQ(own.serverNames, (QStringList{"Ordner", "doc.txt", "geheim.txt.aes"}));
  EXPECT_TRUE(fake.Log().filter("Receive").isEmpty()) << "this program's lists take the entries alone";

  const QList<QUrl> urls = mime->urls();
  ASSERT_EQ(urls.size(), 3);
  // All fetched files lie in one folder, the parent of the first URL, which only its owner may
  // read, write and enter.
  const QString folder = QFileInfo(urls[0].toLocalFile()).path();
  EXPECT_TRUE(QFileInfo(folder).fileName().startsWith(QStringLiteral("tarnholm-drag-")));
  EXPECT_EQ(QFile::permissions(folder), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                            QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
  EXPECT_EQ(ReadBytes(folder + "/doc.txt"), Pattern(20));
  EXPECT_EQ(ReadBytes(folder + "/Ordner/x.bin"), Pattern(40));
  // The encrypted entry is decrypted with the key and stored without its .aes suffix.
  EXPECT_EQ(urls[2].toLocalFile(), folder + "/geheim.txt") << "decrypted, without .aes";
  EXPECT_EQ(ReadBytes(folder + "/geheim.txt"), Pattern(50, 2));
  // Reading the URLs a second time must return the same list without a new Receive.
  const qsizetype receives = fake.Log().filter("Receive").size();
  EXPECT_EQ(mime->urls(), urls);
  EXPECT_EQ(fake.Log().filter("Receive").size(), receives) << "asked again, fetched once";

  // Nothing to drag while a job runs.
  fake.hold("Examine");
  // During a held listing, ServerListDrag returns null, so nothing can be dragged out.
  Route(Key(KeyId::F5));
  ASSERT_EQ(fake.waitHeld(5000), 1);
  EXPECT_EQ(ServerListDrag(state), nullptr);
  fake.release();
  Settle();
}

}  // namespace
