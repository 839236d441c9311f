/*
 * Answers --version and --help or -h by returning the text to print, where the first of them found
 * in the arguments wins; with none of them there is no answer and the arguments are left to Qt.
 */
#include "commandline.h"

#include "buildconfig.h"

#include <string_view>

std::optional<std::string> CommandLineAnswer(int argc, const char* const* argv)
{
    // Starts at 1 to skip the program's own name.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument == "--version")
            return std::string("Velquor ") + kVersion + "\n";
        if (argument == "--help" || argument == "-h") {
            return "Usage: velquor [--version | --help] [Qt options]\n"
                   "Changes the letter case of the text in one column of a SQL Server table.\n"
                   "\n"
                   "  --version   print the version and end\n"
                   "  -h, --help  print this text and end\n"
                   "\n"
                   "Without these options the connection window opens. Qt's own options\n"
                   "(-platform, -style, ...) are passed on to Qt. See velquor(1).\n";
        }
    }
    return std::nullopt;
}
