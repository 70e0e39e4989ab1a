#pragma once
// The watched part of an item on a thumbnail's progress bar, shared by the grid and the list.

class VLItem;
class VLPlayProgressBar;

// Hidden unless `show`; an item without prices shows no progress, else the bookmark against the
// duration of its HLS stream.
void VLShowItemPlayProgress(VLPlayProgressBar& bar, const VLItem& item, bool show);
