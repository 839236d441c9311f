#pragma once

#include <QString>
#include <QWidget>

// The skinning component of the connection window. ApplySkin drives it with exactly these
// calls, in this order: loadSkin(path, ""), options() then setOptions(options | 1),
// setWindowSkinned(true), setControlsSkinned(true), applyToWindow(handle).
class SkinEngine {
public:
    virtual ~SkinEngine() = default;

    virtual void loadSkin(const QString& path, const QString& section) = 0;
    virtual int options() const = 0;
    virtual void setOptions(int options) = 0;
    virtual void setWindowSkinned(bool on) = 0;
    virtual void setControlsSkinned(bool on) = 0;
    virtual void applyToWindow(WId handle) = 0;
};

// The engine shipped with the program: the skin file is a Qt style sheet, applied to the window.
class ShippedSkinEngine : public SkinEngine {
public:
    // Throws Failure when the file cannot be read.
    void loadSkin(const QString& path, const QString& section) override;
    int options() const override;
    void setOptions(int options) override;
    void setWindowSkinned(bool on) override;
    void setControlsSkinned(bool on) override;
    void applyToWindow(WId handle) override;

private:
    QString m_styleSheet;
    int m_options = 0;
    bool m_windowSkinned = false;
    bool m_controlsSkinned = false;
};
