#pragma once

class QWidget;

namespace DialogPlacement {

// Places a dialog that is about to show centred over its parent's window, at the size its
// contents ask for. A dialog without a parent is left where the system puts it.
void centreOverParent(QWidget *dialog);

} // namespace DialogPlacement
