#include "textio/keys.h"

namespace brindle4 {

void KeyCheck::StatementCheck() {
  if (!watching_) {
    platform_.StartKeyWatch();
    watching_ = true;
  }
  const KeyRequests requests = platform_.TakeKeyRequests();
  if (requests.break_key) throw BreakRequest{};
}

void KeyCheck::Stop() {
  if (!watching_) return;
  watching_ = false;
  platform_.StopKeyWatch();
}

}  // namespace brindle4
