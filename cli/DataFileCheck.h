#pragma once

// The check lives with the transfers: the export/import window refuses the
// same files as the command.
#include "transfer/DataFileCheck.h"
