/*
 * Sorts events into the operator's input and everything else, and swallows the input while the
 * filter is installed. Close requests to widgets are also consumed, so no window can close
 * mid-wait. Paint, timer and all other events pass on to their targets.
 */
#include "window/input_gate.h"

#include <QEvent>
#include <QWidget>

// Takes an int so any event type value can be passed. Mouse, wheel, key, shortcut, context-menu,
// input-method, touch, tablet and drag-and-drop events count as input; DragLeave does not.
bool InputGate::isInput(int type)
{
    switch (static_cast<QEvent::Type>(type)) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

bool InputGate::eventFilter(QObject *watched, QEvent *event)
{
    if (isInput(event->type()))
        return true;
    // ignore() marks the close as refused, and returning true keeps the event from the widget,
    // whose closeEvent would otherwise decide.
    if (event->type() == QEvent::Close && watched->isWidgetType()) {
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
