// Whether the module showed any window during the export. KolvisarExport returns nothing, and
// a call that succeeds always shows the room selection dialog (or at least a message box) on
// the host's application, so a call that showed no window at all is one the module refused:
// it could not read its settings, connect, or find the hotel tables, and said why on stderr
// (and, on a display, in its failure box, object name "failure", which does not count).
#pragma once

#include <QObject>

namespace kv::host {

class WindowWatch : public QObject {
  public:
    // REQUIRES: a QApplication; watches its events from now on (whichever library makes the
    // windows: they all live on the one application).
    WindowWatch();
    ~WindowWatch() override;

    bool SawWindow() const { return sawWindow_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool sawWindow_ = false;
};

}  // namespace kv::host
