#pragma once
// Marks on the rows of the two file lists: what a comparison of the shown
// folders found. A mark shows as a symbol in place of the row's icon (so it
// reads without colour), a background colour and the row's tooltip; taking
// it off brings the row's own icon back.

#include <QString>

class QTreeWidget;
class QTreeWidgetItem;

enum class RowMark {
  None,
  OnlyHere,    // a plus
  OnlyThere,   // a plus
  NewerHere,   // an arrow to the left, where this computer's list is
  NewerThere,  // an arrow to the right, where the server's list is
  OtherSize,   // an unequal sign
  OtherKind,   // a cross
};

// Marks the row; RowMark::None takes a mark off.
void ShowRowMark(QTreeWidgetItem* item, RowMark mark, const QString& tooltip);

[[nodiscard]] RowMark RowMarkOf(const QTreeWidgetItem* item);

// Takes every mark off the list's rows.
void ClearRowMarks(QTreeWidget* list);
