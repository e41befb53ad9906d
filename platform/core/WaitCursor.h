// Shows the hourglass while it lives and restores the previous cursor, also when an exception passes.
#pragma once

namespace kestrelon::platform {

class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace kestrelon::platform
