// The transfer engine as the user meets it, through the program's routing
// against the scripted backend: nothing replayed while a job runs, the
// cancel control and Escape, progress, "Beenden" during a job, a lost
// connection, folders as the server confirms them, and German reasons.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "app/Router.h"
#include "ftp/ServerCommands.h"
#include "ftp/Transfers.h"
#include "ftp/rules/ErrorReasons.h"
#include "ftp/EngineSession.h"
#include "ftp/ServerList.h"
#include "ftp/queue/QueueSession.h"
#include "ftp/rules/QueueFile.h"
#include "tests/fake_server_window.h"

namespace {

// Drives the transfer engine through the program's Route entry point against the scripted server,
// which can hold a named operation until it is released, fail it, or give it an error class. The
// Jobs fixture fills in host and user, answers each input box with "neu" while recording the
// request, and has helpers that select rows by name in either list and read the message area. Most
// cases hold one operation, act while it waits, then release it and call Settle. They then check
// the files on both sides, the message lines, the question boxes and the buttons. Table-driven
// cases reset the fake and close the connection at the end of each pass, so the next pass starts
// disconnected.
Event Button(WidgetId widget) { return Event{EventKind::Widget, WindowId::Main, widget, EventType::None, 0}; }
// Builds a menu choice on the main window; its item number picks a server list action, and the
// attempt table below names items 1 to 3 as rename, create directory and delete.
Event Menu(int item) { return Event{EventKind::MenuChoice, WindowId::Main, WidgetId::None, EventType::None, item}; }

// Fixture for the job cases: it adds an input-box recorder and name-based selection helpers to the
// scripted-server window fixture.
class Jobs : public FakeServerWindowTest {
 protected:
  // Each input box request made during a case, in order; cases check that it stays empty when an
  // action must not ask, or they read the last preset.
  std::vector<InputBoxRequest> inputs;

  void SetUp() override {
    FakeServerWindowTest::SetUp();
    // Answers each input box with "neu", which is why a routed rename shows up in the server log
    // as a rename to "/sub/neu".
    SetInputBoxResponder([this](const InputBoxRequest& r) {
      inputs.push_back(r);
      return QStringLiteral("neu");
    });
    // The host shows up in the progress text "Verbinden mit files.example:21" while the connect is
    // held.
    state.hostUrl = QStringLiteral("files.example");
    state.hostUser = QStringLiteral("anna");
  }
  void TearDown() override {
    FakeServerWindowTest::TearDown();
    // Cleared after the base teardown so the responder, which captures this fixture, is not left
    // behind for later cases.
    SetInputBoxResponder(nullptr);
  }

  // Points the local list at a folder and makes it follow that folder, so the rows exist before
  // SelectLocal matches names.
  void ShowLocal(const QString& directory) {
    SetLocalDirectory(state, directory);
    FollowLocalList(state);
  }
  // Clears the selection, then selects each local row whose shown name is listed; a name with no
  // row is ignored.
  void SelectLocal(const QStringList& names) {
    state.main.localList->clearSelection();
    for (int row = 0; row < LocalRowCount(state); ++row) {
      if (names.contains(LocalRowName(state, row))) state.main.localList->topLevelItem(row)->setSelected(true);
    }
  }
  // Sets each server row's selection to whether its first column is listed, so rows selected
  // earlier but not named end up deselected.
  void SelectServer(const QStringList& names) {
    QTreeWidget* list = state.main.serverList;
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
      list->topLevelItem(row)->setSelected(names.contains(list->topLevelItem(row)->text(0)));
    }
  }
  QString Log() const { return state.main.messageArea->toPlainText(); }
  // Splits the message area into non-empty lines and drops the first 11 characters of each, so
  // expectations compare only the rest of the line.
  QStringList Lines() const {
    QStringList texts;
    for (const QString& line : Log().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) texts << line.mid(11);
    return texts;
  }
  // Reflects only the engine's single server job; a queued upload leaves it false, as the browsing
  // case checks.
  bool Busy() const { return ServerJobRunning(state); }
  // Connects and starts the upload of a local big.bin, which then waits in
  // the scripted server until released.
  void StartHeldUpload() {
    // AwaitHeld and the write are asserted, so callers wrap this helper in ASSERT_NO_FATAL_FAILURE
    // to stop their own case when it fails.
    ASSERT_TRUE(WriteBytes(local + "big.bin", Pattern(300000)));
    ShowLocal(local);
    Connect();
    fake.hold("Send");
    SelectLocal({"big.bin"});
    Route(Button(WidgetId::UploadButton));
    ASSERT_TRUE(AwaitHeld());
  }
  // First column of each server row, in the order the list shows.
  QStringList ServerNames() const {
    QStringList names;
    for (int row = 0; row < state.main.serverList->topLevelItemCount(); ++row) {
      names << state.main.serverList->topLevelItem(row)->text(0);
    }
    return names;
  }
};

// Holds the connect at Open, tries each blocked action once, then releases; the server log may
// then show only the single Open, which proves the refused clicks were dropped rather than queued
// for later.
TEST_F(Jobs, WhileAJobRunsNothingElseStartsAndNothingIsReplayedAfterwards) {
  fake.Add(QStringLiteral("a.txt"), 3, -1, 1);
  ASSERT_TRUE(WriteBytes(local + "up.txt", "up"));
  ShowLocal(local);
  SelectLocal({"up.txt"});
  fake.hold("Open");
  ClickConnect();
  ASSERT_EQ(fake.waitHeld(5000), 1);
  ASSERT_TRUE(Busy());
  // All four buttons must be disabled while the connect is held; the cancel control is shown
  // instead.
  for (QPushButton* button : {state.main.uploadButton, state.main.downloadButton, state.main.connectButton,
                              state.main.settingsButton}) {
    EXPECT_FALSE(button->isEnabled());
  }
  EXPECT_TRUE(state.main.cancelButton->isVisible());
  EXPECT_TRUE(state.main.progressText->text().startsWith(QStringLiteral("Verbinden mit files.example:21")));

  // Each entry pairs a trace label with the event a user would cause; the routed events bypass the
  // disabled buttons, so the router itself must refuse them.
  const struct {
    const char* name;
    Event event;
  } attempts[] = {
      {"upload arrow", Button(WidgetId::UploadButton)},
      {"download arrow", Button(WidgetId::DownloadButton)},
      {"settings", Button(WidgetId::SettingsButton)},
      {"connect toggle", Button(WidgetId::ConnectButton)},
      {"server double click", Event{EventKind::Widget, WindowId::Main, WidgetId::ServerList, EventType::DoubleClick, 0}},
      {"server rename", Menu(1)},
      {"server create directory", Menu(2)},
      {"server delete", Menu(3)},
  };
  for (const auto& a : attempts) {
    SCOPED_TRACE(a.name);
    // Each attempt must add exactly one line, a wait message naming "Verbinden"; after the loop,
    // no settings window and no input request may have appeared.
    const qsizetype before = Lines().size();
    Route(a.event);
    EXPECT_EQ(Lines().size(), before + 1);
    EXPECT_TRUE(Lines().last().startsWith(QStringLiteral("Bitte warten: \"Verbinden\" läuft noch")))
        << Lines().last().toStdString();
  }
  EXPECT_EQ(state.settings, nullptr);
  EXPECT_TRUE(inputs.empty());

  fake.release();
  Settle();
  // A few more event passes after Settle give any replayed event a chance to run before the server
  // log is read.
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  EXPECT_EQ(state.connection, 1);
  EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().join('\n').toStdString();
  EXPECT_EQ(fake.Log().filter(QStringLiteral("Open")).size(), 1);
  // Any of these operations in the log would mean a refused click was carried out once the connect
  // finished.
  for (const char* later : {"Send", "Receive", "Rename", "CreateDirectory", "DeleteFile", "Close"}) {
    EXPECT_TRUE(fake.Log().filter(QString::fromLatin1(later)).isEmpty()) << later;
  }
  EXPECT_TRUE(state.main.uploadButton->isEnabled());
  EXPECT_FALSE(state.main.cancelButton->isVisible());
  EXPECT_TRUE(state.main.progressText->text().isEmpty());
}

// For each long job, the matching server operation is held and then ended by the cancel control or
// by Escape. The German message must name the job, both copies of f.bin must be unchanged, no
// temporary file may remain, and the controls must be idle again.
TEST_F(Jobs, TheCancelControlAndEscapeEndEveryLongJob) {
  enum class Job { Connect, Listing, Upload, Download };
  const struct {
    const char* name;
    Job job;
    const char* operation;
    bool escape;
    const char* said;
  } cases[] = {
      {"connect, cancel control", Job::Connect, "Open", false, "Der Verbindungsaufbau wurde abgebrochen."},
      {"listing, Escape", Job::Listing, "Examine", true, "Das Lesen des Verzeichnisses wurde abgebrochen."},
      {"upload, Escape", Job::Upload, "Send", true, "Der Upload wurde abgebrochen."},
      {"download, cancel control", Job::Download, "Receive", false, "Der Download wurde abgebrochen."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // reset clears the previous pass's scripting, so the server root is set to the folder on disk
    // again before the files are written.
    fake.reset();
    fake.setServerRoot(FakeControls::Text(serverDir.path()));
    // The server and local f.bin differ, so an upload or download that slipped through despite the
    // cancel would change one of them.
    ASSERT_TRUE(WriteBytes(server + "f.bin", "server's old content"));
    ASSERT_TRUE(WriteBytes(local + "f.bin", Pattern(300000)));
    fake.Add(QStringLiteral("f.bin"), 20, -1, 1);
    ShowLocal(local);
    state.overwrite = 1;
    // The connect case must start disconnected; every other case connects first, so its hold falls
    // on the listing or the transfer.
    if (c.job != Job::Connect) Connect();
    fake.hold(c.operation);
    switch (c.job) {
      case Job::Connect: ClickConnect(); break;
      case Job::Listing: RefreshServerList(state); break;
      case Job::Upload:
        SelectLocal({"f.bin"});
        Route(Button(WidgetId::UploadButton));
        break;
      case Job::Download:
        SelectServer({"f.bin"});
        Route(Button(WidgetId::DownloadButton));
        break;
    }
    ASSERT_TRUE(AwaitHeld());
    if (c.escape) {
      // The window is made active before the key is sent, as it would be when a user presses
      // Escape, so the window's key handling receives it.
      state.main.window->activateWindow();
      QApplication::setActiveWindow(state.main.window);
      QTest::keyClick(state.main.window, Qt::Key_Escape);
    } else {
      state.main.cancelButton->click();
    }
    Settle();
    EXPECT_EQ(Lines().last(), QString::fromUtf8(c.said));
    EXPECT_EQ(ReadBytes(server + "f.bin"), "server's old content");
    EXPECT_EQ(ReadBytes(local + "f.bin"), Pattern(300000));
    // A cancelled download must not leave a temporary file in the local folder either.
    EXPECT_TRUE(TempFilesIn(local).isEmpty());
    EXPECT_FALSE(state.main.cancelButton->isVisible());
    EXPECT_TRUE(state.main.connectButton->isEnabled());
    EXPECT_EQ(state.main.progressBar->value(), 0);
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().join('\n').toStdString();
    // Only the cases that still hold a connection close it; unchecking the toggle returns the
    // window to the state the connect pass expects.
    if (state.connection != 0) CloseConnection(state);
    state.main.connectButton->setChecked(false);
  }
}

// Two 200000-byte files go out one after the other in 50000-byte chunks with Send held, so after
// the first chunk is reported the figures are exact.
TEST_F(Jobs, ProgressShowsTheWholeRunItsFilesAndBytes) {
  for (const char* name : {"a.bin", "b.bin"}) ASSERT_TRUE(WriteBytes(local + name, Pattern(200000)));
  ShowLocal(local);
  state.lanes = 1;  // one file after the other: the figures below are known
  Connect();
  SelectLocal({"a.bin", "b.bin"});
  fake.setChunk(50000);
  fake.hold("Send");
  Route(Button(WidgetId::UploadButton));
  ASSERT_TRUE(AwaitHeld());
  // The lanes' reports arrive as queued calls; the line follows a few times a second.
  for (int i = 0; i < 400 && state.main.progressBar->value() == 0; ++i) {
    QApplication::processEvents();
    QTest::qWait(5);
  }
  // The loop above waits up to 400 rounds of 5 ms for the bar to leave zero.
  const QString text = state.main.progressText->text();
  // 50000 bytes are 48,8 KiB and 2 × 200000 = 400000 bytes are 390,6 KiB, with a decimal comma;
  // 50000 of 400000 is one eighth, the same share as 125 of 1000 on the bar.
  EXPECT_TRUE(text.startsWith(QStringLiteral("Übertragungen: 0 von 2 Dateien, 48,8 KiB von 390,6 KiB")))
      << text.toStdString();
  EXPECT_EQ(state.main.progressBar->value(), 125) << "the whole run's share";
  EXPECT_TRUE(state.main.cancelButton->isVisible());
  EXPECT_EQ(Lines().last(), QStringLiteral("Upload ''a.bin''")) << "named as it starts";
  fake.release();
  Settle();
  // After the release, each file has had its own line, in queue order.
  EXPECT_EQ(Lines().mid(Lines().size() - 2), (QStringList{"Upload ''a.bin''", "Upload ''b.bin''"}));
  EXPECT_EQ(state.main.progressBar->value(), 0);
  EXPECT_TRUE(state.main.progressText->text().isEmpty());
  EXPECT_FALSE(state.main.cancelButton->isVisible());
  EXPECT_EQ(ReadBytes(server + "b.bin"), Pattern(200000));
}

// The browsing connection stays free while an upload runs: a refresh lists new server files,
// renaming the file being written is refused without asking, and a second upload joins the queue
// behind the first.
TEST_F(Jobs, WhileATransferRunsTheUserBrowsesAddsMoreAndCannotRenameWhatItUses) {
  ASSERT_TRUE(WriteBytes(local + "more.bin", Pattern(1000, 2)));
  ASSERT_NO_FATAL_FAILURE(StartHeldUpload());
  EXPECT_TRUE(TransfersPending(state));
  EXPECT_FALSE(Busy()) << "the browsing connection is free";
  EXPECT_TRUE(state.main.uploadButton->isEnabled());

  // A listing goes through while the file is on its way.
  fake.Add(QStringLiteral("big.bin"), 300000, -1, 1);
  fake.Add(QStringLiteral("fresh.txt"), 5, -1, 1);
  // big.bin is listed although its upload has not finished, so it can be selected for the rename
  // attempt below.
  RefreshServerList(state);
  // Waits up to 2000 rounds of 1 ms for the listing job to end.
  for (int i = 0; i < 2000 && Busy(); ++i) {
    QApplication::processEvents();
    QTest::qWait(1);
  }
  ASSERT_FALSE(Busy());
  EXPECT_TRUE(ServerNames().contains(QStringLiteral("fresh.txt")));
  EXPECT_TRUE(TransfersPending(state));

  // What the queue writes is not renamed under it; nothing is asked.
  SelectServer({"big.bin"});
  inputs.clear();
  RenameServerEntry(state);
  EXPECT_TRUE(inputs.empty());
  // The refusal names the queued target's full server path "/big.bin", and no Rename reaches the
  // server.
  EXPECT_TRUE(Lines().last().startsWith(QStringLiteral("''/big.bin'' wird gerade übertragen"))) << Lines().last().toStdString();
  EXPECT_TRUE(fake.Log().filter(QStringLiteral("Rename")).isEmpty());

  // More is added meanwhile and goes after.
  SelectLocal({"more.bin"});
  Route(Button(WidgetId::UploadButton));
  // The runner's queue now holds both the held big.bin and more.bin; both must arrive complete
  // after the release.
  ASSERT_NE(TransferQueueRunner(state), nullptr);
  EXPECT_EQ(TransferQueueRunner(state)->queue.items.size(), 2u);
  fake.release();
  Settle();
  EXPECT_EQ(ReadBytes(server + "big.bin"), Pattern(300000));
  EXPECT_EQ(ReadBytes(server + "more.bin"), Pattern(1000, 2));
  EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().join('\n').toStdString();
}

// A queue file left by an earlier run is found at the connect and offered in one question box; Yes
// runs it and No drops it, and in both cases the file holds no items afterwards.
TEST_F(Jobs, TransfersKeptFromALastRunAreOfferedAtTheConnectAndGoOnOrAreDropped) {
  for (const BoxAnswer answer : {BoxAnswer::Yes, BoxAnswer::No}) {
    const bool yes = answer == BoxAnswer::Yes;
    SCOPED_TRACE(yes ? "yes" : "no");
    ASSERT_TRUE(WriteBytes(local + "kept.bin", Pattern(5000, 3)));
    (void)QFile::remove(server + "kept.bin");
    // One upload item built by hand, as an earlier run would have saved it; its size matches the
    // 5000 bytes written.
    TransferItem item;
    item.source = local + "kept.bin";
    item.target = QStringLiteral("/kept.bin");
    item.name = QStringLiteral("kept.bin");
    item.size = 5000;
    TransferQueue kept;
    (void)AddToQueue(kept, QueueDirection::Upload, {item});
    const QString file = QDir::current().filePath(QString::fromLatin1(kQueueFileName));
    // Written in the current folder under the profile name and server identity that the connect
    // then looks up.
    ASSERT_TRUE(WriteQueueFile(file, state.profileName, ServerIdentity(state), kept));
    boxes.boxes.clear();
    boxes.answers = {answer};
    ShowLocal(local);
    Connect();
    Settle();
    ASSERT_EQ(boxes.boxes.size(), 1u) << boxes.Texts().join('\n').toStdString();
    // Exactly one box, and it counts the kept item as "1 Übertragungen".
    EXPECT_TRUE(boxes.boxes[0].text.startsWith(QStringLiteral("Beim letzten Mal sind 1 Übertragungen nicht fertig")))
        << boxes.boxes[0].text.toStdString();
    // The server copy exists only when the answer was Yes.
    EXPECT_EQ(QFile::exists(server + "kept.bin"), yes);
    if (yes) {
      EXPECT_EQ(ReadBytes(server + "kept.bin"), Pattern(5000, 3));
    }
    // Read back under the same profile and identity: no items remain, whichever answer was given.
    EXPECT_TRUE(ReadQueueFile(file, state.profileName, ServerIdentity(state)).items.isEmpty());
    CloseConnection(state);
    state.main.connectButton->setChecked(false);
  }
}

// Exit during a held connect asks a question whose default is No. No keeps the job and the
// program, and the window's close box asks the same. Yes requests quitting, and the shutdown then
// cancels the job and ends the engine session.
TEST_F(Jobs, BeendenDuringAJobAsksAndYesCancelsAndEnds) {
  fake.hold("Open");
  ClickConnect();
  ASSERT_EQ(fake.waitHeld(5000), 1);
  // Two answers for the two questions that follow: one from the exit button and one from the close
  // box.
  boxes.answers = {BoxAnswer::No, BoxAnswer::No};
  state.main.exitButton->click();
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].title, QStringLiteral("Frage:"));
  EXPECT_TRUE(boxes.boxes[0].text.startsWith(QStringLiteral("Es läuft noch: Verbinden")));
  EXPECT_TRUE(boxes.boxes[0].defaultNo);
  EXPECT_FALSE(state.quitRequested);
  EXPECT_TRUE(Busy());

  state.main.window->close();  // the close box asks the same
  ASSERT_EQ(boxes.boxes.size(), 2u);
  // loopLeft stays false because the close box's question was answered No.
  EXPECT_FALSE(state.loopLeft);

  boxes.answers = {BoxAnswer::Yes};
  state.main.exitButton->click();
  EXPECT_TRUE(state.quitRequested);
  CloseConnection(state);  // what the shutdown does: cancel, close, end the engine
  EXPECT_FALSE(Busy());
  // The held Open is ended by a Cancel sent to the server.
  EXPECT_TRUE(fake.Log().contains(QStringLiteral("Cancel")));
  EXPECT_FALSE(state.engineSession);
}

// With an upload open, the quit question counts open transfers. After Yes, the shutdown stops the
// lanes and saves what is left as a waiting item instead of finishing it.
TEST_F(Jobs, BeendenWithTransfersOpenAsksAndYesStopsThemKeptForLater) {
  ASSERT_NO_FATAL_FAILURE(StartHeldUpload());
  // What "Beenden" and the close box ask first.
  boxes.answers = {BoxAnswer::No};
  // This is the check behind the exit button and the close box; No returns false and leaves the
  // transfer pending.
  EXPECT_FALSE(ConfirmQuitDuringJob(state));
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_TRUE(boxes.boxes[0].text.startsWith(QStringLiteral("Es sind noch 1 Übertragungen offen.")))
      << boxes.boxes[0].text.toStdString();
  EXPECT_TRUE(boxes.boxes[0].defaultNo);
  EXPECT_TRUE(TransfersPending(state));

  boxes.answers = {BoxAnswer::Yes};
  EXPECT_TRUE(ConfirmQuitDuringJob(state));
  CloseConnection(state);  // what the shutdown does: the lanes stop, what is left is kept
  // The release comes only after the close, so the held Send cannot complete; hence no big.bin
  // appears on the server.
  fake.release();
  EXPECT_FALSE(state.queueSession);
  const KeptQueue kept = ReadQueueFile(QDir::current().filePath(QString::fromLatin1(kQueueFileName)),
                                       state.profileName, ServerIdentity(state));
  ASSERT_EQ(kept.items.size(), 1);
  EXPECT_EQ(kept.items[0].state, QueueState::Waiting);
  EXPECT_EQ(kept.items[0].item.source, local + "big.bin");
  EXPECT_FALSE(QFile::exists(server + "big.bin")) << "stopped, not finished";
}

TEST_F(Jobs, ARefreshThatFindsTheConnectionGoneSaysSoAndOffersToConnectAgain) {
  fake.Add(QStringLiteral("a.txt"), 3, -1, 1);
  Connect();
  // Scripts the listing to lose the connection; the later call with "-" undoes this, as the
  // successful reconnect shows.
  fake.Fail("LoseOnExamine", QStringLiteral("*"));
  RefreshServerList(state);
  Settle();
  EXPECT_EQ(Lines().last(), QStringLiteral("Die Verbindung zum Server ist verloren gegangen."));
  EXPECT_EQ(state.connection, 0);
  EXPECT_FALSE(state.main.connectButton->isChecked());
  EXPECT_EQ(state.main.connectButton->text(), QStringLiteral("verbinden"));
  EXPECT_EQ(state.main.serverList->topLevelItemCount(), 0);
  EXPECT_EQ(state.hostFolder, QStringLiteral("/"));

  // The loss scripting is undone, so a fresh connect must list the server again.
  fake.Fail("LoseOnExamine", QStringLiteral("-"));
  Connect();
  EXPECT_EQ(state.main.serverList->topLevelItemCount(), 2);
}

// The folder is saved as "/sub" without a trailing slash; the connect confirms "/sub/", and every
// later server path is built from the confirmed form.
TEST_F(Jobs, ServerPathsAreBuiltFromTheFolderTheServerConfirms) {
  fake.Add(QStringLiteral("a.txt"), 3, -1, 1);
  state.hostFolder = QStringLiteral("/sub");  // as a hand-edited ftp.ini has it
  state.dnLdFolder = QStringLiteral("files.example/dl");
  Connect();
  EXPECT_EQ(state.hostFolder, QStringLiteral("/sub/"));
  EXPECT_EQ(state.main.serverPath->text(), QStringLiteral("/sub/"));
  EXPECT_TRUE(fake.Log().contains(QStringLiteral("SetDirectory /sub/")));

  ASSERT_TRUE(QDir(server).mkdir(QStringLiteral("sub")));
  ASSERT_TRUE(WriteBytes(local + "x.txt", "x"));
  ShowLocal(local);
  SelectLocal({"x.txt"});
  Route(Button(WidgetId::UploadButton));
  Settle();
  // Joining "/sub" naively would have put the upload at the root as "subx.txt"; it must land in
  // sub as "x.txt".
  EXPECT_EQ(ReadBytes(server + "sub/x.txt"), "x");
  EXPECT_FALSE(QFile::exists(server + "subx.txt"));

  // Rename through menu item 1 sends both paths inside the confirmed folder, with the responder's
  // "neu" as the new name.
  SelectServer({"a.txt"});
  Route(Menu(1));
  Settle();
  EXPECT_TRUE(fake.Log().contains(QStringLiteral("Rename /sub/a.txt /sub/neu")));
  SelectServer({"a.txt"});
  // Menu item 4 asks with a preset joined from the download folder, the server folder and the
  // name: "files.example/dl" + "/sub/" + "a.txt".
  Route(Menu(4));
  EXPECT_EQ(inputs.back().preset, QStringLiteral("files.example/dl/sub/a.txt"));
}

TEST_F(Jobs, SftpWithTheRootFolderOpensTheLoginFolder) {
  const struct {
    const char* name;
    int protocol;
    const char* hostFolder;
    const char* shown;
    bool setsDirectory;
  } cases[] = {{"SFTP, \"/\": the login folder", 2, "/", "/home/anna/", false},
               {"SFTP, a folder of the profile", 2, "/srv/", "/srv/", true},
               {"FTP, \"/\" as it is", 1, "/", "/", true}};
  // SFTP with "/" shows the login folder and sends no SetDirectory; a profile folder under SFTP,
  // and "/" under FTP, are set explicitly.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake.reset();
    state.protocol = c.protocol;
    state.hostFolder = QString::fromUtf8(c.hostFolder);
    Connect();
    EXPECT_EQ(state.hostFolder, QString::fromUtf8(c.shown));
    EXPECT_EQ(!fake.Log().filter(QStringLiteral("SetDirectory")).isEmpty(), c.setsDirectory);
    CloseConnection(state);
    state.main.connectButton->setChecked(false);
  }
}

// A key changed while items wait is for what is added after: what waits
// goes out with the key it was added with, so that one key opens it.
TEST_F(Jobs, ItemsWaitingWhenTheKeyChangesKeepTheKeyTheyWereAddedWith) {
  // Encryption on, so even the held big.bin from StartHeldUpload goes out encrypted as
  // big.bin.aes.
  state.useCipher = 1;
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
    ASSERT_TRUE(WriteBytes(local + name, Pattern(3000, name[0])));
  }
  ASSERT_NO_FATAL_FAILURE(StartHeldUpload());
  // a.txt and b.txt are queued behind the held big.bin while TestKey is still the key.
  SelectLocal({"a.txt", "b.txt"});
  Route(Button(WidgetId::UploadButton));
  KeyMaterial other = TestKey();
  // XOR on the first byte makes a key that differs from TestKey.
  other[0] ^= 0x5a;
  state.keyMaterial = other;
  // c.txt is added after the key change and goes out with the new key; the three earlier items
  // keep TestKey even though they are sent later.
  SelectLocal({"c.txt"});
  Route(Button(WidgetId::UploadButton));
  fake.release();
  Settle();
  EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().join('\n').toStdString();
  EXPECT_EQ(ReadBytes(server + "big.bin.aes"), Encrypted(Pattern(300000), TestKey()));
  EXPECT_EQ(ReadBytes(server + "a.txt.aes"), Encrypted(Pattern(3000, 'a'), TestKey()));
  EXPECT_EQ(ReadBytes(server + "b.txt.aes"), Encrypted(Pattern(3000, 'b'), TestKey()));
  EXPECT_EQ(ReadBytes(server + "c.txt.aes"), Encrypted(Pattern(3000, 'c'), other));
}

TEST_F(Jobs, WithEncryptionOnAndNoValidKeyNothingGoesOutInPlainText) {
  ASSERT_TRUE(WriteBytes(local + "secret.txt", Pattern(100)));
  ASSERT_TRUE(WriteBytes(server + "data.aes", Pattern(64)));
  ASSERT_TRUE(WriteBytes(server + "plain.txt", "plain"));
  fake.Add(QStringLiteral("data.aes"), 64, -1, 1);
  fake.Add(QStringLiteral("plain.txt"), 5, -1, 1);
  ShowLocal(local);
  Connect();
  state.useCipher = 1;
  // Cipher on, but the key text is marked invalid: each transfer that needs the key must stop with
  // the key error box.
  state.keyTextInvalid = true;
  SelectLocal({"secret.txt"});
  Route(Button(WidgetId::UploadButton));
  // data.aes needs the key to be decrypted on download, so it is refused like the upload.
  SelectServer({"data.aes"});
  Route(Button(WidgetId::DownloadButton));
  Settle();
  // One box each for the upload and the download, and nothing is sent or received.
  EXPECT_EQ(boxes.Texts(), (QStringList{ErrorText(kKeyInvalid), ErrorText(kKeyInvalid)}));
  EXPECT_TRUE(fake.Log().filter(QStringLiteral("Send")).isEmpty());
  EXPECT_TRUE(fake.Log().filter(QStringLiteral("Receive")).isEmpty());

  SelectServer({"plain.txt"});  // a plain file needs no key
  Route(Button(WidgetId::DownloadButton));
  Settle();
  EXPECT_EQ(ReadBytes(local + "plain.txt"), "plain");
}

// Each failing connect shows a box that joins a fixed sentence with the German reason for its
// error class and protocol. The message area gets the reason alone, and the toggle ends unchecked.
TEST_F(Jobs, FailuresSayWhyInGerman) {
  const struct {
    const char* name;
    int protocol;
    int64_t errorClass;
  } cases[] = {{"login refused", 1, 1}, {"no SFTP server on that port", 2, 5}, {"host unknown", 4, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake.reset();
    // Every Open fails, with the error class set on the next line.
    fake.Fail("Open", QStringLiteral("*"));
    fake.setErrorClass("Open", c.errorClass);
    state.protocol = c.protocol;
    boxes.boxes.clear();
    ClickConnect();
    Settle();
    // The reason depends on the protocol as well as the class, so the table pairs each class with
    // a protocol.
    const QString reason = ReasonForErrorClass(c.errorClass, c.protocol);
    ASSERT_FALSE(reason.isEmpty());
    EXPECT_EQ(boxes.Texts(), QStringList{ErrorText("Es konnte keine Verbindung mit dem Server hergestellt werden.\n" + reason)});
    EXPECT_EQ(Lines(), QStringList{reason});
    EXPECT_FALSE(state.main.connectButton->isChecked());
  }

  fake.reset();
  fake.Add(QStringLiteral("a.txt"), 3, -1, 1);
  state.protocol = 1;
  Connect();
  // Only the rename of "/a.txt" is made to fail, with class 8.
  fake.Fail("Rename", QStringLiteral("/a.txt"));
  fake.setErrorClass("Rename", 8);
  SelectServer({"a.txt"});
  Route(Menu(1));
  Settle();
  // The log must end with the refusal sentence naming the old and new names, followed by the
  // reason on its own line.
  EXPECT_TRUE(Log().endsWith(QStringLiteral("Das Umbenennen von ''a.txt'' in ''neu'' hat der Server abgelehnt.\n") +
                             ReasonForErrorClass(8, 1)))
      << Log().toStdString();
}

}  // namespace
