#pragma once

#include <QColor>
#include <QString>
#include <QVariant>

class QWidget;
class QIcon;
class SkinEngine;
class RandomSource;
class DesktopLauncher;

// The program's folder: VELQUOR_PROGRAM_DIR when set, else the folder of the executable.
QString ProgramFolder();
// A file under the program's folder ("x/o.cjs", "HAND-M.CUR", ...), joined with the platform's separator.
QString ProgramFile(const QString& relative);

// Places the window's outer frame in the middle of the primary screen; a window larger than
// the screen gets a negative position.
void CenterForm(QWidget* window);
// Centres the window once more when it is first shown: only then does the platform know the
// size of its frame, which is part of the size that centring goes by.
void CenterWhenFirstShown(QWidget* window);
// The project's icon, from the resources built into the program.
QIcon ApplicationIcon();

// The fallback for a database NULL (a null or invalid QVariant), the value itself otherwise.
QVariant NullToValue(const QVariant& value, const QVariant& fallback);

// True when the path's modification time can be read; never fails.
bool FileExists(const QString& path);

// True in a build made with VELQUOR_DEVELOPMENT_RUN.
bool IsDevelopmentRun();

// The system's button-face colour.
QColor ButtonFaceColor();

// Gives the window and its option buttons, check boxes, frames and labels the button-face background.
void ApplyButtonFaceColors(QWidget* window);

// When "x/o.cjs" in the program's folder is an ordinary file: button-face colours, then the skin.
void ApplySkin(QWidget* window, SkinEngine& engine);

// About one call in a hundred opens the maker's home page.
void OpenMakerSiteOccasionally(RandomSource& random, DesktopLauncher& launcher);
// The same with a generator seeded from the clock and the program's launcher.
void OpenMakerSiteOccasionally();
