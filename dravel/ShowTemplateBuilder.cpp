#include "DravelLib.h"
#include "HostApplication.h"

#include "ui/FMainTemplate.h"

int DV_ShowTemplateBuilder()
{
    dravel::HostApplication application;
    // A connection that cannot be opened leaves here as dravel::Error.
    dravel::TFMainTemplate window(dravel::TFMainTemplate::configuredDatabasePath());
    dravel::TFMainTemplate::setCurrent(&window);
    return window.exec();
}
