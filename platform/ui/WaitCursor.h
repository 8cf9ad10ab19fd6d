// CWaitCursor: shows the wait (hourglass) cursor for the life of the object and then puts
// back the cursor that was showing before, also when the work ends by an exception.
// Nested wait cursors restore in reverse order.
#pragma once

class CWaitCursor {
  public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;

    // Puts the previous cursor back now (the destructor then does nothing).
    void End();

  private:
    bool active_ = false;
};
