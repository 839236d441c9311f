/*
 * Swallows mouse, key, wheel and shortcut events on guarded widgets, and on the viewports of
 * guarded lists, while at least one Scope is alive. A single let-through widget, with its
 * viewport, is exempt.
 */
#include "inputhold.h"

#include <QAbstractScrollArea>
#include <QEvent>

InputHold::InputHold(QObject* parent)
    : QObject(parent)
{
}

void InputHold::guard(std::initializer_list<QWidget*> widgets)
{
    for (QWidget* widget : widgets) {
        widget->installEventFilter(this);
        // A list receives its clicks on its viewport.
        if (auto* area = qobject_cast<QAbstractScrollArea*>(widget))
            area->viewport()->installEventFilter(this);
    }
}

bool InputHold::passesThrough(QObject* watched) const
{
    // QPointer reads as null once the let-through widget is destroyed, so nothing passes after
    // that.
    if (!m_through)
        return false;
    if (watched == m_through)
        return true;
    auto* area = qobject_cast<QAbstractScrollArea*>(m_through.data());
    return area && watched == area->viewport();
}

bool InputHold::eventFilter(QObject* watched, QEvent* event)
{
    if (m_depth > 0 && !passesThrough(watched)) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
        case QEvent::Shortcut:
            // Returning true drops the event before the widget sees it. Every other event type,
            // paint and close included, goes through.
            return true;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
