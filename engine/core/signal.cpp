#include "engine/core/signal.h"

namespace eng::detail {

ConnectionId next_connection_id() {
  static ConnectionId next = 1;  // main thread only, like every connection
  return next++;
}

}  // namespace eng::detail
