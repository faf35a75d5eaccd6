// The settings window's field for how many transfers run at once: shown from
// the application state, stored with "Ok" like the other program-wide
// settings, and lost like them when ftp.ini cannot be written.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "tests/settings_test_support.h"
#include "tests/settings_window_support.h"

namespace {

const QString kGlobal = QStringLiteral(
    "[Global]\nselProfile = A\nTextLocal = PC\nTextHost = FTP-Server\nOverwrite = 0\nTooltipsOff = 0\n"
    "AppPathForTemp = 1\n");
const QString kProfile = QStringLiteral(
    "\n[A]\nLocalFolder = $DIR\nHostFolder = /\nDnLdFolder = a.example/dl\nProtocol = 1\nHostURL = a.example\n"
    "HostPort = 21\nHostUser = anna\nHostPass = \nUseCipher = 0\nCipherCode = \n");

// Types the number into the field as the user would: all selected, replaced.
void TypeLanes(QSpinBox* field, const QString& text) {
  field->setFocus();
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(field, text);
}

TEST(SettingsWindowLanes, TheFieldShowsTheSettingAndOkStoresIt) {
  SettingsProgram program(kGlobal + QStringLiteral("Lanes = 4\n") + kProfile);
  ASSERT_EQ(program.state.lanes, 4);
  program.OpenSettings();
  ASSERT_NE(program.state.settings, nullptr);
  SettingsWindow& w = *program.state.settings;
  EXPECT_EQ(w.lanes->value(), 4);
  EXPECT_EQ(w.lanesLabel->text(), QStringLiteral("Gleichzeitige Übertragungen:"));
  EXPECT_EQ(w.lanes->toolTip(), QStringLiteral("wie viele Dateien zugleich übertragen werden, jede über eine "
                                               "eigene Verbindung zum Server (1 bis 10)"));

  TypeLanes(w.lanes, QStringLiteral("7"));
  EXPECT_EQ(program.state.lanes, 4) << "nothing changes before Ok";
  QTest::mouseClick(w.okButton, Qt::LeftButton);

  EXPECT_EQ(program.state.settings, nullptr);
  EXPECT_TRUE(program.boxes.asked.empty());
  EXPECT_EQ(program.state.lanes, 7);
  EXPECT_EQ(program.FileBytes(), program.Ini(kGlobal + QStringLiteral("Lanes = 7\n") + kProfile));
}

TEST(SettingsWindowLanes, CancelKeepsTheSettingAndANumberBeyondTheRangeIsNotTaken) {
  SettingsProgram program(kGlobal + kProfile);
  const QByteArray before = program.FileBytes();
  program.OpenSettings();
  ASSERT_NE(program.state.settings, nullptr);
  EXPECT_EQ(program.state.settings->lanes->value(), 2) << "an older file without the key";
  TypeLanes(program.state.settings->lanes, QStringLiteral("5"));
  program.Route(EventKind::Widget, WindowId::Settings, WidgetId::SettingsCancel);
  EXPECT_EQ(program.state.settings, nullptr);
  EXPECT_EQ(program.state.lanes, 2);
  EXPECT_EQ(program.FileBytes(), before);

  // Typed beyond the range: the field keeps the last value it could take.
  program.OpenSettings();
  ASSERT_NE(program.state.settings, nullptr);
  TypeLanes(program.state.settings->lanes, QStringLiteral("99"));
  program.PressOk();
  EXPECT_EQ(program.state.lanes, 9);
}

// A read-only ftp.ini: the run goes on with the new value, and "Ok" tells
// that nothing could be stored, as for every other setting.
TEST(SettingsWindowLanes, AReadOnlyFileKeepsTheValueForThisRunOnly) {
  TemporaryWorkingDirectory cwd;
  const QString ini = cwd.FilePath(QStringLiteral("ftp.ini"));
  const QByteArray original = IniBytes(kGlobal + kProfile, cwd.dir.path() + QLatin1Char('/'));
  ASSERT_TRUE(WriteFileBytes(ini, original));
  ASSERT_TRUE(QFile::setPermissions(ini, QFileDevice::ReadOwner));
  const PermissionBitsApply asUser;
  BoxRecorder boxes(BoxAnswer::Ok);
  StartedState program;
  ASSERT_EQ(RunStartup(program.state), StartupResult::Ready);
  ASSERT_TRUE(program.state.settingsReadOnly);
  boxes.asked.clear();

  RouteEvent(program.state, Event{EventKind::Widget, WindowId::Main, WidgetId::SettingsButton, EventType::None, 0});
  ASSERT_NE(program.state.settings, nullptr);
  TypeLanes(program.state.settings->lanes, QStringLiteral("3"));
  RouteEvent(program.state, Event{EventKind::Widget, WindowId::Settings, WidgetId::SettingsOk, EventType::None, 0});

  EXPECT_EQ(program.state.lanes, 3);
  ASSERT_EQ(boxes.asked.size(), 1);
  EXPECT_EQ(boxes.asked[0].text, QStringLiteral("Can't write the file 'ftp.ini'."));
  EXPECT_EQ(ReadFileBytes(ini), original);
  CloseSettingsWindow(program.state);
}

}  // namespace
