#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <vector>

// Holds back clicks and keys on a window's lists and buttons while an action of that window
// yields to the event loop, so no second action starts inside the first. Closing the window
// is not held back.
class InputHold : public QObject {
public:
    explicit InputHold(QObject* parent = nullptr);
    void guard(std::initializer_list<QWidget*> widgets);
    bool active() const { return m_depth > 0; }

    // Active for its scope; scopes nest.
    class Scope {
    public:
        explicit Scope(InputHold& hold) : m_hold(hold) { ++m_hold.m_depth; }
        ~Scope() { --m_hold.m_depth; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        InputHold& m_hold;
    };

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int m_depth = 0;
};
