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
    // Lets clicks and keys through to one guarded widget while the hold is active (a button
    // that stops the work); nullptr holds back every widget again.
    void letThrough(QWidget* widget) { m_through = widget; }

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
    bool passesThrough(QObject* watched) const;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int m_depth = 0;
    QPointer<QWidget> m_through;
};
