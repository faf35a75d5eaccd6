/*
 * Reports a left click on a widget as one LeftClick widget event. A filter owned by the widget
 * remembers whether the last press was an unmodified left press. On the release it sends the event
 * only if that press was seen and the release lies inside the widget.
 */
#include "ui/ClickEvents.h"

#include <QMouseEvent>
#include <QWidget>

namespace {

class ClickEventFilter : public QObject {
 public:
  ClickEventFilter(QWidget* widget, WindowId window, WidgetId id, EventSink sink)
      : QObject(widget), widget_(widget), window_(window), id_(id), sink_(std::move(sink)) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != widget_) return false;
    if (event->type() == QEvent::MouseButtonPress) {
      const auto* press = static_cast<QMouseEvent*>(event);
      // A right press, or one held with Ctrl or Shift, clears the flag, so its release sends
      // nothing.
      pressed_ = press->button() == Qt::LeftButton && press->modifiers() == Qt::NoModifier;
      return false;
    }
    if (event->type() != QEvent::MouseButtonRelease) return false;
    const auto* release = static_cast<QMouseEvent*>(event);
    // A press that was dragged out of the widget before its release is no click.
    const bool click = pressed_ && release->button() == Qt::LeftButton &&
                       widget_->rect().contains(release->position().toPoint());
    // Cleared on every release, so a later release without a fresh press is never a click.
    pressed_ = false;
    if (click) sink_(Event{EventKind::Widget, window_, id_, EventType::LeftClick, 0});
    return false;
  }

 private:
  QWidget* widget_;
  WindowId window_;
  WidgetId id_;
  EventSink sink_;
  bool pressed_ = false;
};

}  // namespace

void RouteClicks(QWidget* widget, WindowId window, WidgetId id, EventSink sink) {
  widget->installEventFilter(new ClickEventFilter(widget, window, id, std::move(sink)));
}
