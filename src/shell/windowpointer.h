#pragma once

#include <QCursor>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <initializer_list>
#include <optional>

// The window's pointer kinds: 0 arrow, 11 hourglass, 99 the custom hand picture.
enum class PointerKind { Default = 0, Busy = 11, Custom = 99 };

// A window's pointer and its hover convention: moving over the window and the widgets given
// to arrowOver shows the arrow, over those given to handOver the custom picture; neither rule
// replaces the hourglass. One per window, created as the window's child.
class WindowPointer : public QObject {
    Q_OBJECT

public:
    explicit WindowPointer(QWidget* window);

    // Loads the custom picture from a .cur file (hot spot from the file's header). False when
    // the file is missing or unreadable; the custom pointer then shows the standard arrow.
    bool loadCustomPicture(const QString& curPath);
    bool hasCustomPicture() const;

    void set(PointerKind kind);
    PointerKind kind() const;

    void arrowOver(std::initializer_list<QWidget*> widgets);
    void handOver(std::initializer_list<QWidget*> widgets);

    static WindowPointer* of(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Hover { Arrow, Hand };

    void watch(QWidget* widget, Hover hover);
    QWidget* ruleOwnerAt(QWidget* receiver, const QPoint& position) const;
    QCursor cursorFor(PointerKind kind) const;

    QWidget* m_window;
    QHash<const QObject*, Hover> m_watched;
    PointerKind m_kind = PointerKind::Default;
    std::optional<QCursor> m_custom;
};

// Shows the hourglass for its scope and the default arrow afterwards.
class BusyPointer {
public:
    explicit BusyPointer(WindowPointer* pointer);
    ~BusyPointer();

    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;

private:
    QPointer<WindowPointer> m_pointer;
};
