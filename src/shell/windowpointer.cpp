#include "windowpointer.h"

#include <QAbstractScrollArea>
#include <QEnterEvent>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QtEndian>

namespace {

struct CursorHotSpot {
    int x = 0;
    int y = 0;
};

// A .cur file starts with a 6-byte directory header (reserved 0, type 2, image count) and a
// 16-byte entry per image whose bytes 4..7 hold the hot spot.
std::optional<CursorHotSpot> ReadHotSpot(const QByteArray& data)
{
    constexpr int kHeaderSize = 6;
    constexpr int kEntrySize = 16;
    if (data.size() < kHeaderSize + kEntrySize)
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    const quint16 reserved = qFromLittleEndian<quint16>(bytes);
    const quint16 type = qFromLittleEndian<quint16>(bytes + 2);
    const quint16 count = qFromLittleEndian<quint16>(bytes + 4);
    if (reserved != 0 || type != 2 || count == 0)
        return std::nullopt;
    const uchar* entry = bytes + kHeaderSize;
    return CursorHotSpot{qFromLittleEndian<quint16>(entry + 4), qFromLittleEndian<quint16>(entry + 6)};
}

} // namespace

WindowPointer::WindowPointer(QWidget* window)
    : QObject(window), m_window(window)
{
    watch(window, Hover::Arrow);
}

bool WindowPointer::loadCustomPicture(const QString& curPath)
{
    m_custom.reset();
    QFile file(curPath);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray data = file.readAll();
        const std::optional<CursorHotSpot> hotSpot = ReadHotSpot(data);
        const QImage image = hotSpot ? QImage::fromData(data, "CUR") : QImage();
        if (!image.isNull()) {
            const int x = qBound(0, hotSpot->x, image.width() - 1);
            const int y = qBound(0, hotSpot->y, image.height() - 1);
            m_custom = QCursor(QPixmap::fromImage(image), x, y);
        }
    }
    if (m_kind == PointerKind::Custom)
        set(m_kind);
    return m_custom.has_value();
}

bool WindowPointer::hasCustomPicture() const
{
    return m_custom.has_value();
}

void WindowPointer::set(PointerKind kind)
{
    m_kind = kind;
    m_window->setCursor(cursorFor(kind));
}

PointerKind WindowPointer::kind() const
{
    return m_kind;
}

void WindowPointer::arrowOver(std::initializer_list<QWidget*> widgets)
{
    for (QWidget* widget : widgets)
        watch(widget, Hover::Arrow);
}

void WindowPointer::handOver(std::initializer_list<QWidget*> widgets)
{
    for (QWidget* widget : widgets)
        watch(widget, Hover::Hand);
}

WindowPointer* WindowPointer::of(QWidget* window)
{
    return window ? window->findChild<WindowPointer*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

bool WindowPointer::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Enter && event->type() != QEvent::MouseMove)
        return false;
    const auto hover = m_watched.constFind(watched);
    if (hover == m_watched.constEnd())
        return false;
    auto* receiver = static_cast<QWidget*>(watched);

    // A move over a button that the button ignores travels on to the window, and entering a
    // button from outside enters the window too: only the widget actually under the mouse decides.
    std::optional<QPoint> position;
    if (event->type() == QEvent::MouseMove)
        position = static_cast<QMouseEvent*>(event)->position().toPoint();
    else if (const auto* enter = dynamic_cast<QEnterEvent*>(event))
        position = enter->position().toPoint();
    if (position && ruleOwnerAt(receiver, *position) != receiver)
        return false;

    if (m_kind != PointerKind::Busy)
        set(*hover == Hover::Hand ? PointerKind::Custom : PointerKind::Default);
    return false;
}

void WindowPointer::watch(QWidget* widget, Hover hover)
{
    if (!widget)
        return;
    if (!m_watched.contains(widget)) {
        widget->setMouseTracking(true);
        widget->installEventFilter(this);
        connect(widget, &QObject::destroyed, this, [this](QObject* gone) { m_watched.remove(gone); });
    }
    m_watched.insert(widget, hover);
    // A list's rows are drawn on its viewport, which receives the moves over them.
    if (auto* scrollArea = qobject_cast<QAbstractScrollArea*>(widget))
        watch(scrollArea->viewport(), hover);
}

QWidget* WindowPointer::ruleOwnerAt(QWidget* receiver, const QPoint& position) const
{
    // Walk up from the innermost widget at the position. A watched widget owns the rule, and so
    // does a control of its own (a label, a drop-down list: every designer control has a name),
    // which leaves the pointer alone. Unnamed or "qt_" widgets are parts of their parent control.
    for (QWidget* widget = receiver->childAt(position); widget && widget != receiver;
         widget = widget->parentWidget()) {
        if (m_watched.contains(widget))
            return widget;
        const QString name = widget->objectName();
        if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_")))
            return widget;
    }
    return receiver;
}

QCursor WindowPointer::cursorFor(PointerKind kind) const
{
    switch (kind) {
    case PointerKind::Busy:
        return QCursor(Qt::WaitCursor);
    case PointerKind::Custom:
        return m_custom.value_or(QCursor(Qt::ArrowCursor));
    case PointerKind::Default:
        break;
    }
    return QCursor(Qt::ArrowCursor);
}

BusyPointer::BusyPointer(WindowPointer* pointer)
    : m_pointer(pointer)
{
    if (m_pointer)
        m_pointer->set(PointerKind::Busy);
}

BusyPointer::~BusyPointer()
{
    if (m_pointer)
        m_pointer->set(PointerKind::Default);
}
