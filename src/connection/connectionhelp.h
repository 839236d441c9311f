#pragma once

#include <QString>

class QWidget;

// What to try when no connection can be made, and the offer to show a local connection.
QString ConnectionHelpText();
inline constexpr char kConnectionHelpQuestion[] = "Would you like to see an image of how I connect locally?";
inline constexpr char kLocalConnectionPicture[] = "local-connection-example.jpg";

// The "Help" button's action, with its numbered steps under the error report.
void ShowConnectionHelp(QWidget* window);
