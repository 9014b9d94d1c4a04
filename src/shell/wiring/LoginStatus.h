#pragma once
// Who is logged in, in the status row of the main window (a login otherwise leaves no trace
// on screen).
#include <cstdint>

class QLabel;

namespace ovx {

class TfrmMain;

// Shows the account number beside the status text; 0 takes it away.
QLabel* ShowLoggedInUser(TfrmMain& window, uint32_t accountNumber);

} // namespace ovx
