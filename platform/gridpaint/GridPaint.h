// The painter's initialisation: installs into the grid engine the row-height
// and column-width measurers and the printing that need the real fonts. Every
// module that fills or prints grids calls it once (before the first
// GetRowFitHeight, FitColumnsToAmounts or PrintReport), and the finalisation
// before it is unloaded.
#pragma once

void GridPaintInitialization();
void GridPaintFinalization();
