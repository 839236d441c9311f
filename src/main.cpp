#include "application.h"
#include "commandline.h"
#include "connectioncheck.h"
#include "keyring.h"
#include "skinengine.h"
#include "windowflow.h"

#include <cstdio>

int main(int argc, char** argv)
{
    // Answered before the application object exists, so that they work without a display.
    if (const std::optional<std::string> answer = CommandLineAnswer(argc, argv)) {
        std::fputs(answer->c_str(), stdout);
        return 0;
    }
    PrepareOdbcEnvironment();
    VelquorApplication app(argc, argv);
    ShippedSkinEngine skin;
    SecretServiceKeyring keyring;
    WindowFlow flow(&keyring);
    flow.start(skin);
    return app.exec();
}
