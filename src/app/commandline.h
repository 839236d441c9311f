#pragma once

#include <optional>
#include <string>

// The options the program answers itself, before any window or display is needed: "--version"
// and "--help" (or "-h") give the text to print and end the program. Any other argument is left
// to Qt (-platform, -style, ...) and the program starts as usual.
std::optional<std::string> CommandLineAnswer(int argc, const char* const* argv);
