// Placeholder until the receiver card lands: the card's area stays empty.
#include "views/DashboardReceiverCard.h"

namespace skyvane {

void DrawDashboardReceiverCard(int, int, int, int) {}

}  // namespace skyvane
