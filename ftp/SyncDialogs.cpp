/*
 * Builds the two modal boxes of the sync and reads the user's picks from their widgets after they
 * close. Both boxes go through Run, which hands the ready box to a responder set by
 * SetSyncDialogResponder in place of exec, so tests can click the named widgets. ShowSyncPreview
 * leaves the given actions untouched and edits a copy, picked, row by row as conflict rows are
 * settled. That copy is returned only on "Starten".
 */
#include "ftp/SyncDialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

SyncDialogResponder& Responder() {
  // Static for the run; empty until a responder is set, and an empty one restores exec.
  static SyncDialogResponder responder;
  return responder;
}

int Run(QDialog& box) {
  if (Responder()) {
    // The responder works on the box synchronously; its result afterwards stands for what exec
    // would return.
    Responder()(box);
    return box.result();
  }
  return box.exec();
}

// The row's text for what an action does; a conflict names the side picked.
QString RowKindText(const SyncAction& action, const SyncAction& original) {
  // Plain kind text unless a conflict was settled; a conflict settled to Upload adds "hier
  // nehmen", and any other settled kind adds "Server nehmen".
  if (original.kind != SyncKind::Conflict || action.kind == SyncKind::Conflict) return SyncKindText(action.kind);
  return SyncKindText(SyncKind::Conflict) + QStringLiteral(": ") +
         (action.kind == SyncKind::Upload ? QStringLiteral("hier nehmen") : QStringLiteral("Server nehmen"));
}

QString SizeText(const SyncAction& action) {
  const QLocale german(QLocale::German, QLocale::Germany);
  // A folder shows "Ordner" unless still a conflict. A file conflict shows both sizes in German
  // grouping, for example 1234 and 5678 give "1.234 / 5.678"; a folder conflict shows size alone.
  if (action.folder && action.kind != SyncKind::Conflict) return QStringLiteral("Ordner");
  if (action.kind == SyncKind::Conflict && !action.folder) {
    return QStringLiteral("%1 / %2").arg(german.toString(action.size), german.toString(action.serverSize));
  }
  return german.toString(action.size);
}

}  // namespace

void SetSyncDialogResponder(SyncDialogResponder responder) { Responder() = std::move(responder); }

std::optional<SyncChoice> AskSyncChoice(QWidget* owner, bool encrypting) {
  // On the stack; every widget below is parented to it and goes with it at return.
  QDialog box(owner);
  box.setObjectName(QStringLiteral("syncChoice"));
  box.setWindowTitle(QStringLiteral("Synchronisieren"));
  auto* layout = new QVBoxLayout(&box);
  layout->addWidget(new QLabel(QStringLiteral("Das lokale Verzeichnis und das Verzeichnis auf dem Server "
                                              "mit allen Unterverzeichnissen abgleichen:"),
                               &box));
  auto* up = new QRadioButton(QStringLiteral("Hier → Server"), &box);
  auto* down = new QRadioButton(QStringLiteral("Server → hier"), &box);
  auto* both = new QRadioButton(QStringLiteral("Beide Richtungen (neuere gewinnt)"), &box);
  up->setObjectName(QStringLiteral("up"));
  down->setObjectName(QStringLiteral("down"));
  both->setObjectName(QStringLiteral("both"));
  // Up is preselected.
  up->setChecked(true);
  auto* group = new QButtonGroup(&box);
  for (QRadioButton* button : {up, down, both}) {
    group->addButton(button);
    layout->addWidget(button);
  }
  auto* deleting = new QCheckBox(QStringLiteral("Auf der Zielseite löschen, was es auf der Quellseite nicht gibt"), &box);
  deleting->setObjectName(QStringLiteral("deleteOnTarget"));
  layout->addWidget(deleting);
  // Both ways nothing is deleted, so the tick is not offered there.
  QObject::connect(both, &QRadioButton::toggled, deleting, [deleting](bool on) {
    deleting->setEnabled(!on);
    // The tick is cleared when Both is chosen and stays cleared after switching back.
    if (on) deleting->setChecked(false);
  });
  auto* buttons = new QDialogButtonBox(&box);
  buttons->addButton(QStringLiteral("Weiter"), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("ok"));
  buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("cancel"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
  layout->addWidget(buttons);
  box.setFixedSize(box.sizeHint());
  if (Run(box) != QDialog::Accepted) return std::nullopt;
  SyncChoice choice;
  choice.direction = up->isChecked() ? SyncDirection::Up : down->isChecked() ? SyncDirection::Down : SyncDirection::Both;
  // Both never deletes, checked again here besides the disabled box.
  choice.deleteOnTarget = deleting->isChecked() && choice.direction != SyncDirection::Both;
  choice.encrypting = encrypting;
  return choice;
}

std::optional<QVector<SyncAction>> ShowSyncPreview(QWidget* owner, const QVector<SyncAction>& actions,
                                                   int newFolders) {
  // The copy that settle edits; actions stays the reference for what each row was.
  QVector<SyncAction> picked = actions;
  QDialog box(owner);
  box.setObjectName(QStringLiteral("syncPreview"));
  box.setWindowTitle(QStringLiteral("Synchronisieren"));
  auto* layout = new QVBoxLayout(&box);
  auto* list = new QTreeWidget(&box);
  list->setObjectName(QStringLiteral("actions"));
  list->setRootIsDecorated(false);
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list->setHeaderLabels({QStringLiteral("Aktion"), QStringLiteral("Pfad"), QStringLiteral("Größe (Bytes)")});
  for (const SyncAction& action : actions) {
    // Rows follow the order of actions, so a row's top-level index is its index in actions and
    // picked.
    auto* row = new QTreeWidgetItem(list, {RowKindText(action, action), action.path, SizeText(action)});
    if (action.kind == SyncKind::Conflict) row->setToolTip(0, ConflictReasonText(action));
    row->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
  }
  list->header()->setSectionResizeMode(1, QHeaderView::Stretch);
  layout->addWidget(list);
  // New folders are counted apart; no actions and 2 new folders show only "2 neue(r) Ordner".
  auto summaryText = [newFolders](const QVector<SyncAction>& shown) {
    if (newFolders == 0) return SyncSummaryText(shown);
    const QString folders = QStringLiteral("%1 neue(r) Ordner").arg(newFolders);
    return shown.isEmpty() ? folders : SyncSummaryText(shown) + QStringLiteral(", ") + folders;
  };
  auto* summary = new QLabel(summaryText(actions), &box);
  summary->setObjectName(QStringLiteral("summary"));
  summary->setWordWrap(true);
  layout->addWidget(summary);

  auto* buttons = new QDialogButtonBox(&box);
  auto* takeHere = buttons->addButton(QStringLiteral("hier nehmen"), QDialogButtonBox::ActionRole);
  auto* takeServer = buttons->addButton(QStringLiteral("Server nehmen"), QDialogButtonBox::ActionRole);
  takeHere->setObjectName(QStringLiteral("takeHere"));
  takeServer->setObjectName(QStringLiteral("takeServer"));
  buttons->addButton(QStringLiteral("Starten"), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("start"));
  buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("cancel"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
  // The selected conflict rows take the side picked; other rows stay as they are.
  auto settle = [&picked, &actions, list, summary, summaryText](bool here) {
    for (QTreeWidgetItem* row : list->selectedItems()) {
      const int i = list->indexOfTopLevelItem(row);
      // Selected rows that are not conflicts are skipped.
      if (actions[i].kind != SyncKind::Conflict) continue;
      // Always settles from the original action, so a second pick replaces the first rather than
      // building on it.
      picked[i] = SettleConflict(actions[i], here);
      row->setText(0, RowKindText(picked[i], actions[i]));
      row->setText(2, SizeText(picked[i]));
    }
    // The summary is counted again from picked, settled rows included.
    summary->setText(summaryText(picked));
  };
  QObject::connect(takeHere, &QPushButton::clicked, &box, [settle] { settle(true); });
  QObject::connect(takeServer, &QPushButton::clicked, &box, [settle] { settle(false); });
  layout->addWidget(buttons);
  box.setFixedSize(640, 420);
  if (Run(box) != QDialog::Accepted) return std::nullopt;
  // Conflicts not settled stay conflicts in the result.
  return picked;
}
