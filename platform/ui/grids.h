// Data grids over a data source: the classic data grid (dbgrid.h) and the
// component pack's grid with its views (cxgrid.h), on one Qt model over the
// dataset (datasetmodel.h). Forms include this header for either grid.
#pragma once

#include "platform/ui/cxgrid.h"
#include "platform/ui/dbgrid.h"
