// The data manager's report handler: cmd::report (foundation/workercommands.h) carries a
// `reportrequest` as the page filled it; the handler dates it, makes the report of the open
// device and answers with the HTML fragment (and whether the diagram went to the request's
// picture memfile), or with the name of the memfile holding the PDF, XLS, CSV or data CSV file
// (expires after 10 minutes; empty when it could not be stored). A report covers `days` days
// from its day on (at least one); a bottle report with `current` is of the device's bottle
// registers as of now.
//
// The picture memfile is the caller's own name, so callers never read each other's picture; it
// is removed when the day has no diagram.
#pragma once

#include "foundation/workers.h"

namespace velt {

void registerreportcommands(datamanagerworker& w);

}  // namespace velt
