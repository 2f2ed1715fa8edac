#pragma once
// Where the program's windows open.

class QWidget;

namespace skarrow {

/// Moves the window so that its frame is centred on the available area of
/// its screen (the primary screen when it has none yet).
void CentreOnScreen(QWidget& window);

}  // namespace skarrow
