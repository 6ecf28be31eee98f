#pragma once

namespace dravel {

// One request per process to stop the run under way. A signal handler (it
// is lock-free) or a window's cancel action sets it; the runs look at it
// between rows and statements and then fail with Interrupted (Cancelled).
// RunExport and RunImport clear it when they start.
void requestCancel() noexcept;
void clearCancel() noexcept;
bool cancelRequested() noexcept;
// Throws Interrupted (Cancelled, "Proceso cancelado") when a cancel was
// requested.
void throwIfCancelled();

} // namespace dravel
