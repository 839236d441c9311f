#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class Splash;
}

// The borderless start-up picture with its "Hide this at next startup" box.
class Splash : public QWidget {
    Q_OBJECT

public:
    // Shows the splash for its pause unless the user hid it, then hides it again. The window is
    // made once and stays alive, hidden, until the program ends.
    static void SplashShow();
    static Splash& instance();
    // Waits the given seconds on the event loop (pending events are handled meanwhile), on a
    // clock that does not wrap at midnight.
    static void Pause(double seconds);

    // The first ordinary file of the splash folder in name order, or the empty text.
    static QString PicturePath();
    // Lays the window out for a picture; false when the file is not a picture.
    bool prepare(const QString& picturePath);

    ~Splash() override;

private:
    Splash();
    std::unique_ptr<Ui::Splash> ui;
};
