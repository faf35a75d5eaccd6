/*
 * Builds context menus from number-and-caption lists and reports a choice as a MenuChoice event
 * carrying the item's number. The owning window is not fixed when the menu is built.
 * ShowContextMenu stores it as a property on the menu before the popup, and each action's handler
 * reads it back when triggered, so one menu can serve several windows.
 */
#include "ui/ContextMenus.h"

#include <QAction>
#include <QCursor>
#include <QMenu>

namespace {

constexpr const char* kOwnerProperty = "tarnholmOwner";

QMenu* BuildMenu(std::initializer_list<MenuItemDef> items, const EventSink& sink) {
  auto* menu = new QMenu;
  for (const MenuItemDef& item : items) {
    // A number of 0 becomes a separator, with no action and no event.
    if (item.number == 0) {
      menu->addSeparator();
      continue;
    }
    QAction* action = menu->addAction(QString::fromUtf8(item.caption));
    action->setData(item.number);
    QObject::connect(action, &QAction::triggered, menu, [menu, sink, number = item.number] {
      // Read at trigger time, so the owner is the one passed to the latest ShowContextMenu. Before
      // any call the property is missing, toInt gives 0, and the cast yields WindowId::None.
      const auto owner = static_cast<WindowId>(menu->property(kOwnerProperty).toInt());
      sink(Event{EventKind::MenuChoice, owner, WidgetId::None, EventType::None, number});
    });
  }
  return menu;
}

}  // namespace

void BuildContextMenus(ContextMenus& menus, EventSink sink) {
  menus.server = BuildMenu({{1, "Umbenennen"}, {2, "Verzeichnis erstellen"}, {3, "Löschen"}, {0, ""},
                            {4, "Downloadlink kopieren"}, {5, "Entschlüsselungsseite hochladen"}, {0, ""},
                            {6, "Vergleichen"}, {7, "Synchronisieren"}},
                           sink);
  menus.local = BuildMenu({{11, "Umbenennen"}, {12, "Verzeichnis erstellen"}, {13, "Löschen"}, {0, ""},
                           {14, "Öffnen"}, {0, ""}, {15, "Vergleichen"}, {16, "Synchronisieren"}},
                          sink);
  menus.profile = BuildMenu({{21, "Neu"}, {22, "Klonen"}, {23, "Umbenennen"}, {24, "Löschen"}}, sink);
}

void ShowContextMenu(QMenu* menu, WindowId owner) {
  if (menu == nullptr) return;
  menu->setProperty(kOwnerProperty, static_cast<int>(owner));
  menu->popup(QCursor::pos());
}

QList<int> MenuItemNumbers(const QMenu* menu) {
  QList<int> numbers;
  // Separators give 0 and every other action its stored number, matching the MenuItemDef lists it
  // was built from.
  for (const QAction* action : menu->actions()) numbers.append(action->isSeparator() ? 0 : action->data().toInt());
  return numbers;
}
