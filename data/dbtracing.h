// The dataset layer's trace (IDbTrace, platform/db) is the program's: WriteTrace.
#pragma once

// Makes the dataset layer write through WriteTrace. Each program's wiring calls it once as
// it starts.
void TraceDatabaseLayer();
