#pragma once
// Text measurements (gfx::measureText) are kept, a few thousand of the most recent: a list lays out
// each row's texts for its height, for its frames and again whenever the row scrolls back in.

namespace gfx {

// Drops the kept measurements, for memory pressure or a measurement that must start cold.
void purgeTextMeasurements();

}  // namespace gfx
