// The settings window's switch for keeping file times: on for a file without
// the key, in a free spot of the fixed layout, and stored with "Ok".

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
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

TEST(SettingsWindowKeepTimes, OnWithoutTheKeyAndOkStoresItSwitchedOffAndOnAgain) {
  SettingsProgram program(kGlobal + kProfile);
  ASSERT_EQ(program.state.keepTimes, 1);
  program.OpenSettings();
  ASSERT_NE(program.state.settings, nullptr);
  SettingsWindow& w = *program.state.settings;
  ASSERT_NE(w.keepTimes, nullptr);
  EXPECT_TRUE(w.keepTimes->isChecked());
  EXPECT_EQ(w.keepTimes->text(), QStringLiteral(" Änderungszeit übernehmen"));
  EXPECT_FALSE(w.keepTimes->toolTip().isEmpty());
  // The caption fits at the program's font: the window need not shrink its font for it.
  {
    QCheckBox probe(w.keepTimes->text());
    probe.setFont(QApplication::font());
    EXPECT_LE(probe.sizeHint().width(), w.keepTimes->width());
    EXPECT_LE(probe.sizeHint().height(), w.keepTimes->height());
  }
  // Within the window and over no other widget.
  EXPECT_TRUE(w.window->rect().contains(w.keepTimes->geometry()));
  for (const QObject* child : w.window->children()) {
    const auto* other = qobject_cast<const QWidget*>(child);
    if (other == nullptr || other == w.keepTimes || other->isWindow()) continue;
    EXPECT_FALSE(other->geometry().intersects(w.keepTimes->geometry())) << other->metaObject()->className();
  }

  QTest::mouseClick(w.keepTimes, Qt::LeftButton, {}, QPoint(8, w.keepTimes->height() / 2));
  EXPECT_EQ(program.state.keepTimes, 1) << "nothing changes before Ok";
  QTest::mouseClick(w.okButton, Qt::LeftButton);
  EXPECT_EQ(program.state.settings, nullptr);
  EXPECT_EQ(program.state.keepTimes, 0);
  EXPECT_EQ(program.FileBytes(), program.Ini(kGlobal + QStringLiteral("KeepTimes = 0\n") + kProfile));

  program.OpenSettings();
  ASSERT_NE(program.state.settings, nullptr);
  EXPECT_FALSE(program.state.settings->keepTimes->isChecked());
  program.state.settings->keepTimes->click();
  QTest::mouseClick(program.state.settings->okButton, Qt::LeftButton);
  EXPECT_EQ(program.state.keepTimes, 1);
  EXPECT_EQ(program.FileBytes(), program.Ini(kGlobal + QStringLiteral("KeepTimes = 1\n") + kProfile));
}

}  // namespace
