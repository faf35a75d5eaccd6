// The program's FTP side against a scripted stand-in for the backend.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLibrary>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "ftp/ServerCommands.h"
#include "ftp/rules/ErrorReasons.h"
#include "ftp/engine/FtpFunctions.h"
#include "ftp/EngineSession.h"
#include "ftp/ServerList.h"
#include "ftp/rules/ShareLink.h"
#include "share/SharePageFile.h"
#include "state/DateFormat.h"
#include "ui/MainWindow.h"
#include "tests/fake_ftp/FakeControls.h"
#include "ui/MessageBox.h"

namespace {

// Stands in for every message box and input box while it lives. Message boxes whose only button is
// Ok are answered Ok; all others get answer. Input boxes get inputAnswer, and an empty answer is
// what the tests use for Escape.
struct Recorder {
  std::vector<MessageBoxRequest> boxes;
  std::vector<InputBoxRequest> inputs;
  BoxAnswer answer = BoxAnswer::Yes;
  QString inputAnswer;
  Recorder() {
    SetMessageBoxResponder([this](const MessageBoxRequest& r) {
      boxes.push_back(r);
      return r.buttons == BoxButtons::Ok ? BoxAnswer::Ok : answer;
    });
    SetInputBoxResponder([this](const InputBoxRequest& r) {
      inputs.push_back(r);
      return inputAnswer;
    });
  }
  // Removes both responders, so that boxes shown after this Recorder is gone do not call into it.
  ~Recorder() {
    SetMessageBoxResponder(nullptr);
    SetInputBoxResponder(nullptr);
  }
};

class FakeBackend : public ::testing::Test {
 protected:
  AppState state;
  FakeControls fake;
  Recorder recorder;
  // What the program keeps beside ftp.ini (the queue file, the trust file)
  // goes here, apart from tests that run at the same time.
  QTemporaryDir workingDirectory;
  // Captured while the fixture is constructed, before SetUp changes the directory, so that
  // TearDown can return there.
  QString previousDirectory = QDir::currentPath();

  void SetUp() override {
    QDir::setCurrent(workingDirectory.path());
    // A null reset means the fake's control library did not resolve. Its error string explains
    // why.
    ASSERT_NE(fake.reset, nullptr) << fake.library.errorString().toStdString();
    fake.reset();
    CreateMainWindow(state.main, [](const Event&) {});
    // Three columns, because Column reads the name, size and date columns 0 to 2.
    state.main.serverList->setColumnCount(3);
    ASSERT_TRUE(LoadFtpLibrary(state, QStringLiteral("fake-ftp")));
  }
  void TearDown() override {
    UnloadFtpLibrary(state);
    delete state.main.window;
    QDir::setCurrent(previousDirectory);
  }

  // Flips the checked state first, as a click on the checkable button does, then lets
  // ConnectToggle act on it and waits for the job.
  void ClickConnect() {
    state.main.connectButton->setChecked(!state.main.connectButton->isChecked());
    ConnectToggle(state);
    Settle();
  }
  // Lets the engine's job end and its result arrive.
  void Settle() { WaitForServerJob(state); }
  // Moves the recorded time of the last connect click back by 1000 ms. The next click is then no
  // longer refused as one within a second.
  void LetASecondPass() { state.lastConnectClickMs -= 1000; }

  QStringList Column(int column) const {
    QStringList texts;
    for (int row = 0; row < state.main.serverList->topLevelItemCount(); ++row) {
      texts << state.main.serverList->topLevelItem(row)->text(column);
    }
    return texts;
  }
  QList<int> Kinds() const {
    QList<int> kinds;
    for (int row = 0; row < state.main.serverList->topLevelItemCount(); ++row) {
      kinds << RowKindOfServerItem(state.main.serverList->topLevelItem(row));
    }
    return kinds;
  }
  void Select(const QStringList& names) {
    for (int row = 0; row < state.main.serverList->topLevelItemCount(); ++row) {
      QTreeWidgetItem* item = state.main.serverList->topLevelItem(row);
      // Selects exactly the named rows and clears the selection on all others.
      item->setSelected(names.contains(item->text(0)));
    }
  }
  QStringList StatusTexts() const {
    QStringList texts;
    for (const QString& line : state.main.messageArea->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
      texts << line.mid(11);  // without "hh:ii:ss   "
    }
    return texts;
  }
};

// Loading succeeds only for "fake-ftp". Both failing names produce exactly one "Error" box with
// the same text. state.ftp is set exactly when loading succeeds.
TEST(FtpLibraryLoading, MissingOrIncompleteLibraries) {
  const struct {
    const char* name;
    bool loads;
  } cases[] = {{"fake-ftp", true}, {"no-such-ftp-library", false}, {"fake-ftp-incomplete", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder recorder;
    AppState state;
    EXPECT_EQ(LoadFtpLibrary(state, QString::fromUtf8(c.name)), c.loads);
    EXPECT_EQ(state.ftp != nullptr, c.loads);
    if (c.loads) {
      EXPECT_TRUE(recorder.boxes.empty());
    } else {
      ASSERT_EQ(recorder.boxes.size(), 1u);
      EXPECT_EQ(recorder.boxes[0].title, QStringLiteral("Error"));
      EXPECT_EQ(recorder.boxes[0].text, QStringLiteral("Die DLL wurde nicht gefunden."));
    }
    UnloadFtpLibrary(state);
  }
}

// No library is loaded. Both connect and create must refuse with a "Fehler:" box naming the FTP
// library, and the connect button is unchecked again.
TEST(FtpLibraryLoading, WithoutTheLibraryEveryCommandRefuses) {
  Recorder recorder;
  recorder.inputAnswer = QStringLiteral("neu");
  AppState state;
  CreateMainWindow(state.main, [](const Event&) {});
  state.main.connectButton->setChecked(true);
  ConnectToggle(state);
  CreateServerDirectory(state);
  EXPECT_EQ(state.connection, 0);
  EXPECT_FALSE(state.main.connectButton->isChecked());
  ASSERT_EQ(recorder.boxes.size(), 2u);
  for (const MessageBoxRequest& box : recorder.boxes) {
    EXPECT_EQ(box.title, QStringLiteral("Fehler:"));
    EXPECT_TRUE(box.text.contains(QStringLiteral("FTP-Bibliothek")));
  }
  delete state.main.window;
}

// The backend gets the profile's protocol, host, port and user first, then the folder. Only
// "Verbunden" remains in the message area, so connecting clears the earlier "old line". The empty
// fake lists only "..".
TEST_F(FakeBackend, ConnectUsesTheProfileAndShowsTheConnectedLook) {
  state.protocol = 4;
  state.hostUrl = QStringLiteral("files.example");
  state.hostPort = 2121;
  state.hostUser = QStringLiteral("anna");
  state.hostFolder = QStringLiteral("/pub/");
  state.main.messageArea->appendPlainText(QStringLiteral("old line"));
  ClickConnect();
  EXPECT_EQ(state.connection, 1);
  EXPECT_EQ(fake.Log().mid(0, 2), (QStringList{"Open 4 files.example 2121 anna 2", "SetDirectory /pub/"}));
  EXPECT_EQ(StatusTexts(), QStringList{"Verbunden"});
  EXPECT_EQ(state.main.connectButton->text(), QStringLiteral("trennen"));
  EXPECT_EQ(state.main.serverPath->text(), QStringLiteral("/pub/"));
  EXPECT_EQ(Column(0), QStringList{".."});
}

// When the profile folder cannot be entered, both hostFolder and the shown path fall back to "/".
TEST_F(FakeBackend, MissingProfileFolderFallsBackToTheLoginDirectory) {
  state.hostFolder = QStringLiteral("/gone/");
  fake.fail("SetDirectory", u"/gone/");
  ClickConnect();
  EXPECT_EQ(state.hostFolder, QStringLiteral("/"));
  EXPECT_EQ(state.main.serverPath->text(), QStringLiteral("/"));
}

TEST_F(FakeBackend, FailedConnectLeavesEverythingAsItWas) {
  // Open is made to fail for the pattern "*".
  fake.fail("Open", u"*");
  state.main.messageArea->appendPlainText(QStringLiteral("old line"));
  ClickConnect();
  ASSERT_EQ(recorder.boxes.size(), 1u);
  EXPECT_EQ(recorder.boxes[0].title, QStringLiteral("Fehler:"));
  EXPECT_EQ(recorder.boxes[0].text, QStringLiteral("Es konnte keine Verbindung mit dem Server hergestellt werden."));
  EXPECT_EQ(state.connection, 0);
  EXPECT_FALSE(state.main.connectButton->isChecked());
  EXPECT_EQ(state.main.connectButton->text(), QStringLiteral("Verbinden"));
  // Even a failed connect clears the message area, which held "old line" before the click.
  EXPECT_TRUE(state.main.messageArea->toPlainText().isEmpty());
}

TEST_F(FakeBackend, SecondClickWithinASecondIsUndone) {
  ClickConnect();
  // A few milliseconds later: the clock's first reading is 0, and a reading
  // of 0 is never refused.
  state.connectClockOrigin -= 5;
  ClickConnect();
  EXPECT_TRUE(state.main.connectButton->isChecked());
  EXPECT_EQ(state.connection, 1);
  EXPECT_FALSE(fake.Log().contains(QStringLiteral("Close")));

  // This click counts as a second one and disconnects. hostFolder goes back to "/" even though it
  // was just set to "/sub/", and the list and path are emptied.
  LetASecondPass();
  state.hostFolder = QStringLiteral("/sub/");
  ClickConnect();
  EXPECT_EQ(state.connection, 0);
  EXPECT_TRUE(fake.Log().contains(QStringLiteral("Close")));
  EXPECT_EQ(StatusTexts().last(), QStringLiteral("Verbindung geschlossen"));
  EXPECT_EQ(state.main.serverList->topLevelItemCount(), 0);
  EXPECT_EQ(state.hostFolder, QStringLiteral("/"));
  EXPECT_TRUE(state.main.serverPath->text().isEmpty());
  EXPECT_EQ(state.main.connectButton->text(), QStringLiteral("verbinden"));
}

// "." is dropped and ".." comes first. Folders come before files, each group in the order the fake
// lists them. The type-0 "device" is not listed. Folders show no size or date. A date of -1 shows
// as zeros, and a size above 32 bits (5368709120) is shown whole.
TEST_F(FakeBackend, ListingOrderKindsAndTexts) {
  const int64_t date = MakeDateValue(2018, 12, 24, 18, 30, 0);
  fake.Add(QStringLiteral("."), 0, -1, 2);
  fake.Add(QStringLiteral(".."), 0, -1, 2);
  fake.Add(QStringLiteral("a.txt"), 0, date, 1);
  fake.Add(QStringLiteral("sub"), 4096, date, 2);
  fake.Add(QStringLiteral("data.aes"), 5368709120LL, -1, 1);
  fake.Add(QStringLiteral("device"), 0, date, 0);
  fake.Add(QStringLiteral("Backup.AES"), 17, date, 1);
  fake.Add(QStringLiteral("Z"), 0, date, 2);
  ClickConnect();
  EXPECT_EQ(Column(0), (QStringList{"..", "sub", "Z", "a.txt", "data.aes", "Backup.AES"}));
  EXPECT_EQ(Kinds(), (QList<int>{5, 6, 6, 7, 8, 7}));
  EXPECT_EQ(Column(1), (QStringList{"", "", "", "0", "5368709120", "17"}));
  EXPECT_EQ(Column(2), (QStringList{"", "", "", "24.12.2018 18:30", "00.00.0000 00:00", "24.12.2018 18:30"}));
}

TEST_F(FakeBackend, HostileNamesAreNotListed) {
  // Each bad name is offered both as a file (type 1) and as a folder (type 2). None of them may
  // appear; names containing separators, "..", control characters and the empty name are all
  // dropped.
  for (const QString& name : {QStringLiteral("../../etc/passwd"), QStringLiteral("a/b"), QStringLiteral("..\\x"),
                              QStringLiteral("bell\a"), QStringLiteral("line\nfeed"), QString()}) {
    fake.Add(name, 1, -1, 1);
    fake.Add(name, 0, -1, 2);
  }
  fake.Add(QStringLiteral("ok.txt"), 1, -1, 1);
  ClickConnect();
  EXPECT_EQ(Column(0), (QStringList{"..", "ok.txt"}));
}

TEST_F(FakeBackend, NavigationDownAndUp) {
  fake.Add(QStringLiteral("sub"), 0, -1, 2);
  ClickConnect();
  Select({"sub"});
  HandleServerListEvent(state, EventType::DoubleClick);
  Settle();
  EXPECT_EQ(state.hostFolder, QStringLiteral("/sub/"));
  EXPECT_EQ(state.main.serverPath->text(), QStringLiteral("/sub/"));
  EXPECT_EQ(StatusTexts().last(), QStringLiteral("Wechsel in das Verzeichnis ''sub''"));

  Select({".."});
  HandleServerListEvent(state, EventType::DoubleClick);
  Settle();
  EXPECT_EQ(state.hostFolder, QStringLiteral("/"));
  EXPECT_EQ(StatusTexts().last(), QStringLiteral("Wechsel in das übergeordnete Verzeichnis"));

  // Going up from "/" leaves hostFolder at "/".
  Select({".."});
  HandleServerListEvent(state, EventType::DoubleClick);
  Settle();
  EXPECT_EQ(state.hostFolder, QStringLiteral("/")) << "the root has no parent";

  // A refused change of folder keeps hostFolder and adds no status line. The left click afterwards
  // adds none either.
  fake.fail("SetDirectory", u"/sub/");
  Select({"sub"});
  const qsizetype lines = StatusTexts().size();
  HandleServerListEvent(state, EventType::DoubleClick);
  Settle();
  HandleServerListEvent(state, EventType::LeftClick);
  EXPECT_EQ(state.hostFolder, QStringLiteral("/"));
  EXPECT_EQ(StatusTexts().size(), lines);
}

TEST_F(FakeBackend, RenameAndCreate) {
  fake.Add(QStringLiteral("a.txt"), 1, -1, 1);
  fake.Add(QStringLiteral("sub"), 0, -1, 2);
  state.hostFolder = QStringLiteral("/pub/");
  ClickConnect();

  // The rename box's prompt depends on the row: a file gets "Dateiname", a folder gets
  // "Verzeichnisname". The preset is the current name, and the new path is built in the shown
  // folder.
  Select({"a.txt"});
  recorder.inputAnswer = QStringLiteral("b.txt");
  RenameServerEntry(state);
  Settle();
  ASSERT_EQ(recorder.inputs.size(), 1u);
  EXPECT_EQ(recorder.inputs[0].title, QStringLiteral("Datei umbenennen"));
  EXPECT_EQ(recorder.inputs[0].prompt, QStringLiteral("Neuer Dateiname:"));
  EXPECT_EQ(recorder.inputs[0].preset, QStringLiteral("a.txt"));
  EXPECT_TRUE(fake.Log().contains(QStringLiteral("Rename /pub/a.txt /pub/b.txt")));
  EXPECT_EQ(StatusTexts().last(), QStringLiteral("Datei umbenannt"));

  Select({"sub"});
  // An empty answer cancels the rename, so the log still holds only the first Rename.
  recorder.inputAnswer.clear();  // Escape
  RenameServerEntry(state);
  Settle();
  EXPECT_EQ(recorder.inputs.back().prompt, QStringLiteral("Neuer Verzeichnisname:"));
  EXPECT_EQ(fake.Log().filter(QStringLiteral("Rename")).size(), 1);

  recorder.inputAnswer = QStringLiteral("neu");
  CreateServerDirectory(state);
  Settle();
  EXPECT_EQ(recorder.inputs.back().title, QStringLiteral("Verzeichnis erstellen"));
  EXPECT_EQ(recorder.inputs.back().prompt, QStringLiteral("Bitte geben Sie den Verzeichnisnamen ein:"));
  EXPECT_TRUE(fake.Log().contains(QStringLiteral("CreateDirectory 1 /pub/neu")));
  EXPECT_EQ(StatusTexts().last(), QStringLiteral("Verzeichnis ''neu'' erstellt"));
}

// Not connected, there is no server to create it on: the name is asked for,
// then nothing happens (the backend is not even called).
TEST_F(FakeBackend, CreateWhileNotConnectedFailsSilently) {
  // Only one input is asked for, and no box or status line follows.
  recorder.inputAnswer = QStringLiteral("neu");
  CreateServerDirectory(state);
  Settle();
  EXPECT_EQ(recorder.inputs.size(), 1u);
  EXPECT_TRUE(fake.Log().filter(QStringLiteral("CreateDirectory")).isEmpty());
  EXPECT_TRUE(recorder.boxes.empty());
  EXPECT_TRUE(state.main.messageArea->toPlainText().isEmpty());
}

// With 25 files selected, the question names the first 20 in selection order and then a note that
// the others are left out. Answering No sends no DeleteFile.
TEST_F(FakeBackend, DeleteQuestionListsTwentyOfTwentyFiveFiles) {
  QStringList names;
  for (int i = 1; i <= 25; ++i) {
    names << QStringLiteral("f%1.txt").arg(i);
    fake.Add(names.last(), 1, -1, 1);
  }
  ClickConnect();
  Select(names);
  recorder.answer = BoxAnswer::No;
  DeleteServerEntries(state);
  Settle();
  ASSERT_EQ(recorder.boxes.size(), 1u);
  QString expected = QStringLiteral("Es wurde(n) 25 Datei(en) markiert.\r\nWollen Sie die wirklich löschen?\r\n");
  for (int i = 0; i < 20; ++i) expected += QStringLiteral("\r\n\"") + names[i] + QLatin1Char('"');
  expected += QStringLiteral("\r\n ... \r\n(Die anderen können hier aus Platzgründen\r\nnicht dargestellt werden.)");
  EXPECT_EQ(recorder.boxes[0].text, expected);
  EXPECT_EQ(recorder.boxes[0].title, QStringLiteral("Frage:"));
  EXPECT_EQ(recorder.boxes[0].icon, BoxIcon::Question);
  EXPECT_TRUE(fake.Log().filter(QStringLiteral("DeleteFile")).isEmpty());
}

// Deletion goes in selection order and stops at the refusal, so c is never tried. The refusal
// appears as a status line, not a box, and the list is refreshed afterwards.
TEST_F(FakeBackend, DeleteStopsAtTheFirstRefusal) {
  for (const char* name : {"a", "b", "c"}) fake.Add(QString::fromUtf8(name), 1, -1, 1);
  fake.fail("DeleteFile", u"b");
  ClickConnect();
  Select({"a", "b", "c"});
  DeleteServerEntries(state);
  Settle();
  EXPECT_EQ(fake.Log().filter(QStringLiteral("DeleteFile")), (QStringList{"DeleteFile a", "DeleteFile b"}));
  EXPECT_EQ(StatusTexts().mid(StatusTexts().size() - 2),
            (QStringList{"Datei ''a'' gelöscht", "Das Löschen von ''b'' hat der Server abgelehnt."}));
  EXPECT_EQ(Column(0).size(), 4) << "the list was refreshed";
}

// The folders below a temporary server root are the server's.
class FakeServerFolders : public FakeBackend {
 protected:
  QTemporaryDir root;
  QString on;  // the server root on disk, ending in "/"
  void SetUp() override {
    FakeBackend::SetUp();
    // A null listFromRoot means the fake library lacks that control.
    ASSERT_NE(fake.listFromRoot, nullptr);
    on = root.path() + QLatin1Char('/');
    fake.setServerRoot(FakeControls::Text(root.path()));
    fake.listFromRoot(1);
  }
  // A path ending in "/" becomes a folder. Any other path becomes a one-byte file, with its parent
  // folders made first.
  void Make(const QStringList& paths) {
    for (const QString& path : paths) {
      if (path.endsWith('/')) {
        ASSERT_TRUE(QDir().mkpath(on + path));
      } else {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(on + path).path()));
        QFile file(on + path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("x") == 1);
      }
    }
  }
  // Needed after Make, so that the list shows what is now on disk.
  void Refresh() {
    RefreshServerList(state);
    Settle();
  }
};

// With dir selected first, the directory question is asked and only dir is deleted; f1 stays.
// After that, the refused folder produces a third box, the error that follows the second question.
TEST_F(FakeServerFolders, FirstSelectedRowDecidesBetweenFilesAndDirectory) {
  Make({"dir/", "f1", "f2"});
  ClickConnect();

  Select({"dir", "f1", "f2"});
  DeleteServerEntries(state);
  Settle();
  ASSERT_EQ(recorder.boxes.size(), 1u);
  EXPECT_EQ(recorder.boxes[0].text, QStringLiteral("Wollen Sie folgendes Verzeichnis wirklich löschen?\r\n\r\n\"dir\""))
      << "an empty folder: the question as ever";
  EXPECT_EQ(fake.Log().filter(QStringLiteral("Delete")), QStringList{"DeleteDirectory dir"});
  EXPECT_EQ(StatusTexts().last(), QStringLiteral("Verzeichnis ''dir'' gelöscht"));
  EXPECT_TRUE(QFile::exists(on + "f1"));

  Make({"dir/"});
  Refresh();
  fake.fail("DeleteDirectory", u"dir");
  Select({"dir"});
  DeleteServerEntries(state);
  Settle();
  ASSERT_EQ(recorder.boxes.size(), 3u);
  EXPECT_EQ(recorder.boxes[2].title, QStringLiteral("Fehler:"));
  EXPECT_EQ(recorder.boxes[2].text,
            QStringLiteral("Konnte das Verzeichnis nicht löschen.\nDas Verzeichnis ist vermutlich nicht leer."));
}

// Fotos holds a.jpg, 2024/ with b.jpg and c.jpg, an empty leer/, and a link
// out of it: four files (the link is deleted, never followed) and two folders.
TEST_F(FakeServerFolders, AFolderGoesWithItsContentAfterOneQuestionThatCountsIt) {
  const struct {
    const char* name;
    const char* operation;  // the fake's operation that refuses ...
    const char16_t* path;   // ... for this path; null: none refuses
    QString box;            // "": the folder is gone
  } cases[] = {
      {"everything goes, bottom-up", nullptr, nullptr, ""},
      {"a file is refused: the rest stays and is counted", "DeleteFile", u"/Fotos/2024/b.jpg",
       "Die Datei ''Fotos/2024/b.jpg'' konnte nicht gelöscht werden.\n" +
           ReasonForErrorClass(kFtpErrorPermission, 1) +
           "\n\nNoch vorhanden: ''Fotos'' mit 2 Datei(en) und 2 Unterverzeichnis(se)."},
      {"a folder is refused: the message as for a single folder, with its name", "DeleteDirectory", u"/Fotos/leer",
       "Konnte das Verzeichnis nicht löschen.\nDas Verzeichnis ist vermutlich nicht leer.\n(''Fotos/leer'')"
       "\n\nNoch vorhanden: ''Fotos'' mit 0 Datei(en) und 2 Unterverzeichnis(se)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the previous case's refusal by moving it to "-", which no path matches.
    for (const char* operation : {"DeleteFile", "DeleteDirectory"}) fake.fail(operation, u"-");  // none refuses
    Make({"Fotos/a.jpg", "Fotos/2024/b.jpg", "Fotos/2024/c.jpg", "Fotos/leer/", "outside.txt"});
    ASSERT_TRUE(QFile::link(on + "outside.txt", on + "Fotos/link"));
    if (c.operation != nullptr) {
      fake.fail(c.operation, c.path);
      fake.setErrorClass(c.operation, 8);
    }
    // The connection is opened only for the first case. Later cases reuse it and only refresh the
    // list.
    if (state.connection == 0) ClickConnect();
    Refresh();
    recorder.boxes.clear();
    Select({"Fotos"});
    DeleteServerEntries(state);
    Settle();
    ASSERT_GE(recorder.boxes.size(), 1u);
    // The question counts 4 files (a.jpg, b.jpg, c.jpg and the link) and 2 folders (2024 and
    // leer).
    EXPECT_EQ(recorder.boxes[0].text, QStringLiteral("Wollen Sie folgendes Verzeichnis wirklich löschen?\r\n\r\n"
                                                     "\"Fotos\"\r\n\r\nMit ihm werden 4 Datei(en) und 2 "
                                                     "Unterverzeichnis(se) gelöscht."));
    EXPECT_TRUE(QFile::exists(on + "outside.txt")) << "the link's target is not touched";
    const QStringList deletes = fake.Log().filter(QStringLiteral("Delete"));
    if (c.box.isEmpty()) {
      EXPECT_EQ(recorder.boxes.size(), 1u);
      EXPECT_FALSE(QFileInfo::exists(on + "Fotos"));
      EXPECT_EQ(StatusTexts().last(), QStringLiteral("Verzeichnis ''Fotos'' gelöscht"));
      // Files go first, then folders from the deepest up: leer, 2024, then Fotos itself, with 4
      // DeleteFile entries in all.
      EXPECT_EQ(deletes.mid(deletes.size() - 3),
                (QStringList{"DeleteDirectory /Fotos/leer", "DeleteDirectory /Fotos/2024", "DeleteDirectory Fotos"}));
      EXPECT_EQ(deletes.filter("DeleteFile").size(), 4);
      EXPECT_FALSE(Column(0).contains("Fotos"));
    } else {
      ASSERT_EQ(recorder.boxes.size(), 2u);
      EXPECT_EQ(recorder.boxes[1].title, QStringLiteral("Fehler:"));
      // When leer is refused, "0 Datei(en)" remain, so all four files were deleted before any
      // folder was tried.
      EXPECT_EQ(recorder.boxes[1].text, c.box);
      EXPECT_TRUE(Column(0).contains("Fotos")) << "the list shows what is left";
      // The last delete in the log is the refused path, so nothing is tried after a refusal.
      EXPECT_TRUE(deletes.last().endsWith(QString::fromStdU16String(c.path))) << "nothing after the refusal";
      // Leaves nothing of Fotos for the next case, which creates it again.
      QDir(on + "Fotos").removeRecursively();
      QFile::remove(on + "Fotos/link");
    }
  }
}

// In both folders, the link preset is the download prefix plus the shown folder plus the file
// name. The clipboard receives the edited answer, not the preset. A folder row is refused with a
// box.
TEST_F(FakeBackend, DownloadLink) {
  fake.Add(QStringLiteral("sub"), 0, -1, 2);
  fake.Add(QStringLiteral("data.aes"), 1, -1, 1);
  state.dnLdFolder = QStringLiteral("files.example/download");
  ClickConnect();

  for (const char* folder : {"/", "/sub/"}) {
    SCOPED_TRACE(folder);
    state.hostFolder = QString::fromUtf8(folder);
    RefreshServerList(state);
    Settle();
    Select({"data.aes"});
    recorder.inputAnswer = QStringLiteral("edited link");
    CopyDownloadLink(state);
    EXPECT_EQ(recorder.inputs.back().title, QStringLiteral("Download-Link"));
    EXPECT_EQ(recorder.inputs.back().prompt, QStringLiteral("In die Zwischenablage kopieren:"));
    EXPECT_EQ(recorder.inputs.back().preset, QStringLiteral("files.example/download") + state.hostFolder + "data.aes");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("edited link"));
  }

  Select({"sub"});
  CopyDownloadLink(state);
  EXPECT_EQ(recorder.boxes.back().text, QStringLiteral("Es können nur Dateien heruntergeladen werden, keine Verzeichnisse."));
}

// A profile with a download-link prefix and encryption with a valid key.
class SharePageFolders : public FakeServerFolders {
 protected:
  void SetUp() override {
    FakeServerFolders::SetUp();
    // The private copies of the page go to the temporary folder: one of this
    // test's own, so that those of tests running beside it are not counted.
    ASSERT_TRUE(pageTemp_.isValid());
    // qgetenv gives a null array when TMPDIR is unset. TearDown relies on that to unset it again
    // rather than set it empty.
    oldTemp_ = qgetenv("TMPDIR");
    // QDir::tempPath follows TMPDIR on Unix, so TemporaryPages looks only in this test's folder.
    qputenv("TMPDIR", QFile::encodeName(pageTemp_.path()));
    state.dnLdFolder = QStringLiteral("files.example/download");
    state.useCipher = 1;
    state.cipherCode = QStringLiteral("profile key text");
    // The key bytes are 200-i, truncated to eight bits.
    for (size_t i = 0; i < state.keyMaterial.size(); ++i) state.keyMaterial[i] = static_cast<uint8_t>(200 - i);
  }
  // Opens a folder of the shown one, or ".." for the parent, as a double click does.
  void Enter(const QString& row) {
    Select({row});
    HandleServerListEvent(state, EventType::DoubleClick);
    Settle();
  }
  void TearDown() override {
    if (oldTemp_.isNull()) {
      qunsetenv("TMPDIR");
    } else {
      qputenv("TMPDIR", oldTemp_);
    }
    FakeServerFolders::TearDown();
  }
  QStringList TemporaryPages() const {
    return QDir(QDir::tempPath()).entryList({QStringLiteral("tarnholm-share-*.html")}, QDir::Files);
  }

 private:
  QTemporaryDir pageTemp_;
  QByteArray oldTemp_;
};

// The preset is always the shown folder "/". A folder typed without slashes ends up as "/shared/".
// Uploading again replaces the earlier copy. No ".aes" file is made, even with encryption on.
TEST_F(SharePageFolders, PageGoesUpPlainIntoTheNamedFolder) {
  Make({"sub/", "shared/"});
  ClickConnect();
  const QStringList temporaryBefore = TemporaryPages();
  const struct {
    const char* name;
    const char* answer;
    const char* onServer;
  } cases[] = {{"the shown folder as preset", "/", "tarnholm-share.html"},
               {"a folder typed without slashes", "shared", "shared/tarnholm-share.html"},
               {"again: the older copy is replaced", "shared/", "shared/tarnholm-share.html"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    recorder.inputAnswer = QString::fromUtf8(c.answer);
    UploadSharePage(state);
    Settle();
    EXPECT_EQ(recorder.inputs.back().title, QStringLiteral("Entschlüsselungsseite hochladen"));
    EXPECT_EQ(recorder.inputs.back().preset, QStringLiteral("/"));
    QFile page(on + QString::fromUtf8(c.onServer));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << "not uploaded";
    EXPECT_EQ(page.readAll(), SharePageBytes()) << "unencrypted, as carried";
    EXPECT_EQ(StatusTexts().last(), QStringLiteral("Entschlüsselungsseite erreichbar unter files.example/download/") +
                                        QString::fromUtf8(c.onServer));
  }
  EXPECT_FALSE(QFile::exists(on + "tarnholm-share.html.aes"));
  EXPECT_EQ(TemporaryPages(), temporaryBefore) << "the private copy is removed";
  EXPECT_EQ(state.sharePageFolder, QStringLiteral("/shared/"));

  // Escape in the folder box: nothing goes up.
  const qsizetype logSize = fake.Log().size();
  // An empty answer is Escape: the backend log does not grow.
  recorder.inputAnswer.clear();
  UploadSharePage(state);
  Settle();
  EXPECT_EQ(fake.Log().size(), logSize);
}

// Each case breaks exactly one condition, and then the state is restored. Each time, the link
// stays plain with no question, and the upload does not create the page.
TEST_F(SharePageFolders, NotOfferedWithoutPrefixOrKey) {
  EXPECT_TRUE(SharePageOffered(state));
  const struct {
    const char* name;
    std::function<void(AppState&)> change;
  } cases[] = {
      {"encryption off", [](AppState& s) { s.useCipher = 0; }},
      {"invalid key text", [](AppState& s) { s.keyTextInvalid = true; }},
      {"no prefix", [](AppState& s) { s.dnLdFolder.clear(); }},
  };
  Make({"a.aes"});
  ClickConnect();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppState& s = state;
    const QString prefix = s.dnLdFolder;
    c.change(s);
    EXPECT_FALSE(SharePageOffered(s));
    Select({"a.aes"});
    const size_t boxes = recorder.boxes.size();
    CopyDownloadLink(s);
    EXPECT_EQ(recorder.boxes.size(), boxes) << "no question";
    EXPECT_FALSE(recorder.inputs.back().preset.contains(u'#')) << "the plain link";
    recorder.inputAnswer = QStringLiteral("x");
    UploadSharePage(s);
    Settle();
    EXPECT_FALSE(QFile::exists(on + "tarnholm-share.html"));
    s.useCipher = 1;
    s.keyTextInvalid = false;
    s.dnLdFolder = prefix;
  }
}

TEST_F(SharePageFolders, LinkWithKeyAfterOneQuestion) {
  Make({"sub/", "sub/Bericht 2 (Mai).pdf.aes", "sub/plain.txt", "tarnholm-share.html"});
  ClickConnect();
  Enter(QStringLiteral("sub"));
  ASSERT_EQ(state.hostFolder, QStringLiteral("/sub/"));
  ASSERT_EQ(Column(0), (QStringList{"..", "Bericht 2 (Mai).pdf.aes", "plain.txt"}));
  // Spaces and parentheses are percent-encoded: " " as %20, "(" as %28 and ")" as %29.
  const QString plain = QStringLiteral("files.example/download/sub/Bericht%202%20%28Mai%29.pdf.aes");
  // No page is in /sub/, so the link uses the top folder's page. After "#" come the path from the
  // prefix and "&" with the key in hex.
  const QString withKey = QStringLiteral("files.example/download/tarnholm-share.html#sub/Bericht%202%20%28Mai%29.pdf.aes&") +
                          KeyHexText(state.keyMaterial);

  Select({"plain.txt"});
  CopyDownloadLink(state);
  EXPECT_TRUE(recorder.boxes.empty()) << "a file that is not encrypted gets its plain link";
  ASSERT_FALSE(recorder.inputs.empty());
  EXPECT_EQ(recorder.inputs.back().preset, QStringLiteral("files.example/download/sub/plain.txt"));

  // The question defaults to No. A No gives the plain link, and the question is asked again next
  // time.
  Select({"Bericht 2 (Mai).pdf.aes"});
  recorder.answer = BoxAnswer::No;
  CopyDownloadLink(state);
  ASSERT_EQ(recorder.boxes.size(), 1u);
  ASSERT_FALSE(recorder.inputs.empty());
  EXPECT_EQ(recorder.boxes[0].title, QStringLiteral("Frage:"));
  EXPECT_EQ(recorder.boxes[0].text, kShareLinkQuestion);
  EXPECT_EQ(recorder.boxes[0].buttons, BoxButtons::YesNo);
  EXPECT_TRUE(recorder.boxes[0].defaultNo);
  EXPECT_EQ(recorder.inputs.back().preset, plain) << "No: the plain link as ever";

  // After a Yes, the answer is remembered for this key, so the next link comes without a question.
  recorder.answer = BoxAnswer::Yes;
  CopyDownloadLink(state);
  EXPECT_EQ(recorder.boxes.size(), 2u) << "asked again after a No";
  EXPECT_EQ(recorder.inputs.back().preset, withKey);
  CopyDownloadLink(state);
  EXPECT_EQ(recorder.boxes.size(), 2u) << "once per run";
  EXPECT_EQ(recorder.inputs.back().preset, withKey);

  // Another key is another question.
  state.cipherCode = QStringLiteral("another key text");
  recorder.answer = BoxAnswer::No;
  CopyDownloadLink(state);
  EXPECT_EQ(recorder.boxes.size(), 3u);
  EXPECT_EQ(recorder.inputs.back().preset, plain);
}

// The page the link leads to: the shown folder's, else the one this run put up, else the top one.
TEST_F(SharePageFolders, LinkLeadsToTheKnownPage) {
  Make({"sub/", "sub/a.aes", "sub/tarnholm-share.html", "other/"});
  ClickConnect();
  EXPECT_EQ(SharePageFolder(state), QStringLiteral("/")) << "nothing known: the top folder";
  Enter(QStringLiteral("sub"));
  EXPECT_EQ(SharePageFolder(state), QStringLiteral("/sub/")) << "listed in the shown folder";
  // The upload to /other/ does not override the page listed in the shown folder /sub/. Back in the
  // root folder, the page this run put up applies. A changed prefix drops it, and "/" applies
  // again.
  recorder.inputAnswer = QStringLiteral("/other/");
  UploadSharePage(state);
  Settle();
  EXPECT_EQ(SharePageFolder(state), QStringLiteral("/sub/")) << "the shown folder's page comes first";
  Enter(QStringLiteral(".."));
  EXPECT_EQ(SharePageFolder(state), QStringLiteral("/other/"));
  state.dnLdFolder = QStringLiteral("elsewhere.example/dl");
  EXPECT_EQ(SharePageFolder(state), QStringLiteral("/")) << "put up under another prefix";
}

}  // namespace
