#include "application.h"
#include "connectioncheck.h"
#include "skinengine.h"
#include "windowflow.h"

int main(int argc, char** argv)
{
    PrepareOdbcEnvironment();
    VelquorApplication app(argc, argv);
    ShippedSkinEngine skin;
    WindowFlow flow;
    flow.start(skin);
    return app.exec();
}
