/*
 * Runs the template builder modally on the configured database, making it the current one before
 * its event loop starts.
 */
#include "DravelLib.h"
#include "EntryPoint.h"
#include "HostApplication.h"

#include "ui/FMainTemplate.h"

int DV_ShowTemplateBuilder()
{
    return dravel::convertingFailures([] {
        dravel::HostApplication application;
        dravel::TFMainTemplate window(dravel::TFMainTemplate::configuredDatabasePath());
        dravel::TFMainTemplate::setCurrent(&window);
        return window.exec();
    });
}
