#pragma once

#include "db/Cancellation.h"

#include <QThread>

#include <exception>
#include <memory>

namespace dravel {

// One run of the export/import window: made when the run starts, handed to
// its thread, and gone once the run has ended. Its cancel serves this run
// alone, so a cancel that comes as it ends cannot reach the next one.
struct WindowRun
{
    bool forImport = false;
    CancelToken cancel;
    std::exception_ptr failure; // how the run failed, for the window to show
    std::unique_ptr<QThread> thread;
};

} // namespace dravel
