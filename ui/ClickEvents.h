#pragma once
// Turns a left click on a widget that has no click signal of its own (a
// label, say) into an event record.

#include "ui/Event.h"

class QWidget;

// Reports a left click in `widget` (pressed and released inside it, without
// modifiers) as a LeftClick widget event of `window` and `id`.
void RouteClicks(QWidget* widget, WindowId window, WidgetId id, EventSink sink);
