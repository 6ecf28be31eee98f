#pragma once

// The library's two entry points, resolved by name by a host program.

#include "dravellib_export.h"

class QWidget;

extern "C" {

// Shows the export/import window modally over owner (may be null) and
// returns its modal result. databaseName is the host's database (a path or
// host:path), null for none; templateFile is the template to load, null or
// empty to take it from the host's "export.ini" (as when the file does not
// exist; the database is then the window's own). Closing the window returns
// 2. A failure leaves as a std::runtime_error whose message is UTF-8.
DRAVELLIB_EXPORT int DV_ShowMainForm(QWidget *owner, const char *databaseName,
                                     const char *templateFile);

// Shows the template builder modally and returns its modal result. Its
// database is "RutaBDExport" of the host's "export.ini" (the environment
// variable DRAVEL_DATABASE, when set, takes its place). A failure leaves as a
// std::runtime_error whose message is UTF-8, as from DV_ShowMainForm.
DRAVELLIB_EXPORT int DV_ShowTemplateBuilder();
}
