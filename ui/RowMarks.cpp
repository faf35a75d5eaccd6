/*
 * Marks list rows with a comparison result: a coloured background, black text, a tooltip and a
 * small drawn symbol in the first column. The mark and the row's own icon are kept in column 0
 * data roles. That lets ShowRowMark restore the original icon when the mark is removed, and lets
 * RowMarkOf read the mark back. Icons are drawn once and cached in a static array indexed by the
 * mark's value.
 */
#include "ui/RowMarks.h"

#include <QBrush>
#include <QColor>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <QTreeWidget>
#include <array>

namespace {

// Above the roles the lists keep their records in.
constexpr int kMarkRole = Qt::UserRole + 16;
constexpr int kOwnIconRole = Qt::UserRole + 17;
constexpr int kIconPixels = 16;

QColor Background(RowMark mark) {
  switch (mark) {
    case RowMark::OnlyHere:
    // OnlyHere and OnlyThere share both colour and icon, so only the tooltip tells them apart.
    // NewerHere and NewerThere share a colour but their triangles point opposite ways.
    case RowMark::OnlyThere: return QColor(0xd6, 0xf0, 0xd6);
    case RowMark::NewerHere:
    case RowMark::NewerThere: return QColor(0xff, 0xf0, 0xc0);
    case RowMark::OtherSize: return QColor(0xf8, 0xd8, 0xd8);
    case RowMark::OtherKind: return QColor(0xe4, 0xdc, 0xf4);
    case RowMark::None: break;
  }
  return {};
}

// A dark symbol on a light square, drawn rather than taken from a font so
// that it looks the same everywhere.
QIcon DrawMarkIcon(RowMark mark) {
  QPixmap pixmap(kIconPixels, kIconPixels);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
  painter.setBrush(Qt::white);
  // Offset by half a pixel so the 1-pixel border falls on whole pixels inside the 16 by 16 pixmap.
  painter.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
  painter.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::FlatCap));
  painter.setBrush(Qt::black);
  switch (mark) {
    case RowMark::OnlyHere:
    case RowMark::OnlyThere:
      painter.drawLine(QPointF(8, 3.5), QPointF(8, 12.5));
      painter.drawLine(QPointF(3.5, 8), QPointF(12.5, 8));
      break;
    case RowMark::NewerHere:
      painter.setPen(Qt::NoPen);
      painter.drawPolygon(QPolygonF({QPointF(3, 8), QPointF(12, 3.5), QPointF(12, 12.5)}));
      break;
    case RowMark::NewerThere:
      painter.setPen(Qt::NoPen);
      painter.drawPolygon(QPolygonF({QPointF(13, 8), QPointF(4, 3.5), QPointF(4, 12.5)}));
      break;
    case RowMark::OtherSize:
      painter.setPen(QPen(Qt::black, 1.5, Qt::SolidLine, Qt::FlatCap));
      painter.drawLine(QPointF(3.5, 6), QPointF(12.5, 6));
      painter.drawLine(QPointF(3.5, 10), QPointF(12.5, 10));
      painter.drawLine(QPointF(10, 3), QPointF(6, 13));
      break;
    case RowMark::OtherKind:
      painter.drawLine(QPointF(4.5, 4.5), QPointF(11.5, 11.5));
      painter.drawLine(QPointF(11.5, 4.5), QPointF(4.5, 11.5));
      break;
    case RowMark::None: break;
  }
  return QIcon(pixmap);
}

const QIcon& MarkIcon(RowMark mark) {
  // Drawn once on the first call for indexes 1 to 6; index 0 stays a null QIcon.
  static const std::array<QIcon, 7> icons = [] {
    std::array<QIcon, 7> drawn;
    for (int m = 1; m < 7; ++m) drawn[m] = DrawMarkIcon(static_cast<RowMark>(m));
    return drawn;
  }();
  return icons[static_cast<size_t>(mark)];
}

}  // namespace

void ShowRowMark(QTreeWidgetItem* item, RowMark mark, const QString& tooltip) {
  if (item == nullptr) return;
  const bool marked = RowMarkOf(item) != RowMark::None;
  if (mark == RowMark::None) {
    if (!marked) return;
    // Puts back the icon saved when the row was first marked; a row that had none gets a null
    // icon.
    item->setIcon(0, item->data(0, kOwnIconRole).value<QIcon>());
    item->setData(0, kOwnIconRole, QVariant());
    item->setData(0, kMarkRole, QVariant());
    // The roles are cleared rather than set to fixed colours, so the list's own colours return.
    for (int c = 0; c < item->columnCount(); ++c) {
      item->setData(c, Qt::BackgroundRole, QVariant());
      item->setData(c, Qt::ForegroundRole, QVariant());
      item->setData(c, Qt::ToolTipRole, QVariant());
    }
    return;
  }
  // Only an unmarked row saves its icon, so moving from one mark to another never stores a mark
  // icon as the row's own.
  if (!marked) item->setData(0, kOwnIconRole, item->icon(0));
  item->setData(0, kMarkRole, static_cast<int>(mark));
  item->setIcon(0, MarkIcon(mark));
  const QBrush background(Background(mark));
  for (int c = 0; c < item->columnCount(); ++c) {
    item->setBackground(c, background);
    // Dark text on the light colour, whatever the desktop's colours.
    item->setForeground(c, QBrush(Qt::black));
    item->setToolTip(c, tooltip);
  }
}

RowMark RowMarkOf(const QTreeWidgetItem* item) {
  // An unmarked row has no data in kMarkRole, and toInt then gives 0.
  return item == nullptr ? RowMark::None : static_cast<RowMark>(item->data(0, kMarkRole).toInt());
}

void ClearRowMarks(QTreeWidget* list) {
  if (list == nullptr) return;
  // Each top-level row goes through ShowRowMark with None, which skips unmarked rows; child items
  // are not visited.
  for (int row = 0; row < list->topLevelItemCount(); ++row) ShowRowMark(list->topLevelItem(row), RowMark::None, {});
}
