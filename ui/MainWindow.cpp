/*
 * Builds the fixed-size main window and wires every part of it into the one event sink: the two
 * file lists, path fields, captions, buttons, progress widgets and message area. Buttons send
 * plain widget events. The server list also reports clicks, double clicks, context-menu requests
 * and header clicks. Key filters and a click filter turn chosen keys and a click on the progress
 * line into events. Children are placed by absolute geometry, and FitWindowFont gets
 * MainWindowFits as its test of whether everything fits.
 */
#include "ui/MainWindow.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>

#include "ui/ClickEvents.h"
#include "ui/FileListColumns.h"
#include "ui/FileListWidget.h"
#include "ui/FittingFont.h"
#include "ui/Images.h"
#include "ui/KeyEvents.h"
#include "ui/WindowEvents.h"

namespace {

// Each list takes what the other one (or, for the server list, the desktop's
// file manager) drops on it; a drop becomes an event record.
FileListWidget* CreateList(QWidget* parent, const QRect& geometry, WidgetId id, DropKind accepts, EventSink sink) {
  // The list's drop sink turns what is dropped on it into a Drop event record; accepts limits
  // which source it takes.
  auto* list = new FileListWidget(parent, id, accepts);
  list->SetDropSink(std::move(sink));
  list->setGeometry(geometry);
  list->setRootIsDecorated(false);
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  // A right click then emits customContextMenuRequested instead of showing a built-in menu; the
  // server list turns that signal into a RightClick event.
  list->setContextMenuPolicy(Qt::CustomContextMenu);
  list->setUniformRowHeights(true);
  // The last column is not stretched, so the widths set for the columns stay as set.
  list->header()->setStretchLastSection(false);
  return list;
}

QPushButton* CreateButton(QWidget* parent, const QString& caption, const QRect& geometry) {
  auto* button = new QPushButton(caption, parent);
  button->setGeometry(geometry);
  // The button does not become the default button when it gets focus.
  button->setAutoDefault(false);
  return button;
}

QLineEdit* CreatePathField(QWidget* parent, const QRect& geometry) {
  auto* field = new QLineEdit(parent);
  field->setGeometry(geometry);
  field->setReadOnly(true);
  return field;
}

QLabel* CreateCaption(QWidget* parent, const QString& text, const QRect& geometry) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(geometry);
  label->setAlignment(Qt::AlignCenter);
  // Plain text, so a caption is never read as markup.
  label->setTextFormat(Qt::PlainText);
  label->setFont(QFont(QStringLiteral("Arial"), 18));
  return label;
}

QPushButton* CreateImageButton(QWidget* parent, const QRect& geometry) {
  auto* button = CreateButton(parent, QString(), geometry);
  // 32 by 92 keeps the image inside the 40 by 100 upload and download buttons with a few pixels to
  // spare.
  button->setIconSize(QSize(32, 92));
  return button;
}

// The largest font at which the buttons show their captions and each list
// shows a date, a size and a typical name whole.
bool MainWindowFits(const MainWindowWidgets& w) {
  // Any clipped button caption fails the test before the lists are measured.
  if (!CaptionsFit({w.settingsButton, w.exitButton, w.connectButton, w.overviewButton})) return false;
  const QString name = QString::fromUtf8(kTypicalNameSample);
  const QStringList local = LocalListHeaderCaptions();
  // The local list is fitted on its captions at indexes 0, 1 and 3 only; the caption at index 2
  // does not enter the fit.
  const FileListColumnWidths localColumns = FileListColumns(w.localList, {local[0], local[1], local[3]}, true);
  const FileListColumnWidths serverColumns = FileListColumns(w.serverList, ServerListHeaderCaptions(), true);
  // Each list's name column must be at least as wide as kTypicalNameSample drawn in that list's
  // own font.
  return localColumns.name >= FileNameWidth(w.localList, name) &&
         serverColumns.name >= FileNameWidth(w.serverList, name);
}

}  // namespace

void SetUpServerListColumns(QTreeWidget* list) {
  list->setColumnCount(3);
  list->setHeaderLabels(ServerListHeaderCaptions());
  // A header click sorts it, and the sort arrow needs its room beside the caption.
  ApplyFileListColumns(list, true);
}

void CreateMainWindow(MainWindowWidgets& w, EventSink sink) {
  // The fixed-size hint together with setFixedSize keeps the window from being resized, and no
  // maximize button is requested.
  auto* window = new QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                                          Qt::MSWindowsFixedSizeDialogHint);
  window->setObjectName(QStringLiteral("mainWindow"));
  window->setWindowTitle(QStringLiteral("Tarnholm"));
  // All child geometries below are absolute positions inside this 840 by 420 area.
  window->setFixedSize(840, 420);
  // Every window of the program, message boxes included, shows this icon.
  QApplication::setWindowIcon(ProgramIcon());
  window->setWindowIcon(ProgramIcon());
  w.window = window;

  // The local list takes entries dragged from the server list; the server list takes local files.
  w.localList = CreateList(window, {40, 90, 320, 190}, WidgetId::LocalList, DropKind::ServerEntries, sink);
  w.localList->setObjectName(QStringLiteral("localList"));
  w.serverList = CreateList(window, {470, 90, 330, 190}, WidgetId::ServerList, DropKind::LocalFiles, sink);
  w.serverList->setObjectName(QStringLiteral("serverList"));
  w.serverList->setIconSize(QSize(16, 16));
  // Starts with one column; SetUpServerListColumns sets three with their captions.
  w.serverList->setColumnCount(1);
  w.settingsButton = CreateButton(window, QStringLiteral("Einstellungen"), {40, 370, 110, 25});
  w.exitButton = CreateButton(window, QStringLiteral("Beenden"), {690, 370, 110, 25});
  w.localPath = CreatePathField(window, {40, 60, 320, 25});
  w.serverPath = CreatePathField(window, {470, 60, 330, 25});
  w.localCaption = CreateCaption(window, QStringLiteral("PC"), {40, 15, 320, 40});
  w.serverCaption = CreateCaption(window, QStringLiteral("FTP-Server"), {470, 15, 330, 40});
  w.progressBar = new QProgressBar(window);
  w.progressBar->setGeometry(40, 300, 760, 15);
  // A range of 0 to 1000 gives steps of a tenth of a percent: a value of 500 fills half the bar.
  w.progressBar->setRange(0, 1000);
  w.progressBar->setValue(0);
  w.progressBar->setTextVisible(false);
  w.connectButton = CreateButton(window, QStringLiteral("Verbinden"), {690, 330, 110, 25});
  // Checkable, so the button stays down while toggled on; its clicked signal still sends a plain
  // event with no type.
  w.connectButton->setCheckable(true);
  w.keyIndicator = new QLabel(window);
  w.keyIndicator->setGeometry(382, 100, 66, 30);
  w.keyIndicator->setTextFormat(Qt::PlainText);
  w.uploadButton = CreateImageButton(window, {420, 170, 40, 100});
  w.downloadButton = CreateImageButton(window, {370, 170, 40, 100});
  w.messageArea = new QPlainTextEdit(window);
  w.messageArea->setGeometry(170, 330, 500, 70);
  w.messageArea->setReadOnly(true);
  w.overviewButton = CreateButton(window, QStringLiteral("Übersicht"), {40, 330, 110, 25});
  // Between the lists and the bar: the running job's progress and its cancel control.
  w.progressText = new QLabel(window);
  w.progressText->setGeometry(40, 281, 650, 18);
  w.progressText->setTextFormat(Qt::PlainText);
  w.cancelButton = CreateButton(window, QStringLiteral("Abbrechen"), {700, 281, 100, 18});
  // Escape presses the cancel button through this shortcut; the button starts hidden.
  w.cancelButton->setShortcut(QKeySequence(Qt::Key_Escape));
  w.cancelButton->hide();

  // Each button sends a Main widget event with its own id, type None and no menu item.
  const std::pair<QPushButton*, WidgetId> buttons[] = {
      {w.settingsButton, WidgetId::SettingsButton}, {w.exitButton, WidgetId::ExitButton},
      {w.connectButton, WidgetId::ConnectButton},   {w.uploadButton, WidgetId::UploadButton},
      {w.downloadButton, WidgetId::DownloadButton}, {w.overviewButton, WidgetId::OverviewButton},
      {w.cancelButton, WidgetId::CancelButton},
  };
  for (const auto& [button, id] : buttons) {
    // id is copied into the lambda because a structured binding cannot be captured directly in
    // C++17.
    QObject::connect(button, &QPushButton::clicked, window, [sink, id = id] {
      sink(Event{EventKind::Widget, WindowId::Main, id, EventType::None, 0});
    });
  }

  auto serverEvent = [sink](EventType type) {
    sink(Event{EventKind::Widget, WindowId::Main, WidgetId::ServerList, type, 0});
  };
  // itemClicked comes only for a click on an item, so a click on empty space below the rows sends
  // no LeftClick.
  QObject::connect(w.serverList, &QTreeWidget::itemClicked, window, [serverEvent] { serverEvent(EventType::LeftClick); });
  QObject::connect(w.serverList, &QTreeWidget::itemDoubleClicked, window,
                   [serverEvent] { serverEvent(EventType::DoubleClick); });
  // Every context-menu request becomes a RightClick, including one over empty space; the click
  // position is not passed on.
  QObject::connect(w.serverList, &QTreeWidget::customContextMenuRequested, window,
                   [serverEvent] { serverEvent(EventType::RightClick); });
  // The list sorts its records itself, never its texts.
  w.serverList->setSortingEnabled(false);
  // Sections stay clickable with built-in sorting off, so sectionClicked still arrives and its
  // column index travels as the event's column.
  w.serverList->header()->setSectionsClickable(true);
  w.serverList->header()->setSortIndicatorShown(false);
  QObject::connect(w.serverList->header(), &QHeaderView::sectionClicked, window, [sink](int column) {
    Event event{EventKind::Widget, WindowId::Main, WidgetId::ServerList, EventType::HeaderClick, 0};
    event.column = column;
    sink(event);
  });

  // The key filter consumes these keys, so the server list's own handling of them does not run.
  RouteKeys(w.serverList, WindowId::Main, WidgetId::ServerList,
            {KeyId::Enter, KeyId::Backspace, KeyId::F5, KeyId::Delete, KeyId::F2}, sink);
  // Enter in the local list is the list's own: it opens the row as a double click does.
  RouteKeys(w.localList, WindowId::Main, WidgetId::LocalList, {KeyId::Backspace, KeyId::F5, KeyId::Delete, KeyId::F2},
            sink);
  // The progress line opens the queue window, as F6 does anywhere in the
  // window; F9 compares the two shown folders.
  w.progressText->setCursor(Qt::PointingHandCursor);
  RouteClicks(w.progressText, WindowId::Main, WidgetId::ProgressText, sink);
  // A key event from this filter names no widget (WidgetId::None), only the main window.
  RouteKeys(window, WindowId::Main, WidgetId::None, {KeyId::F6, KeyId::F9, KeyId::F10}, sink);
  RouteWindowEvents(window, WindowId::Main, sink);
  // w is captured by reference; the fit test measures the widgets just created in it.
  FitWindowFont(window, [&w] { return MainWindowFits(w); });

  // primaryScreen can be null when no screen is attached, and the window then keeps its default
  // position. 420 and 210 are half of 840 by 420, so the window's centre lands on the centre of
  // the available area.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    window->move(area.center() - QPoint(420, 210));
  }
}
